/*
 * Reads the address index file and walks it from country to city to street, ending in the map file
 * that holds the street's houses. IndexStream bounds reads by the stream's size, DiskTable follows
 * stored positions to their records, and AddressIndex keeps the selected indexes with the headers
 * and tables read for them. Open comes first, then Load; BindMapStreams must supply the open map
 * files before houses can be reached. Selecting a country or city rebinds the tables below it and
 * drops the deeper selection. The index tables share one stream, so a lookup moves the position
 * the next read starts from. Street and house names share one list, and listState_ tells which it
 * holds.
 */
#include "mapdata/address_index.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "mapdata/map_file.h"
#include "mapdata/map_reader.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

namespace {

// Writes byte by byte, low byte first, so the file does not depend on the host's byte order:
// 0x1234 becomes 34 12.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Holds a map file's critical section for a scope.
class HandleLock {
 public:
  // A null handle, or one without a lock object, is accepted and nothing is locked; the destructor
  // tests the same condition, so lock and unlock stay paired.
  explicit HandleLock(MapFileHandle* h) : h_(h) {
    if (h_ && h_->lock) h_->lock->lock();
  }
  ~HandleLock() {
    if (h_ && h_->lock) h_->lock->unlock();
  }
  // A copy would unlock the same lock a second time.
  HandleLock(const HandleLock&) = delete;
  HandleLock& operator=(const HandleLock&) = delete;

 private:
  MapFileHandle* h_;
};

}  // namespace

// ---- IndexStream -------------------------------------------------------------------------------

bool IndexStream::Open(std::u16string_view path) {
  Close();
  FILE* f = platform::OpenFile(path, platform::bound::kMap);
  if (!f) return false;
  // The size is taken once, here, and later bounds checks rely on it.
  if (fseeko(f, 0, SEEK_END) != 0) {
    fclose(f);
    return false;
  }
  off_t end = ftello(f);
  file_ = f;
  owned_ = true;
  size_ = end > 0 ? uint64_t(end) : 0;
  pos_ = 0;
  return Seek(0);
}

void IndexStream::Attach(FILE* file, uint64_t size) {
  Close();
  file_ = file;
  owned_ = false;
  size_ = file ? size : 0;
  pos_ = 0;
}

void IndexStream::Close() {
  // An attached stream belongs to the map file and stays open; what ends here is this reader's use
  // of it.
  if (file_ && owned_) fclose(file_);
  file_ = nullptr;
  owned_ = false;
  size_ = pos_ = 0;
  window_.Reset();
}

bool IndexStream::Seek(uint64_t position) {
  // The end itself is a valid position, so seeking behind the last record succeeds and the next
  // read of a byte fails.
  if (!file_ || position > size_) return false;
  pos_ = position;
  return true;
}

bool IndexStream::Read(void* buffer, size_t n) {
  // Comparing n with the bytes left, after pos_ is known to be within the size, avoids the
  // overflow that pos_ + n could have.
  if (!file_ || pos_ > size_ || n > size_ - pos_) return false;
  return window_.Copy(pos_, size_, buffer, n, [this](uint64_t at, uint8_t* out, size_t want) {
    // The seek before each refill is needed because the FILE position is not kept in step with
    // pos_: ReadBlock moves it, and so do other readers of a shared map stream.
    return fseeko(file_, off_t(at), SEEK_SET) == 0 ? fread(out, 1, want, file_) : size_t(0);
  });
}

bool IndexStream::ReadBlock(uint64_t position, void* buffer, size_t n) {
  if (!file_ || position > size_ || n > size_ - position) return false;
  if (n == 0) return true;
  return fseeko(file_, off_t(position), SEEK_SET) == 0 && fread(buffer, 1, n, file_) == n;
}

bool IndexStream::U16(uint16_t& v) {
  uint8_t b[2];
  if (!Read(b, 2)) return false;
  v = ReadLe16(b);
  return true;
}

bool IndexStream::U32(uint32_t& v) {
  uint8_t b[4];
  if (!Read(b, 4)) return false;
  v = ReadLe32(b);
  return true;
}

bool IndexStream::Name(std::u16string& text) {
  uint8_t n;
  // The length byte is at most 255, so the longest name takes 510 bytes.
  uint8_t b[510];
  if (!U8(n) || !Read(b, size_t(n) * 2)) return false;
  text.resize(n);
  for (size_t i = 0; i < n; ++i) text[i] = char16_t(ReadLe16(b + 2 * i));
  return true;
}

bool IndexStream::Fits(uint64_t offset, uint64_t count, uint64_t elementSize) const {
  if (offset > size_) return false;
  if (elementSize == 0) return true;
  // Dividing the room instead of multiplying the count cannot overflow. With size 100, offset 40
  // and 16-byte elements, 60 / 16 lets 3 elements fit.
  return count <= (size_ - offset) / elementSize;
}

// ---- records -----------------------------------------------------------------------------------

bool NameRecord::Read(IndexStream& s) {
  if (!s.Name(name)) return false;
  // After the cut, DiskSize can be smaller than the record in the file, so it must not be used to
  // step from such a record to the next.
  size_t zero = name.find(char16_t(0));
  if (zero != std::u16string::npos) name.resize(zero);
  return true;
}

bool NameRecord::Skip(IndexStream& s) {
  uint8_t n;
  return s.U8(n) && s.Skip(uint64_t(n) * 2);
}

bool HouseRecord::Read(IndexStream& s) {
  uint32_t ux, uy;
  // The name is read at full length, not cut at a zero unit as NameRecord::Read does, because
  // LoadHouseNames steps to the next record by DiskSize.
  if (!s.U8(flags) || !s.U32(nameIndex) || !s.Name(name) || !s.U32(ux) || !s.U32(uy))
    return false;
  flags &= 7;
  x = int32_t(ux);
  y = int32_t(uy);
  return true;
}

void AddressFileHeader::Encode(uint8_t out[kAddressHeaderSize]) const {
  // Bytes 6, 7, 18, 19 and 44 to 47 belong to no field; clearing the buffer first gives them a
  // fixed value of 0.
  std::memset(out, 0, kAddressHeaderSize);
  std::memcpy(out, magic, 4);
  Put16(out + 4, version);
  Put32(out + 8, stampLow);
  Put32(out + 12, stampHigh);
  Put16(out + 16, countryCount);
  Put32(out + 20, countryTable);
  Put32(out + 24, countryWordCount);
  Put16(out + 28, mostSpaces);
  Put16(out + 30, longestName);
  Put32(out + 32, countryWordTable);
  Put32(out + 36, mapCount);
  Put32(out + 40, mapTable);
}

void AddressFileHeader::Decode(const uint8_t in[kAddressHeaderSize]) {
  std::memcpy(magic, in, 4);
  version = ReadLe16(in + 4);
  stampLow = ReadLe32(in + 8);
  stampHigh = ReadLe32(in + 12);
  countryCount = ReadLe16(in + 16);
  countryTable = ReadLe32(in + 20);
  countryWordCount = ReadLe32(in + 24);
  mostSpaces = ReadLe16(in + 28);
  longestName = ReadLe16(in + 30);
  countryWordTable = ReadLe32(in + 32);
  mapCount = ReadLe32(in + 36);
  mapTable = ReadLe32(in + 40);
}

bool AddressFileHeader::HasMagic() const { return std::memcmp(magic, "ADDR", 4) == 0; }

void CountryHeader::Encode(uint8_t out[kCountryHeaderSize]) const {
  // The fields start at byte 8; the first 8 bytes are written as 0, and Decode ignores them.
  std::memset(out, 0, kCountryHeaderSize);
  Put32(out + 8, regionCount);
  Put32(out + 12, regionTable);
  Put32(out + 16, cityCount);
  Put32(out + 20, cityTable);
  Put32(out + 24, entryListTable);
  Put32(out + 28, wordCount);
  Put16(out + 32, mostWords);
  Put16(out + 34, longestName);
  Put32(out + 36, wordTable);
  Put32(out + 40, letterCount);
  Put32(out + 44, letterTable);
  Put32(out + 48, secondLetters);
}

void CountryHeader::Decode(const uint8_t in[kCountryHeaderSize]) {
  regionCount = ReadLe32(in + 8);
  regionTable = ReadLe32(in + 12);
  cityCount = ReadLe32(in + 16);
  cityTable = ReadLe32(in + 20);
  entryListTable = ReadLe32(in + 24);
  wordCount = ReadLe32(in + 28);
  mostWords = ReadLe16(in + 32);
  longestName = ReadLe16(in + 34);
  wordTable = ReadLe32(in + 36);
  letterCount = ReadLe32(in + 40);
  letterTable = ReadLe32(in + 44);
  secondLetters = ReadLe32(in + 48);
}

void CityHeader::Encode(uint8_t out[kCityHeaderSize]) const {
  std::memset(out, 0, kCityHeaderSize);
  Put32(out + 0, streetCount);
  Put32(out + 4, streetNames);
  Put32(out + 8, streetRecords);
  // Bytes 12 to 31 carry nothing that Decode reads back: 12 to 23 stay 0, and these two values are
  // constant.
  Put32(out + 24, kNoPosition);
  Put32(out + 28, 0);
  Put32(out + 32, regionIndex);
  Put32(out + 36, uint32_t(x));
  Put32(out + 40, uint32_t(y));
}

void CityHeader::Decode(const uint8_t in[kCityHeaderSize]) {
  streetCount = ReadLe32(in + 0);
  streetNames = ReadLe32(in + 4);
  streetRecords = ReadLe32(in + 8);
  regionIndex = ReadLe32(in + 32);
  x = int32_t(ReadLe32(in + 36));
  y = int32_t(ReadLe32(in + 40));
}

void StreetRecord::Encode(uint8_t out[kStreetRecordSize]) const {
  // The five fields fill all 20 bytes, so the buffer needs no clearing first.
  Put32(out + 0, fileId);
  Put32(out + 4, houseRef);
  Put32(out + 8, sectionBase);
  Put32(out + 12, uint32_t(x));
  Put32(out + 16, uint32_t(y));
}

void StreetRecord::Decode(const uint8_t in[kStreetRecordSize]) {
  fileId = ReadLe32(in + 0);
  houseRef = ReadLe32(in + 4);
  sectionBase = ReadLe32(in + 8);
  x = int32_t(ReadLe32(in + 12));
  y = int32_t(ReadLe32(in + 16));
}

// ---- DiskTable ---------------------------------------------------------------------------------

bool DiskTable::Bind(uint32_t off, uint32_t n, IndexStream* s, uint32_t size) {
  // Unbinding first means that a refused bind leaves an empty, invalid view and not the previous
  // table.
  Unbind();
  elementSize = size;
  // kNoPosition marks an absent table, such as the street tables of a city without streets.
  if (!s || off == kNoPosition || n == kNoPosition) return false;
  if (!s->Fits(off, n, size)) return false;
  offset = off;
  count = n;
  stream = s;
  valid = true;
  return true;
}

void DiskTable::Unbind() {
  offset = kNoPosition;
  count = 0;
  stream = nullptr;
  valid = false;
  cursor = 0;
}

uint32_t DiskTable::ElementOffset(uint32_t i) const {
  // An index past the end gives kNoPosition, which Seek and SeekIndirect pass on, so callers can
  // hand in an unchecked index.
  if (!valid || i >= count) return kNoPosition;
  return offset + elementSize * i;
}

uint32_t DiskTable::EndOffset() const {
  if (!valid) return kNoPosition;
  return offset + elementSize * count;
}

uint32_t DiskTable::Seek(uint32_t i) {
  uint32_t at = ElementOffset(i);
  if (at == kNoPosition || !stream->Seek(at)) return kNoPosition;
  return at;
}

bool DiskTable::SeekStart() { return valid && stream->Seek(offset); }

uint32_t DiskTable::SeekIndirect(uint32_t i) {
  uint32_t position;
  if (Seek(i) == kNoPosition || !stream->U32(position)) return kNoPosition;
  // On success the stream stands at the record itself, so the caller can read the name, and
  // whatever follows it, without another seek.
  if (position == kNoPosition || !stream->Seek(position)) return kNoPosition;
  return position;
}

bool DiskTable::ReadPositionAt(uint32_t i, uint32_t* out) {
  uint32_t p = SeekIndirect(i);
  if (out) *out = p;
  return p != kNoPosition;
}

bool DiskTable::ReadPositions(uint32_t first, uint32_t n, std::vector<uint32_t>& out) {
  // Comparing n with count - first, once first is known to be in range, keeps the check from
  // wrapping for large values.
  if (!valid || !stream || elementSize != 4 || first > count || n > count - first) return false;
  std::vector<uint8_t> bytes(size_t(n) * 4);
  if (!stream->ReadBlock(uint64_t(offset) + 4ull * first, bytes.data(), bytes.size())) return false;
  out.resize(n);
  for (uint32_t k = 0; k < n; ++k) out[k] = ReadLe32(bytes.data() + 4 * k);
  return true;
}

bool DiskTable::ReadRecordAt(uint32_t i, NameRecord& record, uint32_t* position) {
  uint32_t p = SeekIndirect(i);
  if (position) *position = p;
  return p != kNoPosition && record.Read(*stream);
}

bool DiskTable::ReadNameAt(uint32_t i, std::u16string& text) {
  return SeekIndirect(i) != kNoPosition && stream->Name(text);
}

// Finds where the name ends without reading its text: one length byte, then two bytes per code
// unit. A name of 5 units at 1000 ends at 1011.
bool DiskTable::ReadNameEnd(uint32_t i, uint32_t* out) {
  uint32_t p = SeekIndirect(i);
  uint8_t n;
  if (p == kNoPosition || !stream->U8(n)) return false;
  if (out) *out = p + 1 + 2 * uint32_t(n);
  return true;
}

bool DiskTable::ReadAllNames(NameList& list) {
  if (!valid || !stream || !stream->IsOpen()) return false;
  // Entries already in the list are reused and new ones start as null, so each is created when its
  // turn comes.
  list.resize(count);
  // A block of positions at a time straight from the file, then the block's names in file
  // order through the read-ahead window, which so moves forward over the names instead of
  // going back to the table for every record. The list, the failure (the names before the
  // first unreadable one) and the stream position at the end are those of reading record by
  // record.
  std::vector<uint32_t> positions, order;
  uint64_t end = stream->Tell();
  for (uint32_t first = 0; first < count; first += kPositionBlock) {
    const uint32_t n = std::min(kPositionBlock, count - first);
    // Taken for elements that are not 4 bytes wide, or when the block of positions cannot be read
    // whole: going record by record still delivers the names before the bad place.
    if (elementSize != 4 || !ReadPositions(first, n, positions)) {
      for (uint32_t i = first; i < first + n; ++i) {
        if (!list[i]) list[i] = std::make_unique<NameRecord>();
        if (!ReadRecordAt(i, *list[i])) {
          list.resize(i);
          return false;
        }
      }
      end = stream->Tell();
      continue;
    }
    order.resize(n);
    for (uint32_t k = 0; k < n; ++k) order[k] = k;
    // Sorts indexes, not positions, so each name still lands in its table slot. Positions 300,
    // 100, 200 give the order 1, 2, 0.
    std::stable_sort(order.begin(), order.end(),
                     [&](uint32_t a, uint32_t b) { return positions[a] < positions[b]; });
    uint32_t failed = kNoPosition;
    for (uint32_t k : order) {
      const uint32_t i = first + k;
      if (!list[i]) list[i] = std::make_unique<NameRecord>();
      const bool ok = positions[k] != kNoPosition && stream->Seek(positions[k]) &&
                      list[i]->Read(*stream);
      // The loop goes on after a failure, because in file order an entry with a smaller index may
      // fail later, and the list must be cut at the smallest one.
      if (!ok) failed = std::min(failed, i);
      else if (k + 1 == n) end = stream->Tell();
    }
    if (failed != kNoPosition) {
      list.resize(failed);
      return false;
    }
  }
  stream->Seek(end);
  return true;
}

NameRecord* DiskTable::ReadNextName(NameList& list) {
  if (!valid || cursor >= count) return nullptr;
  auto entry = std::make_unique<NameRecord>();
  if (!ReadRecordAt(cursor, *entry)) return nullptr;
  // The cursor moves on after a successful read, so a failed call leaves it on the same entry;
  // binding the table again sets it back to 0.
  ++cursor;
  list.push_back(std::move(entry));
  return list.back().get();
}

bool DiskTable::ReadElement(void* buffer) { return valid && stream->Read(buffer, elementSize); }

// ---- AddressIndex: opening ---------------------------------------------------------------------

bool AddressIndex::Open(const char16_t* path) {
  // A null path stops after this reset, which is how the destructor closes the index. The binding
  // to the map files is left in place.
  file_.Close();
  header_ = AddressFileHeader{};
  ClearSelection();
  for (DiskTable* t : {&countryTable_, &countryWordTable_, &regionTable_, &cityTable_,
                       &cityWordTable_, &streetNameTable_, &streetRecordTable_})
    t->Unbind();
  countries_.clear();
  regions_.clear();
  ClearList();
  listState_ = 0;
  damage_ = nullptr;
  if (!path) return false;
  if (!file_.Open(path)) return false;
  uint8_t b[kAddressHeaderSize];
  // A file too short for a header still counts as opened. header_ then keeps its defaults, which
  // have no magic, so IsCurrent refuses it.
  if (file_.Read(b, sizeof b)) header_.Decode(b);
  return true;
}

void AddressIndex::BindMapStreams(std::vector<OpenMapFile>& table) {
  // Sorts the caller's table in place and keeps a pointer to it: the table must outlive its use
  // here and stay ordered by file id, since ReadStreetRecord searches it by halving.
  std::sort(table.begin(), table.end(),
            [](const OpenMapFile& a, const OpenMapFile& b) { return a.fileId < b.fileId; });
  mapFiles_ = &table;
}

bool AddressIndex::IsCurrent(uint32_t stampLow, uint32_t stampHigh) const {
  if (!file_.IsOpen() || !header_.HasMagic() || header_.version != ADDRESS_INDEX_VERSION)
    return false;
  // Stamp 0 marks a file whose header was never completed, so it is refused even when the caller
  // asks for stamp 0.
  if (header_.stampLow == 0 && header_.stampHigh == 0) return false;
  return header_.stampLow == stampLow && header_.stampHigh == stampHigh;
}

bool AddressIndex::Load() {
  // damage_ is set before each step, so that a return from the middle leaves the name of the part
  // that failed; the end of the load clears it.
  damage_ = file_.IsOpen() ? "header" : "missing";
  if (!file_.IsOpen() || !file_.Seek(0)) return false;
  uint8_t b[kAddressHeaderSize];
  if (!file_.Read(b, sizeof b)) return false;
  header_.Decode(b);
  if (!header_.HasMagic()) return false;
  if ((damage_ = CheckAddressIndexLayout(file_, header_)) != nullptr) return false;
  damage_ = "country names";
  // The result is not checked: if the word table does not bind, its view stays invalid and the
  // country names are still loaded.
  countryWordTable_.Bind(header_.countryWordTable, header_.countryWordCount, &file_,
                         kCountryWordRecordSize);
  if (!countryTable_.Bind(header_.countryTable, header_.countryCount, &file_) ||
      !countryTable_.ReadAllNames(countries_))
    return false;
  damage_ = nullptr;
  return true;
}

// ---- selection ---------------------------------------------------------------------------------

void AddressIndex::ClearSelection() {
  country_ = city_ = street_ = kNoPosition;
}

bool AddressIndex::SelectCountry(uint32_t i) {
  if (i >= countries_.size() || !countries_[i]) {
    countryText_.clear();
    return false;
  }
  // Choosing the current country again keeps the city and street selected under it and reads
  // nothing.
  if (i == country_) return true;
  countryText_ = countries_[i]->name;
  // The city and street indexes count within the old country's tables, so they are dropped before
  // those tables are rebound.
  city_ = street_ = kNoPosition;
  country_ = i;
  if (!ReadCountryHeader(i)) {
    country_ = kNoPosition;
    return false;
  }
  regions_.clear();
  // A failure here does not undo the selection: regions_ then holds the names before the
  // unreadable one, and lookups by region index check its size.
  if (regionTable_.valid) regionTable_.ReadAllNames(regions_);
  return true;
}

bool AddressIndex::ReadCountryHeader(uint32_t i) {
  uint8_t b[kCountryHeaderSize];
  // The country table points at the name, and the header follows directly after it; skipping the
  // name puts the stream on the header.
  if (countryTable_.SeekIndirect(i) == kNoPosition || !NameRecord::Skip(file_) ||
      !file_.Read(b, sizeof b))
    return false;
  countryHeader_.Decode(b);
  const CountryHeader& h = countryHeader_;
  regionTable_.Bind(h.regionTable, h.regionCount, &file_);
  cityTable_.Bind(h.cityTable, h.cityCount, &file_);
  // The word record's width depends on the country's longest name: for 12 code units it is (12 +
  // 8) * 2 = 40 bytes. A wrong width would misplace every record after the first.
  cityWordTable_.Bind(h.wordTable, h.wordCount, &file_, CityWordRecordSize(h.longestName));
  return true;
}

bool AddressIndex::SelectCountryByName(std::u16string_view text) {
  // The list is ordered by code units, so names equal ignoring case need not be neighbours:
  // every name is compared.
  uint32_t found = kNoPosition, matches = 0;
  for (uint32_t i = 0; i < countries_.size(); ++i)
    if (countries_[i] && platform::EqualsNoCase(countries_[i]->name, text)) {
      found = i;
      ++matches;
    }
  // Two names that differ in case alone both match, and then neither is chosen.
  return matches == 1 && SelectCountry(found);
}

bool AddressIndex::SelectCity(uint32_t i) {
  if (country_ == kNoPosition || i >= GetCityCount()) return false;
  if (i == city_) return true;
  street_ = kNoPosition;
  // On success this sets city_ and binds the street tables. It passes over the name, which is why
  // the name is read separately below.
  if (!ReadCityHeader(i)) {
    city_ = kNoPosition;
    cityText_.clear();
    return false;
  }
  std::u16string name;
  if (!cityTable_.ReadNameAt(i, name)) {
    city_ = kNoPosition;
    cityText_.clear();
    return false;
  }
  cityText_ = name;
  return true;
}

bool AddressIndex::ReadCityHeader(uint32_t i) {
  uint8_t b[kCityHeaderSize];
  const uint32_t name = country_ == kNoPosition ? kNoPosition : cityTable_.SeekIndirect(i);
  if (name == kNoPosition || !NameRecord::Skip(file_) || !file_.Read(b, sizeof b)) return false;
  CityHeader h;
  h.Decode(b);
  // The city's block: the street name positions, the street records and their table, then the
  // name; a city without streets has none of them.
  const uint64_t streets = h.streetCount;
  // Each street takes a 4-byte name position, a 20-byte record and a 4-byte table entry. With 10
  // streets and names at 1000, the records' table must start at 1240 and the city name at 1280.
  // The sums are made in 64 bits so that large stored values cannot wrap into a match.
  if (streets == 0 ? h.streetNames != kNoPosition || h.streetRecords != kNoPosition
                   : uint64_t(h.streetNames) + 24 * streets != h.streetRecords ||
                         uint64_t(h.streetRecords) + 4 * streets != name)
    return false;
  // Members change from here on, after every check has passed, so a refused header does not leave
  // half of a new city behind.
  city_ = i;
  street_ = kNoPosition;
  cityHeader_ = h;
  streetNameTable_.Bind(cityHeader_.streetNames, cityHeader_.streetCount, &file_);
  streetRecordTable_.Bind(cityHeader_.streetRecords, cityHeader_.streetCount, &file_);
  return true;
}

// Needs the names in ascending code unit order. For A, B, B, C and the name B the result is lo 1
// and hi 3; a name that is not there gives lo equal to hi.
void AddressIndex::FindNameRange(DiskTable& table, uint32_t first, uint32_t last,
                                 std::u16string_view name, uint32_t* lo, uint32_t* hi) {
  NameRecord probe;
  // Lower bound, then upper bound; an unreadable name ends with an empty range there.
  auto bound = [&](bool upper, uint32_t* at) {
    uint32_t a = first, b = last;
    while (a < b) {
      uint32_t mid = a + (b - a) / 2;
      if (!table.ReadRecordAt(mid, probe)) {
        *at = mid;
        return false;
      }
      int c = std::u16string_view(probe.name).compare(name);
      if (c < 0 || (upper && c == 0)) a = mid + 1;
      else b = mid;
    }
    *at = a;
    return true;
  };
  // If either search meets an unreadable name, hi is set to lo, so callers see no match.
  if (!bound(false, lo) || !bound(true, hi)) *hi = *lo;
}

bool AddressIndex::SelectCityByName(const char16_t* city, const char16_t* region) {
  if (!city || !region || country_ == kNoPosition) return false;
  std::u16string_view r(region);
  // Relies on regions_ being sorted ignoring case, unlike the city names, which are ordered by
  // code units.
  auto it = std::lower_bound(regions_.begin(), regions_.end(), r,
                             [](const std::unique_ptr<NameRecord>& e, std::u16string_view t) {
                               return platform::CompareNoCase(e ? e->name : u"", t) < 0;
                             });
  if (it == regions_.end() || !*it || !platform::EqualsNoCase((*it)->name, r)) return false;
  uint32_t lo, hi;
  FindNameRange(cityTable_, 0, cityTable_.count, city, &lo, &hi);
  // The city name must match exactly and occur once in the whole country: two equal names give hi
  // = lo + 2, and nothing is selected.
  return hi == lo + 1 && SelectCity(lo);
}

bool AddressIndex::GetSelectedCity(uint32_t* out) {
  if (city_ == kNoPosition && !cityText_.empty()) {
    // Works on copies, because SelectCity replaces or clears cityText_ while the passed pointers
    // would still refer to it. The text from SetCityAndRegionText is thus resolved when the city
    // is first asked for.
    std::u16string c = cityText_, r = regionText_;
    SelectCityByName(c.c_str(), r.c_str());
  }
  if (out) *out = city_;
  return city_ != kNoPosition;
}

void AddressIndex::SetCityAndRegionText(const char16_t* city, const char16_t* region) {
  // Stores the texts without searching; a city that is already selected stays selected, and
  // GetSelectedCity looks at these texts when none is.
  cityText_ = city ? city : u"";
  regionText_ = region ? region : u"";
}

bool AddressIndex::SelectStreet(uint32_t i) {
  if (city_ == kNoPosition || i >= GetStreetCount()) return false;
  if (i == street_) return true;
  street_ = i;
  if (!ReadStreetRecord(i)) {
    street_ = kNoPosition;
    return false;
  }
  // A name that cannot be read leaves the street selected with an empty text, since its position
  // and houses come from the record.
  if (!streetNameTable_.ReadNameAt(i, streetText_)) streetText_.clear();
  return true;
}

bool AddressIndex::ReadStreetRecord(uint32_t i) {
  uint8_t b[kStreetRecordSize];
  if (country_ == kNoPosition || city_ == kNoPosition || i >= GetStreetCount()) return false;
  // The records lie back to back after the street name positions.
  const uint64_t expected = uint64_t(cityHeader_.streetNames) + 4ull * cityHeader_.streetCount +
                            uint64_t(kStreetRecordSize) * i;
  const uint32_t at = streetRecordTable_.SeekIndirect(i);
  // The table entry must agree with the computed place. With name positions at 1000 and 10
  // streets, record 3 must lie at 1000 + 40 + 60 = 1100.
  if (at == kNoPosition || at != expected || !file_.Read(b, sizeof b)) return false;
  streetRecord_.Decode(b);
  streetPoint_[0] = streetRecord_.x;
  streetPoint_[1] = streetRecord_.y;
  streetMap_ = nullptr;
  if (mapFiles_) {
    auto it = std::lower_bound(
        mapFiles_->begin(), mapFiles_->end(), streetRecord_.fileId,
        [](const OpenMapFile& e, uint32_t id) { return e.fileId < id; });
    // When the street's map is not among the open files, streetMap_ stays null: the street and its
    // position remain usable, but its houses cannot be read.
    if (it != mapFiles_->end() && it->fileId == streetRecord_.fileId) streetMap_ = it->handle;
  }
  // The result is ignored because a street without a readable house table is still a valid
  // selection, with a house count of 0.
  ReadHouseTable();
  return true;
}

bool AddressIndex::ReadHouseTable() {
  houseTable_ = BlockRef{};
  if (!streetMap_ || !streetMap_->stream || streetRecord_.houseRef == kNoPosition) return false;
  // The lock is declared before the stream reader, so it is released after the reader is destroyed
  // and covers its whole life.
  HandleLock lock(streetMap_);
  IndexStream s;
  s.Attach(streetMap_->stream, streetMap_->size);
  // houseRef leads to two numbers, an offset and a count; that offset is again relative to the
  // section base, not to the place it was read from.
  uint64_t at = uint64_t(streetRecord_.sectionBase) + streetRecord_.houseRef;
  uint32_t offset, count;
  if (!s.Seek(at) || !s.U32(offset) || !s.U32(count)) return false;
  uint64_t houses = uint64_t(streetRecord_.sectionBase) + offset;
  if (houses >= s.Size()) return false;
  // A house record takes at least 14 bytes: no more can lie between the table and the end.
  houseTable_.offset = uint32_t(houses);
  // Bounds the later list allocation as well: if 100 bytes remain after the table's start, the
  // count is cut to 7 whatever the file says.
  houseTable_.count = uint32_t(std::min<uint64_t>(count, (s.Size() - houses) / 14));
  return true;
}

NameList* AddressIndex::SelectStreetHouses(uint32_t i) {
  if (!SelectStreet(i)) return nullptr;
  return LoadHouseNames();
}

bool AddressIndex::GetSelectedStreet(uint32_t* out) const {
  if (out) *out = street_;
  return street_ != kNoPosition;
}

uint32_t AddressIndex::GetCityCount() const {
  return country_ == kNoPosition ? 0 : countryHeader_.cityCount;
}

uint32_t AddressIndex::GetStreetCount() const {
  return city_ == kNoPosition ? 0 : cityHeader_.streetCount;
}

// ---- lists -------------------------------------------------------------------------------------

void AddressIndex::ClearList() { list_.clear(); }

NameList* AddressIndex::GetCountryNames() {
  // The country names live in their own list, so list_ is untouched; the state change makes the
  // next street or house request load again.
  listState_ = 1;
  return &countries_;
}

NameList* AddressIndex::LoadStreetNames() {
  if (listState_ == 3) return &list_;
  // Cleared before loading, so that a failed load is not taken for a finished list by the next
  // call.
  listState_ = 0;
  if (city_ == kNoPosition || !streetNameTable_.ReadAllNames(list_)) return nullptr;
  listState_ = 3;
  return &list_;
}

NameList* AddressIndex::LoadHouseNames() {
  // A list in state 4 is returned as it stands, without a look at the selected street.
  // ReleaseNameList has to come between two streets for the second one's houses to be read.
  if (listState_ == 4) return &list_;
  listState_ = 0;
  if (street_ == kNoPosition || houseTable_.count == 0 || !streetMap_ || !streetMap_->stream)
    return nullptr;
  HandleLock lock(streetMap_);
  IndexStream s;
  s.Attach(streetMap_->stream, streetMap_->size);
  list_.resize(houseTable_.count);
  housePositions_.clear();
  // Records which street the positions belong to; GetHousePosition compares it with the current
  // street before using them.
  housesOfStreet_ = street_;
  uint64_t at = houseTable_.offset;
  HouseRecord house;
  for (uint32_t k = 0; k < houseTable_.count; ++k) {
    // The first unreadable record ends the list, and the houses before it are kept, so the list
    // can be shorter than houseTable_.count.
    if (!s.Seek(at) || !house.Read(s)) {
      list_.resize(k);
      break;
    }
    housePositions_.push_back(uint32_t(at));
    if (!list_[k]) list_[k] = std::make_unique<NameRecord>();
    list_[k]->name = house.name;
    // House records have no position table, so each start follows from the size of the one before:
    // a name of 5 units takes 2 * 5 + 14 = 24 bytes.
    at += house.DiskSize();
  }
  listState_ = 4;
  return &list_;
}

void AddressIndex::ReleaseNameList() {
  if (listState_ != 2) ClearList();
  // Neither loader takes state 2 for its own, so the next request for streets or houses reads from
  // the file again.
  listState_ = 2;
}

const char16_t* AddressIndex::ReadCityRegionName() {
  uint8_t b[kCityHeaderSize];
  // Reads from the current stream position, so the caller must have just read or skipped a city's
  // name. The selected city does not change.
  if (!file_.Read(b, sizeof b)) return nullptr;
  CityHeader h;
  h.Decode(b);
  if (h.regionIndex >= regions_.size() || !regions_[h.regionIndex]) return nullptr;
  return regions_[h.regionIndex]->name.c_str();
}

// ---- texts and positions -----------------------------------------------------------------------

const char16_t* AddressIndex::GetSelectedCityName() const {
  return city_ == kNoPosition ? nullptr : cityText_.c_str();
}

const char16_t* AddressIndex::GetSelectedCityRegionName() const {
  if (city_ == kNoPosition || cityHeader_.regionIndex >= regions_.size() ||
      !regions_[cityHeader_.regionIndex])
    return nullptr;
  return regions_[cityHeader_.regionIndex]->name.c_str();
}

namespace {
// Joins text and number as in "Ulm, 12"; the digits are ASCII, so widening them one by one gives
// correct UTF-16.
void FormatTitle(std::u16string& out, const std::u16string& text, uint32_t n) {
  std::string digits = std::to_string(n);
  out = text + u", " + std::u16string(digits.begin(), digits.end());
}
}  // namespace

void AddressIndex::FormatCountryTitle(std::u16string& out) const {
  if (country_ == kNoPosition) out.clear();
  else FormatTitle(out, countryText_, GetCityCount());
}

void AddressIndex::FormatCityTitle(std::u16string& out) const {
  if (city_ == kNoPosition) out.clear();
  else FormatTitle(out, cityText_, GetStreetCount());
}

void AddressIndex::FormatStreetTitle(std::u16string& out) const {
  if (street_ == kNoPosition) out.clear();
  else FormatTitle(out, streetText_, houseTable_.count);
}

bool AddressIndex::GetCityPosition(int32_t* x, int32_t* y) const {
  if (country_ == kNoPosition || city_ == kNoPosition) return false;
  if (x) *x = cityHeader_.x;
  if (y) *y = cityHeader_.y;
  return true;
}

const int32_t* AddressIndex::GetStreetPosition() const {
  if (street_ == kNoPosition) return nullptr;
  return streetPoint_;
}

const int32_t* AddressIndex::GetHousePosition(uint32_t i) {
  // The index refers to the list LoadHouseNames last built, so positions loaded for another street
  // index are refused.
  if (country_ == kNoPosition || city_ == kNoPosition || street_ == kNoPosition || !streetMap_ ||
      housesOfStreet_ != street_ || i >= housePositions_.size() || !ReadHousePosition(i))
    return nullptr;
  // Points into a member that the next successful call overwrites; callers who need two positions
  // must copy the first.
  return housePoint_;
}

bool AddressIndex::ReadHousePosition(uint32_t i) {
  HandleLock lock(streetMap_);
  IndexStream s;
  // If the map's stream has been closed, attaching null gives size 0 and the seek below fails.
  s.Attach(streetMap_->stream, streetMap_->size);
  HouseRecord house;
  if (!s.Seek(housePositions_[i]) || !house.Read(s)) return false;
  housePoint_[0] = house.x;
  housePoint_[1] = house.y;
  return true;
}

const CountryHeader* AddressIndex::GetCitySearchTables() const {
  return country_ == kNoPosition ? nullptr : &countryHeader_;
}

}  // namespace nivalo
