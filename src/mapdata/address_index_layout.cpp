// The layout check of address.idx: every count and position of the header, the map table, the
// country table and each country's header against the file size and against the sections
// written before and after it. The writer lays the sections out back to back, so a section
// whose neighbours do not meet it exactly, or a file that does not end where its last table
// ends, was damaged or changed (an insertion or a cut anywhere shifts what follows).
//
// Cities and streets are checked when they are selected (their tables are read on demand); the
// tables of names read here (regions, cities, entry lists) are checked by their first and last
// entries and their order, which costs one block read each.
#include <algorithm>
#include <vector>

#include "mapdata/address_index.h"
#include "mapdata/map_reader.h"

namespace nivalo {

namespace {

// Each table of u32 positions is read this many entries at a time.
constexpr uint32_t kBlock = 1024;

class LayoutCheck {
 public:
  explicit LayoutCheck(IndexStream& s) : s_(s), size_(s.Size()) {}

  const char* Run(const AddressFileHeader& h);

 private:
  const char* CheckMapTable(const AddressFileHeader& h);
  const char* CheckCountry(uint64_t begin, uint64_t name, const CountryHeader& c);
  const char* CheckCountryWords(const AddressFileHeader& h, const std::vector<uint32_t>& names);

  bool U8At(uint64_t at, uint8_t& v) { return s_.ReadBlock(at, &v, 1); }
  bool U16At(uint64_t at, uint16_t& v) {
    uint8_t b[2];
    if (!s_.ReadBlock(at, b, 2)) return false;
    v = ReadLe16(b);
    return true;
  }
  bool U32At(uint64_t at, uint32_t& v) {
    uint8_t b[4];
    if (!s_.ReadBlock(at, b, 4)) return false;
    v = ReadLe32(b);
    return true;
  }
  // The position just past the name record at `at`.
  bool NameEnd(uint64_t at, uint64_t& end) {
    uint8_t n;
    if (!U8At(at, n)) return false;
    end = at + 1 + 2 * uint64_t(n);
    return end <= size_;
  }
  // The `count` u32 positions of the table at `table`, in order, each strictly above the one
  // before and inside [first, last); false when they are not.
  bool Ascending(uint64_t table, uint32_t count, uint64_t first, uint64_t last,
                 uint32_t* firstValue, uint32_t* lastValue);

  IndexStream& s_;
  const uint64_t size_;
};

bool LayoutCheck::Ascending(uint64_t table, uint32_t count, uint64_t first, uint64_t last,
                            uint32_t* firstValue, uint32_t* lastValue) {
  std::vector<uint8_t> bytes;
  uint64_t previous = 0;
  for (uint32_t done = 0; done < count;) {
    const uint32_t n = std::min(kBlock, count - done);
    bytes.resize(size_t(n) * 4);
    if (!s_.ReadBlock(table + 4ull * done, bytes.data(), bytes.size())) return false;
    for (uint32_t k = 0; k < n; ++k) {
      const uint64_t p = ReadLe32(bytes.data() + 4 * k);
      if (p < first || p >= last || (done + k > 0 && p <= previous)) return false;
      if (done + k == 0 && firstValue) *firstValue = uint32_t(p);
      previous = p;
    }
    done += n;
  }
  if (lastValue) *lastValue = uint32_t(previous);
  return true;
}

const char* LayoutCheck::Run(const AddressFileHeader& h) {
  if (size_ < kAddressHeaderSize) return "header";
  // Header, name blocks, map table, country blocks, country table, country word table.
  const uint64_t mapTableEnd = uint64_t(h.mapTable) + 8ull * h.mapCount;
  if (h.mapTable < kAddressHeaderSize || mapTableEnd > size_) return "map table";
  const uint64_t countryTableEnd = uint64_t(h.countryTable) + 4ull * h.countryCount;
  if (h.countryTable < mapTableEnd || countryTableEnd > size_) return "country table";
  if (h.countryWordTable != countryTableEnd) return "country word table";
  if (uint64_t(h.countryWordTable) + uint64_t(kCountryWordRecordSize) * h.countryWordCount != size_)
    return "file size";
  if (const char* bad = CheckMapTable(h)) return bad;

  // Country blocks back to back from the map table's end; each ends with its name and header,
  // and the last header ends where the country table begins.
  std::vector<uint32_t> names(h.countryCount);
  uint64_t begin = mapTableEnd;
  for (uint32_t i = 0; i < h.countryCount; ++i) {
    uint32_t name;
    uint64_t nameEnd;
    if (!U32At(h.countryTable + 4ull * i, name) || name < begin || !NameEnd(name, nameEnd) ||
        nameEnd + kCountryHeaderSize > h.countryTable)
      return "country table";
    uint8_t b[kCountryHeaderSize];
    if (!s_.ReadBlock(nameEnd, b, sizeof b)) return "country header";
    CountryHeader c;
    c.Decode(b);
    if (const char* bad = CheckCountry(begin, name, c)) return bad;
    names[i] = name;
    begin = nameEnd + kCountryHeaderSize;
  }
  if (begin != h.countryTable) return "country blocks";
  return CheckCountryWords(h, names);
}

// The name blocks lie back to back from the header's end, in map table order, each its names
// followed by their positions; the last ends where the map table begins. A map without names
// has no block.
const char* LayoutCheck::CheckMapTable(const AddressFileHeader& h) {
  uint64_t begin = kAddressHeaderSize;
  for (uint32_t i = 0; i < h.mapCount; ++i) {
    uint32_t positions, n;
    if (!U32At(h.mapTable + 8ull * i, positions) || !U32At(h.mapTable + 8ull * i + 4, n))
      return "map table";
    if (positions == kNoPosition) {
      if (n != 0) return "map table";
      continue;
    }
    // Every name takes at least its length byte.
    const uint64_t end = uint64_t(positions) + 4ull * n;
    if (positions < begin + n || end > h.mapTable) return "map table";
    if (n > 0) {
      uint32_t first, last;
      uint64_t lastEnd;
      if (!U32At(positions, first) || !U32At(end - 4, last) || first != begin ||
          !NameEnd(last, lastEnd) || lastEnd != positions)
        return "name block";
    }
    begin = end;
  }
  if (begin != h.mapTable) return "name blocks";
  return nullptr;
}

// A country's block in writing order: region names and their table, city blocks and the city
// table, letter records, second-letter lists, city word records, entry lists and their table;
// then its name at `name`.
const char* LayoutCheck::CheckCountry(uint64_t at, uint64_t name, const CountryHeader& c) {
  // Regions: names back to back, then the table of their positions.
  if (c.regionCount == 0) {
    if (c.regionTable != kNoPosition) return "region table";
  } else {
    const uint64_t end = uint64_t(c.regionTable) + 4ull * c.regionCount;
    uint32_t first, last;
    uint64_t lastEnd;
    if (c.regionTable < at + c.regionCount || end > name ||
        !Ascending(c.regionTable, c.regionCount, at, c.regionTable, &first, &last) ||
        first != at || !NameEnd(last, lastEnd) || lastEnd != c.regionTable)
      return "region table";
    at = end;
  }

  // A city has one whole-name record, so there are at least as many word records as cities.
  if (c.cityCount == 0) {
    if (c.cityTable != kNoPosition || c.entryListTable != kNoPosition || c.wordCount != 0 ||
        c.letterCount != 0)
      return "city table";
  } else {
    // City blocks end with the city's name and header; the last one ends at the city table.
    const uint64_t end = uint64_t(c.cityTable) + 4ull * c.cityCount;
    uint32_t last;
    uint64_t lastEnd;
    if (c.cityTable < at || end > name || c.wordCount < c.cityCount ||
        !Ascending(c.cityTable, c.cityCount, at, c.cityTable, nullptr, &last) ||
        !NameEnd(last, lastEnd) || lastEnd + kCityHeaderSize != c.cityTable)
      return "city table";
    at = end;
  }

  // Letter records: ascending first code units, each the index of its first word record.
  if (c.letterCount == 0) {
    if (c.letterTable != kNoPosition || c.wordCount != 0) return "letter table";
  } else {
    if (c.letterTable != at || c.letterCount > c.wordCount ||
        at + uint64_t(kLetterRecordSize) * c.letterCount > name)
      return "letter table";
    std::vector<uint8_t> b(size_t(c.letterCount) * kLetterRecordSize);
    if (!s_.ReadBlock(at, b.data(), b.size())) return "letter table";
    for (uint32_t i = 0; i < c.letterCount; ++i) {
      const uint8_t* r = b.data() + size_t(i) * kLetterRecordSize;
      const uint32_t index = ReadLe32(r + 4);
      if ((i == 0 && index != 0) || index >= c.wordCount) return "letter table";
      if (i > 0 && (ReadLe16(r) <= ReadLe16(r - kLetterRecordSize) ||
                    index <= ReadLe32(r - kLetterRecordSize + 4)))
        return "letter table";
    }
    at += uint64_t(kLetterRecordSize) * c.letterCount;
  }

  // One second-letter list per letter record, u16 n then n code units.
  if (c.secondLetters != at) return "second-letter lists";
  for (uint32_t i = 0; i < c.letterCount; ++i) {
    uint16_t n;
    if (at + 2 > name || !U16At(at, n)) return "second-letter lists";
    at += 2 + 2 * uint64_t(n);
  }
  if (at > name) return "second-letter lists";

  if (c.wordCount == 0) {
    if (c.wordTable != kNoPosition) return "city word table";
  } else {
    if (c.wordTable != at) return "city word table";
    at += uint64_t(c.wordCount) * CityWordRecordSize(c.longestName);
    if (at > name) return "city word table";
  }

  // Entry lists: one per city, u8 n then n u32 word record indexes; every word record is in
  // exactly one list (a city has at most 128 records, so n never wraps).
  if (c.cityCount > 0) {
    const uint64_t lists = at;
    if (uint64_t(c.entryListTable) != lists + c.cityCount + 4ull * c.wordCount)
      return "entry list table";
    at = uint64_t(c.entryListTable) + 4ull * c.cityCount;
    uint32_t first, last;
    uint8_t n;
    if (at > name ||
        !Ascending(c.entryListTable, c.cityCount, lists, c.entryListTable, &first, &last) ||
        first != lists || !U8At(last, n) || uint64_t(last) + 1 + 4ull * n != c.entryListTable)
      return "entry list table";
  }
  if (at != name) return "country block";
  return nullptr;
}

// One record per country name and per space in it, each naming a country and its name.
const char* LayoutCheck::CheckCountryWords(const AddressFileHeader& h,
                                           const std::vector<uint32_t>& names) {
  std::vector<uint8_t> b;
  for (uint32_t done = 0; done < h.countryWordCount;) {
    const uint32_t n = std::min(kBlock, h.countryWordCount - done);
    b.resize(size_t(n) * kCountryWordRecordSize);
    if (!s_.ReadBlock(h.countryWordTable + uint64_t(kCountryWordRecordSize) * done, b.data(),
                      b.size()))
      return "country word table";
    for (uint32_t k = 0; k < n; ++k) {
      const uint8_t* r = b.data() + size_t(k) * kCountryWordRecordSize;
      const uint32_t country = ReadLe32(r);
      if (country >= names.size() || ReadLe32(r + 8) != names[country])
        return "country word table";
    }
    done += n;
  }
  return nullptr;
}

}  // namespace

const char* CheckAddressIndexLayout(IndexStream& file, const AddressFileHeader& header) {
  return LayoutCheck(file).Run(header);
}

}  // namespace nivalo
