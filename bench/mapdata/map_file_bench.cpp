// Opening a synthetic map of 10^6 road nodes (a 1000 x 1000 street grid, 100 m apart, 36" squares),
// loading the squares of one 480 x 640 view at street level (1 m a pixel), and nearest-road
// queries on the loaded squares.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>

#include "mapdata/map_file.h"
#include "ndmwrite/synthetic.h"
#include "platform/files.h"
#include "mapdata/map_types.h"

namespace nivalo {

namespace {

// Writes the map on the first call and hands out the same path afterwards, so the benchmarks share
// one file. The process id in the name keeps two simultaneous runs from writing over each other. A
// failed write is only printed; the path is returned all the same.
const std::string& MapPath() {
  static const std::string path = [] {
    std::string p = "/tmp/nivalo_bench_grid_" + std::to_string(getpid()) + ".ndm";
    std::string error;
    if (!ndm::WriteFile(ndm::SyntheticGrid(1000, 1000), p, &error)) std::fprintf(stderr, "%s\n", error.c_str());
    std::atexit([] { std::remove(MapPath().c_str()); });
    return p;
  }();
  return path;
}

// A 480 x 640 pixel view at 1 m a pixel, centred on a corner of four squares.
void StreetView(PointF out[4]) {
  const float cx = 37.65f, cy = 55.75f;
  // A degree of latitude is taken as 111195 m and one of longitude as that times cos(55.75°),
  // about 62,580 m, so the view reaches 0.00384° to each side and 0.00288° up and down. Squares
  // are 0.01° wide, so it stays within the four that meet at the centre.
  const float halfW = 240.0f / (111195.0f * std::cos(cy * 3.14159265f / 180.0f));
  const float halfH = 320.0f / 111195.0f;
  out[0] = {cx - halfW, cy - halfH};
  out[1] = {cx + halfW, cy - halfH};
  out[2] = {cx + halfW, cy + halfH};
  out[3] = {cx - halfW, cy + halfH};
}

void BM_OpenMapAndLoadView(benchmark::State& state) {
  const std::u16string path = platform::DevicePath(MapPath());
  PointF view[4];
  StreetView(view);
  size_t squares = 0;
  for (auto _ : state) {
    // Constructed inside the loop so that each iteration opens the map anew; its destruction is
    // timed too.
    MapFileContents file;
    MapLoadOptions options;
    options.indexMode = 1;
    if (!ReadMapFile(path, options, file) || file.maps.empty()) state.SkipWithError("not read");
    MapFile& m = *file.maps[0];
    m.ReadRoutingInfo(RO_ROADPARAM | RO_EXTNODES, false);
    m.UpdateSquaresForView(view);
    squares = m.loadedSquares.size();
    benchmark::DoNotOptimize(squares);
  }
  state.counters["squares"] = double(squares);
}
BENCHMARK(BM_OpenMapAndLoadView)->Unit(benchmark::kMillisecond);

void BM_LoadViewSquares(benchmark::State& state) {
  MapFileContents file;
  MapLoadOptions options;
  options.indexMode = 1;
  ReadMapFile(platform::DevicePath(MapPath()), options, file);
  MapFile& m = *file.maps[0];
  PointF view[4];
  StreetView(view);
  for (auto _ : state) {
    // Without this, later iterations could find the squares already in memory. The unloading is
    // part of the measured time.
    m.UnloadSquares();
    m.UpdateSquaresForView(view);
    benchmark::DoNotOptimize(m.loadedSquares.size());
  }
}
BENCHMARK(BM_LoadViewSquares)->Unit(benchmark::kMicrosecond);

void BM_NearestRoad(benchmark::State& state) {
  MapFileContents file;
  ReadMapFile(platform::DevicePath(MapPath()), MapLoadOptions{}, file);
  MapFile& m = *file.maps[0];
  m.ReadRoutingInfo(RO_ROADPARAM, false);
  PointF view[4];
  StreetView(view);
  m.UpdateSquaresForView(view);
  // A full turn is 2^26 units, so a degree is about 186413.52. The offsets move the point roughly
  // 12 m east and 30 m north of the square corner.
  MapPoint p{int32_t(37.65 * 186413.52) + 37, int32_t(55.75 * 186413.52) + 51};
  NearestRoadQuery q;
  RoadCandidateList list;
  for (auto _ : state) {
    list.clear();
    m.FindNearestRoad(p, {90, 50}, {576, 10}, 50 * 50, q, list);
    benchmark::DoNotOptimize(list.size());
  }
  state.counters["candidates"] = double(list.size());
}
BENCHMARK(BM_NearestRoad)->Unit(benchmark::kMicrosecond);

void BM_ReadRoadGraph(benchmark::State& state) {
  MapFileContents file;
  ReadMapFile(platform::DevicePath(MapPath()), MapLoadOptions{}, file);
  MapFile& m = *file.maps[0];
  for (auto _ : state) {
    // Clearing first makes each pass read into an emptied graph, and leaves it filled after the
    // loop for the node counter.
    m.graph.ClearRoutingInfo();
    m.ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false);
    benchmark::DoNotOptimize(m.graph.NodeCount());
  }
  state.counters["nodes"] = double(m.graph.NodeCount());
}
BENCHMARK(BM_ReadRoadGraph)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace nivalo
