// Query time on a synthetic road grid (side x side nodes, two-way streets, seeded lengths):
// corner to opposite corner with the fastest-route costs. The same graph goes to the linear
// open list (the reference order), the tournament tree, and Boost Graph Library's Dijkstra.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <random>

#include "routing/path_search.h"

#ifdef NIVALO_HAVE_BOOST_GRAPH
#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/dijkstra_shortest_paths.hpp>
#endif

namespace nivalo {

namespace {

struct Grid {
  uint32_t side = 0;
  RoutingGraph graph;
};

// Streets alternate between three road classes so the costs are not all alike.
std::unique_ptr<Grid> MakeGrid(uint32_t nodes) {
  auto grid = std::make_unique<Grid>();
  uint32_t side = uint32_t(std::lround(std::sqrt(double(nodes))));
  grid->side = side;
  RoutingGraph& g = grid->graph;
  g.adjacency.assign(size_t(side) * side, {});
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
    g.adjacency[a].push_back({road, b, len});
    g.adjacency[b].push_back({road, a, len});
  };
  for (uint32_t r = 0; r < side; ++r)
    for (uint32_t c = 0; c < side; ++c) {
      uint32_t v = r * side + c;
      if (c + 1 < side) link(v, v + 1, 1 + r % 3);
      if (r + 1 < side) link(v, v + side, 1 + c % 3);
    }
  return grid;
}

Grid& GridOf(uint32_t nodes) {
  static std::unique_ptr<Grid> grids[3];
  int k = nodes <= 10000 ? 0 : nodes <= 100000 ? 1 : 2;
  if (!grids[k]) grids[k] = MakeGrid(nodes);
  return *grids[k];
}

// The route's cost by the fastest-route rule, to compare with Boost's distance.
uint32_t PathCost(const RoutingGraph& g, const std::vector<GraphEdge>& path) {
  uint32_t cost = 0;
  for (size_t i = 1; i < path.size(); ++i) {
    uint32_t c = (path[i].length * g.roadParams[path[i].road].factor) >> 10;
    cost += c ? c : 1;
  }
  return cost;
}

void RunQuery(benchmark::State& state, bool linear) {
  Grid& grid = GridOf(uint32_t(state.range(0)));
  CandidateList start, end;
  start.items.push_back({1, 0, 10, 0, 0, 0});
  end.items.push_back({1, grid.side * grid.side - 1, 10, 0, 0, 0});
  std::vector<GraphEdge> path;
  for (auto _ : state) {
    CandidateList s = start, e = end;
    path.clear();
    RouteBetween(grid.graph, s, e, false, path, SearchControl{nullptr, linear});
  }
  state.counters["cost"] = PathCost(grid.graph, path);
}

void BM_LinearOpenList(benchmark::State& state) { RunQuery(state, true); }
void BM_TournamentTree(benchmark::State& state) { RunQuery(state, false); }

// The plain scan is quadratic in the frontier: one query at 10^6 nodes takes seconds.
BENCHMARK(BM_LinearOpenList)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LinearOpenList)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TournamentTree)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

#ifdef NIVALO_HAVE_BOOST_GRAPH
using BoostGraph = boost::adjacency_list<boost::vecS, boost::vecS, boost::directedS, boost::no_property,
                                         boost::property<boost::edge_weight_t, uint32_t>>;

struct TargetReached {};
struct StopAtTarget : boost::default_dijkstra_visitor {
  explicit StopAtTarget(size_t t) : target(t) {}
  template <class V, class G>
  void examine_vertex(V v, const G&) {
    if (v == target) throw TargetReached{};
  }
  size_t target;
};

// The same edges with the costs our search computes for them (fastest-route mode).
std::unique_ptr<BoostGraph> ToBoost(const RoutingGraph& g) {
  auto bg = std::make_unique<BoostGraph>(g.adjacency.size());
  for (size_t u = 0; u < g.adjacency.size(); ++u)
    for (const GraphEdge& e : g.adjacency[u]) {
      uint32_t cost = (e.length * g.roadParams[e.road].factor) >> 10;
      boost::add_edge(u, e.node, cost ? cost : 1, *bg);
    }
  return bg;
}

void BM_BoostDijkstra(benchmark::State& state) {
  Grid& grid = GridOf(uint32_t(state.range(0)));
  static std::unique_ptr<BoostGraph> graphs[3];
  int k = state.range(0) <= 10000 ? 0 : state.range(0) <= 100000 ? 1 : 2;
  if (!graphs[k]) graphs[k] = ToBoost(grid.graph);
  BoostGraph& bg = *graphs[k];
  size_t n = boost::num_vertices(bg), target = n - 1;
  std::vector<uint32_t> dist(n);
  std::vector<size_t> pred(n);
  uint32_t cost = 0;
  for (auto _ : state) {
    try {
      boost::dijkstra_shortest_paths(bg, 0, boost::predecessor_map(pred.data()).distance_map(dist.data())
                                                .visitor(StopAtTarget(target)));
    } catch (const TargetReached&) {
    }
    std::vector<size_t> route;
    for (size_t v = target; v != 0; v = pred[v]) route.push_back(v);
    benchmark::DoNotOptimize(route.data());
    cost = dist[target];
  }
  state.counters["cost"] = cost;
}
BENCHMARK(BM_BoostDijkstra)->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
#endif

}  // namespace

}  // namespace nivalo
