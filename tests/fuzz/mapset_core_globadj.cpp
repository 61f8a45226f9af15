// globadj.idx files: read against a fixed set of two border-grid maps (kept when the file fits
// the maps, rebuilt otherwise), then a route is searched across the maps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "../mapset/core/border_grid.h"
#include "mapset/map_set.h"
#include "platform/files.h"
#include "platform/message_box.h"

using namespace nivalo;

namespace {

struct Maps {
  std::string folder;
  std::unique_ptr<MapSet> set;

  Maps() {
    // Every rebuild syncs the file it writes; a memory file system keeps that cheap.
    char shm[] = "/dev/shm/nivalo_fuzz_globadj_XXXXXX";
    char tmp[] = "/tmp/nivalo_fuzz_globadj_XXXXXX";
    char* name = mkdtemp(shm);
    if (!name) name = mkdtemp(tmp);
    if (!name) std::abort();
    folder = std::string(name) + "/";
    std::string error;
    if (!ndm::WriteFile(setfix::GridFile(setfix::MapA()), folder + "a.ndm", &error) ||
        !ndm::WriteFile(setfix::GridFile(setfix::MapB()), folder + "b.ndm", &error))
      std::abort();
    set = std::make_unique<MapSet>();
    MapLoadProgress quiet;
    quiet.percent = [](uint32_t) {};
    RectF start;
    set->LoadMaps(platform::DevicePath(folder), &start, 6, RoutingParams{}, quiet);
  }
  ~Maps() {
    set.reset();
    for (const char* f : {"a.ndm", "b.ndm", "globadj.idx", "address.idx"}) std::remove((folder + f).c_str());
    std::remove(folder.c_str());
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Maps maps;
  platform::SetMessageRecorder([](std::u16string_view, std::u16string_view) {});
  FILE* f = std::fopen((maps.folder + "globadj.idx").c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  MapSet& set = *maps.set;
  GlobalGraph& g = set.Graph();
  g.LoadOrBuild(set, set.Identity(), 0, platform::DevicePath(maps.folder + "globadj.idx"), nullptr);
  g.ReleaseMemoryEdges();
  const auto& layer = set.Layers().at(0)->maps;
  std::vector<BorderEntry> start, end;
  for (const auto& [id, node] : layer[0]->graph.crossMapIndex) start.push_back({0, id, 100});
  for (const auto& [id, node] : layer[1]->graph.crossMapIndex) end.push_back({0, id, 100});
  std::vector<CrossLeg> legs;
  g.CalcRoute(start, layer[0].get(), end, layer[1].get(), legs);
  g.CalcRoute(start, layer[0].get(), {}, layer[1].get(), legs);
  return 0;
}
