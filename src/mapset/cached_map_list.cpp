/*
 * Opens map cache files and groups them into layers; the folder scan hands each file it lists to
 * the single-file loader. A file that does not open is logged and skipped, so one bad cache does
 * not end the scan. The fixed list of square sizes serves lookups and takes no part in loading.
 */
#include "mapset/cached_map_list.h"

#include <algorithm>
#include <cstdlib>

#include "app/paths.h"
#include "app/progress_counter.h"
#include "app/tracer.h"
#include "platform/files.h"

namespace nivalo {

CachedMapList::CachedMapList()
    : sizes_{30, 45, 60, 120, 360, 540, 900, 1200, 1800, 2700, 3600, 5400, 7200, 9000, 36000, 108000} {}

uint32_t CachedMapList::FindSquareSize(uint32_t s) const {
  if (sizes_.empty()) return 0;
  // This binary search needs the sizes in ascending order: 50 gives 60, 60 gives 60, and 200000
  // gives the last one, 108000.
  auto it = std::lower_bound(sizes_.begin(), sizes_.end(), s);
  return it == sizes_.end() ? sizes_.back() : *it;
}

void CachedMapList::AddMap(std::unique_ptr<CachedMapFile> map) {
  if (map) AddMapToLayers(layers_, std::move(map));
}

bool CachedMapList::LoadCacheFile(std::u16string_view path, int32_t squareAge) {
  auto map = std::make_unique<CachedMapFile>();
  if (!map->cache.Open(path)) {
    map->cache.Close();
    TracerPrintfW(1, u"%s is no valid map cache: skipped\n", std::u16string(path).c_str());
    return false;
  }
  map->SetName(path);
  map->SetSquareSize(map->cache.squareSize);
  // Widened first because the absolute value of the lowest int32_t does not fit in an int32_t; -5
  // and 5 both give 5.
  map->squareAge = uint32_t(std::abs(int64_t(squareAge)));
  AddMap(std::move(map));
  return true;
}

bool CachedMapList::ScanCacheDir(std::u16string_view path, int32_t squareAge,
                                 const MapLoadProgress& callbacks) {
  std::u16string source = path.empty() ? platform::ModuleFolder() : std::u16string(path);
  std::u16string folder(source.size() + 3, u'\0');
  if (!ExtractFolder(folder.data(), folder.size(), source.c_str())) return false;
  folder.resize(std::char_traits<char16_t>::length(folder.c_str()));
  std::u16string pattern = folder + u"Cash\\*.cash";

  std::vector<std::u16string> names = ListFiles(pattern);
  ProgressCounter progress = callbacks.Start(uint32_t(names.size()), u"Reading map files ");
  for (const std::u16string& name : names) {
    LoadCacheFile(folder + u"Cash\\" + name, squareAge);
    progress.SetWideTitle(name.c_str());
    progress.StepWide(0);
  }
  return true;
}

}  // namespace nivalo
