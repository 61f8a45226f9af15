// The cached maps of the "Cash\" folder, grouped into layers by square size as the map set
// groups its maps, with the square sizes a cache may use.
#pragma once
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mapdata/map_cache_file.h"
#include "mapset/map_set.h"

namespace nivalo {

class CachedMapList {
 public:
  CachedMapList();
  ~CachedMapList() { DeleteLayers(); }
  CachedMapList(const CachedMapList&) = delete;
  CachedMapList& operator=(const CachedMapList&) = delete;

  // The first known size not below s; the largest when s exceeds them all; 0 without sizes.
  uint32_t FindSquareSize(uint32_t s) const;
  void AddMap(std::unique_ptr<CachedMapFile> map);
  bool LoadCacheFile(std::u16string_view path, int32_t squareAge);
  // Loads every "*.cash" of the "Cash\" folder beside `path` (the program's module path when
  // empty). False only when the path has no folder.
  bool ScanCacheDir(std::u16string_view path, int32_t squareAge, const MapLoadProgress& progress = {});
  void DeleteLayers() { layers_.clear(); }

  const std::vector<std::unique_ptr<MapLayer>>& Layers() const { return layers_; }
  const std::vector<uint32_t>& SquareSizes() const { return sizes_; }

 private:
  std::vector<uint32_t> sizes_;
  std::vector<std::unique_ptr<MapLayer>> layers_;
};

}  // namespace nivalo
