/*
 * Checks how resolution entries are read from an XML file and how one of them is chosen for a
 * screen. The fixture writes a document into its folder and loads it into a list in document
 * order, where a new entry starts from values of the one before it. Selection takes the screen's
 * width and height by reference: it looks for an entry named after that size, falls back to the
 * nearest named size or to an empty entry, may overwrite both numbers with the entry's forced
 * size, and centres pointers left at (0, 0).
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "app/screen_settings.h"
#include "xml_test_util.h"

namespace nivalo {

namespace {

using xml_test::ProgramFolder;

// The first entry gives a width but a height of 0, a pointer with x 0 but y 50, and some texts and
// attributes that should leave no trace. The second sets few values, so that inheritance shows,
// and the last sits inside another element and has no attributes.
const char kScreenXml[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<screens>
  <resolution name="240x320">
    <menu>menu240.xml</menu>
    <width>480</width>
    <height>0</height>
    <bpp>16</bpp>
    <splashscreen>splash.png</splashscreen>
    <coord>10, 20, 30, 40</coord>
    <textcoord>0, 200, 240, 220</textcoord>
    <pointer>pointer.png</pointer>
    <compas>compas.png</compas>
    <pointer2Dcoord>0, 50</pointer2Dcoord>
    <compascoord>5, 6</compascoord>
    <scalecoord>7, 8</scalecoord>
    <scalelength>80</scalelength>
    <poi>poi.png</poi>
    <poisize>16, 18</poisize>
    <routeflags sizewh="20, 30" base="4, 29" other="x">flags.png</routeflags>
    <wptimages sizewh="12, 14" base="9, 9">wpt.png</wptimages>
    <poi_camera>cam.png</poi_camera>
    <poi_cameraTraffic>camt.png</poi_cameraTraffic>
    <poi_cameraTrafficRed>camr.png</poi_cameraTrafficRed>
    <poi_cameraRoad>camroad.png</poi_cameraRoad>
    <poi_ambush>ambush.png</poi_ambush>
    <squareage>9</squareage>
    <squarecount>3.5</squarecount>
    <windowMode>ignored text</windowMode>
    <unknown>whatever</unknown>
  </resolution>
  <resolution size="480x640">
    <menu>menu480.xml</menu>
    <width>480</width>
    <height>640</height>
    <pointer3Dcoord>240, 500</pointer3Dcoord>
  </resolution>
  <group><resolution>
  </resolution></group>
</screens>
)";

class ScreenSettingsTest : public ::testing::Test {
 protected:
  // Passes on the reader's result: 1 when the whole document was parsed, 0 when it was missing or
  // malformed.
  int Load(const std::string& text) { return reader.Load(folder.Write("screen.xml", text)); }
  ProgramFolder folder;
  ScreenSettingsReader reader;
};

TEST_F(ScreenSettingsTest, EntriesInheritWhatTheyDoNotSet) {
  ASSERT_EQ(Load(kScreenXml), 1);
  ASSERT_EQ(reader.entries().size(), 3u);

  // Fields not assigned here are expected at their defaults, among them height, for which the file
  // says 0, and pointer3Dcoord, which the first entry does not mention.
  ScreenSettings first;
  // The presence of windowMode turns full-screen off whatever its text says; the second entry has
  // no such element and expects true.
  first.fullScreen = false;
  first.width = 480;
  first.bpp = 16;
  first.menu = u"menu240.xml";
  first.name = u"240x320";
  first.splashscreen = u"splash.png";
  first.pointer = u"pointer.png";
  first.compas = u"compas.png";
  first.poi = u"poi.png";
  first.routeflags = u"flags.png";
  first.wptimages = u"wpt.png";
  first.poi_camera = u"cam.png";
  first.poi_cameraTraffic = u"camt.png";
  first.poi_cameraTrafficRed = u"camr.png";
  first.poi_cameraRoad = u"camroad.png";
  first.poi_ambush = u"ambush.png";
  // The two numbers of poisize fill the first half of a rectangle and leave the rest 0.
  first.poisize = IntRect{16, 18, 0, 0};
  first.coord = IntRect{10, 20, 30, 40};
  first.textcoord = IntRect{0, 200, 240, 220};
  first.pointer2Dcoord = IntPoint{0, 50};
  first.compascoord = IntPoint{5, 6};
  first.scalecoord = IntPoint{7, 8};
  // Both sizes come from the sizewh attributes. A base is expected for routeflags alone: the base
  // "9, 9" of wptimages sets nothing here.
  first.routeflagsSize = IntPoint{20, 30};
  first.wptimagesSize = IntPoint{12, 14};
  first.routeflagsBase = IntPoint{4, 29};
  first.scalelength = 80;
  first.squareage = 9;
  first.squarecount = 3.5f;
  EXPECT_EQ(reader.entries()[0], first);

  // The second names itself in an attribute of another name, starts full-screen with fresh
  // size and cache limits, and keeps every image, point and length of the first.
  ScreenSettings second = first;
  second.fullScreen = true;
  second.name = u"480x640";
  second.menu = u"menu480.xml";
  second.width = 480;
  second.height = 640;
  // bpp is not inherited: the 16 of the first entry gives way to 0, since the second has no such
  // element.
  second.bpp = 0;
  second.pointer3Dcoord = IntPoint{240, 500};
  // 6 and 2 are what an entry begins with when the file is silent, in place of the 9 and 3.5 of
  // the entry before.
  second.squareage = 6;
  second.squarecount = 2.0f;
  EXPECT_EQ(reader.entries()[1], second);

  // A resolution anywhere in the document counts; without attributes its name is empty.
  EXPECT_EQ(reader.entries()[2].name, u"");
  // compas was set two entries back, so its value has passed through the second entry unchanged.
  EXPECT_EQ(reader.entries()[2].compas, u"compas.png");
}

TEST_F(ScreenSettingsTest, FindMatchesTheExactName) {
  ASSERT_EQ(Load(kScreenXml), 1);
  EXPECT_EQ(reader.Find(u"480x640").menu, u"menu480.xml");
  // The match is case-sensitive and Find tries no nearest size: a miss yields a
  // default-constructed entry.
  EXPECT_EQ(reader.Find(u"240X320"), ScreenSettings{});
  EXPECT_EQ(reader.Find(u"800x600"), ScreenSettings{});
}

TEST_F(ScreenSettingsTest, SelectionAppliesSizeAndPointerCentre) {
  ASSERT_EQ(Load(kScreenXml), 1);
  struct Case {
    int32_t width, height;
    int32_t expectWidth, expectHeight;
    IntPoint pointer2D, pointer3D;
    const char16_t* menu;
  } cases[] = {
      // Width 480 with height 0 replaces neither; (0, 50) is kept, only (0, 0) is centred.
      {240, 320, 240, 320, {0, 50}, {120, 160}, u"menu240.xml"},
      // The forced size is in force for the centre.
      {480, 640, 480, 640, {0, 50}, {240, 500}, u"menu480.xml"},
      // No entry of this size: the nearest listed (480x640), with its forced size.
      {800, 480, 480, 640, {0, 50}, {240, 500}, u"menu480.xml"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // Copies, because the call may replace both: the third case goes in as 800x480 and comes back
    // as 480x640.
    int32_t w = c.width, h = c.height;
    ScreenSettings s = SelectScreenSettings(reader, w, h);
    EXPECT_EQ(w, c.expectWidth);
    EXPECT_EQ(h, c.expectHeight);
    EXPECT_EQ(s.pointer2Dcoord, c.pointer2D);
    EXPECT_EQ(s.pointer3Dcoord, c.pointer3D);
    EXPECT_EQ(s.menu, c.menu);
  }
}

TEST_F(ScreenSettingsTest, AnUnlistedSizeTakesTheNearestListedAndSaysSo) {
  // The names "wide" and "x9" do not spell a width and a height, so their entries are no
  // candidates for the nearest size.
  ASSERT_EQ(Load("<s><resolution name=\"240x320\"><menu>a</menu></resolution>"
                 "<resolution name=\"480x640\"><menu>b</menu></resolution>"
                 "<resolution name=\"480x800\"><menu>c</menu></resolution>"
                 "<resolution name=\"800x480\"><menu>d</menu></resolution>"
                 "<resolution name=\"wide\"><menu>e</menu></resolution>"
                 "<resolution name=\"x9\"><menu>f</menu></resolution></s>"),
            1);
  // The ties are exact when the differences in width and height are added. 1920x1080 is 1440 + 280
  // = 1720 from 480x800 and 1120 + 600 = 1720 from 800x480, so the orientation decides. 360x480 is
  // 120 + 160 from both 240x320 and 480x640, which are turned the same way, so the order in the
  // file decides.
  const struct {
    int32_t width, height;
    const char16_t* menu;
  } cases[] = {
      {1024, 600, u"d"},  // a frame buffer's real size
      {600, 1024, u"c"},
      {320, 240, u"a"},
      {360, 480, u"a"},   // as near to 240x320 as to 480x640: the first listed
      {1, 1, u"a"},
      {8192, 8192, u"c"},  // 480x800 and 800x480 lie equally near: the first listed
      {1920, 1080, u"d"},  // the same two equally near: the one turned as the screen is
      {1080, 1920, u"c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    int32_t w = c.width, h = c.height;
    ScreenSettings s = SelectScreenSettings(reader, w, h);
    EXPECT_EQ(s.menu, c.menu);
    EXPECT_EQ(w, c.width);  // no forced size: the screen keeps its own
    // The centre is that of the real screen, not of the chosen entry: 1024x600 served by 800x480
    // gives (512, 300).
    EXPECT_EQ(s.pointer2Dcoord, (IntPoint{c.width / 2, c.height / 2}));
  }
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr(
                                "Resolution 1024x600 is not in screen.xml: the nearest listed, "
                                "800x480, is used"));
  // A listed size is taken as it stands, without a word.
  const size_t logged = folder.Log().size();
  int32_t w = 480, h = 800;
  EXPECT_EQ(SelectScreenSettings(reader, w, h).menu, u"c");
  EXPECT_EQ(folder.Log().size(), logged);
}

TEST_F(ScreenSettingsTest, NoEntryNamedAfterASizeSelectsTheEmptyEntry) {
  ASSERT_EQ(Load("<s><resolution name=\"wide\"><menu>e</menu></resolution>"
                 "<resolution><menu>f</menu></resolution></s>"),
            1);
  // Null says that no name could be read as a size. Selection then works on a default entry, not
  // on the one with menu e or f, and still centres the pointers.
  EXPECT_EQ(reader.FindNearest(240, 320), nullptr);
  int32_t w = 240, h = 320;
  ScreenSettings s = SelectScreenSettings(reader, w, h);
  EXPECT_EQ(s.menu, u"");
  EXPECT_EQ(s.pointer3Dcoord, (IntPoint{120, 160}));
}

TEST_F(ScreenSettingsTest, ForcedSizeReplacesTheScreenSize) {
  ASSERT_EQ(Load("<s><resolution name=\"240x320\"><width>480</width><height>640</height>"
                 "</resolution></s>"),
            1);
  // Both forced numbers are non-zero here, so both replace the screen's, and the centre follows
  // from 480x640 instead of 240x320.
  int32_t w = 240, h = 320;
  ScreenSettings s = SelectScreenSettings(reader, w, h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 640);
  EXPECT_EQ(s.pointer2Dcoord, (IntPoint{240, 320}));
  EXPECT_TRUE(s.fullScreen);
}

TEST_F(ScreenSettingsTest, MalformedFileIsLoggedAndKeepsCompleteEntries) {
  // The line break before the second entry is what makes the logged line number 2.
  EXPECT_EQ(Load("<s><resolution name=\"240x320\"><menu>m.xml</menu></resolution>\n"
                 "<resolution name=\"480x640\"><menu>broken</resolution>"),
            0);
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr("Parse error at line 2: mismatched tag"));
  ASSERT_EQ(reader.entries().size(), 1u);
  EXPECT_EQ(reader.Find(u"480x640"), ScreenSettings{});
  // The broken entry is not there to be chosen: the complete one serves as the nearest.
  int32_t w = 480, h = 640;
  EXPECT_EQ(SelectScreenSettings(reader, w, h).menu, u"m.xml");
}

TEST_F(ScreenSettingsTest, MissingFileSelectsTheEmptyEntry) {
  EXPECT_EQ(reader.Load(folder.Path("screen.xml")), 0);
  int32_t w = 240, h = 320;
  ScreenSettings s = SelectScreenSettings(reader, w, h);
  EXPECT_EQ(s.pointer2Dcoord, (IntPoint{120, 160}));
  // The starting limits 6 and 2 belong to entries begun by a resolution element; without a file
  // the default entry has 0 for both.
  EXPECT_EQ(s.squareage, 0);
  EXPECT_EQ(s.squarecount, 0.0f);
}

}  // namespace

}  // namespace nivalo
