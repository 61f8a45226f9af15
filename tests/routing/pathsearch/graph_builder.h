// In-memory road graphs for the search tests, and seeded random ones.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "routing/path_search.h"
#include "mapdata/routing_graph.h"

namespace nivalo {

namespace testgraph {

struct Arc {
  uint32_t from, to, road, length;
};

// Roads are given as (speed, grade, flags, bar mask); index 0 is the default entry.
inline void Build(RoutingGraph& g, uint32_t nodes, const std::vector<Arc>& arcs,
                  const std::vector<RoadParam>& roads) {
  std::vector<std::vector<GraphEdge>> adjacency(nodes);
  for (const Arc& a : arcs) adjacency[a.from].push_back({a.road, a.to, a.length});
  g.SetAdjacency(adjacency);
  g.roadParams.assign(1, RoadParam{});
  for (const RoadParam& r : roads) g.roadParams.push_back(r);
  g.ComputeCostFactors();
}

// Lengths of real roads: every one below `limit`.
inline void ClampLengths(RoutingGraph& g, uint32_t limit) {
  std::vector<GraphEdge> edges = g.Edges();
  for (GraphEdge& e : edges) e.length %= limit;
  g.SetAdjacency(g.EdgeOffsets(), std::move(edges));
}

// The graph's edges as one list per node, for tests that edit them.
inline std::vector<std::vector<GraphEdge>> Lists(const RoutingGraph& g) {
  std::vector<std::vector<GraphEdge>> out(g.NodeCount());
  for (uint32_t u = 0; u < g.NodeCount(); ++u) out[u].assign(g.AdjacencyAt(u).begin(), g.AdjacencyAt(u).end());
  return out;
}

inline RoadParam Road(uint8_t speed, uint8_t grade = 1, uint8_t bar = 0) {
  RoadParam r;
  r.speed = speed;
  r.grade = grade;
  r.barMask = bar;
  return r;
}

inline CandidateList At(uint32_t node, uint32_t road = 0, uint32_t distance = 0) {
  CandidateList l;
  l.items.push_back({road, node, distance, 0, 0, 0});
  return l;
}

inline std::vector<uint32_t> Nodes(const std::vector<GraphEdge>& path) {
  std::vector<uint32_t> out;
  for (const GraphEdge& e : path) out.push_back(e.node);
  return out;
}

// A random graph of 2 to 1 + maxNodes nodes with every feature the search reads: variants,
// aliases, restrictions, bars, unpaved roads, zero and huge lengths (sums that wrap).
inline void Random(RoutingGraph& g, std::mt19937& rng, CandidateList* start, CandidateList* end,
                   uint32_t maxNodes = 60) {
  auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
  uint32_t n = 2 + pick(maxNodes);
  uint32_t roads = 1 + pick(6);
  std::vector<RoadParam> params;
  // The draws are sequenced by hand: the order of a call's arguments is the compiler's choice,
  // and the seeded graphs must not change with the compiler (GCC's last-to-first is kept).
  for (uint32_t i = 0; i < roads; ++i) {
    const auto bar = uint8_t(pick(4) == 0 ? 1u << pick(3) : 0);
    const auto grade = uint8_t(pick(4));
    const auto speed = uint8_t(pick(200));
    params.push_back(Road(speed, grade, bar));
  }
  std::vector<Arc> arcs;
  uint32_t m = pick(n * 4 + 1);
  bool huge = pick(8) == 0;
  for (uint32_t i = 0; i < m; ++i) {
    uint32_t len = pick(6) == 0 ? 0 : pick(huge ? 0x7FFFFFFF : 1000);
    arcs.push_back({pick(n), pick(n), pick(roads + 1), len});
  }
  Build(g, n, arcs, params);
  {
    const auto p5 = uint8_t(pick(2));
    const auto p4 = int32_t(pick(4));
    const auto p3 = int32_t(pick(101));
    const uint32_t p0 = 1 + pick(4);
    g.SetRoutingParams(p0, 0.5f, 0.0695f, p3, p4, p5);
  }
  g.ComputeCostFactors();
  if (pick(2))
    for (uint32_t i = 0, k = pick(n); i < k && !arcs.empty(); ++i) {
      const Arc& a = arcs[pick(uint32_t(arcs.size()))];
      const Arc& b = arcs[pick(uint32_t(arcs.size()))];
      g.turnRestrictions.push_back({b.from, a.from, a.to, b.road, a.road});
    }
  std::sort(g.turnRestrictions.begin(), g.turnRestrictions.end(), TurnRestrictionLess);
  // File node ids 1000+: some stand for several graph nodes.
  for (uint32_t f = 0, k = pick(4); f < k; ++f)
    for (uint32_t j = 0, c = 1 + pick(3); j < c; ++j) {
      uint32_t node = pick(n);
      g.variants[1000 + f].insert({pick(roads + 1), 2000 + pick(3), 0, pick(n), node});
      g.aliases[node] = {1000 + f};
    }
  auto candidates = [&](CandidateList* l) {
    l->items.clear();
    l->anyVariant = uint8_t(pick(3) == 0);
    for (uint32_t i = 0, k = l->anyVariant ? 1 : 1 + pick(3); i < k; ++i) {
      uint32_t node = pick(3) == 0 ? 1000 + pick(4) : pick(n + 2);
      l->items.push_back({pick(roads + 1), node, pick(500), pick(roads + 1), 2000 + pick(3), 0});
    }
  };
  candidates(start);
  candidates(end);
}

}  // namespace testgraph

}  // namespace nivalo
