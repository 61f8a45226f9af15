// Maps loaded as start-up loads them and lent to a map view, for tests that need a view over real
// map files. A fixture derives from LoadedView (its members keep their names: dir, set, view) or
// holds one; a test with a view of its own loads a set with LoadMapSet and lends it.
#pragma once
#include <filesystem>
#include <string>

#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "support/temp_folder.h"

namespace nivalo::testing_support {

// Loads every map file of `folder` (a device path) into `set` without progress reports, and
// builds or reads the index files beside them as start-up does.
inline bool LoadMapSet(MapSet& set, const std::u16string& folder) {
  MapLoadProgress quiet;
  quiet.percent = [](uint32_t) {};
  RectF start;
  return set.LoadMaps(folder, &start, 6, RoutingParams{}, quiet);
}

struct LoadedView {
  TempFolder dir;  // the maps' folder, unless Load is given another
  MapSet set;
  MapView view{nullptr, nullptr, "", u""};

  // Loads the maps of `folder` (by default the own folder) and lends them to the view.
  bool Load(const std::u16string& folder) {
    const bool loaded = LoadMapSet(set, folder);
    view.LendMapSet(&set);
    return loaded;
  }
  bool Load() { return Load(dir.device()); }

#ifdef NIVALO_PROGRAM_DIR
  // The program folder's bundled demo maps, copied to the own folder first: loading writes the
  // index files beside them.
  bool LoadDemoMaps() {
    namespace fs = std::filesystem;
    for (const auto& entry : fs::directory_iterator(std::string(NIVALO_PROGRAM_DIR) + "/Maps"))
      if (entry.path().extension() == ".ndm")
        fs::copy_file(entry.path(), dir.Path(entry.path().filename().string()));
    return Load();
  }
#endif
};

}  // namespace nivalo::testing_support
