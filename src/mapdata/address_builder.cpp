/*
 * Merges the address sections of several map files into one country, region and city index, writes
 * it to disk, and rebuilds it when the stored one does not fit the current maps.
 * LoadOrBuildAddressIndex is the entry; its rebuild runs two passes over all maps. The first
 * collects countries and regions, the second attaches cities by their region's position, so it may
 * start only after the first has seen every map. Sort then joins cities that several maps share,
 * and IndexWriter lays the result out in memory. The builder's country list and map numbering
 * carry the state between these steps.
 */
#include "mapdata/address_builder.h"

#include <algorithm>
#include <cstring>

#include "app/progress_counter.h"
#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_reader.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

namespace {

// ---- reading a map's address section -----------------------------------------------------------

struct SectionHeader {
  // Limits and offsets of one section. countries and strings count from base, the first byte after
  // the header; base is 64 bits wide so that adding a 32-bit offset to it cannot wrap.
  uint8_t countryCount = 0;
  uint16_t maxRegions = 0;
  uint32_t maxCities = 0;
  uint32_t nameCount = 0;
  uint32_t countries = 0;
  uint32_t strings = 0;
  uint64_t base = 0;
};

// Reads a length byte and that many little-endian UTF-16 units. The length is at most 255, so the
// 510-byte buffer holds any name. On failure text keeps its old content.
bool ReadName(MapStreamReader& r, std::u16string& text) {
  uint8_t n;
  uint8_t b[510];
  if (!r.U8(n) || !r.Bytes(b, size_t(n) * 2)) return false;
  text.resize(n);
  for (size_t i = 0; i < n; ++i) text[i] = char16_t(ReadLe16(b + 2 * i));
  return true;
}

// Positions `r` at the map's address section and reads its header; false without "BADR".
bool OpenSection(MapFile& map, MapStreamReader& r, SectionHeader& h) {
  // On success the reader stands just behind the header and h.base names that position. On failure
  // h may be unfilled, so callers must not use it.
  uint32_t offset;
  if (!map.GetAddressSection(&offset) || !r.SeekTo(offset)) return false;
  uint8_t b[kAddressSectionHeaderSize];
  if (!r.Bytes(b, sizeof b) || std::memcmp(b, "BADR", 4) != 0) return false;
  h.countryCount = b[5];
  h.maxRegions = ReadLe16(b + 6);
  h.maxCities = ReadLe32(b + 8);
  h.nameCount = ReadLe32(b + 12);
  h.countries = ReadLe32(b + 16);
  h.strings = ReadLe32(b + 32);
  h.base = uint64_t(offset) + kAddressSectionHeaderSize;
  return true;
}

struct NamedEntry {  // a country or region entry: name, u32 count, u32 offset
  std::u16string name;
  // For a country these describe its regions, for a region its cities. The offset counts from
  // SectionHeader::base.
  uint32_t count = 0, offset = 0;
};

// On success the reader stands at the next entry, which lets WalkCountries and ReadAddressSection
// remember where to resume after seeking away.
bool ReadEntry(MapStreamReader& r, NamedEntry& e) {
  return ReadName(r, e.name) && r.U32(e.count) && r.U32(e.offset);
}

struct PointRecord {
  uint8_t flags = 0;
  // Index into the map's own name list, which CopyMapNames copies; ReadStreets checks its range.
  uint32_t nameIndex = 0;
  uint32_t x = 0, y = 0;
};

// Reads a city point or street record: flags, name index, an inline name, then x and y. The inline
// name has variable length, so it must be read or skipped even when the caller does not want it,
// or the coordinates would come from the wrong bytes.
bool ReadPoint(MapStreamReader& r, PointRecord& p, std::u16string* name = nullptr) {
  uint8_t n;
  if (!r.U8(p.flags) || !r.U32(p.nameIndex) || !r.U8(n)) return false;
  // Only the low three bits are kept, so the comparison with 4 in FillCityPosition ignores the
  // higher ones: 0x0C becomes 4.
  p.flags &= 7;
  if (name) {
    uint8_t b[510];
    if (!r.Bytes(b, size_t(n) * 2)) return false;
    name->resize(n);
    for (size_t i = 0; i < n; ++i) (*name)[i] = char16_t(ReadLe16(b + 2 * i));
  } else if (!r.Skip(uint64_t(n) * 2)) {
    return false;
  }
  return r.U32(p.x) && r.U32(p.y);
}

// Lets the passes run without a progress display: a null progress is accepted and ignored.
void Step(ProgressCounter* progress, uint32_t sub) {
  if (progress) progress->StepWide(sub);
}

// Reads one city entry and leaves the reader at the next. Until FillCityPosition runs, ref.x and
// ref.y do not hold coordinates but the offset and count of the city's point records. The city
// gets its name only when the whole entry could be read.
bool ReadCity(MapStreamReader& r, AddressCity& city, AddressMapRef& ref) {
  std::u16string name;
  uint32_t attributes, unused;
  if (!ReadName(r, name) || !r.U32(attributes) || !r.U32(unused)) return false;
  // Stands for "no point records" if no attribute of kind 1 follows; FillCityPosition tests the
  // zero count in y.
  ref.x = kNoPosition;
  ref.y = 0;
  for (uint32_t i = 0; i < attributes; ++i) {
    uint32_t kind, b, a;
    if (!r.U32(kind) || !r.U32(b) || !r.U32(a)) return false;
    // Kind 2 locates the streets, kind 1 the city points; other kinds are read past. If a kind
    // occurs twice, the later one wins.
    if (kind == 2) {
      ref.streetOffset = a;
      ref.streetCount = b;
    } else if (kind == 1) {
      ref.x = a;
      ref.y = b;
    }
  }
  if (!r.U32(ref.tableOffset) || !r.U32(unused)) return false;
  city.name = std::move(name);
  return true;
}

// The flagged city point, else the first street's point, else the last city point read.
bool FillCityPosition(AddressMapRef& ref, MapStreamReader& r, uint64_t base) {
  // The count has to be saved first, because the loop below overwrites y with the coordinates of
  // each point it reads.
  uint32_t count = ref.y;
  if (count == 0 && ref.streetCount == 0) return false;
  bool found = false;
  if (count > 0 && r.SeekTo(base + ref.x)) {
    PointRecord p;
    for (uint32_t i = 0; i < count && ReadPoint(r, p); ++i) {
      // Stored for every point, flagged or not, so the last one read remains if neither a flagged
      // point nor a street supplies a position. The result is false in that case, although x and y
      // are filled.
      ref.x = p.x;
      ref.y = p.y;
      if (p.flags == 4) {
        found = true;
        break;
      }
    }
  }
  if (!found && ref.streetCount > 0 && ref.streetOffset != kNoPosition &&
      r.SeekTo(base + ref.streetOffset)) {
    PointRecord p;
    if (ReadPoint(r, p)) {
      ref.x = p.x;
      ref.y = p.y;
      found = true;
    }
  }
  return found;
}

// Order of a country's city list: by UTF-16 units, case-sensitive, then by region. Sorting,
// merging and the grouping in AddressIndexBuilder::Sort all depend on it, since it places cities
// of equal name and region side by side.
bool LessByNameThenRegion(const AddressCity& a, const AddressCity& b) {
  int c = a.name.compare(b.name);
  return c < 0 || (c == 0 && a.regionIndex < b.regionIndex);
}

}  // namespace

// ---- AddressIndexBuilder -----------------------------------------------------------------------

void AddressIndexBuilder::Reset() {
  countries_.clear();
  mapOrder_.clear();
}

void AddressIndexBuilder::RegisterMap(MapFile& map) {
  // Numbers maps from 0 in the order they are first seen. Both passes register each map, but
  // emplace leaves an existing number alone, so the first pass decides.
  mapOrder_.emplace(&map, uint32_t(mapOrder_.size()));
}

// A map that was never registered gets kNoPosition and so sorts behind the registered ones.
uint32_t AddressIndexBuilder::MapOrder(const MapFile* map) const {
  auto it = mapOrder_.find(map);
  return it == mapOrder_.end() ? kNoPosition : it->second;
}

// Adds up the counts announced by the region entries, map by map. A city present in two maps
// counts twice, so this is an estimate for the progress display and not the size of the final
// index.
uint64_t AddressIndexBuilder::CityTotal() const {
  uint64_t total = 0;
  for (const AddressCountry& c : countries_) total += c.cityTotal;
  return total;
}

// Finds a country ignoring case; the spelling met first is kept. The list must be in
// case-insensitive order, so this must not be called after Sort, which reorders it. The returned
// reference holds only until the next country is inserted.
AddressCountry& AddressIndexBuilder::FindOrAddCountry(std::u16string_view name) {
  auto less = [](const AddressCountry& c, std::u16string_view n) {
    return platform::CompareNoCase(c.name, n) < 0;
  };
  auto lo = std::lower_bound(countries_.begin(), countries_.end(), name, less);
  auto hi = std::upper_bound(countries_.begin(), countries_.end(), name,
                             [](std::u16string_view n, const AddressCountry& c) {
                               return platform::CompareNoCase(n, c.name) < 0;
                             });
  // Equal names form a range of at most one, since a country is inserted only when the range is
  // empty. An empty range makes hi the place that keeps the order.
  if (hi - lo == 1) return *lo;
  AddressCountry country;
  country.name = std::u16string(name);
  return *countries_.insert(hi, std::move(country));
}

namespace {
// Regions are ordered by their key word, then by name ignoring case.
int CompareRegion(const AddressRegion& r, uint32_t key, std::u16string_view name) {
  if (r.key != key) return r.key < key ? -1 : 1;
  return platform::CompareNoCase(r.name, name);
}
}  // namespace

// Returns the region's creation number, which is not its position: inserting "B" and then "A"
// gives them numbers 0 and 1, while "A" stands at position 0. An existing region stays as it was,
// with the city count and offset of the map that brought it first.
uint32_t AddressIndexBuilder::AddRegion(AddressCountry& country, const AddressRegion& region) {
  auto& v = country.regions;
  auto lo = std::lower_bound(v.begin(), v.end(), region, [](const AddressRegion& a,
                                                            const AddressRegion& b) {
    return CompareRegion(a, b.key, b.name) < 0;
  });
  auto hi = std::upper_bound(v.begin(), v.end(), region, [](const AddressRegion& a,
                                                            const AddressRegion& b) {
    return CompareRegion(b, a.key, a.name) > 0;
  });
  if (hi - lo == 1) return lo->creation;
  AddressRegion copy = region;
  copy.creation = uint32_t(v.size());
  v.insert(hi, std::move(copy));
  // Equals the creation number just assigned, because the list has grown by one since.
  return uint32_t(v.size() - 1);
}

// Returns the region's position in the sorted list, or -1 unless exactly one region matches. Only
// regions whose key is kNoPosition can match. A position stays valid only while no region is
// added, which is why cities are read in a separate pass.
int32_t AddressIndexBuilder::FindRegion(const AddressCountry& country,
                                        std::u16string_view name) const {
  const auto& v = country.regions;
  auto lo = std::lower_bound(v.begin(), v.end(), name, [](const AddressRegion& a,
                                                          std::u16string_view n) {
    return CompareRegion(a, kNoPosition, n) < 0;
  });
  auto hi = lo;
  while (hi != v.end() && CompareRegion(*hi, kNoPosition, name) == 0) ++hi;
  if (hi - lo != 1) return -1;
  return int32_t(lo - v.begin());
}

namespace {

// Calls visit(country, entry, reader, header) for each country entry of the map's address
// section, under the map's lock, with the reader at the country's first region entry; a
// country listing more regions than the header allows is skipped. False without "BADR".
template <typename Visit>
bool WalkCountries(AddressIndexBuilder& builder, MapFile& map, Visit visit) {
  if (!map.GetAddressSection(nullptr)) return false;
  // Held through every visit call, so visitors can use the reader without locking the map
  // themselves.
  MapLock lock(map);
  MapStreamReader r(map, 0);
  SectionHeader h;
  if (!OpenSection(map, r, h)) return false;
  builder.RegisterMap(map);
  uint64_t p = h.base + h.countries;
  for (uint32_t i = 0; i < h.countryCount; ++i) {
    NamedEntry c;
    if (!r.SeekTo(p) || !ReadEntry(r, c)) break;
    // The visitor moves the reader elsewhere, so the start of the next country entry is remembered
    // here.
    p = r.position();
    // Comes before the checks below, so a country whose regions are skipped still enters the index
    // by name.
    AddressCountry& country = builder.FindOrAddCountry(c.name);
    if (!r.SeekTo(h.base + c.offset) || c.count > h.maxRegions) continue;
    visit(country, c, r, h);
  }
  return true;
}

}  // namespace

// First pass: collects the regions of one map. An unreadable region entry ends that country's
// list, but the regions before it stay.
bool AddressIndexBuilder::ReadRegions(MapFile& map) {
  return WalkCountries(*this, map, [&](AddressCountry& country, const NamedEntry& c,
                                       MapStreamReader& r, const SectionHeader&) {
    for (uint32_t k = 0; k < c.count; ++k) {
      NamedEntry e;
      if (!ReadEntry(r, e)) break;
      AddressRegion region;
      region.name = e.name;
      region.cityCount = e.count;
      region.cityOffset = e.offset;
      AddRegion(country, region);
      country.cityTotal += e.count;
    }
  });
}

// Second pass: reads the cities of one map into the merged country lists. ReadRegions must have
// run for all maps before, because every city stores its region as a position in the finished
// region list.
bool AddressIndexBuilder::ReadAddressSection(MapFile& map, ProgressCounter* progress) {
  return WalkCountries(*this, map, [&](AddressCountry& country, const NamedEntry& c,
                                       MapStreamReader& r, const SectionHeader& h) {
    uint64_t q = r.position();
    for (uint32_t k = 0; k < c.count; ++k) {
      NamedEntry e;
      if (!r.SeekTo(q) || !ReadEntry(r, e)) break;
      q = r.position();
      int32_t region = FindRegion(country, e.name);
      // Leaves out only this region; q already points to the next entry, so the loop can go on.
      if (!r.SeekTo(h.base + e.offset) || e.count > h.maxCities || region < 0) continue;
      std::vector<AddressCity> cities;
      for (uint32_t j = 0; j < e.count; ++j) {
        AddressCity city;
        city.regionIndex = uint32_t(region);
        AddressMapRef ref;
        ref.map = &map;
        // An entry of unknown length cannot be skipped, so the first unreadable city ends the
        // region. The cities read before it are kept.
        if (!ReadCity(r, city, ref)) break;
        city.refs.push_back(ref);
        cities.push_back(std::move(city));
        Step(progress, 0);
      }
      // Done after all entries are read, because it seeks to point and street records and would
      // lose the place in the city list. Each city has exactly one reference at this point.
      for (AddressCity& city : cities) FillCityPosition(city.refs[0], r, h.base);
      // A section that lists a region's cities out of order must not hide them from the
      // binary searches over the merged list.
      std::stable_sort(cities.begin(), cities.end(), LessByNameThenRegion);
      std::vector<AddressCity> merged;
      merged.reserve(country.cities.size() + cities.size());
      // Both inputs are sorted by the same rule, so a linear merge is enough. For equal cities the
      // ones already in the list come first, which keeps those of earlier maps in front.
      std::merge(std::make_move_iterator(country.cities.begin()),
                 std::make_move_iterator(country.cities.end()),
                 std::make_move_iterator(cities.begin()), std::make_move_iterator(cities.end()),
                 std::back_inserter(merged), LessByNameThenRegion);
      country.cities = std::move(merged);
    }
  });
}

// Brings the merged lists into their final form: joins equal cities of different maps, orders and
// thins out their references, and numbers the cities. Region positions are unaffected, since
// regions move together with their country.
void AddressIndexBuilder::Sort(ProgressCounter* progress) {
  // Case matters here, unlike during reading: "B" now comes before "a", because its code unit is
  // smaller.
  std::stable_sort(countries_.begin(), countries_.end(),
                   [](const AddressCountry& a, const AddressCountry& b) { return a.name < b.name; });
  for (AddressCountry& country : countries_) {
    std::vector<AddressCity> kept;
    auto& list = country.cities;
    for (size_t i = 0; i < list.size();) {
      Step(progress, 0);
      AddressCity& c = list[i];
      const MapFile* first = c.refs.empty() ? nullptr : c.refs[0].map;
      size_t j = i + 1;
      for (; j < list.size(); ++j) {
        const AddressCity& o = list[j];
        const MapFile* other = o.refs.empty() ? nullptr : o.refs[0].map;
        if (o.name != c.name || o.regionIndex != c.regionIndex) break;
        // Entries from the same map as the first remain separate cities. With entries from maps A
        // and B one city with two references results; with A, A, B the first A stands alone and
        // the second takes in B.
        if (!(first != other || c.refs.empty())) break;
        c.refs.insert(c.refs.end(), o.refs.begin(), o.refs.end());
      }
      // Puts the reference of the earliest registered map first; WriteCityBlock takes the city's
      // coordinates from it.
      std::stable_sort(c.refs.begin(), c.refs.end(),
                       [this](const AddressMapRef& a, const AddressMapRef& b) {
                         return MapOrder(a.map) < MapOrder(b.map);
                       });
      // Drops references without streets, but never the last one left. Street counts 0, 5, 0 end
      // as the single 5; counts 0, 0 still leave one reference, so the city stays findable.
      for (size_t k = 0; k < c.refs.size() && c.refs.size() >= 2;) {
        if (c.refs[k].streetCount == 0) c.refs.erase(c.refs.begin() + k);
        else ++k;
      }
      if (!c.refs.empty()) kept.push_back(std::move(c));
      i = j;
    }
    list = std::move(kept);
    country.cityCount = uint32_t(list.size());
    // Can be set only now, since joining cities shifts the positions of those behind them.
    for (uint32_t k = 0; k < list.size(); ++k) list[k].cityIndex = k;
  }
}

// Appends one reference for the whole name and one behind every separator: "New York" gives starts
// 0 and 4. A separator at the end also counts and yields an empty word, so the number of
// references is always one more than the number of separators.
void SplitNameIntoWords(std::u16string_view name, uint32_t nameIndex, char16_t separator,
                        std::vector<WordRef>& out) {
  out.push_back({0, nameIndex});
  for (size_t i = 0; i < name.size(); ++i)
    if (name[i] == separator) out.push_back({uint32_t(i + 1), nameIndex});
}

// ---- writing -----------------------------------------------------------------------------------

namespace {

// Collects the output in memory, little-endian. A position in the buffer is the position in the
// later file, which lets blocks be written first and tables of their positions afterwards.
class OutBuffer {
 public:
  uint32_t pos() const { return uint32_t(data_.size()); }
  void U8(uint8_t v) { data_.push_back(v); }
  void U16(uint16_t v) {
    U8(uint8_t(v));
    U8(uint8_t(v >> 8));
  }
  void U32(uint32_t v) {
    for (int i = 0; i < 4; ++i) U8(uint8_t(v >> (8 * i)));
  }
  void Bytes(const uint8_t* p, size_t n) { data_.insert(data_.end(), p, p + n); }
  // Writes a length byte and the units and returns the position of the length byte. Longer names
  // are cut at 255 units, the most that byte can state.
  uint32_t Name(std::u16string_view s) {
    uint32_t at = pos();
    size_t n = std::min<size_t>(s.size(), 255);
    U8(uint8_t(n));
    for (size_t i = 0; i < n; ++i) U16(s[i]);
    return at;
  }
  // Overwrites bytes already written and does not extend the buffer; at + n must lie within it.
  void Patch(uint32_t at, const uint8_t* p, size_t n) { std::memcpy(data_.data() + at, p, n); }
  const std::vector<uint8_t>& data() const { return data_; }
  // Positions are u32: a file that would outgrow them cannot be described.
  bool TooLarge() const { return data_.size() >= kNoPosition; }

 private:
  std::vector<uint8_t> data_;
};

// The names of one map and where each was written; both lists are parallel and indexed by the
// map's own name index.
struct MapNames {
  std::vector<std::u16string> names;
  std::vector<uint32_t> positions;
  BlockRef entry;  // the map table entry
};

struct StreetEntry {
  uint32_t namePosition;
  // Points into the writer's maps_, whose name lists must not change while street entries exist.
  const std::u16string* name;
  uint32_t x, y;
  uint32_t refPlace;
  // Place in the map's own street list, counting streets that were left out, because the map's
  // table of 8-byte entries is addressed by it.
  uint32_t ordinal;
};

// Lays out the index file. Write copies the map names first, then the country blocks with their
// city blocks, and fills in the header last; a block is always complete before a table refers to
// its position.
class IndexWriter {
 public:
  IndexWriter(AddressIndexBuilder& b, ProgressCounter* progress) : b_(b), progress_(progress) {}

  bool Write(uint32_t stampLow, uint32_t stampHigh);
  const OutBuffer& out() const { return out_; }

 private:
  void CopyMapNames(MapFile& map, MapNames& names);
  bool ReadStreets(const AddressMapRef& ref, uint32_t place, const MapNames& names,
                   std::vector<StreetEntry>& streets);
  uint32_t WriteCityBlock(const AddressCity& city);
  uint32_t WriteCountryBlock(const AddressCountry& country);

  AddressIndexBuilder& b_;
  ProgressCounter* progress_;
  OutBuffer out_;
  std::map<const MapFile*, MapNames> maps_;
};

// Copies a map's name list to the output, followed by a table of the positions. Reading stops at
// the first bad name, so streets with a higher name index are left out by ReadStreets.
void IndexWriter::CopyMapNames(MapFile& map, MapNames& names) {
  MapLock lock(map);
  MapStreamReader r(map, 0);
  SectionHeader h;
  if (!OpenSection(map, r, h) || !r.SeekTo(h.base + h.strings)) return;
  std::u16string name;
  for (uint32_t i = 0; i < h.nameCount && ReadName(r, name); ++i) {
    names.positions.push_back(out_.Name(name));
    names.names.push_back(name);
  }
  names.entry = {out_.pos(), uint32_t(names.positions.size())};
  for (uint32_t p : names.positions) out_.U32(p);
}

// Appends the streets of one reference to the list. Streets read before a failure stay in it, and
// WriteCityBlock goes on with them.
bool IndexWriter::ReadStreets(const AddressMapRef& ref, uint32_t place, const MapNames& names,
                              std::vector<StreetEntry>& streets) {
  MapLock lock(*ref.map);
  MapStreamReader r(*ref.map, 0);
  SectionHeader h;
  if (!OpenSection(*ref.map, r, h)) return false;
  if (ref.streetCount == 0) return true;
  if (ref.streetOffset == kNoPosition || !r.SeekTo(h.base + ref.streetOffset)) return false;
  PointRecord p;
  for (uint32_t k = 0; k < ref.streetCount; ++k) {
    if (!ReadPoint(r, p)) return false;
    // A street whose name was not copied is left out; the streets after it still count.
    if (p.nameIndex >= names.names.size()) continue;
    streets.push_back({names.positions[p.nameIndex], &names.names[p.nameIndex], p.x, p.y, place, k});
  }
  return true;
}

// Writes a city's street tables and records, then its name directly followed by its header, and
// returns the position of the name.
uint32_t IndexWriter::WriteCityBlock(const AddressCity& city) {
  if (city.refs.empty()) return kNoPosition;
  std::vector<StreetEntry> streets;
  static const MapNames kNone;
  for (uint32_t k = 0; k < city.refs.size(); ++k) {
    auto it = maps_.find(city.refs[k].map);
    ReadStreets(city.refs[k], k, it == maps_.end() ? kNone : it->second, streets);
  }
  // Streets of a single map keep that map's order. Only a list gathered from several maps needs
  // sorting, and equal names then stay in map order.
  if (city.refs.size() >= 2)
    std::stable_sort(streets.begin(), streets.end(),
                     [](const StreetEntry& a, const StreetEntry& b) { return *a.name < *b.name; });
  CityHeader header;
  header.streetCount = uint32_t(streets.size());
  header.regionIndex = city.regionIndex;
  header.x = int32_t(city.refs[0].x);
  header.y = int32_t(city.refs[0].y);
  if (!streets.empty()) {
    header.streetNames = out_.pos();
    // This table and the record table below use the same order: entry k of both belongs to the
    // same street.
    for (const StreetEntry& s : streets) out_.U32(s.namePosition);
    std::vector<uint32_t> records;
    for (const StreetEntry& s : streets) {
      const AddressMapRef& ref = city.refs[s.refPlace];
      uint32_t section = 0;
      ref.map->GetAddressSection(&section);
      StreetRecord rec;
      rec.fileId = ref.map->fileId;
      // Computed in 64 bits so that an overflow is noticed and stored as kNoPosition. With table
      // offset 1000 and ordinal 3 the entry is 1024, counted from the section base stored beside
      // it.
      uint64_t entry = uint64_t(ref.tableOffset) + 8ull * s.ordinal;
      rec.houseRef = s.ordinal < ref.streetCount && entry < kNoPosition ? uint32_t(entry)
                                                                          : kNoPosition;
      rec.sectionBase = section + kAddressSectionHeaderSize;
      rec.x = int32_t(s.x);
      rec.y = int32_t(s.y);
      uint8_t b[kStreetRecordSize];
      rec.Encode(b);
      records.push_back(out_.pos());
      out_.Bytes(b, sizeof b);
    }
    header.streetRecords = out_.pos();
    for (uint32_t p : records) out_.U32(p);
  }
  uint32_t at = out_.Name(city.name);
  uint8_t b[kCityHeaderSize];
  header.Encode(b);
  out_.Bytes(b, sizeof b);
  return at;
}

// Writes all blocks and tables of a country, then its name directly followed by its header, and
// returns the position of the name.
uint32_t IndexWriter::WriteCountryBlock(const AddressCountry& country) {
  CountryHeader h;
  std::vector<uint32_t> positions;
  // Written in list order, so a city's regionIndex is also its index into this table.
  for (const AddressRegion& r : country.regions) positions.push_back(out_.Name(r.name));
  h.regionCount = uint32_t(positions.size());
  if (!positions.empty()) {
    h.regionTable = out_.pos();
    for (uint32_t p : positions) out_.U32(p);
  }

  const auto& cities = country.cities;
  std::vector<uint32_t> names;
  uint32_t longest = 0, mostWords = 0;
  struct Entry {
    uint32_t city, start;
  };
  std::vector<Entry> entries, words;
  for (uint32_t i = 0; i < cities.size(); ++i) {
    if (progress_) progress_->StepWide(2);
    names.push_back(WriteCityBlock(cities[i]));
    const std::u16string& n = cities[i].name;
    longest = std::max<uint32_t>(longest, uint32_t(std::min<size_t>(n.size(), 255)));
    entries.push_back({i, 0});
    uint32_t count = 0;
    // Every space starts a further word unless it ends the name: "Rio de Oro" gives starts 4 and 7
    // and a count of 2, the first word not included. Writing k + 1 < size also keeps an empty name
    // from wrapping around.
    for (size_t k = 0; k + 1 < n.size(); ++k)
      if (n[k] == u' ') {
        words.push_back({i, uint32_t(k + 1)});
        ++count;
      }
    mostWords = std::max(mostWords, count);
  }
  h.cityCount = uint32_t(cities.size());
  h.longestName = uint16_t(longest);
  h.mostWords = uint16_t(std::min<uint32_t>(mostWords, 0xFFFF));
  if (!cities.empty()) {
    h.cityTable = out_.pos();
    for (uint32_t p : names) out_.U32(p);
  }

  // Whole names and words in one sequence by text; among equal texts whole names first.
  entries.insert(entries.end(), words.begin(), words.end());
  auto text = [&](const Entry& e) {
    return std::u16string_view(cities[e.city].name).substr(e.start);
  };
  std::stable_sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
    int c = text(a).compare(text(b));
    if (c != 0) return c < 0;
    return a.start == 0 && b.start != 0;
  });

  auto unitAt = [&](const Entry& e, size_t k) -> char16_t {
    auto t = text(e);
    return k < t.size() ? t[k] : 0;
  };
  struct Letter {
    char16_t unit;
    uint32_t index;
  };
  std::vector<Letter> letters;
  // The entries are sorted by text, so those with the same first unit are adjacent, and one record
  // with the first index describes the group.
  for (uint32_t i = 0; i < entries.size(); ++i)
    if (letters.empty() || letters.back().unit != unitAt(entries[i], 0))
      letters.push_back({unitAt(entries[i], 0), i});
  h.letterCount = uint32_t(letters.size());
  if (!letters.empty()) h.letterTable = out_.pos();
  for (const Letter& l : letters) {
    out_.U16(l.unit);
    out_.U16(0);
    out_.U32(l.index);
    out_.U32(0);
  }
  // One list per letter, in the order of the letter table: a count, then the distinct second units
  // in ascending order. An entry of a single unit adds nothing to it.
  h.secondLetters = out_.pos();
  for (size_t k = 0; k < letters.size(); ++k) {
    // A group ends where the next begins: with starts 0 and 5 among 9 entries, the groups are 0 to
    // 4 and 5 to 8.
    uint32_t end = k + 1 < letters.size() ? letters[k + 1].index : uint32_t(entries.size());
    std::vector<char16_t> second;
    for (uint32_t i = letters[k].index; i < end; ++i) {
      char16_t c = unitAt(entries[i], 1);
      if (c != 0) second.push_back(c);
    }
    std::sort(second.begin(), second.end());
    second.erase(std::unique(second.begin(), second.end()), second.end());
    out_.U16(uint16_t(second.size()));
    for (char16_t c : second) out_.U16(c);
  }

  h.wordCount = uint32_t(entries.size());
  if (!entries.empty()) h.wordTable = out_.pos();
  // The reverse of the word table: for every city the numbers of its entries, in sorted order.
  std::vector<std::vector<uint32_t>> ofCity(cities.size());
  for (uint32_t i = 0; i < entries.size(); ++i) {
    const Entry& e = entries[i];
    const std::u16string& n = cities[e.city].name;
    size_t length = std::min<size_t>(n.size(), 255);
    out_.U32(e.city);
    out_.U32(e.start);
    out_.U32(names[e.city]);
    // Units from the entry's start to the end of the name as stored: for "San Remo" 8 for the
    // whole name and 4 for the word at start 4.
    out_.U32(uint32_t(length - std::min<size_t>(e.start, length)));
    // The whole city name is stored even for a word inside it, padded with zeros to the country's
    // longest name. All records thus have the same size, 16 + 2 * longest bytes: 56 for a longest
    // name of 20 units.
    for (uint32_t k = 0; k < longest; ++k) out_.U16(k < length ? n[k] : 0);
    ofCity[e.city].push_back(i);
  }
  std::vector<uint32_t> lists;
  for (const auto& l : ofCity) {
    lists.push_back(out_.pos());
    out_.U8(uint8_t(l.size()));
    for (uint32_t i : l) out_.U32(i);
  }
  if (!cities.empty()) {
    h.entryListTable = out_.pos();
    for (uint32_t p : lists) out_.U32(p);
  }
  uint32_t at = out_.Name(country.name);
  uint8_t b[kCountryHeaderSize];
  h.Encode(b);
  out_.Bytes(b, sizeof b);
  return at;
}

// Builds the complete file in the buffer; false when it outgrows 32-bit positions. It empties the
// city lists on the way, so a builder can be written only once.
bool IndexWriter::Write(uint32_t stampLow, uint32_t stampHigh) {
  auto& countries = b_.Countries();
  AddressFileHeader header;
  std::memcpy(header.magic, "ADDR", 4);
  header.version = ADDRESS_INDEX_VERSION;
  header.countryCount = uint16_t(std::min<size_t>(countries.size(), 0xFFFF));
  uint8_t hb[kAddressHeaderSize];
  header.Encode(hb);  // the stamp stays 0 until everything is written
  out_.Bytes(hb, sizeof hb);

  // Keyed by registration number, so each map that a city refers to appears once and the map table
  // comes out in registration order.
  std::map<uint32_t, MapFile*> ordered;
  for (const AddressCountry& c : countries)
    for (const AddressCity& city : c.cities)
      for (const AddressMapRef& ref : city.refs)
        if (ref.map) ordered.emplace(b_.MapOrder(ref.map), ref.map);
  // Must be finished before the country blocks, since their streets refer to the positions of the
  // copied names.
  for (auto& [order, map] : ordered) {
    MapNames& names = maps_[map];
    if (map->GetAddressSection(nullptr)) CopyMapNames(*map, names);
  }
  header.mapCount = uint32_t(ordered.size());
  header.mapTable = out_.pos();
  for (auto& [order, map] : ordered) {
    out_.U32(maps_[map].entry.offset);
    out_.U32(maps_[map].entry.count);
  }

  std::vector<uint32_t> countryNames;
  uint32_t words = uint32_t(countries.size());
  for (AddressCountry& c : countries) {
    uint32_t spaces = uint32_t(std::count(c.name.begin(), c.name.end(), u' '));
    header.mostSpaces = uint16_t(std::max<uint32_t>(header.mostSpaces, spaces));
    // One word per country plus one per space matches what SplitNameIntoWords produces below: two
    // countries with one space between them give 3.
    words += spaces;
    header.longestName =
        uint16_t(std::max<size_t>(header.longestName, std::min<size_t>(c.name.size(), 255)));
    countryNames.push_back(WriteCountryBlock(c));
    // Frees the cities as soon as they are written, to limit memory use. The country's name is
    // still needed for the word table and stays.
    c.cities = {};
    if (out_.TooLarge()) return false;
  }
  header.countryWordCount = words;
  header.countryTable = out_.pos();
  for (uint32_t p : countryNames) out_.U32(p);

  std::vector<WordRef> refs;
  for (uint32_t i = 0; i < countries.size(); ++i)
    SplitNameIntoWords(countries[i].name, i, u' ', refs);
  auto text = [&](const WordRef& r) {
    return std::u16string_view(countries[r.nameIndex].name).substr(r.start);
  };
  // As for the city words: by text, whole names before words of the same text.
  std::stable_sort(refs.begin(), refs.end(), [&](const WordRef& a, const WordRef& b) {
    int c = text(a).compare(text(b));
    return c != 0 ? c < 0 : a.start == 0 && b.start != 0;
  });
  header.countryWordTable = out_.pos();
  for (const WordRef& r : refs) {
    out_.U32(r.nameIndex);
    out_.U32(r.start);
    out_.U32(countryNames[r.nameIndex]);
    out_.U32(0);
  }
  if (out_.TooLarge()) return false;

  header.stampLow = stampLow;
  header.stampHigh = stampHigh;
  header.Encode(hb);
  out_.Patch(0, hb, sizeof hb);
  return true;
}

}  // namespace

// The file is opened only once the whole content exists in memory, so a failed build does not
// touch the disk. Uses up the builder's cities.
bool SaveToIndexFile(AddressIndexBuilder& builder, std::u16string_view path, uint32_t stampLow,
                     uint32_t stampHigh, ProgressCounter* progress) {
  IndexWriter writer(builder, progress);
  if (!writer.Write(stampLow, stampHigh)) return false;
  platform::AtomicFileWriter file;
  const auto& data = writer.out().data();
  if (!file.Open(path)) return false;
  if (!file.Write(data.data(), data.size())) {
    file.Abort();
    return false;
  }
  return file.Commit();
}

// ---- the map set's rebuild decision ------------------------------------------------------------

namespace {

void Log(const char* text, bool withMemory = false) {
  TracerWrite(1, text);
  if (withMemory) TracerMemoryLine();
}

// Reads all maps and writes a new index. A failed write is only logged; the caller finds out when
// it loads the file.
void Rebuild(const std::u16string& path, const std::vector<MapFile*>& maps, uint32_t identity,
             ProgressCounter* progress) {
  Log("Start loading address info\n", true);
  AddressIndexBuilder builder;
  if (progress) {
    progress->SetTotal(uint32_t(maps.size()));
    progress->SetWideTitle(u"Reading regions ");
    progress->Start();
  }
  // This loop has to end before cities are read: a region added later would shift the positions
  // the cities store.
  for (MapFile* map : maps) {
    builder.ReadRegions(*map);
    Step(progress, 0);
  }
  Log("Regions readed\n");
  if (progress) {
    // Cities are stepped through in three phases, reading, sorting and saving, hence three times
    // the total, capped to 32 bits.
    progress->SetTotal(uint32_t(std::min<uint64_t>(3 * builder.CityTotal(), 0xFFFFFFFFu)));
    progress->SetWideTitle(u"Indexing (read)... ");
  }
  for (MapFile* map : maps) builder.ReadAddressSection(*map, progress);
  Log("All data readed\n");
  if (progress) progress->SetWideTitle(u"Indexing (sort)... ");
  builder.Sort(progress);
  Log("refresh data\n");
  if (progress) progress->SetWideTitle(u"Indexing (save)... ");
  if (!SaveToIndexFile(builder, path, identity, 0, progress))
    TracerPrintf(1, "%s cannot be written\n", platform::Utf16ToUtf8(path).c_str());
  Log("Finish SaveToIndexFile address info\n");
}

}  // namespace

// Returns true with a loaded index, or false when there can be no address search. A stored index
// that matches the identity is tried first; a missing, foreign or damaged one is rebuilt, at most
// once.
bool LoadOrBuildAddressIndex(AddressIndex& index, std::u16string_view folder,
                             const std::vector<MapFile*>& maps,
                             std::vector<OpenMapFile>& openFiles, uint32_t identity,
                             ProgressCounter* progress) {
  std::u16string path(folder);
  // Adds the separator only where it is missing; an empty folder leaves the bare file name.
  if (!path.empty() && path.back() != u'\\') path += u'\\';
  path += u"address.idx";
  const std::string name = platform::Utf16ToUtf8(path);
  bool rebuilt = false;
  bool keep = false;
  if (platform::FileExists(path)) {
    const bool opened = index.Open(path.c_str());
    keep = opened && index.IsCurrent(identity, 0);
    // The index of another set of maps is replaced quietly; a file that is no index of this
    // version is damaged.
    const AddressFileHeader& h = index.Header();
    if (!keep && !(opened && h.HasMagic() && h.version == ADDRESS_INDEX_VERSION))
      TracerPrintf(1, "%s is damaged (header): rebuilding\n", name.c_str());
  }
  index.Open(nullptr);
  // Runs at most twice. If a kept file fails to load, keep becomes false and the second round
  // rebuilds it; a failure after a rebuild ends in false instead of another attempt.
  for (;;) {
    if (!keep) {
      Rebuild(path, maps, identity, progress);
      rebuilt = true;
    }
    Log("Start loading address info\n");
    index.Open(path.c_str());
    index.BindMapStreams(openFiles);
    const bool loaded = index.Load();
    Log("Finish loading address info\n");
    if (loaded) return true;
    // A file whose header passed but whose sections do not fit is damaged: rebuilt once. What
    // is there after a rebuild (the old file, when the new one could not be written) is not
    // used.
    if (rebuilt) {
      TracerPrintf(1, "%s cannot be read (%s): no address search\n", name.c_str(), index.Damage());
      index.Open(nullptr);
      return false;
    }
    TracerPrintf(1, "%s is damaged (%s): rebuilding\n", name.c_str(), index.Damage());
    keep = false;
  }
}

}  // namespace nivalo
