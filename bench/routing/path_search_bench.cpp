// Query time on a synthetic road grid (side x side nodes, two-way streets, seeded lengths), from
// one corner to the opposite one with the fastest-route costs. The same graph goes to our search
// (tournament tree and, at the smaller sizes, the linear reference open list) and to the
// reference: Boost Graph Library's compressed_sparse_row_graph with dijkstra_shortest_paths.
// Every run checks that both reach the far corner at the same cost; a difference fails the
// benchmark. Without Boost the benchmark does not pretend: it fails with a message.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "routing/path_search.h"

#ifdef NIVALO_HAVE_BOOST_GRAPH
#include <boost/graph/compressed_sparse_row_graph.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#endif

namespace nivalo {
namespace {

struct Grid {
  uint32_t side = 0;
  RoutingGraph graph;
  uint32_t Target() const { return side * side - 1; }
};

// Streets alternate between three road classes so the costs are not all alike.
std::unique_ptr<Grid> MakeGrid(uint32_t nodes) {
  auto grid = std::make_unique<Grid>();
  uint32_t side = uint32_t(std::lround(std::sqrt(double(nodes))));
  grid->side = side;
  RoutingGraph& g = grid->graph;
  std::vector<std::vector<GraphEdge>> adjacency(size_t(side) * side);
  g.roadParams.assign(1, RoadParam{});
  for (uint8_t speed : {40, 60, 90}) {
    RoadParam r;
    r.speed = speed;
    r.grade = 1;
    g.roadParams.push_back(r);
  }
  g.SetRoutingParams(4, 0.5f, 0.0695f, 100, 0, 0);
  g.ComputeCostFactors();
  std::mt19937 rng(12345);
  auto link = [&](uint32_t a, uint32_t b, uint32_t road) {
    uint32_t len = 80 + rng() % 41;
    adjacency[a].push_back({road, b, len});
    adjacency[b].push_back({road, a, len});
  };
  for (uint32_t r = 0; r < side; ++r)
    for (uint32_t c = 0; c < side; ++c) {
      uint32_t v = r * side + c;
      if (c + 1 < side) link(v, v + 1, 1 + r % 3);
      if (r + 1 < side) link(v, v + side, 1 + c % 3);
    }
  g.SetAdjacency(adjacency);
  return grid;
}

int SizeIndex(int64_t nodes) { return nodes <= 10000 ? 0 : nodes <= 100000 ? 1 : 2; }

Grid& GridOf(int64_t nodes) {
  static std::unique_ptr<Grid> grids[3];
  int k = SizeIndex(nodes);
  if (!grids[k]) grids[k] = MakeGrid(uint32_t(nodes));
  return *grids[k];
}

// The edge cost of the fastest-route rule, as the search computes it.
uint32_t EdgeCost(const RoutingGraph& g, const GraphEdge& e) {
  uint32_t c = (e.length * g.roadParams[e.road].factor) >> 10;
  return c ? c : 1;
}

uint32_t PathCost(const RoutingGraph& g, const std::vector<GraphEdge>& path) {
  uint32_t cost = 0;
  for (size_t i = 1; i < path.size(); ++i) cost += EdgeCost(g, path[i]);
  return cost;
}

#ifdef NIVALO_HAVE_BOOST_GRAPH
using BoostCsr = boost::compressed_sparse_row_graph<boost::directedS, boost::no_property, uint32_t>;

// The same edges (the flat arrays are already ordered by source) with the costs our search uses.
std::unique_ptr<BoostCsr> ToBoost(const RoutingGraph& g) {
  std::vector<std::pair<uint32_t, uint32_t>> arcs;
  std::vector<uint32_t> costs;
  arcs.reserve(g.EdgeCount());
  costs.reserve(g.EdgeCount());
  for (uint32_t u = 0; u < g.NodeCount(); ++u)
    for (const GraphEdge& e : g.AdjacencyAt(u)) {
      arcs.emplace_back(u, e.node);
      costs.push_back(EdgeCost(g, e));
    }
  return std::make_unique<BoostCsr>(boost::edges_are_sorted, arcs.begin(), arcs.end(), costs.begin(),
                                    g.NodeCount());
}

template <class T>
auto PropertyMap(std::vector<T>& v, const BoostCsr& bg) {
  return boost::make_iterator_property_map(v.begin(), boost::get(boost::vertex_index, bg));
}

BoostCsr& BoostOf(int64_t nodes) {
  static std::unique_ptr<BoostCsr> graphs[3];
  int k = SizeIndex(nodes);
  if (!graphs[k]) graphs[k] = ToBoost(GridOf(nodes).graph);
  return *graphs[k];
}

// Boost's full single-source search from corner 0; the far corner's cost.
uint32_t BoostCost(int64_t nodes) {
  BoostCsr& bg = BoostOf(nodes);
  size_t n = boost::num_vertices(bg);
  std::vector<uint32_t> dist(n);
  std::vector<size_t> pred(n);
  boost::dijkstra_shortest_paths(bg, 0, boost::predecessor_map(PropertyMap(pred, bg)).distance_map(PropertyMap(dist, bg))
                                            .weight_map(boost::get(boost::edge_bundle, bg)));
  return dist[n - 1];
}
#endif

// The figure is compared with the reference in the same run, or the benchmark fails.
bool CheckCost(benchmark::State& state, uint32_t cost) {
  state.counters["cost"] = cost;
#ifdef NIVALO_HAVE_BOOST_GRAPH
  uint32_t want = BoostCost(state.range(0));
  if (cost != want) {
    state.SkipWithError(("cost " + std::to_string(cost) + " differs from Boost's " + std::to_string(want)).c_str());
    return false;
  }
  return true;
#else
  state.SkipWithError("Boost Graph Library missing: no reference to compare with (install libboost-graph-dev)");
  return false;
#endif
}

// The bare search over the whole graph from corner 0 (no early stop), as Boost's.
void BM_PathQuery(benchmark::State& state) {
  Grid& grid = GridOf(state.range(0));
  PathQuery query;
  for (auto _ : state) {
    query.Dijkstra(grid.graph, 0, grid.Target(), true);
    benchmark::DoNotOptimize(query.Distance(grid.Target()));
  }
  CheckCost(state, query.Distance(grid.Target()));
}

// A whole route between two road points: temporary nodes, search, path, clean-up.
void RunRoute(benchmark::State& state, bool linear) {
  Grid& grid = GridOf(state.range(0));
  CandidateList start, end;
  start.items.push_back({1, 0, 10, 0, 0, 0});
  end.items.push_back({1, grid.Target(), 10, 0, 0, 0});
  std::vector<GraphEdge> path;
  PathQuery query;
  for (auto _ : state) {
    CandidateList s = start, e = end;
    path.clear();
    query.RouteBetween(grid.graph, s, e, true, path, SearchControl{nullptr, linear});
    benchmark::DoNotOptimize(path.data());
  }
  CheckCost(state, PathCost(grid.graph, path));
}

void BM_RouteBetween(benchmark::State& state) { RunRoute(state, false); }
void BM_RouteBetweenLinearList(benchmark::State& state) { RunRoute(state, true); }

#ifdef NIVALO_HAVE_BOOST_GRAPH
void BM_BoostCsrDijkstra(benchmark::State& state) {
  BoostCsr& bg = BoostOf(state.range(0));
  size_t n = boost::num_vertices(bg);
  std::vector<uint32_t> dist(n);
  std::vector<size_t> pred(n);
  for (auto _ : state) {
    boost::dijkstra_shortest_paths(bg, 0, boost::predecessor_map(PropertyMap(pred, bg)).distance_map(PropertyMap(dist, bg))
                                              .weight_map(boost::get(boost::edge_bundle, bg)));
    benchmark::DoNotOptimize(dist.data());
  }
  state.counters["cost"] = dist[n - 1];
}
BENCHMARK(BM_BoostCsrDijkstra)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#else
void BM_BoostCsrDijkstra(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.SkipWithError("Boost Graph Library missing: no reference to compare with (install libboost-graph-dev)");
}
BENCHMARK(BM_BoostCsrDijkstra)->Arg(1000000);
#endif

BENCHMARK(BM_PathQuery)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteBetween)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// The plain scan is quadratic in the frontier: one query at 10^6 nodes takes seconds.
BENCHMARK(BM_RouteBetweenLinearList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace nivalo
