// The address index file (address.idx) and its reader: the country, region, city and street
// tables merged from every map's address section, and the selection made on the search screens
// (country, then city, then street, then the street's houses, read from the map file).
//
// Layout (little-endian; "position" = absolute offset in address.idx; a name is u8 n + n UTF-16
// code units): a 48-byte header ("ADDR", u16 version 18, u32 stamp low/high, u16 country count,
// u32 country table, u32 country word records, u16 most spaces, u16 longest country name, u32
// country word table, u32 map count, u32 map table), one name block per map, the map table, one
// block per country (region names and table, city blocks, city table, letter records, second-
// letter lists, city word records, entry lists and their table, the country name and its 52-byte
// header), the country table and the country word table.
//
// Every count, position and index read from the file or a map is checked against the file size
// or its table before use; a damaged file fails cleanly and is never read past its end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/map_reader.h"

namespace nivalo {

class MapFileHandle;

constexpr uint32_t kNoPosition = 0xFFFFFFFFu;
constexpr uint16_t ADDRESS_INDEX_VERSION = 18;
constexpr uint32_t kAddressHeaderSize = 48;
constexpr uint32_t kCountryHeaderSize = 52;
constexpr uint32_t kCityHeaderSize = 44;
constexpr uint32_t kStreetRecordSize = 20;
constexpr uint32_t kCountryWordRecordSize = 16;
constexpr uint32_t kLetterRecordSize = 12;
constexpr uint32_t kAddressSectionHeaderSize = 36;

inline uint32_t CityWordRecordSize(uint32_t longestName) { return (longestName + 8) * 2; }

// A bounded, position-tracking reader over a C stream (address.idx, or a map file's shared
// stream under its lock; an attached stream's reader lives only while the lock is held, as its
// read-ahead does). Reads past the size it was given fail; nothing is read half.
class IndexStream {
 public:
  IndexStream() = default;
  ~IndexStream() { Close(); }
  IndexStream(const IndexStream&) = delete;
  IndexStream& operator=(const IndexStream&) = delete;

  bool Open(std::u16string_view path);  // owned, read-only
  void Attach(FILE* file, uint64_t size);  // not owned
  void Close();
  bool IsOpen() const { return file_ != nullptr; }

  bool Seek(uint64_t position);
  bool Read(void* buffer, size_t n);
  // Reads n bytes at `position` straight from the file, past the read-ahead window: the window
  // and the position stay as they are. For tables read in blocks beside records read one by one.
  bool ReadBlock(uint64_t position, void* buffer, size_t n);
  bool Skip(uint64_t n) { return Seek(pos_ + n); }
  bool U8(uint8_t& v) { return Read(&v, 1); }
  bool U16(uint16_t& v);
  bool U32(uint32_t& v);
  bool Name(std::u16string& text);  // a NameRecord's text, full length
  uint64_t Tell() const { return pos_; }
  uint64_t Size() const { return size_; }
  // Whether `count` elements of `elementSize` bytes fit in the stream from `offset`.
  bool Fits(uint64_t offset, uint64_t count, uint64_t elementSize) const;

 private:
  FILE* file_ = nullptr;
  bool owned_ = false;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  ReadAhead window_;
};

// u8 length, then that many UTF-16LE code units, no terminator.
struct NameRecord {
  std::u16string name;
  uint32_t tag = 0;  // a city's region index in city lists

  static bool ReadInto(IndexStream& s, std::u16string& text) { return s.Name(text); }
  bool Read(IndexStream& s);  // cuts the text at its first zero code unit
  static bool Skip(IndexStream& s);
  uint32_t DiskSize() const { return 2 * uint32_t(name.size()) + 1; }
};
using NameList = std::vector<std::unique_ptr<NameRecord>>;  // entries may be null

// A house record of a map's address section: u8 flags, u32 name index, name, u32 x, u32 y.
struct HouseRecord : NameRecord {
  uint8_t flags = 0;
  uint32_t nameIndex = 0;
  int32_t x = 0, y = 0;
  bool Read(IndexStream& s);
  uint32_t DiskSize() const { return 2 * uint32_t(name.size()) + 14; }
};

struct BlockRef {
  uint32_t offset = kNoPosition;
  uint32_t count = 0;
};

// A view of an array stored in a stream. Binding checks that the whole array lies inside the
// stream, so element reads through the view never leave it.
class DiskTable : public BlockRef {
 public:
  // Positions read at a time by the list readers.
  static constexpr uint32_t kPositionBlock = 1024;

  uint32_t elementSize = 4;
  IndexStream* stream = nullptr;
  bool valid = false;
  uint32_t cursor = 0;

  bool Bind(uint32_t offset, uint32_t count, IndexStream* stream, uint32_t elementSize = 4);
  void Unbind();
  uint32_t ElementOffset(uint32_t i) const;
  uint32_t EndOffset() const;
  uint32_t Seek(uint32_t i);
  bool SeekStart();
  // Seeks to element i, reads the u32 position there and seeks to it; kNoPosition on failure.
  uint32_t SeekIndirect(uint32_t i);
  bool ReadPositionAt(uint32_t i, uint32_t* out);
  // The u32 elements first..first + n - 1 in one block read (a table of 4-byte elements only).
  bool ReadPositions(uint32_t first, uint32_t n, std::vector<uint32_t>& out);
  bool ReadRecordAt(uint32_t i, NameRecord& record, uint32_t* position = nullptr);
  bool ReadNameAt(uint32_t i, std::u16string& text);
  bool ReadNameEnd(uint32_t i, uint32_t* out);
  bool ReadAllNames(NameList& list);
  NameRecord* ReadNextName(NameList& list);
  bool ReadElement(void* buffer);
};

// The map set's table of open map files.
struct OpenMapFile {
  uint32_t fileId = 0;
  MapFileHandle* handle = nullptr;
};

struct AddressFileHeader {
  char magic[4] = {};
  uint16_t version = 0;
  uint32_t stampLow = 0, stampHigh = 0;
  uint16_t countryCount = 0;
  uint32_t countryTable = kNoPosition;
  uint32_t countryWordCount = 0;
  uint16_t mostSpaces = 0;
  uint16_t longestName = 0;
  uint32_t countryWordTable = kNoPosition;
  uint32_t mapCount = 0;
  uint32_t mapTable = kNoPosition;

  void Encode(uint8_t out[kAddressHeaderSize]) const;
  void Decode(const uint8_t in[kAddressHeaderSize]);
  bool HasMagic() const;
};

struct CountryHeader {
  uint32_t regionCount = 0;
  uint32_t regionTable = kNoPosition;
  uint32_t cityCount = 0;
  uint32_t cityTable = kNoPosition;
  uint32_t entryListTable = kNoPosition;
  uint32_t wordCount = 0;
  uint16_t mostWords = 0;
  uint16_t longestName = 0;
  uint32_t wordTable = kNoPosition;
  uint32_t letterCount = 0;
  uint32_t letterTable = kNoPosition;
  uint32_t secondLetters = kNoPosition;

  void Encode(uint8_t out[kCountryHeaderSize]) const;
  void Decode(const uint8_t in[kCountryHeaderSize]);
};

struct CityHeader {
  uint32_t streetCount = 0;
  uint32_t streetNames = kNoPosition;
  uint32_t streetRecords = kNoPosition;
  uint32_t regionIndex = 0;
  int32_t x = 0, y = 0;

  void Encode(uint8_t out[kCityHeaderSize]) const;
  void Decode(const uint8_t in[kCityHeaderSize]);
};

struct StreetRecord {
  uint32_t fileId = 0;
  uint32_t houseRef = kNoPosition;  // relative to the section base
  uint32_t sectionBase = 0;         // absolute, in the map file
  int32_t x = 0, y = 0;

  void Encode(uint8_t out[kStreetRecordSize]) const;
  void Decode(const uint8_t in[kStreetRecordSize]);
};

// Whether the file's sections lie as the writer lays them out: every count and position of
// the header, the map table, the country table and each country's header against the file size
// and against the sections before and after it. nullptr when they do, else the section that
// does not fit (for the log).
const char* CheckAddressIndexLayout(IndexStream& file, const AddressFileHeader& header);

class AddressIndex {
 public:
  AddressIndex() = default;
  ~AddressIndex() { Open(nullptr); }
  AddressIndex(const AddressIndex&) = delete;
  AddressIndex& operator=(const AddressIndex&) = delete;

  // ---- opening ----
  bool Open(const char16_t* path);
  void BindMapStreams(std::vector<OpenMapFile>& table);
  // Checks the layout, then reads the country names; false for a file that is missing, short
  // or damaged, and Damage() then tells what did not fit.
  bool Load();
  const char* Damage() const { return damage_; }
  const AddressFileHeader& Header() const { return header_; }
  // The rebuild rule's check: magic, version 18, a stamp that is not 0 and equals {low, high}.
  bool IsCurrent(uint32_t stampLow, uint32_t stampHigh) const;

  // ---- selection ----
  bool SelectCountry(uint32_t i);
  bool SelectCountryByName(std::u16string_view text);
  bool SelectCity(uint32_t i);
  bool SelectCityByName(const char16_t* city, const char16_t* region);
  bool GetSelectedCity(uint32_t* out);
  void SetCityAndRegionText(const char16_t* city, const char16_t* region);
  bool SelectStreet(uint32_t i);
  NameList* SelectStreetHouses(uint32_t i);
  void ClearSelection();
  uint32_t GetSelectedCountry() const { return country_; }
  bool GetSelectedStreet(uint32_t* out) const;
  uint32_t GetCityCount() const;
  uint32_t GetStreetCount() const;

  // ---- lists ----
  NameList* GetCountryNames();
  NameList* LoadStreetNames();
  NameList* LoadHouseNames();
  void ReleaseNameList();
  const char16_t* ReadCityRegionName();
  const NameList& RegionNames() const { return regions_; }

  // ---- texts and positions ----
  const char16_t* GetSelectedCountryName() const { return countryText_.c_str(); }
  const char16_t* GetSelectedCityName() const;
  const char16_t* GetSelectedCityRegionName() const;
  void FormatCountryTitle(std::u16string& out) const;
  void FormatCityTitle(std::u16string& out) const;
  void FormatStreetTitle(std::u16string& out) const;
  bool GetCityPosition(int32_t* x, int32_t* y) const;
  const int32_t* GetStreetPosition() const;
  const int32_t* GetHousePosition(uint32_t i);

  // ---- table views for AddressSearch ----
  DiskTable* GetCountryTable() { return &countryTable_; }
  DiskTable* GetCityTable() { return &cityTable_; }
  DiskTable* GetCityWordTable() { return &cityWordTable_; }
  // The selected country's header: its search fields are those from +24 on.
  const CountryHeader* GetCitySearchTables() const;
  DiskTable* GetStreetTable() { return &streetNameTable_; }
  const BlockRef& GetHouseTable() const { return houseTable_; }
  DiskTable* GetCountryWordTable() { return &countryWordTable_; }
  IndexStream& Stream() { return file_; }

 private:
  bool ReadCountryHeader(uint32_t i);
  bool ReadCityHeader(uint32_t i);
  bool ReadStreetRecord(uint32_t i);
  bool ReadHouseTable();
  bool ReadHousePosition(uint32_t i);
  // Equal range of `name` among the names reached through `table` in [first, last), compared
  // code unit by code unit.
  void FindNameRange(DiskTable& table, uint32_t first, uint32_t last, std::u16string_view name,
                     uint32_t* lo, uint32_t* hi);
  void ClearList();

  IndexStream file_;
  std::vector<OpenMapFile>* mapFiles_ = nullptr;
  DiskTable countryTable_, regionTable_, cityTable_, cityWordTable_, streetNameTable_,
      streetRecordTable_, countryWordTable_;
  BlockRef houseTable_;  // absolute offset in the selected street's map file
  uint32_t country_ = kNoPosition, city_ = kNoPosition, street_ = kNoPosition;
  AddressFileHeader header_;
  const char* damage_ = nullptr;
  CountryHeader countryHeader_;
  CityHeader cityHeader_;
  StreetRecord streetRecord_;
  MapFileHandle* streetMap_ = nullptr;
  std::vector<uint32_t> housePositions_;
  uint32_t housesOfStreet_ = kNoPosition;  // the street whose house positions are held
  int32_t housePoint_[2] = {0, 0};
  int32_t streetPoint_[2] = {0, 0};
  NameList countries_, regions_, list_;
  uint32_t listState_ = 0;  // 0 none, 1 countries, 2 cities, 3 streets, 4 houses
  std::u16string countryText_, cityText_, streetText_, regionText_;
};

}  // namespace nivalo
