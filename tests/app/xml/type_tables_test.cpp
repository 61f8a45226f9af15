/*
 * Checks two small tables read from XML: descriptions of map object types, kept in separate lists
 * sorted by code, and rows giving a map scale and angle for a speed. In both, an element that
 * lacks a value can take it from the element before it. The speed table is then queried, which
 * interpolates between neighbouring rows and has to cope with tables of no rows, one row, or two
 * rows of equal speed.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/speed_view_table.h"
#include "app/type_descriptions.h"
#include "xml_test_util.h"

namespace nivalo {

namespace {

using xml_test::ProgramFolder;

TEST(TypeDescTableTest, TablesAreSortedByCodeAndPoisKeepTheirFileIndex) {
  ProgramFolder folder;
  TypeDescTable table;
  // The index counts the POIs as the file lists them: 2f00 gets 0, 0100 gets 1 and 1a00 gets 2,
  // and sorting by code does not change it. The polyline 0x16 follows two POIs and so carries 1.
  // Codes are hexadecimal with or without the 0x prefix.
  ASSERT_EQ(table.Load(folder.Write("typesdesc.xml", xml_test::Utf8(uR"(<types>
  <poi type="2f00">Заправка</poi>
  <poi type="0100">Город</poi>
  <polyline type="0x16">Дорога</polyline>
  <poi type="1a00">Кафе</poi>
  <poi type="zz">Без кода</poi>
  <polygon type="4a">Лес</polygon>
  <polygon>Без атрибута</polygon>
  <polyline type="01">Шоссе</polyline>
</types>)"))),
            1);
  // A poi whose attribute does not parse keeps the entry before it (code and index) and takes
  // only the new name.
  EXPECT_THAT(table.pois(),
              ::testing::ElementsAre(TypeDescription{1, 0x0100, u"Город"},
                                     TypeDescription{2, 0x1a00, u"Кафе"},
                                     TypeDescription{2, 0x1a00, u"Без кода"},
                                     TypeDescription{0, 0x2f00, u"Заправка"}));
  // Polylines and polygons keep the last POI's index.
  EXPECT_THAT(table.polylines(), ::testing::ElementsAre(TypeDescription{2, 0x01, u"Шоссе"},
                                                        TypeDescription{1, 0x16, u"Дорога"}));
  // The polygon without an attribute takes over the code 0x4a before it, and the two equal codes
  // stay in file order.
  EXPECT_THAT(table.polygons(), ::testing::ElementsAre(TypeDescription{2, 0x4a, u"Лес"},
                                                       TypeDescription{2, 0x4a, u"Без атрибута"}));
}

TEST(TypeDescTableTest, MissingFileLeavesEmptyTables) {
  ProgramFolder folder;
  TypeDescTable table;
  EXPECT_EQ(table.Load(folder.Path("typesdesc.xml")), 0);
  EXPECT_TRUE(table.pois().empty());
}

// Uses EXPECT because ASSERT returns without a value and so cannot be used in a function that
// returns a table.
SpeedViewTable LoadVsa(const ProgramFolder& folder, const std::string& body) {
  SpeedViewTable table;
  EXPECT_EQ(table.Load(folder.Write("vsa.xml", "<vsa>" + body + "</vsa>")), 1);
  return table;
}

TEST(SpeedViewTableTest, RowsInheritScaleAndAngle) {
  ProgramFolder folder;
  SpeedViewTable table = LoadVsa(folder,
                                 "<speed v=\"0\"><scale>10</scale><angle>60</angle></speed>"
                                 "<speed v=\"40\"><angle>50</angle></speed>"
                                 "<speed><scale>25</scale></speed>");
  // The file gives the scale in tenths, so 25 becomes 2.5. Scale and angle carry over, but a
  // missing speed becomes 0, not 40, and the rows stay in file order.
  EXPECT_THAT(table.rows(), ::testing::ElementsAre(SpeedViewRow{0, 1.0f, 60.0f},
                                                   SpeedViewRow{40, 1.0f, 50.0f},
                                                   SpeedViewRow{0, 2.5f, 50.0f}));
}

TEST(SpeedViewTableTest, LookupInterpolatesBetweenBracketingRows) {
  ProgramFolder folder;
  SpeedViewTable table = LoadVsa(folder,
                                 "<speed v=\"0\"><scale>10</scale><angle>60</angle></speed>"
                                 "<speed v=\"100\"><scale>30</scale><angle>40</angle></speed>"
                                 "<speed v=\"120\"><scale>40</scale><angle>30</angle></speed>");
  // Speed 110 lies halfway between 100 and 120, giving 3.5 and 35. Speed -50 extends the first
  // pair backwards by half its span: 1 - 0.5 * 2 = 0 and 60 + 0.5 * 20 = 70. Above the last row
  // nothing is extrapolated.
  struct Case {
    int32_t speed;
    float scale, angle;
  } cases[] = {
      {50, 2.0f, 50.0f}, {0, 1.0f, 60.0f},   {100, 3.0f, 40.0f},
      {110, 3.5f, 35.0f}, {150, 4.0f, 30.0f}, {-50, 0.0f, 70.0f},  // below: extrapolated
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    const SpeedViewRow* row = table.Lookup(c.speed);
    ASSERT_NE(row, nullptr);
    EXPECT_FLOAT_EQ(row->scale, c.scale);
    EXPECT_FLOAT_EQ(row->angle, c.angle);
  }
  // Past the end the stored last row itself is returned, not a computed copy.
  EXPECT_EQ(table.Lookup(150), &table.rows().back());
}

TEST(SpeedViewTableTest, SmallAndDegenerateTables) {
  ProgramFolder folder;
  SpeedViewTable empty;
  // With no rows the answer carries the speed asked for and fixed defaults.
  EXPECT_EQ(*empty.Lookup(70), (SpeedViewRow{70, 1.0f, 90.0f}));

  SpeedViewTable one = LoadVsa(folder, "<speed v=\"30\"><scale>15</scale><angle>45</angle></speed>");
  // A single row answers for speeds on either side of it and keeps its own speed, 30.
  EXPECT_EQ(*one.Lookup(0), (SpeedViewRow{30, 1.5f, 45.0f}));
  EXPECT_EQ(*one.Lookup(90), (SpeedViewRow{30, 1.5f, 45.0f}));

  // Two rows of one speed: the later row, never a division by zero.
  SpeedViewTable same = LoadVsa(folder,
                                "<speed v=\"50\"><scale>10</scale><angle>60</angle></speed>"
                                "<speed v=\"50\"><scale>20</scale><angle>40</angle></speed>");
  EXPECT_EQ(*same.Lookup(50), (SpeedViewRow{50, 2.0f, 40.0f}));
  EXPECT_EQ(*same.Lookup(10), (SpeedViewRow{50, 2.0f, 40.0f}));
}

}  // namespace

}  // namespace nivalo
