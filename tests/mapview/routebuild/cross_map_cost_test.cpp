// The cost of every route between two street corners of a small town cut into 2 and into 4
// maps, compared with a reference worked out here on the town's merged road graph.
//
// The town is a 7 x 7 street grid whose streets have different road classes and block lengths,
// two of them one-way. It is cut along column 3 (and, for four maps, along row 3); the streets
// on the cut lines are left out, so every border node has one road into each map it belongs
// to. A leg between two border nodes of one map is then found at its exact cost even though the
// search stops at the target's first discovery, and a route's cost is:
//   - both corners in one map: the cost at which a search inside that map, stopping at the
//     target's first discovery, finds the end;
//   - different maps: the exact cost D(b) of reaching each border node b of the end map (a plain
//     search over the merged graph), then a search inside the end map from those border nodes,
//     again stopping at the first discovery of the end.
// The reference replays that first-discovery stop the way the program's search orders its open
// list (smallest distance, earliest entry on ties, the last entry moved into a removed one's
// place).
#include <gtest/gtest.h>

#include <algorithm>
#include <queue>
#include <sstream>
#include <string>
#include <vector>

#include "mapset/core/map_set_fixture.h"
#include "mapview/routebuild/route_view_fixture.h"
#include "routing/manual_route.h"

namespace nivalo {

namespace {

using setfix::NodePoint;

constexpr int kSize = 7;  // corners per side
constexpr int kCut = 3;   // the cut column (and row)
constexpr uint32_t kNone = 0xFFFFFFFFu;

struct Street {
  uint8_t roadClass;
  bool oneWay;  // drivable towards higher column (row) numbers only
};
// East-west streets by row, north-south streets by column.
constexpr Street kRows[kSize] = {{4, false}, {0, false}, {6, false}, {2, false},
                                 {4, true},  {1, false}, {5, false}};
constexpr Street kColumns[kSize] = {{3, false}, {6, false}, {0, false}, {4, false},
                                    {2, false}, {5, true},  {1, false}};

int Corner(int c, int r) { return r * kSize + c; }

// Block lengths in metres, the same both ways.
uint32_t BlockLength(int a, int b) {
  const int lo = std::min(a, b), hi = std::max(a, b);
  return 60 + 23 * uint32_t((3 * lo + 7 * hi) % 13);
}

// Cost-mode-4 factors of the road classes under the default settings, as a map computes them.
std::vector<uint32_t> ClassFactors() {
  RoutingGraph g;
  g.roadParams.assign(9, RoadParam{});
  for (uint8_t c = 0; c < 8; ++c) RoutingGraph::SetRoadParamSpeed(g.roadParams[c + 1u], c);
  g.SetRoutingParams(RoutingParams{});
  g.ComputeCostFactors();
  std::vector<uint32_t> f;
  for (uint8_t c = 0; c < 8; ++c) f.push_back(g.roadParams[c + 1u].factor);
  return f;
}

uint32_t EdgeCost(uint32_t length, uint32_t factor) {
  const uint32_t c = (length * factor) >> 10;
  return c ? c : 1;
}

struct Piece {
  uint32_t fileId;
  int c0, c1, r0, r1;
  int Columns() const { return c1 - c0 + 1; }
  int Rows() const { return r1 - r0 + 1; }
  bool Holds(int corner) const {
    const int c = corner % kSize, r = corner / kSize;
    return c >= c0 && c <= c1 && r >= r0 && r <= r1;
  }
  int Global(uint32_t local) const { return Corner(c0 + int(local) % Columns(), r0 + int(local) / Columns()); }
  uint32_t Local(int corner) const {
    return uint32_t((corner / kSize - r0) * Columns() + corner % kSize - c0);
  }
};

struct Edge {
  int to;
  uint32_t cost;
  int street;  // rows 0..6, columns 7..13
};

struct Town {
  std::vector<Piece> pieces;
  bool cutRow = false;
  std::vector<uint32_t> factors = ClassFactors();

  bool OnCut(int corner) const {
    return corner % kSize == kCut || (cutRow && corner / kSize == kCut);
  }
  bool Left(int street) const { return street == kSize + kCut || (cutRow && street == kCut); }
  const Street& StreetOf(int street) const { return street < kSize ? kRows[street] : kColumns[street - kSize]; }
  // The street carrying road `road` of a piece (roads 1..rows east-west, then north-south).
  int StreetOfRoad(const Piece& p, uint32_t road) const {
    return int(road) <= p.Rows() ? p.r0 + int(road) - 1 : kSize + p.c0 + int(road) - p.Rows() - 1;
  }
  const Piece* PieceOf(uint32_t fileId) const {
    for (const Piece& p : pieces)
      if (p.fileId == fileId) return &p;
    return nullptr;
  }
};

// The map file of one piece: a synthetic grid re-classed, with its one-way streets, block
// lengths, cut streets left out, and border links at the piece's exact costs.
ndm::FileSpec PieceFile(const Town& town, const Piece& p, std::vector<std::vector<Edge>>* local) {
  ndm::GridOptions o;
  o.originX = NodePoint(p.c0, p.r0).x;
  o.originY = NodePoint(p.c0, p.r0).y;
  o.spacing = setfix::kSpacing;
  o.squareSize = setfix::kSquareSize;
  ndm::FileSpec spec = ndm::SyntheticGrid(p.Columns(), p.Rows(), o);
  spec.fileId = p.fileId;
  ndm::MapSpec& m = spec.maps[0];
  for (size_t road = 1; road <= m.routing.roads.size(); ++road) {
    const Street& s = town.StreetOf(town.StreetOfRoad(p, uint32_t(road)));
    m.routing.roads[road - 1] = {s.roadClass, 1, uint8_t(s.oneWay ? 1 : 0), 0};
  }
  for (auto& [cell, square] : m.squares) {
    std::erase_if(square.polylines, [&](const ndm::Polyline& l) {
      return town.Left(town.StreetOfRoad(p, l.roadId));
    });
    for (auto& line : square.polylines) line.type = 4;
  }
  local->assign(m.routing.adjacency.size(), {});
  for (uint32_t a = 0; a < m.routing.adjacency.size(); ++a) {
    auto& edges = m.routing.adjacency[a];
    std::erase_if(edges, [&](const GraphEdge& e) {
      const int street = town.StreetOfRoad(p, e.road);
      return town.Left(street) || (town.StreetOf(street).oneWay && e.node < a);
    });
    for (GraphEdge& e : edges) {
      e.length = BlockLength(p.Global(a), p.Global(e.node));
      const int street = town.StreetOfRoad(p, e.road);
      (*local)[a].push_back({int(e.node), EdgeCost(e.length, town.factors[town.StreetOf(street).roadClass]), street});
    }
  }
  // Border nodes and the exact costs between them inside the piece.
  ndm::Routing& r = m.routing;
  uint32_t bound = 0;
  for (uint32_t a = 0; a < local->size(); ++a) {
    if (!town.OnCut(p.Global(a))) continue;
    const MapPoint at = NodePoint(p.Global(a) % kSize, p.Global(a) / kSize);
    r.borderNodes.push_back({a, at.x, at.y});
    std::vector<uint32_t> d(local->size(), kNone);
    using Item = std::pair<uint32_t, uint32_t>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    d[a] = 0;
    open.push({0, a});
    while (!open.empty()) {
      auto [du, u] = open.top();
      open.pop();
      if (du != d[u]) continue;
      for (const Edge& e : (*local)[u])
        if (du + e.cost < d[size_t(e.to)]) open.push({d[size_t(e.to)] = du + e.cost, uint32_t(e.to)});
    }
    std::vector<AdjNodeLink> links;
    for (uint32_t b = 0; b < local->size(); ++b)
      if (b != a && town.OnCut(p.Global(b)) && d[b] != kNone) {
        links.push_back({0, b, d[b]});
        bound = std::max(bound, d[b]);
      }
    r.borderLinks.push_back({a, links});
  }
  r.word40 = bound;
  return spec;
}

// Exact costs from `from` over a graph (no early stop).
std::vector<uint32_t> Exact(const std::vector<std::vector<Edge>>& graph, int from) {
  std::vector<uint32_t> d(graph.size(), kNone);
  using Item = std::pair<uint32_t, int>;
  std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
  d[size_t(from)] = 0;
  open.push({0, from});
  while (!open.empty()) {
    auto [du, u] = open.top();
    open.pop();
    if (du != d[size_t(u)]) continue;
    for (const Edge& e : graph[size_t(u)])
      if (du + e.cost < d[size_t(e.to)]) open.push({d[size_t(e.to)] = du + e.cost, e.to});
  }
  return d;
}

// The search that stops at the target's first discovery, with its open list kept as the
// program keeps it. `sources` (node, cost) enter the open list in the order given. Returns the
// target's cost at its discovery, kNone when it is never reached; `from` gets the source its
// path starts at.
uint32_t FirstDiscovery(const std::vector<std::vector<Edge>>& graph,
                        const std::vector<std::pair<int, uint32_t>>& sources, int target,
                        int* from = nullptr) {
  std::vector<uint32_t> d(graph.size(), kNone);
  std::vector<int> origin(graph.size(), -1);
  std::vector<int> open;
  auto reach = [&](int v, uint32_t cost, int source) {
    if (cost >= d[size_t(v)]) return;
    d[size_t(v)] = cost;
    origin[size_t(v)] = source;
    if (std::find(open.begin(), open.end(), v) == open.end()) open.push_back(v);
  };
  auto found = [&] {
    if (from) *from = origin[size_t(target)];
    return d[size_t(target)];
  };
  for (auto [v, cost] : sources) {
    reach(v, cost, v);
    if (v == target) return found();
  }
  while (!open.empty()) {
    size_t best = 0;
    for (size_t i = 1; i < open.size(); ++i)
      if (d[size_t(open[i])] < d[size_t(open[best])]) best = i;
    const int u = open[best];
    open[best] = open.back();
    open.pop_back();
    for (const Edge& e : graph[size_t(u)]) {
      reach(e.to, d[size_t(u)] + e.cost, origin[size_t(u)]);
      if (e.to == target) return found();
    }
  }
  return kNone;
}

// What a run over every pair of corners met.
struct Tally {
  size_t routed = 0;
  size_t acrossMaps = 0;
  size_t earlyStopMatters = 0;  // the stop at the first discovery gave a dearer route
  size_t notCheapestEntry = 0;  // the end map is entered elsewhere than at its cheapest entry
};

struct TownRoutes : RouteViewTest {
  Town town;
  std::vector<std::vector<std::vector<Edge>>> pieceGraphs;  // local ids, in file order
  std::vector<std::vector<Edge>> merged;                    // corner ids

  void Build(std::vector<Piece> pieces, bool cutRow) {
    town.pieces = std::move(pieces);
    town.cutRow = cutRow;
    merged.assign(kSize * kSize, {});
    for (const Piece& p : town.pieces) {
      pieceGraphs.emplace_back();
      std::string error;
      ASSERT_TRUE(ndm::WriteFile(PieceFile(town, p, &pieceGraphs.back()),
                                 dir.Path("p" + std::to_string(p.fileId) + ".ndm"), &error))
          << error;
      for (uint32_t a = 0; a < pieceGraphs.back().size(); ++a)
        for (const Edge& e : pieceGraphs.back()[a])
          merged[size_t(p.Global(a))].push_back({p.Global(uint32_t(e.to)), e.cost, e.street});
    }
    OpenMaps();
  }

  size_t PieceIndex(int corner) const {
    for (size_t i = 0; i < town.pieces.size(); ++i)
      if (town.pieces[i].Holds(corner) && !town.OnCut(corner)) return i;
    return kNone;
  }

  // The reference cost of the route from corner `s` to corner `t` (kNone: no route);
  // `notCheapest` tells whether a route across maps enters the end map at another border node
  // than its cheapest entry.
  uint32_t Reference(int s, int t, const std::vector<uint32_t>& exact, bool* notCheapest) const {
    *notCheapest = false;
    const size_t ps = PieceIndex(s), pe = PieceIndex(t);
    const Piece& e = town.pieces[pe];
    const auto& graph = pieceGraphs[pe];
    // A route inside one map is searched there first; only when that finds nothing does it go
    // across maps.
    if (ps == pe) {
      const uint32_t inside = FirstDiscovery(graph, {{int(e.Local(s)), 0}}, int(e.Local(t)));
      if (inside != kNone) return inside;
    }
    // Border nodes of the end map entered from another map, in node order.
    std::vector<std::pair<int, uint32_t>> sources;
    for (uint32_t b = 0; b < graph.size(); ++b) {
      const int corner = e.Global(b);
      if (!town.OnCut(corner) || exact[size_t(corner)] == kNone) continue;
      bool entered = false;
      for (int u = 0; u < kSize * kSize; ++u)
        for (const Edge& edge : merged[size_t(u)])
          if (edge.to == corner && !e.Holds(u) && exact[size_t(u)] != kNone &&
              exact[size_t(u)] + edge.cost == exact[size_t(corner)])
            entered = true;
      if (entered) sources.push_back({int(b), exact[size_t(corner)]});
    }
    int from = -1;
    const uint32_t cost = FirstDiscovery(graph, sources, int(e.Local(t)), &from);
    for (auto [b, entry] : sources)
      if (entry < exact[size_t(e.Global(uint32_t(from)))]) *notCheapest = true;
    return cost;
  }

  // The cost of the route the program built, or a description of what is wrong with it.
  bool RouteCost(int s, int t, uint32_t* cost, std::string* fault) const {
    const RouteNode& n = view.Planner().GetManualRoute()->nodes.front();
    *cost = 0;
    std::ostringstream why;
    int at = s;
    for (const LegRoads& leg : n.legRoads) {
      const Piece* p = leg.map ? town.PieceOf(leg.map->fileId) : nullptr;
      if (!p || leg.pairs.empty()) {
        *fault = "a leg without its map or path";
        return false;
      }
      if (p->Global(leg.pairs.front().node) != at) {
        why << "a leg starts at corner " << p->Global(leg.pairs.front().node) << ", not at "
            << at;
        *fault = why.str();
        return false;
      }
      for (size_t i = 1; i < leg.pairs.size(); ++i) {
        const int from = p->Global(leg.pairs[i - 1].node), to = p->Global(leg.pairs[i].node);
        const int street = town.StreetOfRoad(*p, leg.pairs[i].road);
        const Edge* edge = nullptr;
        for (const Edge& e : merged[size_t(from)])
          if (e.to == to && e.street == street) edge = &e;
        if (!edge || !p->Holds(from) || !p->Holds(to)) {
          why << "no road of map " << p->fileId << " from corner " << from << " to " << to;
          *fault = why.str();
          return false;
        }
        *cost += edge->cost;
      }
      at = p->Global(leg.pairs.back().node);
    }
    if (at != t) {
      why << "the route ends at corner " << at;
      *fault = why.str();
      return false;
    }
    return true;
  }

  // Routes every pair of corners off the cut lines and checks each route.
  Tally RouteAllPairs() {
    Tally tally;
    std::vector<std::string> wrong;
    for (int s = 0; s < kSize * kSize; ++s) {
      if (town.OnCut(s)) continue;
      const std::vector<uint32_t> exact = Exact(merged, s);
      for (int t = 0; t < kSize * kSize; ++t) {
        if (t == s || town.OnCut(t)) continue;
        const std::string pair = "corner " + std::to_string(s) + " to " + std::to_string(t) + ": ";
        bool notCheapest = false;
        const uint32_t expected = Reference(s, t, exact, &notCheapest);
        view.Planner().ClearManualRoute();
        view.Planner().ManualRoute_New(view.RouteInputs(), NodePoint(s % kSize, s / kSize), u"town");
        view.Planner().ManualRoute_AddNode(view.RouteInputs(), NodePoint(t % kSize, t / kSize));
        uint32_t cost = 0;
        std::string fault;
        if (view.Planner().GetManualRoute()->nodes.size() != 2 || view.Planner().GetManualRoute()->nodes.front().legState != 1)
          fault = "not routed";
        else if (RouteCost(s, t, &cost, &fault) && cost != expected)
          fault = "costs " + std::to_string(cost) + " instead of " + std::to_string(expected);
        if (!fault.empty()) {
          wrong.push_back(pair + fault);
          continue;
        }
        ++tally.routed;
        if (PieceIndex(s) != PieceIndex(t)) {
          ++tally.acrossMaps;
          if (expected != exact[size_t(t)]) ++tally.earlyStopMatters;
          if (notCheapest) ++tally.notCheapestEntry;
        }
      }
    }
    std::string examples;
    for (size_t i = 0; i < wrong.size() && i < 8; ++i) examples += "\n  " + wrong[i];
    EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong routes, among them:" << examples;
    return tally;
  }
};

// The town must make both rules matter, or the comparison proves nothing about them.
void ExpectBothRulesMatter(const Tally& tally) {
  EXPECT_GT(tally.earlyStopMatters, 20u) << tally.acrossMaps;
  EXPECT_GT(tally.notCheapestEntry, 20u) << tally.acrossMaps;
}

TEST_F(TownRoutes, TwoMapsEveryRouteCostsWhatTheRulesGive) {
  Build({{31, 0, kCut, 0, kSize - 1}, {32, kCut, kSize - 1, 0, kSize - 1}}, false);
  const Tally tally = RouteAllPairs();
  EXPECT_EQ(tally.routed, 42u * 41u);
  ExpectBothRulesMatter(tally);
}

TEST_F(TownRoutes, FourMapsEveryRouteCostsWhatTheRulesGive) {
  Build({{41, 0, kCut, 0, kCut},
         {42, kCut, kSize - 1, 0, kCut},
         {43, 0, kCut, kCut, kSize - 1},
         {44, kCut, kSize - 1, kCut, kSize - 1}},
        true);
  const Tally tally = RouteAllPairs();
  EXPECT_EQ(tally.routed, 36u * 35u);
  ExpectBothRulesMatter(tally);
}

}  // namespace

}  // namespace nivalo
