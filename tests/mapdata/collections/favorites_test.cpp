// favorites.xml: round trips, how the reader takes attributes by position, the pages of the list
// screen, and that the user's file is never replaced by the part of it that could be read.
#include "mapdata/favorite_list.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mapdata/collections/another_kind.h"
#include "platform/text.h"
#include "support/failing_file_system.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

using testing_support::TempFolder;

// A UTF-8 document; the reader takes files without a byte-order mark as UTF-8.
std::string FavoritesDocument(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<favorites>\n" + body + "</favorites>\n";
}

TEST(FavoritesFile, RoundTripKeepsCyrillicNamesMarkupAndPositions) {
  TempFolder dir;
  const std::u16string path = dir.device() + u"favorites.xml";
  FavoriteList out;
  out.Add(37.618423f, 55.751244f, u"Красная площадь");
  out.Add(-70.25f, -33.5f, u"<Дача> & \"сад\"");
  out.Add(0.0f, 0.0f, u"");
  ASSERT_TRUE(out.Save(path));

  const std::string bytes = dir.ReadFile("favorites.xml");
  ASSERT_GE(bytes.size(), 2u);
  EXPECT_EQ(bytes.substr(0, 2), "\xFF\xFE");
  // Latitude before longitude, six decimals each.
  const std::string text = platform::Utf16ToUtf8(std::u16string(
      reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2));
  EXPECT_NE(text.find("<poi lat=\"55.751244\" lon=\"37.618423\">"), std::string::npos) << text;

  FavoriteList in;
  ASSERT_TRUE(in.Load(path));
  ASSERT_EQ(in.Count(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(in.Records()[i].name, out.Records()[i].name);
    EXPECT_FLOAT_EQ(in.Records()[i].latitude, out.Records()[i].latitude);
    EXPECT_FLOAT_EQ(in.Records()[i].longitude, out.Records()[i].longitude);
  }
}

TEST(FavoritesFile, ReaderTakesTheFirstTwoAttributesAndSkipsAPoiWithFewer) {
  TempFolder dir;
  dir.WriteFile("favorites.xml",
                FavoritesDocument("<poi lon=\"37.6\" lat=\"55.75\"><caption>Swapped</caption></poi>\n"
                         "<poi lat=\"1\"><caption>One attribute</caption></poi>\n"
                         "<poi><caption>None</caption></poi>\n"
                         "<poi a=\"10.5\" b=\"20.25\" c=\"7\"><text>t</text><sound>s</sound></poi>\n"
                         "<poi lat=\"2\" lon=\"3\"><caption>Last</caption></poi>\n"));
  FavoriteList list;
  ASSERT_TRUE(list.Load(dir.device() + u"favorites.xml"));
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.Records()[0].name, u"Swapped");
  EXPECT_FLOAT_EQ(list.Records()[0].latitude, 37.6f);  // by position, not by name
  EXPECT_FLOAT_EQ(list.Records()[0].longitude, 55.75f);
  EXPECT_EQ(list.Records()[1].name, u"");  // no caption: an empty name
  EXPECT_FLOAT_EQ(list.Records()[1].latitude, 10.5f);
  EXPECT_FLOAT_EQ(list.Records()[1].longitude, 20.25f);
  EXPECT_EQ(list.Records()[2].name, u"Last");
}

TEST(FavoritesFile, LongNamesAreKeptBeyondTheXmlLayersTextBuffer) {
  TempFolder dir;
  const std::u16string path = dir.device() + u"favorites.xml";
  FavoriteList out;
  const std::u16string name(600, u'Ж');
  out.Add(1, 2, name);
  ASSERT_TRUE(out.Save(path));
  FavoriteList in;
  ASSERT_TRUE(in.Load(path));
  ASSERT_EQ(in.Count(), 1u);
  EXPECT_EQ(in.Records()[0].name, name);
}

// A file that exists but is not read whole is never written over: not after a damaged end, not
// when it cannot be read at all. A missing file is simply created.
TEST(FavoritesFile, AFileNotReadWholeIsNotReplacedByAShorterList) {
  struct Case {
    const char* what;
    bool directory;
    std::string content;
  };
  const std::string whole = FavoritesDocument(
      "<poi lat=\"1\" lon=\"2\"><caption>Read</caption></poi>\n"
      "<poi lat=\"3\" lon=\"4\"><caption>Lost</caption></poi>\n");
  const Case cases[] = {
      {"cut short", false, whole.substr(0, whole.find("Lost"))},
      {"not XML", false, "\x01\x02garbage"},
      {"a comment and no element", false, "<?xml version=\"1.0\"?>\n<!-- home, work -->\n"},
      {"unreadable", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    if (c.directory)
      dir.MakeDir("favorites.xml");
    else
      dir.WriteFile("favorites.xml", c.content);
    const std::u16string path = dir.device() + u"favorites.xml";
    FavoriteList list;
    EXPECT_FALSE(list.Load(path));
    EXPECT_TRUE(list.LastRead().Refused());
    list.Add(5, 6, u"New");
    EXPECT_FALSE(list.Save(path));
    if (!c.directory) {
      EXPECT_EQ(dir.ReadFile("favorites.xml"), c.content);
    }
  }

  TempFolder dir;
  FavoriteList fresh;
  EXPECT_FALSE(fresh.Load(dir.device() + u"favorites.xml"));
  EXPECT_FALSE(fresh.LastRead().Refused());
  fresh.Add(5, 6, u"New");
  EXPECT_TRUE(fresh.Save(dir.device() + u"favorites.xml"));
}

// A file with nothing in it (0 bytes, or no more than the XML declaration) holds nothing to
// protect: it reads as an empty list, and what the user adds is saved.
TEST(FavoritesFile, AFileWithNothingInItIsAnEmptyListThatIsSaved) {
  for (const std::string& nothing : testing_support::EmptyXmlDocuments()) {
    SCOPED_TRACE(testing::PrintToString(nothing));
    TempFolder dir;
    dir.WriteFile("favorites.xml", nothing);
    const std::u16string path = dir.device() + u"favorites.xml";
    const testing_support::LogCapture log;
    FavoriteList list;
    EXPECT_FALSE(list.Load(path));
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_FALSE(list.LastRead().Refused());
    EXPECT_TRUE(log.Contains("favorites.xml holds nothing\n")) << log.Text();
    list.Add(5, 6, u"New");
    ASSERT_TRUE(list.Save(path));
    FavoriteList again;
    ASSERT_TRUE(again.Load(path));
    ASSERT_EQ(again.Count(), 1u);
    EXPECT_EQ(again.RecordOfRow(1)->name, u"New");
  }
}

// A well-formed file of another kind (the peers, the settings, a lone poi) is no favourites
// file: none of it is read, not even the poi elements it holds, the log names it, and it is
// never written over with the list.
TEST(FavoritesFile, AFileWithAnotherRootElementIsRefusedSaidAndKept) {
  const testing_support::AnotherKind files[] = {
      {"peers", "<?xml version=\"1.0\"?>\n<peers><peer><name>Anna</name></peer></peers>\n"},
      {"config", "<config><vehicle>5</vehicle><wptfile>waypoints.wpt</wptfile></config>"},
      {"settings", "<settings><poi lat=\"1\" lon=\"2\"><caption>Inside</caption></poi></settings>"},
      {"poi", "<poi lat=\"1\" lon=\"2\"><caption>Alone</caption></poi>"},
  };
  for (const auto& file : files) {
    testing_support::ExpectAnotherKindRefusedAndKept(
        "favorites.xml", "favorites", file, [](const std::u16string& path) {
          FavoriteList list;
          EXPECT_FALSE(list.Load(path));
          EXPECT_EQ(list.Count(), 0u);
          EXPECT_TRUE(list.LastRead().Refused());
          list.Add(5, 6, u"New");
          EXPECT_FALSE(list.Save(path));
        });
  }
}

TEST(FavoritesFile, AFailedWriteReportsFailureAndKeepsTheOldFile) {
  TempFolder dir;
  const std::u16string path = dir.device() + u"favorites.xml";
  FavoriteList list;
  list.Add(1, 2, u"Old");
  ASSERT_TRUE(list.Save(path));
  const std::string before = dir.ReadFile("favorites.xml");
  list.Add(3, 4, u"New");
  for (auto step : {testing_support::FailingFileSystem::kOpen,
                    testing_support::FailingFileSystem::kWrite,
                    testing_support::FailingFileSystem::kRename}) {
    testing_support::FailingFileSystem failing(step);
    EXPECT_FALSE(list.Save(path)) << step;
  }
  EXPECT_EQ(dir.ReadFile("favorites.xml"), before);
}

// What another program writes to the file while the program runs stays: nothing is written
// without a favourite added, and one added goes into the file as it is now; a file that can no
// longer be read is kept as it is.
TEST(FavoritesFile, WhatAnotherProgramWroteMeanwhileStays) {
  const std::string home = "<poi lat=\"1\" lon=\"2\"><caption>Home</caption></poi>\n";
  const std::string theirs =
      FavoritesDocument(home + "<poi lat=\"3\" lon=\"4\"><caption>Theirs</caption></poi>\n");
  const struct {
    const char* what;
    bool add;
    std::string elsewhere;  // the file as the other program leaves it; empty: deleted
    std::vector<std::u16string> names;  // then in the file; none: the file as it left it
    const char* said;
  } cases[] = {
      {"nothing added", false, theirs, {}, ""},
      {"one added", true, theirs, {u"Home", u"Theirs", u"Mine"}, "1 added merged into it"},
      {"one added, the file deleted", true, "", {u"Mine"}, "1 added merged into it"},
      {"one added, the file damaged", true, theirs.substr(0, theirs.size() - 8), {},
       "cannot be read now (not read whole): it is kept as it is"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder dir;
    const std::u16string path = dir.device() + u"favorites.xml";
    dir.WriteFile("favorites.xml", FavoritesDocument(home));
    const testing_support::LogCapture log;
    FavoriteList list;
    ASSERT_TRUE(list.Load(path));
    if (c.add) list.Add(5, 6, u"Mine");
    if (c.elsewhere.empty())
      std::remove(dir.Path("favorites.xml").c_str());
    else
      dir.WriteFile("favorites.xml", c.elsewhere);
    EXPECT_EQ(list.Save(path), !c.names.empty() || !c.add);
    EXPECT_TRUE(log.Contains(c.said)) << log.Text();
    if (c.names.empty()) {
      EXPECT_EQ(dir.ReadFile("favorites.xml"), c.elsewhere);
      continue;
    }
    FavoriteList again;
    ASSERT_TRUE(again.Load(path));
    std::vector<std::u16string> names;
    for (const FavoriteRecord& r : again.Records()) names.push_back(r.name);
    EXPECT_EQ(names, c.names);
  }
}

TEST(FavoritesPages, SevenRowsAPageAndAnEmptyPageAfterAFullOne) {
  FavoriteList list;
  ListPage page = list.ShowPage();
  EXPECT_EQ(page.counter, u" 1/ 1");
  list.Add(1, 2, u"Двадцать символов!!!");
  page = list.ShowPage();
  EXPECT_EQ(page.counter, u" 1/ 1");
  EXPECT_EQ(page.pageCount, u"1");
  EXPECT_EQ(page.rows[0], u"Двадцать символ");
  for (int r = 1; r < ListPage::kRows; ++r) EXPECT_EQ(page.rows[r], u"");

  for (int i = 2; i <= 7; ++i) list.Add(0, 0, u"F" + std::u16string(1, char16_t(u'0' + i)));
  page = list.ShowPage();
  EXPECT_EQ(page.counter, u" 1/ 2");
  EXPECT_TRUE(list.NextPage());
  page = list.ShowPage();
  for (const auto& row : page.rows) EXPECT_EQ(row, u"");
  EXPECT_EQ(list.RecordOfRow(1), nullptr);

  list.Add(7, 8, u"Eighth");
  page = list.ShowPage();
  EXPECT_EQ(page.rows[0], u"Eighth");
  EXPECT_FALSE(list.NextPage());
  ASSERT_NE(list.RecordOfRow(1), nullptr);
  EXPECT_FLOAT_EQ(list.RecordOfRow(1)->longitude, 7.0f);
  EXPECT_TRUE(list.PrevPage());
  EXPECT_EQ(list.RecordOfRow(0), nullptr);  // user value 0 on the first page
  EXPECT_FALSE(list.PrevPage());
}

}  // namespace
}  // namespace nivalo
