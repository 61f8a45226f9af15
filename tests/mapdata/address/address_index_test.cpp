#include <gtest/gtest.h>

#include <cstring>

#include "address_fixture.h"
#include "mapdata/address_search.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/failing_file_system.h"
#include "support/log_capture.h"

namespace nivalo {

namespace {

using namespace address_fixture;

// Reads the file by hand, independently of the reader under test.
struct Bytes {
  const std::vector<uint8_t>& b;
  uint32_t U16(uint32_t at) const {
    EXPECT_LE(at + 2, b.size());
    return at + 2 <= b.size() ? uint32_t(b[at] | b[at + 1] << 8) : 0;
  }
  uint32_t U32(uint32_t at) const {
    EXPECT_LE(uint64_t(at) + 4, b.size());
    if (uint64_t(at) + 4 > b.size()) return 0;
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
  }
  std::u16string Name(uint32_t at) const {
    std::u16string s;
    for (uint32_t i = 0; i < b.at(at); ++i) s += char16_t(U16(at + 1 + 2 * i));
    return s;
  }
  uint32_t NameEnd(uint32_t at) const { return at + 1 + 2 * b.at(at); }
  std::vector<std::u16string> NamesAt(uint32_t table, uint32_t n) const {
    std::vector<std::u16string> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(Name(U32(table + 4 * i)));
    return out;
  }
};

std::vector<uint8_t> ReadNative(const std::string& path) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(platform::ReadWholeFile(platform::DevicePath(path), out, platform::bound::kMap));
  return out;
}

constexpr uint32_t kNone = 0xFFFFFFFFu;

TEST(AddressIndexFile, MatchesTheLayoutByteForByte) {
  MapFolder f;
  StandardFolder(f);
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  auto data = f.IndexBytes();
  Bytes r{data};

  ASSERT_GE(data.size(), 48u);
  EXPECT_EQ(0, std::memcmp(data.data(), "ADDR", 4));
  EXPECT_EQ(18u, r.U16(4));
  EXPECT_EQ(9u, f.identity);  // 9 ^ (7 >> 8)
  EXPECT_EQ(f.identity, r.U32(8));
  EXPECT_EQ(0u, r.U32(12));
  EXPECT_EQ(2u, r.U16(16));
  EXPECT_EQ(2u, r.U32(24));  // two names without spaces
  EXPECT_EQ(0u, r.U16(28));
  EXPECT_EQ(8u, r.U16(30));  // "Беларусь"

  // Name blocks and the map table, in load order; names in each section's order.
  ASSERT_EQ(2u, r.U32(36));
  uint32_t maps = r.U32(40);
  std::vector<std::vector<std::u16string>> want = {
      {u"Тверская улица", u"Ленинский проспект", u"Арбат", u"Вокзальная", u"Кирова",
       u"Советская", u"Ленина", u"Независимости"},
      {u"Бульварное кольцо", u"Арбат", u"Дзержинского"}};
  for (uint32_t m = 0; m < 2; ++m) {
    uint32_t positions = r.U32(maps + 8 * m), n = r.U32(maps + 8 * m + 4);
    EXPECT_EQ(want[m], r.NamesAt(positions, n));
    EXPECT_EQ(positions, r.NameEnd(r.U32(positions + 4 * (n - 1))));  // the array follows
  }
  EXPECT_EQ(u"Минская область", r.Name(maps + 16)) << "the first country block follows";

  // Country table and word table, sorted by code units.
  uint32_t countries = r.U32(20);
  EXPECT_EQ((std::vector<std::u16string>{u"Беларусь", u"Россия"}), r.NamesAt(countries, 2));
  uint32_t words = r.U32(32);
  EXPECT_EQ(countries + 8, words);
  for (uint32_t i = 0; i < 2; ++i) {
    EXPECT_EQ(i, r.U32(words + 16 * i));
    EXPECT_EQ(0u, r.U32(words + 16 * i + 4));
    EXPECT_EQ(r.U32(countries + 4 * i), r.U32(words + 16 * i + 8));
  }
  EXPECT_EQ(words + 32, data.size());

  // Russia's header follows its name.
  uint32_t h = r.NameEnd(r.U32(countries + 4));
  EXPECT_EQ(0u, r.U32(h));
  EXPECT_EQ(2u, r.U32(h + 8));
  EXPECT_EQ((std::vector<std::u16string>{u"Московская область", u"Тверская область"}),
            r.NamesAt(r.U32(h + 12), 2));
  ASSERT_EQ(7u, r.U32(h + 16));
  uint32_t cities = r.U32(h + 20);
  std::vector<std::u16string> cityNames = {u"Вышний Волочёк", u"Клин", u"Москва",
                                           u"Павловский Посад", u"Сергиев Посад", u"Тверь",
                                           u"Торжок"};
  EXPECT_EQ(cityNames, r.NamesAt(cities, 7));

  // City word records: whole names and words, ordered by text, whole names first.
  struct Rec {
    uint32_t city, start;
  };
  std::vector<Rec> recs = {{0, 7}, {0, 0}, {1, 0}, {2, 0}, {3, 0},
                           {3, 11}, {4, 8}, {4, 0}, {5, 0}, {6, 0}};
  ASSERT_EQ(recs.size(), r.U32(h + 28));
  EXPECT_EQ(1u, r.U16(h + 32));
  uint32_t L = r.U16(h + 34);
  EXPECT_EQ(16u, L);
  uint32_t table = r.U32(h + 36), size = (L + 8) * 2;
  for (uint32_t i = 0; i < recs.size(); ++i) {
    uint32_t at = table + size * i;
    SCOPED_TRACE(i);
    EXPECT_EQ(recs[i].city, r.U32(at));
    EXPECT_EQ(recs[i].start, r.U32(at + 4));
    EXPECT_EQ(r.U32(cities + 4 * recs[i].city), r.U32(at + 8));
    const std::u16string& name = cityNames[recs[i].city];
    EXPECT_EQ(name.size() - recs[i].start, r.U32(at + 12));
    for (uint32_t k = 0; k < L; ++k) EXPECT_EQ(k < name.size() ? name[k] : 0, r.U16(at + 16 + 2 * k));
  }

  // Letter records and second-letter lists.
  std::vector<std::pair<char16_t, uint32_t>> letters = {{u'В', 0}, {u'К', 2}, {u'М', 3},
                                                        {u'П', 4}, {u'С', 7}, {u'Т', 8}};
  std::vector<std::u16string> seconds = {u"оы", u"л", u"о", u"ао", u"е", u"во"};
  ASSERT_EQ(letters.size(), r.U32(h + 40));
  uint32_t lt = r.U32(h + 44), sl = r.U32(h + 48);
  EXPECT_EQ(lt + 12 * letters.size(), sl);
  for (uint32_t i = 0; i < letters.size(); ++i) {
    EXPECT_EQ(letters[i].first, r.U16(lt + 12 * i));
    EXPECT_EQ(letters[i].second, r.U32(lt + 12 * i + 4));
    std::u16string list;
    uint32_t n = r.U16(sl);
    for (uint32_t k = 0; k < n; ++k) list += char16_t(r.U16(sl + 2 + 2 * k));
    EXPECT_EQ(seconds[i], list);
    sl += 2 + 2 * n;
  }
  EXPECT_EQ(table, sl);

  // Entry lists: every record of a city, ascending.
  std::vector<std::vector<uint32_t>> entries = {{0, 1}, {2}, {3}, {4, 5}, {6, 7}, {8}, {9}};
  uint32_t lists = r.U32(h + 24);
  for (uint32_t c = 0; c < 7; ++c) {
    uint32_t at = r.U32(lists + 4 * c);
    std::vector<uint32_t> got;
    for (uint32_t k = 0; k < data.at(at); ++k) got.push_back(r.U32(at + 1 + 4 * k));
    EXPECT_EQ(entries[c], got) << c;
  }
  EXPECT_EQ(r.U32(countries + 4), lists + 28) << "the country name follows the list table";

  // City headers: streets of both maps merged by name, positions, regions.
  auto cityHeader = [&](uint32_t c) { return r.NameEnd(r.U32(cities + 4 * c)); };
  uint32_t moscow = cityHeader(2);
  EXPECT_EQ(5u, r.U32(moscow));
  EXPECT_EQ((std::vector<std::u16string>{u"Арбат", u"Арбат", u"Бульварное кольцо",
                                         u"Ленинский проспект", u"Тверская улица"}),
            r.NamesAt(r.U32(moscow + 4), 5));
  EXPECT_EQ(kNone, r.U32(moscow + 24));
  EXPECT_EQ(0u, r.U32(moscow + 28));
  EXPECT_EQ(0u, r.U32(moscow + 32));
  EXPECT_EQ(150u, r.U32(moscow + 36));
  EXPECT_EQ(250u, r.U32(moscow + 40));
  std::vector<uint8_t> mapA = ReadNative(f.dir.Path("a.ndm")), mapB = ReadNative(f.dir.Path("b.ndm"));
  std::vector<uint32_t> ids = {7, 9, 9, 7, 7}, houses = {1, 2, 1, 0, 3};
  std::vector<int32_t> xs = {1200, 8100, 8000, 1100, 1000};
  uint32_t recordTable = r.U32(moscow + 8);
  for (uint32_t s = 0; s < 5; ++s) {
    uint32_t at = r.U32(recordTable + 4 * s);
    EXPECT_EQ(r.U32(moscow + 4) + 4 * 5 + 20 * s, at);
    EXPECT_EQ(ids[s], r.U32(at));
    EXPECT_EQ(uint32_t(xs[s]), r.U32(at + 12));
    Bytes m{ids[s] == 7 ? mapA : mapB};
    uint32_t base = r.U32(at + 8);
    EXPECT_EQ(0, std::memcmp(&m.b[base - 36], "BADR", 4));
    EXPECT_EQ(houses[s], m.U32(base + r.U32(at + 4) + 4)) << s;
  }
  uint32_t klin = cityHeader(1);  // no streets; its last city point
  EXPECT_EQ(0u, r.U32(klin));
  EXPECT_EQ(kNone, r.U32(klin + 4));
  EXPECT_EQ(kNone, r.U32(klin + 8));
  EXPECT_EQ(30u, r.U32(klin + 36));
  EXPECT_EQ(40u, r.U32(klin + 40));
  EXPECT_EQ(1u, r.U32(cityHeader(5) + 32));  // Тверь
  EXPECT_EQ(500u, r.U32(cityHeader(5) + 36));
  uint32_t torzhok = cityHeader(6);  // no city point: its first street
  EXPECT_EQ(1u, r.U32(torzhok + 32));
  EXPECT_EQ(9000u, r.U32(torzhok + 36));
}

TEST(AddressIndexFile, FolderWithoutAddressesGivesEmptyTables) {
  MapFolder f;
  ndm::FileSpec spec = FirstFile();
  spec.maps[0].address.reset();
  f.Add(spec, "a.ndm");
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  auto data = f.IndexBytes();
  Bytes r{data};
  ASSERT_EQ(48u, data.size());
  EXPECT_EQ(0u, r.U16(16));
  EXPECT_EQ(0u, r.U32(36));
  EXPECT_EQ(48u, r.U32(40));
  EXPECT_EQ(48u, r.U32(20));
  EXPECT_EQ(48u, r.U32(32));
  EXPECT_TRUE(index.GetCountryNames()->empty());
  EXPECT_FALSE(index.SelectCountry(0));
}

TEST(AddressIndexFile, CountryWordsWholeNamesFirstAndTrailingSpace) {
  ndm::Address a;
  for (const char16_t* name : {u"Новая Зеландия", u"Зеландия", u"Чад "}) a.countries.push_back({name, {}});
  MapFolder f;
  f.Add(FileWith(3, a), "a.ndm");
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  auto data = f.IndexBytes();
  Bytes r{data};
  EXPECT_EQ(5u, r.U32(24));
  EXPECT_EQ(1u, r.U16(28));
  EXPECT_EQ(14u, r.U16(30));
  // Countries: Зеландия, Новая Зеландия, "Чад ".
  std::vector<std::pair<uint32_t, uint32_t>> want = {{2, 4}, {0, 0}, {1, 6}, {1, 0}, {2, 0}};
  uint32_t words = r.U32(32);
  for (uint32_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(want[i].first, r.U32(words + 16 * i)) << i;
    EXPECT_EQ(want[i].second, r.U32(words + 16 * i + 4)) << i;
  }
  // A country without regions: no region table, no cities.
  ASSERT_TRUE(index.SelectCountry(2));
  uint32_t h = r.NameEnd(r.U32(r.U32(20) + 8));
  EXPECT_EQ(0u, r.U32(h + 8));
  EXPECT_EQ(kNone, r.U32(h + 12));
  EXPECT_EQ(kNone, r.U32(h + 20));
  EXPECT_EQ(0u, index.GetCityCount());
}

TEST(AddressIndexReader, SelectsCountryCityStreetAndHouse) {
  MapFolder f;
  StandardFolder(f);
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  EXPECT_EQ((std::vector<std::u16string>{u"Беларусь", u"Россия"}), Names(index.GetCountryNames()));

  // By name whatever its case, although the list is ordered by code units.
  for (const char16_t* name : {u"Россия", u"РОССИЯ", u"россия", u"беларусь"}) {
    index.ClearSelection();
    EXPECT_TRUE(index.SelectCountryByName(name)) << platform::Utf16ToUtf8(name);
  }
  EXPECT_FALSE(index.SelectCountryByName(u"Россия "));
  ASSERT_TRUE(index.SelectCountry(1));
  std::u16string title;
  index.FormatCountryTitle(title);
  EXPECT_EQ(u"Россия, 7", title);
  EXPECT_EQ(7u, index.GetCityCount());
  EXPECT_EQ((std::vector<std::u16string>{u"Московская область", u"Тверская область"}),
            Names(&index.RegionNames()));

  // Out of range: false, text emptied, selection kept.
  EXPECT_FALSE(index.SelectCountry(2));
  EXPECT_EQ(u"", std::u16string(index.GetSelectedCountryName()));
  EXPECT_EQ(1u, index.GetSelectedCountry());

  ASSERT_TRUE(index.SelectCityByName(u"Торжок", u"ТВЕРСКАЯ ОБЛАСТЬ"));
  EXPECT_EQ(u"Тверская область", std::u16string(index.GetSelectedCityRegionName()));
  EXPECT_FALSE(index.SelectCityByName(u"Москва", u"Нет такой"));
  EXPECT_FALSE(index.SelectCityByName(u"москва", u"Московская область")) << "code units";
  ASSERT_TRUE(index.SelectCityByName(u"Москва", u"московская область"));
  uint32_t city;
  ASSERT_TRUE(index.GetSelectedCity(&city));
  EXPECT_EQ(2u, city);
  int32_t x, y;
  ASSERT_TRUE(index.GetCityPosition(&x, &y));
  EXPECT_EQ(150, x);
  EXPECT_EQ(250, y);
  index.FormatCityTitle(title);
  EXPECT_EQ(u"Москва, 5", title);

  EXPECT_EQ((std::vector<std::u16string>{u"Арбат", u"Арбат", u"Бульварное кольцо",
                                         u"Ленинский проспект", u"Тверская улица"}),
            Names(index.LoadStreetNames()));
  // The second "Арбат" lies in the second map file.
  NameList* houses = index.SelectStreetHouses(1);
  EXPECT_EQ((std::vector<std::u16string>{u"12", u"14"}), Names(houses));
  index.FormatStreetTitle(title);
  EXPECT_EQ(u"Арбат, 2", title);
  const int32_t* street = index.GetStreetPosition();
  ASSERT_NE(nullptr, street);
  EXPECT_EQ(8100, street[0]);
  const int32_t* house = index.GetHousePosition(1);
  ASSERT_NE(nullptr, house);
  EXPECT_EQ(8100 + 20, house[0]);
  EXPECT_EQ(8100 + 2, house[1]);
  EXPECT_EQ(nullptr, index.GetHousePosition(2));

  // The house list stays cached until another kind of list is loaded.
  EXPECT_EQ(houses, index.SelectStreetHouses(4));
  EXPECT_EQ((std::vector<std::u16string>{u"12", u"14"}), Names(houses));
  EXPECT_EQ(nullptr, index.GetHousePosition(0)) << "positions of another street";
  ASSERT_NE(nullptr, index.LoadStreetNames());
  EXPECT_EQ((std::vector<std::u16string>{u"1", u"3", u"5к2"}), Names(index.SelectStreetHouses(4)));
  ASSERT_NE(nullptr, index.GetHousePosition(2));
  EXPECT_EQ(1030, index.GetHousePosition(2)[0]);
  // A street without houses.
  index.LoadStreetNames();
  EXPECT_EQ(nullptr, index.SelectStreetHouses(3));

  // Remembered texts select the city.
  AddressIndex again;
  ASSERT_TRUE(f.Build(again));
  ASSERT_TRUE(again.SelectCountry(1));
  again.SetCityAndRegionText(u"Тверь", u"Тверская область");
  ASSERT_TRUE(again.GetSelectedCity(&city));
  EXPECT_EQ(5u, city);
}

TEST(AddressIndexReader, StreetOfAMapFileThatIsNotOpenHasNoHouses) {
  MapFolder f;
  StandardFolder(f);
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  std::vector<OpenMapFile> onlyFirst = {f.open[0]};
  index.BindMapStreams(onlyFirst);
  ASSERT_TRUE(index.SelectCountry(1));
  ASSERT_TRUE(index.SelectCity(2));
  EXPECT_TRUE(index.SelectStreet(1));
  EXPECT_NE(nullptr, index.GetStreetPosition());
  EXPECT_EQ(nullptr, index.LoadHouseNames());
}

// ---- rebuild decision and damaged files --------------------------------------------------------

void Patch32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

void WriteIndex(MapFolder& f, const std::vector<uint8_t>& b) {
  f.dir.WriteFile("address.idx", std::string(b.begin(), b.end()));
}

using Damage = std::function<void(std::vector<uint8_t>&)>;

// The standard folder with its index built: the good file, damaged copies of it written in its
// place, and the rebuild that must bring it back.
struct BuiltIndex {
  MapFolder f;
  std::vector<uint8_t> good;

  BuiltIndex() {
    StandardFolder(f);
    AddressIndex built;
    EXPECT_TRUE(f.Build(built));
    good = f.IndexBytes();
  }
  void WriteDamaged(const Damage& damage) {
    auto bad = good;
    damage(bad);
    WriteIndex(f, bad);
  }
  // Building again names the damaged `section` in the log once (nullptr: no damage is named),
  // writes the good file again, and the index reads.
  void ExpectRebuilt(const char* section) {
    AddressIndex rebuilt;
    {
      testing_support::LogCapture log;
      ASSERT_TRUE(f.Build(rebuilt));
      if (section) {
        const std::string line = platform::Utf16ToUtf8(f.IndexPath()) + " is damaged (" +
                                 section + "): rebuilding\n";
        EXPECT_EQ(log.Count(line), 1u) << log.Text();
      } else {
        EXPECT_EQ(log.Count("address.idx is damaged"), 0u) << log.Text();
      }
    }
    EXPECT_EQ(good, f.IndexBytes());
    EXPECT_TRUE(rebuilt.SelectCountryByName(u"Россия"));
  }
};

struct AddressIndexRebuild : ::testing::Test, BuiltIndex {};

TEST_F(AddressIndexRebuild, KeepsACurrentFileAndRebuildsAStaleOrDamagedOne) {
  // A current file is kept (the mark in a reserved field survives).
  auto marked = good;
  marked[44] = 0x5A;
  WriteIndex(f, marked);
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  EXPECT_EQ(marked, f.IndexBytes());

  // The index of another set of maps is replaced quietly; a damaged file is named in the log.
  struct Case {
    const char* what;
    Damage damage;
    const char* logged;  // the section named in the log; nullptr: nothing logged
  } cases[] = {
      {"wrong stamp", [](auto& b) { Patch32(b, 8, 1234); }, nullptr},
      {"stamp 0", [](auto& b) { Patch32(b, 8, 0); }, nullptr},
      {"high stamp word", [](auto& b) { Patch32(b, 12, 1); }, nullptr},
      {"version", [](auto& b) { b[4] = 17; }, "header"},
      {"magic", [](auto& b) { b[0] = 'X'; }, "header"},
      {"truncated", [](auto& b) { b.resize(b.size() / 2); }, "country table"},
      {"country table past the end", [](auto& b) { Patch32(b, 20, uint32_t(b.size())); },
       "country table"},
      {"header only", [](auto& b) { b.resize(20); },
       "header"},
      {"empty", [](auto& b) { b.clear(); }, "header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDamaged(c.damage);
    ExpectRebuilt(c.logged);
  }
}

// A file whose header is current but whose sections do not lie where the writer puts them is
// refused, named in the log with the section that does not fit, and rebuilt. Each case moves
// one count or position a little, so that it still lies inside the file.
TEST_F(AddressIndexRebuild, SectionsOutOfPlaceAreRefusedNamedAndRebuilt) {
  const Bytes r{good};
  const uint32_t countries = r.U32(20), maps = r.U32(40);
  const uint32_t russia = r.NameEnd(r.U32(countries + 4));  // Russia's header
  auto add = [](uint32_t at, int32_t delta) {
    return [=](std::vector<uint8_t>& b) { Patch32(b, at, Bytes{b}.U32(at) + uint32_t(delta)); };
  };
  // The second entry of the table at the position stored at `table` becomes the first one's;
  // the table (of the count stored at `count`) keeps its first and last entries.
  auto repeat = [](uint32_t count, uint32_t table) {
    return [=](std::vector<uint8_t>& b) {
      EXPECT_GE(Bytes{b}.U32(count), 3u);
      const uint32_t at = Bytes{b}.U32(table);
      Patch32(b, at + 4, Bytes{b}.U32(at));
    };
  };
  struct Case {
    const char* what;
    Damage damage;
    const char* section;
  } cases[] = {
      {"16 NUL bytes inserted in the middle",
       [](auto& b) { b.insert(b.begin() + b.size() / 2, 16, 0); }, "file size"},
      {"16 bytes appended", [](auto& b) { b.insert(b.end(), 16, 'x'); }, "file size"},
      {"the last byte cut off", [](auto& b) { b.pop_back(); }, "file size"},
      {"country word records one more", add(24, 1), "file size"},
      {"map table inside the header", [](auto& b) { Patch32(b, 40, 40); }, "map table"},
      {"country table inside the map table", [=](auto& b) { Patch32(b, 20, maps + 4); },
       "country table"},
      {"country word table apart from the country table", add(32, 4), "country word table"},
      {"a name block's positions moved", add(maps, 4), "name block"},
      {"a name block one name short", add(maps + 4, -1), "name block"},
      {"a map table entry without names", [=](auto& b) { Patch32(b, maps, 0xFFFFFFFF); },
       "map table"},
      {"a country name moved", add(countries + 4, 2), "region table"},
      {"the country table's order", [=](auto& b) {
         uint32_t first = Bytes{b}.U32(countries);
         Patch32(b, countries, Bytes{b}.U32(countries + 4));
         Patch32(b, countries + 4, first);
       }, "region table"},
      {"region count", add(russia + 8, 1), "region table"},
      {"region table", add(russia + 12, 4), "region table"},
      {"city count", add(russia + 16, -1), "city table"},
      {"city table", add(russia + 20, 4), "city table"},
      {"entry list table", add(russia + 24, 4), "entry list table"},
      {"city word records", add(russia + 28, -1), "entry list table"},
      {"longest city name", add(russia + 34, 1), "entry list table"},
      {"city word table", add(russia + 36, 2), "city word table"},
      {"letter count", add(russia + 40, 1), "letter table"},
      {"letter table", add(russia + 44, 12), "letter table"},
      {"letters out of order", [=](auto& b) { Patch32(b, Bytes{b}.U32(russia + 44) + 16, 5); },
       "letter table"},
      // Positions rise from one entry to the next: a middle entry repeating the one before.
      {"a city position repeated", repeat(russia + 16, russia + 20), "city table"},
      {"an entry list position repeated", repeat(russia + 16, russia + 24), "entry list table"},
      {"second-letter lists", add(russia + 48, 2), "second-letter lists"},
      {"a second-letter list longer",
       [=](auto& b) { b[Bytes{b}.U32(russia + 48)] += 1; }, "second-letter lists"},
      {"a country word record's country", add(r.U32(32) + 16, 5), "country word table"},
      {"a country word record's name", add(r.U32(32) + 8, 1), "country word table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteDamaged(c.damage);
    AddressIndex index;
    ASSERT_TRUE(index.Open(f.IndexPath().c_str()));
    ASSERT_TRUE(index.IsCurrent(f.identity, 0));
    EXPECT_FALSE(index.Load());
    EXPECT_STREQ(index.Damage(), c.section);
    index.Open(nullptr);
    ExpectRebuilt(c.section);
  }
}

// Cities and streets are checked when they are selected: a city whose street tables are not
// where its block puts them, or a street record out of its place, is not selected; the others
// still are.
TEST(AddressIndexReader, ACityOrStreetOutOfPlaceIsNotSelected) {
  BuiltIndex built;
  MapFolder& f = built.f;
  const Bytes r{built.good};
  const uint32_t russia = r.NameEnd(r.U32(r.U32(20) + 4));
  const uint32_t cities = r.U32(russia + 20);
  auto cityHeader = [&](uint32_t c) { return r.NameEnd(r.U32(cities + 4 * c)); };
  const uint32_t moscow = cityHeader(2), klin = cityHeader(1);
  struct Case {
    const char* what;
    uint32_t at, value;
    uint32_t city;                     // not selected
    uint32_t street = 0xFFFFFFFF;      // when set: the city is, this street is not
  } cases[] = {
      {"street names", moscow + 4, r.U32(moscow + 4) + 4, 2},
      {"street record table", moscow + 8, r.U32(moscow + 8) - 4, 2},
      {"street count", moscow, 4, 2},
      {"streets of a city without", klin + 4, r.U32(moscow + 4), 1},
      {"a street record's place", r.U32(moscow + 8) + 4, r.U32(r.U32(moscow + 8)), 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    built.WriteDamaged([&](auto& b) { Patch32(b, c.at, c.value); });
    AddressIndex index;
    ASSERT_TRUE(index.Open(f.IndexPath().c_str()));
    index.BindMapStreams(f.open);
    ASSERT_TRUE(index.Load());
    ASSERT_TRUE(index.SelectCountryByName(u"Россия"));
    EXPECT_TRUE(index.SelectCity(c.city == 2 ? 5 : 2));  // another city
    if (c.street == 0xFFFFFFFF) {
      EXPECT_FALSE(index.SelectCity(c.city));
      EXPECT_EQ(index.GetStreetCount(), 0u);
    } else {
      ASSERT_TRUE(index.SelectCity(c.city));
      EXPECT_FALSE(index.SelectStreet(c.street));
      EXPECT_TRUE(index.SelectStreet(c.street + 1));
    }
  }
}

TEST_F(AddressIndexRebuild, AFailedWriteLeavesTheOldFileAndIsNeverTakenForGood) {
  WriteDamaged([](auto& b) { Patch32(b, 8, 77); });  // stale
  const auto old = f.IndexBytes();

  testing_support::FailingFileSystem failing;
  for (auto step : {testing_support::FailingFileSystem::kOpen, testing_support::FailingFileSystem::kWrite,
                    testing_support::FailingFileSystem::kRename}) {
    failing.failing = step;
    AddressIndexBuilder builder;
    EXPECT_FALSE(SaveToIndexFile(builder, f.IndexPath(), 9, 0, nullptr)) << step;
    EXPECT_EQ(old, f.IndexBytes()) << step;
  }
  // The map set goes on with the old file, which stays stale: the next start rebuilds it.
  AddressIndex stale;
  EXPECT_TRUE(f.Build(stale));
  EXPECT_FALSE(stale.IsCurrent(f.identity, 0));
  failing.failing = testing_support::FailingFileSystem::kNothing;
  AddressIndex rebuilt;
  ASSERT_TRUE(f.Build(rebuilt));
  EXPECT_TRUE(rebuilt.IsCurrent(f.identity, 0));

  // A damaged file that cannot be rebuilt is refused.
  auto truncated = f.IndexBytes();
  truncated.resize(60);
  WriteIndex(f, truncated);
  failing.failing = testing_support::FailingFileSystem::kRename;
  AddressIndex refused;
  EXPECT_FALSE(f.Build(refused));
  EXPECT_FALSE(refused.SelectCountry(0));
}

void PatchFile(const std::string& path, uint32_t at, uint32_t value) {
  FILE* file = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(nullptr, file);
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(value >> (8 * i));
  std::fseek(file, long(at), SEEK_SET);
  std::fwrite(b, 1, 4, file);
  std::fclose(file);
}

// Walks every selection and list and a keypad search over a possibly damaged index.
uint32_t WalkEverything(AddressIndex& index, AddressSearch& search) {
  uint32_t seen = 0;
  NameList* countries = index.GetCountryNames();
  for (uint32_t c = 0; c < countries->size() + 1; ++c) {
    if (!index.SelectCountry(c)) continue;
    ++seen;
    std::u16string t;
    index.FormatCountryTitle(t);
    if (search.StartInIndex(index.GetCityTable(), index.GetCityWordTable(),
                            index.GetCitySearchTables(), 0)) {
      for (const char16_t* k : {u"МНОПмноп", u"МНОПмноп", u"#", u"РСТУрсту", u"*", u"*", u"#"}) {
        if (k[0] == u'#') search.NextWord();
        else if (k[0] == u'*') search.StepBack();
        else search.PressKey(k);
        for (uint32_t p = 0; p < search.GetShownCount(); ++p) {
          uint32_t q = p;
          search.GetResult(&q);
        }
      }
    }
    for (uint32_t i = 0; i < index.GetCityCount() + 1 && i < 64; ++i) {
      if (!index.SelectCity(i)) continue;
      ++seen;
      index.ReleaseNameList();  // as the city list screen does: street names are read again
      index.GetSelectedCityRegionName();
      NameList* streets = index.LoadStreetNames();
      uint32_t n = streets ? uint32_t(streets->size()) : index.GetStreetCount();
      for (uint32_t s = 0; s < n + 1 && s < 64; ++s) {
        NameList* houses = index.SelectStreetHouses(s);
        if (houses) seen += uint32_t(houses->size());
        index.GetHousePosition(0);
        index.LoadStreetNames();
      }
    }
  }
  return seen;
}

TEST(AddressIndexReader, DamagedFilesAreNeverReadPast) {
  BuiltIndex built;
  MapFolder& f = built.f;
  const auto& good = built.good;
  AddressSearch search(f.dir.device() + u"~search~.tmp");
  search.AddKeypadKey(1, u"АБВГабвг", 0);
  search.AddKeypadKey(2, u"МНОПмноп", 0);
  search.AddKeypadKey(3, u"РСТУрсту", 0);
  {
    AddressIndex index;
    ASSERT_TRUE(index.Open(f.IndexPath().c_str()));
    index.BindMapStreams(f.open);
    ASSERT_TRUE(index.Load());
    EXPECT_EQ(23u, WalkEverything(index, search));
  }
  // Every u32 field made to point far away, just past the end or at the last byte; every
  // length cut off. The sanitizers check that nothing is read out of bounds.
  uint32_t size = uint32_t(good.size());
  for (uint32_t value : {0xFFFFFFF0u, size - 1}) {
    for (uint32_t at = 0; at + 4 <= size; at += 2) {
      // Patched in place: rewriting the whole file each time is slow on some file systems.
      PatchFile(f.IndexNative(), at, value);
      AddressIndex index;
      ASSERT_TRUE(index.Open(f.IndexPath().c_str()));
      index.BindMapStreams(f.open);
      if (index.Load()) WalkEverything(index, search);
      PatchFile(f.IndexNative(), at, Bytes{good}.U32(at));
    }
  }
  ASSERT_EQ(good, f.IndexBytes());
  for (uint32_t length = 0; length < size; length += 13) {
    auto cut = good;
    cut.resize(length);
    WriteIndex(f, cut);
    AddressIndex index;
    ASSERT_TRUE(index.Open(f.IndexPath().c_str()));
    index.BindMapStreams(f.open);
    if (index.Load()) WalkEverything(index, search);
  }
}

// ---- builder rules -----------------------------------------------------------------------------

TEST(AddressIndexBuilder, StreetWithAnUncopiedNameIsSkippedAndTheNextOnesKept) {
  // "Б" is named first, so it gets string 0 and "А" string 1; the section then claims only one
  // name: the street "А" cannot be named, "Б" after it still can.
  ndm::Address a;
  a.countries = {{u"Страна", {{u"Край", {{u"Город1", {}, {Street(u"Б", 1, 1)}},
                                        {u"Город2", {}, {Street(u"А", 2, 2), Street(u"Б", 3, 3)}}}}}}};
  MapFolder f;
  f.Add(FileWith(3, a), "a.ndm", [](std::vector<uint8_t>& b, const ndm::Layout& l) {
    Patch32(b, l.maps[0].address + 12, 1);
  });
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  ASSERT_TRUE(index.SelectCountry(0));
  ASSERT_TRUE(index.SelectCity(1));
  EXPECT_EQ((std::vector<std::u16string>{u"Б"}), Names(index.LoadStreetNames()));
  ASSERT_TRUE(index.SelectStreet(0));
  EXPECT_EQ(3, index.GetStreetPosition()[0]);
}

TEST(AddressIndexBuilder, UnsortedSectionAndSameNamedCities) {
  ndm::Address a;
  ndm::AddressRegion region{u"Край", {}};
  region.keepCityOrder = true;
  for (const char16_t* name : {u"Янтарный", u"Азов", u"Дубки", u"Мирный", u"Дубки"})
    region.cities.push_back({name, {}, {Street(u"Главная", 5, 5)}});
  a.countries = {{u"Страна", {region}}};
  MapFolder f;
  f.Add(FileWith(3, a), "a.ndm");
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  ASSERT_TRUE(index.SelectCountry(0));
  // Two cities of one name in one map stay two; each other city is found by name.
  EXPECT_EQ(5u, index.GetCityCount());
  for (const char16_t* name : {u"Янтарный", u"Азов", u"Мирный"}) {
    index.ClearSelection();
    ASSERT_TRUE(index.SelectCountry(0));
    EXPECT_TRUE(index.SelectCityByName(name, u"край")) << platform::Utf16ToUtf8(name);
  }
  EXPECT_FALSE(index.SelectCityByName(u"Дубки", u"Край"));
  std::vector<std::u16string> names;
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_TRUE(index.SelectCity(i));
    names.push_back(index.GetSelectedCityName());
  }
  EXPECT_EQ((std::vector<std::u16string>{u"Азов", u"Дубки", u"Дубки", u"Мирный", u"Янтарный"}),
            names);
}

TEST(AddressIndexBuilder, CityWhoseReferencesHaveNoStreetsKeepsOne) {
  ndm::Address a1, a2;
  a1.countries = {{u"Страна", {{u"Край", {{u"Пустой", {Pt(1, 1, 4)}, {}}}}}}};
  a2.countries = {{u"Страна", {{u"Край", {{u"Пустой", {Pt(2, 2, 4)}, {}}}}}}};
  MapFolder f;
  f.Add(FileWith(3, a1), "a.ndm");
  f.Add(FileWith(4, a2), "b.ndm");
  AddressIndex index;
  ASSERT_TRUE(f.Build(index));
  ASSERT_TRUE(index.SelectCountry(0));
  ASSERT_EQ(1u, index.GetCityCount());
  ASSERT_TRUE(index.SelectCity(0));
  EXPECT_EQ(0u, index.GetStreetCount());
  int32_t x = 0, y = 0;
  ASSERT_TRUE(index.GetCityPosition(&x, &y));
  EXPECT_TRUE((x == 1 && y == 1) || (x == 2 && y == 2)) << x << "," << y;
}


// A word per number, from syllables, so that sorting by code units mixes up the numbers.
std::u16string Syllables(uint32_t i, int count) {
  static const char16_t* const kSyl[] = {u"ка", u"ло", u"ми", u"но", u"ра", u"се", u"ту", u"во",
                                         u"гор", u"бел", u"зел", u"дуб", u"лес", u"яр"};
  std::u16string w;
  for (int k = 0; k < count; ++k, i /= 14) w += kSyl[i % 14];
  return w;
}

// Lists read with their positions in blocks give what reading record by record gives: the
// same names in the same order, the same end position, and on a damaged position the same
// names before it and a failure.
TEST(AddressIndexReader, ListsReadInBlocksEqualRecordByRecordReading) {
  constexpr uint32_t kStreets = 2600;  // three blocks of positions
  ndm::AddressCity big{u"Большой", {Pt(1, 1, 4)}, {}};
  std::vector<std::u16string> expected;
  for (uint32_t s = 0; s < kStreets; ++s) {
    // Written in an order unrelated to the sorted one, so positions jump about in the table.
    std::u16string name = u"улица " + Syllables(s * 7919 % kStreets, 4);
    big.streets.push_back(Street(name, int32_t(s), int32_t(s)));
    expected.push_back(name);
  }
  std::sort(expected.begin(), expected.end());  // the list keeps the map's order
  ndm::Address a;
  a.countries = {{u"Страна", {{u"Край", {big, {u"Малый", {}, {Street(u"Одна", 5, 5)}}}}}}};
  MapFolder f;
  f.Add(FileWith(5, a), "a.ndm");
  AddressIndex built;
  ASSERT_TRUE(f.Build(built));

  auto open = [&](AddressIndex& index) {
    ASSERT_TRUE(index.Open(f.IndexPath().c_str()));
    index.BindMapStreams(f.open);
    ASSERT_TRUE(index.Load());
    ASSERT_TRUE(index.SelectCountry(0));
    ASSERT_TRUE(index.SelectCity(0));
    ASSERT_EQ(kStreets, index.GetStreetCount());
  };
  // Record by record, through the table's own per-record reads.
  auto oneByOne = [](AddressIndex& index, uint64_t* end) {
    std::vector<std::u16string> names;
    DiskTable& table = *index.GetStreetTable();
    NameRecord r;
    for (uint32_t i = 0; i < table.count && table.ReadRecordAt(i, r); ++i) names.push_back(r.name);
    *end = index.Stream().Tell();
    return names;
  };

  AddressIndex blocks, records;
  open(blocks);
  open(records);
  const std::vector<std::u16string> listed = Names(blocks.LoadStreetNames());
  uint64_t recordEnd = 0;
  std::vector<std::u16string> sorted = listed;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(expected, sorted);
  EXPECT_EQ(listed, oneByOne(records, &recordEnd));
  EXPECT_EQ(recordEnd, blocks.Stream().Tell());
  EXPECT_EQ(Names(records.GetCountryNames()), Names(blocks.GetCountryNames()));

  const uint32_t table = blocks.GetStreetTable()->offset;
  const auto good = f.IndexBytes();
  for (uint32_t damaged : {0u, 1023u, 1024u, 2599u}) {
    for (uint32_t value : {0xFFFFFFFFu, 0xFFFFFFF0u, uint32_t(good.size())}) {
      PatchFile(f.IndexNative(), table + 4 * damaged, value);
      AddressIndex index, reference;
      open(index);
      open(reference);
      NameList list;
      EXPECT_FALSE(index.GetStreetTable()->ReadAllNames(list));
      uint64_t end;
      const auto before = oneByOne(reference, &end);
      EXPECT_EQ(damaged, before.size());
      EXPECT_EQ(before, Names(&list)) << damaged << " " << value;
      PatchFile(f.IndexNative(), table + 4 * damaged, Bytes{good}.U32(table + 4 * damaged));
    }
  }
  ASSERT_EQ(good, f.IndexBytes());
}

}  // namespace

}  // namespace nivalo
