// Builds address.idx from the address sections ("BADR") of the loaded maps: pass 1 registers
// every country and region, pass 2 reads the cities, the sort merges a city that spans several
// maps into one, and SaveToIndexFile writes the file (layout in address_index.h).
//
// The file is assembled in memory with a placeholder header whose stamp is 0, the real header
// is filled in only when everything has been written, and the result replaces the old file by
// a checked temporary-file write and rename: an interrupted or failed build never leaves a file
// that passes the stamp check.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "mapdata/address_index.h"

namespace nivalo {

class MapFile;
class ProgressCounter;

struct AddressMapRef {
  MapFile* map = nullptr;
  uint32_t streetOffset = kNoPosition;  // street point records, relative to the section base
  uint32_t streetCount = 0;
  uint32_t tableOffset = kNoPosition;  // street table, relative to the section base
  // The city's position; while the city points are unread, their offset and count.
  uint32_t x = kNoPosition, y = 0;
};

struct AddressCity {
  std::u16string name;
  uint32_t cityIndex = 0;
  uint32_t regionIndex = 0;
  std::vector<AddressMapRef> refs;
};

struct AddressRegion {
  std::u16string name;
  uint32_t cityOffset = 0;
  uint32_t cityCount = 0;
  uint32_t creation = 0;
  uint32_t key = kNoPosition;
};

struct AddressCountry {
  std::u16string name;
  uint64_t cityTotal = 0;  // for the progress total only
  std::vector<AddressCity> cities;
  uint32_t cityCount = 0;
  std::vector<AddressRegion> regions;  // sorted by name ignoring case
};

class AddressIndexBuilder {
 public:
  void Reset();
  bool ReadRegions(MapFile& map);
  bool ReadAddressSection(MapFile& map, ProgressCounter* progress);
  void Sort(ProgressCounter* progress);

  AddressCountry& FindOrAddCountry(std::u16string_view name);
  uint32_t AddRegion(AddressCountry& country, const AddressRegion& region);
  int32_t FindRegion(const AddressCountry& country, std::u16string_view name) const;
  uint64_t CityTotal() const;

  std::vector<AddressCountry>& Countries() { return countries_; }
  // Place of a map in the writer's map order (the order its section was first read in).
  uint32_t MapOrder(const MapFile* map) const;
  void RegisterMap(MapFile& map);

 private:
  std::vector<AddressCountry> countries_;
  std::map<const MapFile*, uint32_t> mapOrder_;
};

// Writes address.idx; false when it cannot be written completely (the old file then stays).
bool SaveToIndexFile(AddressIndexBuilder& builder, std::u16string_view path, uint32_t stampLow,
                     uint32_t stampHigh, ProgressCounter* progress);

// Words of a name: a reference at 0 and one after every separator (also a trailing one).
struct WordRef {
  uint32_t start = 0;
  uint32_t nameIndex = 0;
};
void SplitNameIntoWords(std::u16string_view name, uint32_t nameIndex, char16_t separator,
                        std::vector<WordRef>& out);

// The map set's identity step over the file ids of its open files, in load order.
inline uint32_t ChecksumStep(uint32_t v, uint32_t fileId) { return fileId ^ (v >> 8); }

// The map set's address step: keeps folder\address.idx when its stamp is `identity`, else
// rebuilds it from `maps`; then opens, binds and loads it into `index`. A kept file that cannot
// be loaded is rebuilt once. Returns whether the index loaded.
bool LoadOrBuildAddressIndex(AddressIndex& index, std::u16string_view folder,
                             const std::vector<MapFile*>& maps,
                             std::vector<OpenMapFile>& openFiles, uint32_t identity,
                             ProgressCounter* progress);

}  // namespace nivalo
