/*
 * Drives AddressSearch the way a keypad user would and compares what it offers after each key.
 * Searches start either over the city tables of an index built in a temporary folder or over a
 * name list in memory. After a start, PressKey and NextWord each add a level that narrows the
 * candidates, and StepBack takes the last one off. The checks read the state left by that
 * sequence: result count, the page of results, the enabled keys and the trail of typed keys.
 * Expectations therefore depend on the earlier calls in the same test, so inserting or moving a
 * key press changes those after it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "address_fixture.h"
#include "mapdata/address_search.h"

namespace nivalo {

namespace {

using namespace address_fixture;

// A Cyrillic phone keypad with both cases; key k has control id k and sits at index k - 2.
const char16_t* const kCyrillic[] = {u"АБВГабвг", u"ДЕЁЖЗдеёжз", u"ИЙКЛийкл", u"МНОПмноп",
                                     u"РСТУрсту", u"ФХЦЧфхцч", u"ШЩЪЫЬшщъыь", u"ЭЮЯэюя"};

// Joins the ids of the enabled keys in the order they were added, so "2456" means keys 2, 4, 5 and
// 6. The star and sharp keys are not among them and are checked separately.
std::string Enabled(const AddressSearch& s) {
  std::string out;
  for (const KeypadKey& k : s.Keys())
    if (k.enabled) out += std::to_string(k.controlId);
  return out;
}

// Reads just the current page, so a longer result is cut there.
std::vector<std::u16string> Results(AddressSearch& s) {
  std::vector<std::u16string> out;
  for (uint32_t p = 0; p < s.Page().size(); ++p) {
    // GetResult overwrites the row it is given with the entry's index in the searched table or
    // list. Without this copy the loop counter would jump.
    uint32_t q = p;
    const char16_t* t = s.GetResult(&q);
    // A string cannot be built from a null pointer, so an entry without a name gets a visible
    // marker.
    out.push_back(t ? t : u"<null>");
  }
  return out;
}

// The folder is declared before the search because the search's path is built from it. Destruction
// runs in reverse, so the search ends before the folder holding its scratch file.
struct Keypad {
  testing_support::TempFolder dir;
  AddressSearch search{dir.device() + u"~search~.tmp"};
  Keypad() {
    for (uint32_t k = 0; k < 8; ++k) search.AddKeypadKey(k + 2, kCyrillic[k], 0);
  }
  // Takes the digit printed on the key, 2 to 9, with no range check: Press(5) passes index 3, the
  // letters М to П. The search receives the letters, not the id.
  void Press(int key) { search.PressKey(kCyrillic[key - 2]); }
};

// A null in the arguments becomes a null entry rather than being dropped, so later names keep
// their index.
NameList List(std::initializer_list<const char16_t*> names) {
  NameList l;
  for (const char16_t* n : names) {
    if (!n) {
      l.push_back(nullptr);
      continue;
    }
    l.push_back(std::make_unique<NameRecord>());
    l.back()->name = n;
  }
  return l;
}

// ---- index mode --------------------------------------------------------------------------------

struct IndexSearch : Keypad {
  MapFolder f;
  AddressIndex index;
  // The default preselection lies past the end of any table here, which puts the page at the first
  // entry. A failed ASSERT leaves only this function, and the calling test runs on.
  void Start(uint32_t preselected = 0xFFFFFFFFu) {
    ASSERT_TRUE(f.Build(index));
    ASSERT_TRUE(index.SelectCountryByName(u"Россия"));
    ASSERT_TRUE(search.StartInIndex(index.GetCityTable(), index.GetCityWordTable(),
                                    index.GetCitySearchTables(), preselected));
  }
};

TEST(AddressSearchIndex, KeysNarrowTheCitiesWordByWord) {
  IndexSearch t;
  StandardFolder(t.f);
  t.Start();
  AddressSearch& s = t.search;
  EXPECT_EQ(7u, s.GetResultCount());
  EXPECT_EQ("2456", Enabled(s)) << "first letters В К М П С Т";
  EXPECT_FALSE(s.StarKey().enabled);
  EXPECT_FALSE(s.SharpKey().enabled);

  t.Press(5);  // М, П: Москва, Павловский Посад, and the word Посад of Сергиев Посад
  EXPECT_EQ(3u, s.GetResultCount());
  EXPECT_EQ((std::vector<std::u16string>{u"Москва", u"Павловский Посад", u"Сергиев Посад"}),
            Results(s));
  EXPECT_EQ("25", Enabled(s)) << "second letters а, о";
  EXPECT_TRUE(s.StarKey().enabled);
  EXPECT_TRUE(s.SharpKey().enabled);

  // Павловский no longer fits, but its city stays through the second word, Посад, so the count is
  // still 3.
  t.Press(5);  // о
  EXPECT_EQ(3u, s.GetResultCount());
  EXPECT_EQ("6", Enabled(s));
  t.Press(6);  // с
  EXPECT_EQ("24", Enabled(s)) << "Моск-, Поса-";
  t.Press(2);  // а: only the word Посад
  EXPECT_EQ((std::vector<std::u16string>{u"Павловский Посад", u"Сергиев Посад"}), Results(s));
  EXPECT_EQ("3", Enabled(s));
  EXPECT_EQ(4u, s.GetTypedLength());
  // "Сергиев" and the space take 8 characters, so the matching word starts at index 8.
  EXPECT_EQ(8u, s.FindMatchStart(u"Сергиев Посад"));
  std::u16string trail;
  s.FormatKeyTrail(trail);
  // The trail shows the first letter of each pressed key, not the letter that matched: keys 5, 5,
  // 6, 2 give М, М, Р, А.
  EXPECT_EQ(u": |М|М|Р|А|", trail);

  s.NextWord();
  EXPECT_EQ(2u, s.GetResultCount());
  EXPECT_FALSE(s.SharpKey().enabled) << "directly after '#'";
  EXPECT_TRUE(s.StarKey().enabled);
  EXPECT_EQ(0u, s.GetTypedLength());
  // Keys enabled before '#' stay enabled; the others are tested on the words: П, С.
  EXPECT_EQ("356", Enabled(s));
  t.Press(6);
  EXPECT_EQ((std::vector<std::u16string>{u"Сергиев Посад"}), Results(s));
  // Only the keys after '#' count for the match position, and С now matches the first word.
  EXPECT_EQ(0u, s.FindMatchStart(u"Сергиев Посад"));
  s.FormatKeyTrail(trail);
  EXPECT_EQ(u": |М|М|Р|А|-|Р|", trail);

  s.StepBack();
  EXPECT_EQ(2u, s.GetResultCount());
  EXPECT_EQ("356", Enabled(s));
  s.StepBack();  // removes '#': the previous word's state
  EXPECT_EQ((std::vector<std::u16string>{u"Павловский Посад", u"Сергиев Посад"}), Results(s));
  EXPECT_EQ("3", Enabled(s));
  EXPECT_TRUE(s.SharpKey().enabled);
  t.Press(3);  // д: the entries are those before '#'
  EXPECT_EQ(2u, s.GetResultCount());
  // Keys 5, 5, 6, 2 and 3 are the five levels above the initial one.
  for (int i = 0; i < 5; ++i) s.StepBack();
  EXPECT_EQ(7u, s.GetResultCount());
  EXPECT_EQ("2456", Enabled(s));
  EXPECT_FALSE(s.StarKey().enabled);
  EXPECT_TRUE(s.IsInputEmpty());
  s.StepBack();  // at the initial level: nothing
  EXPECT_EQ(1u, s.Levels().size());
  s.NextWord();  // '#' needs a key first
  EXPECT_EQ(1u, s.Levels().size());
}

TEST(AddressSearchIndex, AKeyMatchingNothingDisablesEveryDigitKey) {
  IndexSearch t;
  StandardFolder(t.f);
  t.Start();
  // Key 9 is disabled at this point, yet pressing it still adds a level, an empty one that the
  // star key can remove.
  t.Press(9);
  EXPECT_EQ(0u, t.search.GetResultCount());
  EXPECT_TRUE(t.search.Levels().back().ranges.empty());
  EXPECT_EQ("", Enabled(t.search));
  EXPECT_TRUE(t.search.StarKey().enabled);
  t.search.StepBack();
  t.Press(5);
  t.Press(9);
  EXPECT_EQ(0u, t.search.GetResultCount());
  EXPECT_EQ("", Enabled(t.search));
  EXPECT_TRUE(t.search.StarKey().enabled);
}

TEST(AddressSearchIndex, FirstKeyFlagsOnePageAndSharpSeesEveryCandidate) {
  ndm::Address a;
  ndm::AddressRegion region{u"Край", {}};
  for (int i = 1; i <= 40; ++i) {
    // Two digits with a leading zero make alphabetical order equal numeric order, so "Город 40" is
    // entry 39.
    char16_t n[] = {char16_t(u'0' + i / 10), char16_t(u'0' + i % 10), 0};
    region.cities.push_back({std::u16string(u"Город ") + n, {}, {Street(u"Главная", i, i)}});
  }
  a.countries = {{u"Россия", {region}}};
  IndexSearch t;
  t.f.Add(FileWith(5, a), "a.ndm");
  t.search.AddKeypadKey(40, u"4", 0);
  // A page of 32 starting at entry 35 would run past the 40 cities, so it starts at 40 - 32 = 8
  // and the cursor stands at 35 - 8 = 27.
  t.Start(35);
  EXPECT_EQ(8u, t.search.Page().front());
  EXPECT_EQ(27u, t.search.GetCursor());

  t.Press(2);
  EXPECT_EQ(32u, t.search.GetResultCount()) << "one page after the first key";
  EXPECT_EQ(32u, t.search.GetShownCount());
  t.Press(5);
  EXPECT_EQ(40u, t.search.GetResultCount());
  // Back to the level whose count stopped at one page. '#' must still work from the 40 cities, or
  // "Город 40" would be lost.
  t.search.StepBack();
  t.search.NextWord();
  EXPECT_EQ(80u, t.search.Levels().back().ranges[0].to) << "all 40 names and their words";
  t.search.PressKey(u"4");
  EXPECT_EQ((std::vector<std::u16string>{u"Город 40"}), Results(t.search));
  EXPECT_EQ(39u, t.search.Page()[0]);
}

TEST(AddressSearchIndex, SharpOverThousandsOfCitiesKeepsEveryMatchingCity) {
  // 2,500 two-word cities: '#' reads the entry lists of the candidates over several blocks of
  // positions. Reference: the cities with a word starting with a letter of the first key and a
  // word starting with a letter of the second, straight from the names.
  static const char16_t* const kSyl[] = {u"ка", u"ло", u"ми", u"но", u"ра", u"се", u"ту",
                                         u"во", u"гор", u"бел", u"зел", u"дуб", u"лес", u"яр"};
  // Gives 196 different syllable pairs. City 200 becomes word(200) + word(1), "рака лока"; since i
  // / 196 moves on only when the first word has gone through its cycle, no pair of arguments
  // repeats.
  auto word = [](uint32_t i) { return std::u16string(kSyl[i % 14]) + kSyl[(i / 14) % 14]; };
  ndm::AddressRegion region{u"Край", {}};
  for (uint32_t i = 0; i < 2500; ++i)
    region.cities.push_back({word(i) + u" " + word(i / 196), {}, {Street(u"Главная", 1, 1)}});
  ndm::Address a;
  a.countries = {{u"Россия", {region}}};
  IndexSearch t;
  t.f.Add(FileWith(5, a), "a.ndm");
  t.Start();
  DiskTable& cities = *t.index.GetCityTable();
  ASSERT_EQ(2500u, cities.count);
  std::vector<std::u16string> expected;
  uint32_t matching = 0;
  // Names are read back from the table because results come in its order, not in the order the
  // cities were generated.
  for (uint32_t i = 0; i < cities.count; ++i) {
    std::u16string name;
    ASSERT_TRUE(cities.ReadNameAt(i, name));
    const std::u16string first = std::u16string(kCyrillic[2]), second = std::u16string(kCyrillic[3]);
    bool a1 = false, a2 = false;
    // Visits the first letter of each word: position 0, then the one after each space. In "рака
    // лока" that is р at 0 and л at 5. The two keys share no letters, so both flags together need
    // two different words, in either order.
    for (size_t at = 0; at != std::u16string::npos; at = name.find(u' ', at)) {
      if (name[at] == u' ') ++at;
      a1 |= first.find(name[at]) != std::u16string::npos;
      a2 |= second.find(name[at]) != std::u16string::npos;
    }
    // Counts each match but keeps the names of the first page only, as Results returns no more.
    if (a1 && a2 && ++matching <= AddressSearch::kPageSize) expected.push_back(name);
  }
  // Without more matches than a page holds, a count cut off at one page would go unnoticed.
  ASSERT_GT(matching, AddressSearch::kPageSize);
  t.Press(4);
  t.search.NextWord();
  t.Press(5);
  EXPECT_EQ(matching, t.search.GetResultCount());
  EXPECT_EQ(expected, Results(t.search));
}

TEST(AddressSearchIndex, WithoutScratchFileSharpDoesNothing) {
  IndexSearch t;
  StandardFolder(t.f);
  ASSERT_TRUE(t.f.Build(t.index));
  ASSERT_TRUE(t.index.SelectCountry(1));
  // The folder "missing" is not created, so the scratch file cannot be opened. Starting and
  // pressing keys still work; the two levels below are the initial one and the key.
  AddressSearch noFile(t.dir.device() + u"missing\\~search~.tmp");
  EXPECT_FALSE(noFile.HasScratchFile());
  noFile.AddKeypadKey(5, kCyrillic[3], 0);
  ASSERT_TRUE(noFile.StartInIndex(t.index.GetCityTable(), t.index.GetCityWordTable(),
                                  t.index.GetCitySearchTables(), 0));
  noFile.PressKey(kCyrillic[3]);
  noFile.NextWord();
  EXPECT_EQ(2u, noFile.Levels().size());
  // A start without tables fails and also switches off the keys enabled by the earlier search.
  EXPECT_FALSE(noFile.StartInIndex(nullptr, nullptr, nullptr, 0));
  EXPECT_FALSE(noFile.Keys()[0].enabled);
}

// The scratch file is the search's own: made when the search is, gone when it ends, so no run
// leaves it in the program folder.
TEST(AddressSearchIndex, TheScratchFileGoesWithTheSearch) {
  testing_support::TempFolder dir;
  {
    // The inner block ends the search while the folder still exists, so the file's absence
    // afterwards is the search's doing.
    AddressSearch search(dir.device() + u"~search~.tmp");
    ASSERT_TRUE(search.HasScratchFile());
    EXPECT_TRUE(std::filesystem::exists(dir.Path("~search~.tmp")));
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path("~search~.tmp")));
}

// ---- list mode ---------------------------------------------------------------------------------

TEST(AddressSearchList, KeysSharpAndStepBackOverWords) {
  Keypad t;
  NameList names = List({u"Арбат", u"Новый Арбат", u"Бульварное кольцо", u"Ленина",
                         u"Ленинский проспект", u"Тверская улица"});
  AddressSearch& s = t.search;
  // With no tables given, the words are taken from the names themselves.
  ASSERT_TRUE(s.StartInList(&names, nullptr, nullptr, 0));
  EXPECT_EQ(6u, s.GetResultCount());
  EXPECT_EQ("2456", Enabled(s));
  EXPECT_FALSE(s.SharpKey().enabled);

  t.Press(2);
  EXPECT_EQ((std::vector<std::u16string>{u"Арбат", u"Новый Арбат", u"Бульварное кольцо"}),
            Results(s));
  EXPECT_EQ("6", Enabled(s));
  EXPECT_TRUE(s.SharpKey().enabled);
  t.Press(6);
  EXPECT_EQ(3u, s.GetResultCount());
  EXPECT_EQ("24", Enabled(s));
  s.NextWord();
  // Keys 2 and 4 carry over from before '#', and Новый adds key 5.
  EXPECT_EQ("245", Enabled(s));
  t.Press(5);
  EXPECT_EQ((std::vector<std::u16string>{u"Новый Арбат"}), Results(s));
  s.StepBack();
  EXPECT_EQ(3u, s.GetResultCount());
  s.StepBack();
  EXPECT_EQ("24", Enabled(s));
  t.Press(2);  // б at the third position of the first word
  EXPECT_EQ((std::vector<std::u16string>{u"Арбат", u"Новый Арбат"}), Results(s));
}

TEST(AddressSearchList, StepBackOverTwoSharpsReplaysTheFirst) {
  testing_support::TempFolder dir;
  AddressSearch s(dir.device() + u"~search~.tmp");
  // The ids are all 0 because this test never looks at which keys are enabled.
  for (const char16_t* k : {u"abc", u"def", u"ghi", u"xyz"}) s.AddKeypadKey(0, k, 0);
  NameList names = List({u"ab cd ef", u"ab cx", u"zz", nullptr});
  ASSERT_TRUE(s.StartInList(&names, nullptr, nullptr, 0));
  s.PressKey(u"abc");
  EXPECT_EQ(2u, s.GetResultCount());
  s.NextWord();
  s.PressKey(u"abc");
  EXPECT_EQ(2u, s.GetResultCount());
  s.NextWord();
  s.PressKey(u"def");
  EXPECT_EQ(1u, s.GetResultCount());
  // The count is compared before adding: two earlier '#' do not exceed 2, so the third passes, and
  // the fourth meets 3 and adds no level.
  s.NextWord();  // a third '#': refused only when the count exceeds the most spaces (2)
  EXPECT_EQ(7u, s.Levels().size());
  s.NextWord();
  EXPECT_EQ(7u, s.Levels().size());
  s.StepBack();
  EXPECT_EQ(1u, s.GetResultCount());
  s.StepBack();
  s.StepBack();  // second '#' removed: the first is replayed
  EXPECT_EQ(2u, s.GetResultCount());
  // Continues the second word after its first key: "cd" fits def, and after the step back "cx"
  // fits xyz.
  s.PressKey(u"def");
  EXPECT_EQ(1u, s.GetResultCount());
  s.StepBack();
  s.PressKey(u"xyz");
  EXPECT_EQ(1u, s.GetResultCount());
  uint32_t p = 0;
  EXPECT_EQ(u"ab cx", std::u16string(s.GetResult(&p)));
  EXPECT_EQ(1u, p);
}

TEST(AddressSearchList, PreselectedIndexPlacesThePage) {
  testing_support::TempFolder dir;
  AddressSearch s(dir.device() + u"~search~.tmp");
  NameList names;
  for (int i = 0; i < 100; ++i) names.push_back(std::make_unique<NameRecord>());
  // An index past the end gives the first page with the cursor at 0, and one below 32 stays on the
  // first page. Others start the page at the index itself, but no later than 100 - 32 = 68: 50
  // gives 50 and 0, 90 gives 68 and 22.
  struct Case {
    uint32_t p, first, cursor;
  } cases[] = {{0xFFFFFFFFu, 0, 0}, {100, 0, 0}, {7, 0, 7}, {50, 50, 0}, {90, 68, 22}, {99, 68, 31}};
  for (const Case& c : cases) {
    ASSERT_TRUE(s.StartInList(&names, nullptr, nullptr, c.p));
    EXPECT_EQ(c.first, s.Page().front()) << c.p;
    EXPECT_EQ(32u, s.Page().size());
    EXPECT_EQ(c.cursor, s.GetCursor()) << c.p;
  }
  NameList few = List({u"a", nullptr, u"c"});
  ASSERT_TRUE(s.StartInList(&few, nullptr, nullptr, 2));
  EXPECT_EQ(2u, s.GetCursor());
  EXPECT_EQ((std::vector<std::u16string>{u"a", u"<null>", u"c"}), Results(s));
  EXPECT_FALSE(s.StartInList(nullptr, nullptr, nullptr, 0));
}

TEST(AddressSearchList, MatchStartAndKeyTrail) {
  testing_support::TempFolder dir;
  AddressSearch s(dir.device() + u"~search~.tmp");
  for (const char16_t* k : {u"abc", u"def", u"ghi"}) s.AddKeypadKey(0, k, 0);
  NameList names = List({u"ad g"});
  ASSERT_TRUE(s.StartInList(&names, nullptr, nullptr, 0));
  EXPECT_EQ(0u, s.FindMatchStart(u"ab cd"));
  std::u16string trail = u"kept";
  s.FormatKeyTrail(trail);
  EXPECT_EQ(u"kept", trail);
  // The letters come in another order than when the key was added, and the trail still shows a,
  // not c.
  s.PressKey(u"cab");
  s.PressKey(u"def");
  EXPECT_EQ(3u, s.FindMatchStart(u"ab cd"));
  // The text is shorter than the two typed keys and gives 0, whereas the longer text at the end,
  // with no word for ghi, gives 0xFFFFFFFF.
  EXPECT_EQ(0u, s.FindMatchStart(u"a"));
  s.NextWord();
  s.PressKey(u"ghi");
  s.FormatKeyTrail(trail);
  EXPECT_EQ(u": |a|d|-|g|", trail);
  EXPECT_EQ(0xFFFFFFFFu, s.FindMatchStart(u"ab cd"));
}

// The country list searched through the country word table of address.idx.
TEST(AddressSearchList, CountryWordTable) {
  IndexSearch t;
  StandardFolder(t.f);
  ASSERT_TRUE(t.f.Build(t.index));
  NameList* countries = t.index.GetCountryNames();
  // No country has been selected: the country tables are available as soon as the index is built.
  ASSERT_TRUE(t.search.StartInList(countries, t.index.GetCountryTable(),
                                   t.index.GetCountryWordTable(), 1));
  EXPECT_EQ("26", Enabled(t.search));
  t.Press(6);
  EXPECT_EQ((std::vector<std::u16string>{u"Россия"}), Results(t.search));
}

}  // namespace

}  // namespace nivalo
