/*
 * Loads small guide files from a temporary folder and checks the records parsed from them. The
 * UTF-8 and UTF-16 tests pass the same document through LoadGuide and share one set of
 * expectations, so both encodings must give equal records. LoadGuide leaves its result in the
 * global GuideDescriptions, which the fixture frees after each test.
 */
#include "mapdata/guide.h"

#include <gtest/gtest.h>

#include <string>

#include "app/text_util.h"
#include "platform/text.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

const char kGuide[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<guide>\n"
    "  <poi lon=\"37.6\" lat=\"55.7\">\n"
    "    <caption>Красная площадь</caption>\n"
    "    <text>First paragraph.</text>\n"
    "    <text>Second paragraph.</text>\n"
    "    <text>Third paragraph.</text>\n"
    "    <sound>square.ogg</sound>\n"
    "  </poi>\n"
    "  <poi a=\"30.3\" b=\"59.95\" c=\"1\"><caption>Эрмитаж</caption></poi>\n"
    "  <poi only=\"12.5\"><caption>one attribute</caption></poi>\n"
    "  <poi x=\"east\" y=\"1e1\"/>\n"
    "</guide>\n";

class Guide : public ::testing::Test {
 protected:
  // Without this the global guide would outlive the test and its records would still be there when
  // the next one starts.
  ~Guide() override { FreeGuide(); }
  testing_support::TempFolder folder_;
};

void ExpectSample(const PoiDescriptionReader* guide) {
  ASSERT_NE(guide, nullptr);
  const auto& r = guide->Records();
  ASSERT_EQ(r.size(), 4u);
  // The attributes are taken by position: the second value is the first number.
  EXPECT_FLOAT_EQ(r[0].first, 55.7f);
  EXPECT_FLOAT_EQ(r[0].second, 37.6f);
  EXPECT_EQ(r[0].caption, u"Красная площадь");
  ASSERT_EQ(r[0].texts.size(), 3u);
  EXPECT_EQ(r[0].texts[0], u"First paragraph.");
  EXPECT_EQ(r[0].texts[2], u"Third paragraph.");
  EXPECT_EQ(r[0].sound, u"square.ogg");
  EXPECT_EQ(r[0].flag, 0);

  EXPECT_FLOAT_EQ(r[1].first, 59.95f);
  EXPECT_FLOAT_EQ(r[1].second, 30.3f);
  EXPECT_EQ(r[1].caption, u"Эрмитаж");
  EXPECT_TRUE(r[1].texts.empty());  // each poi starts afresh
  EXPECT_EQ(r[1].sound, u"");

  // A lone value goes where the first of a pair goes, into second, so first stays 0.
  EXPECT_FLOAT_EQ(r[2].second, 12.5f);
  EXPECT_EQ(r[2].first, 0.0f);   // missing attribute
  EXPECT_EQ(r[3].second, 0.0f);  // not a number
  // The unreadable "east" still takes up its position, so 1e1, read in exponent form, lands in
  // first as 10.
  EXPECT_EQ(r[3].first, 10.0f);
}


TEST_F(Guide, Utf8File) {
  folder_.MakeDir("Guide");
  folder_.WriteFile("Guide/sample1.xml", kGuide);
  EXPECT_TRUE(LoadGuide(folder_.device() + u"Guide\\"));
  ExpectSample(GuideDescriptions);
}

TEST_F(Guide, Utf16File) {
  std::u16string text = platform::Utf8ToUtf16(kGuide);
  size_t p = text.find(u"UTF-8");
  text.replace(p, 5, u"UTF-16");
  // FF FE is the little-endian byte order mark; the declaration was changed to UTF-16 above to
  // agree with these bytes.
  std::string bytes = "\xFF\xFE" + EncodeUtf16Le(text);
  folder_.MakeDir("Guide");
  folder_.WriteFile("Guide/sample1.xml", bytes);
  EXPECT_TRUE(LoadGuide(folder_.device() + u"Guide\\"));
  ExpectSample(GuideDescriptions);
}

TEST_F(Guide, NoGuideWithoutPoi) {
  EXPECT_FALSE(LoadGuide(folder_.device()));  // missing file
  EXPECT_EQ(GuideDescriptions, nullptr);

  folder_.WriteFile("sample1.xml", "<guide><caption>x</caption></guide>");
  EXPECT_FALSE(LoadGuide(folder_.device()));
  EXPECT_EQ(GuideDescriptions, nullptr);

  // The poi is closed before the cut-off tag, so its one record is already complete.
  folder_.WriteFile("sample1.xml", "<guide><poi a=\"1\" b=\"2\"><caption>x</caption></poi><broken");
  EXPECT_TRUE(LoadGuide(folder_.device()));  // what was read before the error stays
  ASSERT_NE(GuideDescriptions, nullptr);
  EXPECT_EQ(GuideDescriptions->Records().size(), 1u);
}

}  // namespace

}  // namespace nivalo
