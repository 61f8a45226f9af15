// A cross-map route over nine street-grid maps of about 10^5 nodes each, laid out 3 x 3 and
// meeting at shared border rows and columns: building globadj.idx, loading it on a second
// start, and a query from the south-west corner to the north-east corner, whose cost must equal
// Boost's Dijkstra over the merged grid.
//
// Each map's border links join neighbouring border nodes along its edge and the two ends of
// every straight line across it, with grid-distance costs, which is enough for every shortest
// path between two border nodes of a grid.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapset/map_set.h"
#include "ndmwrite/ndm_writer.h"
#include "ndmwrite/synthetic.h"
#include "platform/files.h"

#ifdef NIVALO_HAVE_BOOST_GRAPH
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#endif

namespace nivalo {

namespace {

constexpr int kSide = 317;        // nodes along a map's side: 100,489 nodes a map
constexpr int kMaps = 3;          // maps along a side of the set
constexpr int kBlocks = kSide - 1;
// Neighbouring maps share a border line, so 3 x 316 blocks give 949 distinct columns and rows, not
// 3 x 317 = 951.
constexpr int kGlobal = kMaps * kBlocks + 1;
constexpr int32_t kSpacing = 160;
constexpr uint32_t kBlockCost = 100;
constexpr int32_t kOriginX = 7009148, kOriginY = 10383233;

// Entries turns ids back with id % kSide and id / kSide, so the numbering has to run row by row:
// (316, 316) is 316 * 317 + 316 = 100,488.
uint32_t NodeId(int c, int r) { return ndm::GridNode(kSide, c, r); }

ndm::FileSpec BorderGridMap(int mx, int my, uint32_t fileId) {
  ndm::GridOptions o;
  // The step is 316 blocks, not 317 nodes, so the last column of one map falls on the first of the
  // next: both lie at x = 7009148 + 316 * 160 = 7059708 for the first two maps.
  o.originX = kOriginX + mx * kBlocks * kSpacing;
  o.originY = kOriginY + my * kBlocks * kSpacing;
  o.spacing = kSpacing;
  ndm::FileSpec spec = ndm::SyntheticGrid(kSide, kSide, o);
  spec.fileId = fileId;
  ndm::Routing& g = spec.maps[0].routing;
  std::vector<std::pair<int, int>> border;
  for (int i = 0; i < kSide; ++i) {
    border.push_back({i, 0});
    border.push_back({i, kBlocks});
    // The corners are already in from the two rows above; skipping them here lists each border
    // node once, 4 * 316 = 1264 in all.
    if (i > 0 && i < kBlocks) {
      border.push_back({0, i});
      border.push_back({kBlocks, i});
    }
  }
  // Keyed by node id, so the link lists are written in ascending id order.
  std::map<uint32_t, std::vector<AdjNodeLink>> links;
  // Adds the link in both directions at the grid distance: the two ends of a line across the map
  // are 316 blocks apart and cost 31,600.
  auto link = [&](int c0, int r0, int c1, int r1) {
    uint32_t cost = kBlockCost * uint32_t(std::abs(c0 - c1) + std::abs(r0 - r1));
    links[NodeId(c0, r0)].push_back({0, NodeId(c1, r1), cost});
    links[NodeId(c1, r1)].push_back({0, NodeId(c0, r0), cost});
  };
  for (int i = 0; i + 1 < kSide; ++i) {
    link(i, 0, i + 1, 0);
    link(i, kBlocks, i + 1, kBlocks);
    link(0, i, 0, i + 1);
    link(kBlocks, i, kBlocks, i + 1);
  }
  // Starts at 1 and stops before kBlocks because the outermost lines are the map's edges, whose
  // ends the neighbour links already connect at the same total cost.
  for (int i = 1; i < kBlocks; ++i) {
    link(i, 0, i, kBlocks);
    link(0, i, kBlocks, i);
  }
  for (auto [c, r] : border) {
    // Positions are absolute and use the map's own origin, so two maps give a shared border node
    // identical coordinates.
    g.borderNodes.push_back({NodeId(c, r), o.originX + c * kSpacing, o.originY + r * kSpacing});
  }
  for (auto& [id, l] : links) g.borderLinks.push_back({id, l});
  // Cost from one corner of the map to the opposite one, 100 * 2 * 316 = 63,200, the largest grid
  // distance between two of its border nodes.
  g.word40 = kBlockCost * 2 * kBlocks;
  return spec;
}

struct MapFolder {
  std::string native;
  std::unique_ptr<MapSet> set;

  MapFolder() {
    native = (std::filesystem::temp_directory_path() / "nivalo_cross_map_bench/").string();
    std::filesystem::create_directories(native);
    for (int my = 0; my < kMaps; ++my) {
      for (int mx = 0; mx < kMaps; ++mx) {
        std::string path = native + "m" + std::to_string(my) + std::to_string(mx) + ".ndm";
        // Maps left by an earlier run are reused unread, so the folder must be emptied by hand
        // after a change to BorderGridMap or the constants it uses.
        if (std::filesystem::exists(path)) continue;
        std::string error;
        if (!ndm::WriteFile(BorderGridMap(mx, my, uint32_t(100 + my * kMaps + mx)), path, &error)) {
          std::fprintf(stderr, "map writer: %s\n", error.c_str());
          std::abort();
        }
      }
    }
    // The index of an earlier run goes before LoadMaps, so this process cannot start from a stale
    // one.
    std::filesystem::remove(native + "globadj.idx");
    set = std::make_unique<MapSet>();
    MapLoadProgress quiet;
    quiet.percent = [](uint32_t) {};
    RectF start;
    set->LoadMaps(platform::DevicePath(native), &start, 6, RoutingParams{}, quiet);
  }
  std::u16string GraphPath() const { return platform::DevicePath(native + "globadj.idx"); }
  // Finds a map by the file id the constructor gave it, 100 + my * 3 + mx, so (2, 2) is 108. Null
  // when the first layer holds no such map.
  MapFile* Map(int mx, int my) const {
    for (const auto& map : set->Layers().at(0)->maps)
      if (map->fileId == uint32_t(100 + my * kMaps + mx)) return map.get();
    return nullptr;
  }
};

// Built on the first call, before any timed loop, and shared by the benchmarks, which therefore
// also share the state of its cross-map graph.
MapFolder& Folder() {
  static MapFolder folder;
  return folder;
}

// Entries from grid node (c, r) of a map to its border nodes in the cross-map graph.
std::vector<BorderEntry> Entries(const MapFile& map, int c, int r) {
  std::vector<BorderEntry> out;
  for (const auto& [id, node] : map.graph.crossMapIndex) {
    int bc = int(id % kSide), br = int(id / kSide);
    // On an unobstructed grid with equal block costs the shortest way is the column distance plus
    // the row distance. A start that is itself a border node gets an entry of cost 0.
    out.push_back({0, id, kBlockCost * uint32_t(std::abs(bc - c) + std::abs(br - r))});
  }
  return out;
}

#ifdef NIVALO_HAVE_BOOST_GRAPH
using Csr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property,
                                               boost::property<boost::edge_weight_t, uint32_t>>;

uint32_t GlobalId(int c, int r) { return uint32_t(r) * kGlobal + uint32_t(c); }

// The nine maps as one grid: border rows and columns are shared, as the maps' border nodes are.
const Csr& MergedGrid() {
  // Kept for the whole run: 949 * 949 = 900,601 vertices, and two arcs for each of the street
  // blocks, since the graph is directed.
  static const Csr graph = [] {
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (int r = 0; r < kGlobal; ++r) {
      for (int c = 0; c < kGlobal; ++c) {
        if (c + 1 < kGlobal) {
          edges.push_back({GlobalId(c, r), GlobalId(c + 1, r)});
          edges.push_back({GlobalId(c + 1, r), GlobalId(c, r)});
        }
        if (r + 1 < kGlobal) {
          edges.push_back({GlobalId(c, r), GlobalId(c, r + 1)});
          edges.push_back({GlobalId(c, r + 1), GlobalId(c, r)});
        }
      }
    }
    std::vector<uint32_t> weights(edges.size(), kBlockCost);
    return Csr(boost::edges_are_unsorted_multi_pass, edges.begin(), edges.end(), weights.data(),
               size_t(kGlobal) * kGlobal);
  }();
  return graph;
}

uint32_t BoostCornerToCorner() {
  const Csr& g = MergedGrid();
  std::vector<uint32_t> dist(boost::num_vertices(g));
  // Vertex 0 is GlobalId(0, 0), the south-west corner. The far corner is 948 blocks east and 948
  // north, so the result is 1896 * 100 = 189,600.
  boost::dijkstra_shortest_paths(
      g, 0, boost::distance_map(boost::make_iterator_property_map(dist.data(), get(boost::vertex_index, g))));
  return dist[GlobalId(kGlobal - 1, kGlobal - 1)];
}
#endif

uint32_t ReferenceCost() {
#ifdef NIVALO_HAVE_BOOST_GRAPH
  // Cached, so Boost's search for the comparison runs once however often a benchmark function is
  // entered.
  static const uint32_t cost = BoostCornerToCorner();
  return cost;
#else
  return 0;
#endif
}

// Marks the benchmark as failed when it returns false; the caller must then return before its
// timing loop.
bool RequireReference(benchmark::State& state) {
#ifndef NIVALO_HAVE_BOOST_GRAPH
  state.SkipWithError("Boost Graph is not installed: no reference to compare with");
  return false;
#else
  (void)state;
  return true;
#endif
}

void BM_GlobadjBuild(benchmark::State& state) {
  if (!RequireReference(state)) return;
  MapFolder& f = Folder();
  GlobalGraph& g = f.set->Graph();
  for (auto _ : state) {
    state.PauseTiming();
    // The graph gives up its file before the file is deleted. With the index gone, LoadOrBuild has
    // to build it, and neither step counts in the time.
    g.CloseFile();
    std::filesystem::remove(f.native + "globadj.idx");
    state.ResumeTiming();
    g.LoadOrBuild(*f.set, f.set->Identity(), 0, f.GraphPath(), nullptr);
  }
  g.ReleaseMemoryEdges();
  state.counters["nodes"] = g.NodeCount();
  state.counters["bytes"] = double(std::filesystem::file_size(f.native + "globadj.idx"));
}
// Registered ahead of BM_GlobadjLoad, so in the default order the last build leaves the index that
// the load reads.
BENCHMARK(BM_GlobadjBuild)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_GlobadjLoad(benchmark::State& state) {
  if (!RequireReference(state)) return;
  MapFolder& f = Folder();
  GlobalGraph& g = f.set->Graph();
  for (auto _ : state) g.LoadOrBuild(*f.set, f.set->Identity(), 0, f.GraphPath(), nullptr);
  // A rebuild would mean the time measured was for building, not for loading.
  if (g.WasRebuilt()) state.SkipWithError("globadj.idx was rebuilt instead of loaded");
  g.ReleaseMemoryEdges();
}
BENCHMARK(BM_GlobadjLoad)->Unit(benchmark::kMillisecond);

void BM_CrossMapQuery(benchmark::State& state) {
  if (!RequireReference(state)) return;
  MapFolder& f = Folder();
  GlobalGraph& g = f.set->Graph();
  // Prepares the graph here too, so the query does not depend on the other benchmarks having run
  // under a filter.
  g.LoadOrBuild(*f.set, f.set->Identity(), 0, f.GraphPath(), nullptr);
  g.ReleaseMemoryEdges();
  MapFile* first = f.Map(0, 0);
  MapFile* last = f.Map(kMaps - 1, kMaps - 1);
  auto start = Entries(*first, 0, 0), end = Entries(*last, kBlocks, kBlocks);
  std::vector<CrossLeg> legs;
  for (auto _ : state) {
    if (!g.CalcRoute(start, first, end, last, legs)) state.SkipWithError("no cross-map route");
  }
  uint32_t reference = ReferenceCost();
  // The first leg's cost is compared with that of the whole route. With no legs the 0 cannot equal
  // the reference of 189,600, so the check below fails the run.
  uint32_t cost = legs.empty() ? 0 : legs[0].cost;
  state.counters["cost"] = cost;
  state.counters["reference"] = reference;
  if (cost != reference) state.SkipWithError("cross-map cost differs from Boost's over the merged grid");
}
BENCHMARK(BM_CrossMapQuery)->Unit(benchmark::kMillisecond);

#ifdef NIVALO_HAVE_BOOST_GRAPH
void BM_BoostMergedGrid(benchmark::State& state) {
  // Builds the merged graph ahead of the loop, so that only the searches are timed.
  MergedGrid();
  uint32_t cost = 0;
  // Calls the search directly because ReferenceCost would return its cached result from the second
  // iteration on.
  for (auto _ : state) benchmark::DoNotOptimize(cost = BoostCornerToCorner());
  state.counters["cost"] = cost;
}
BENCHMARK(BM_BoostMergedGrid)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

}  // namespace nivalo
