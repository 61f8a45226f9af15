#include "routing/path_search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <random>

#include "graph_builder.h"
#include "support/seed.h"

namespace nivalo {

using testgraph::Arc;
using testgraph::At;
using testgraph::Nodes;
using testgraph::Road;

namespace {

// Roads: 1 a fast two-way highway (110 km/h, grade 3), 2 a slow street (20 km/h), 3 a dirt
// track (grade 0), 4 a street barred to vehicle type 2 (bar bit 1).
//
//        r1 1000      r1 1000
//     0 ---------- 1 ---------- 2
//     |                         |
//  r2 300                    r2 300
//     |     r2 200     r2 200   |
//     3 ---------- 4 ---------- 5
//      \                       /
//       \------- r3 100 ------/     (3 -> 5 dirt, one way)
//     0 --r4 50-- 4                  (0 -> 4 barred to vehicle 2, one way)
struct DrawnGraph : ::testing::Test {
  void SetUp() override {
    std::vector<Arc> arcs;
    auto both = [&](uint32_t a, uint32_t b, uint32_t road, uint32_t len) {
      arcs.push_back({a, b, road, len});
      arcs.push_back({b, a, road, len});
    };
    both(0, 1, 1, 1000);
    both(1, 2, 1, 1000);
    both(0, 3, 2, 300);
    both(2, 5, 2, 300);
    both(3, 4, 2, 200);
    both(4, 5, 2, 200);
    arcs.push_back({3, 5, 3, 100});
    arcs.push_back({0, 4, 4, 50});
    testgraph::Build(g, 6, arcs, {Road(110, 3), Road(20), Road(20, 0), Road(20, 1, 2)});
  }
  RoutingGraph g;
};

struct Case {
  const char* what;
  uint32_t from, to, costMode;
  int vehicle;
  uint8_t unpaved;
  std::vector<uint32_t> nodes;  // after the temporary nodes are gone
};

TEST_F(DrawnGraph, TableOfRoutes) {
  const Case cases[] = {
      // what                          from to mode veh unp  expected route
      {"shortest takes the barred-free street", 0, 5, 2, 0, 0, {0, 4, 5}},
      {"shortest, vehicle 2 avoids road 4", 0, 5, 2, 2, 0, {0, 3, 4, 5}},
      {"shortest with the dirt track", 0, 5, 2, 2, 1, {0, 3, 5}},
      {"fastest prefers the highway", 0, 5, 4, 2, 0, {0, 1, 2, 5}},
      {"fewest edges", 3, 5, 1, 0, 0, {3, 4, 5}},
      {"dirt track is one way", 5, 3, 2, 0, 1, {5, 4, 3}},
      {"time cost mode 3", 3, 2, 3, 0, 0, {3, 4, 5, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g.SetRoutingParams(c.costMode, 0.5f, 0.0695f, 100, c.vehicle, c.unpaved);
    g.ComputeCostFactors();
    CandidateList s = At(c.from), e = At(c.to);
    std::vector<GraphEdge> path;
    ASSERT_TRUE(RouteBetween(g, s, e, false, path));
    EXPECT_EQ(Nodes(path), c.nodes);
    // The search state is gone afterwards: no temporary node, empty lists.
    PathQuery q;
    ASSERT_TRUE(q.RouteBetween(g, s, e, false, path));
    EXPECT_FALSE(q.HasTemporaryNodes());
    EXPECT_TRUE(q.OpenList().empty());
    EXPECT_TRUE(q.Distances().empty());
  }
}

TEST_F(DrawnGraph, PathEntriesCarryRoadsAndLengths) {
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 2, 0);
  CandidateList s = At(0, 2, 40), e = At(5, 2, 60);
  std::vector<GraphEdge> path;
  ASSERT_TRUE(RouteBetween(g, s, e, false, path));
  // First entry: the road of the second entry and length 0.
  std::vector<GraphEdge> want = {{2, 0, 0}, {2, 3, 300}, {2, 4, 200}, {2, 5, 200}};
  EXPECT_EQ(path, want);
}

TEST_F(DrawnGraph, CostModeZeroSearchesNothing) {
  g.SetCostMode(7);
  CandidateList s = At(0), e = At(5);
  std::vector<GraphEdge> path;
  EXPECT_FALSE(RouteBetween(g, s, e, false, path));
  EXPECT_TRUE(path.empty());
}

TEST_F(DrawnGraph, UnreachableTargetGivesNoPath) {
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);
  auto lists = testgraph::Lists(g);
  lists.push_back({});  // node 6: nothing leads there
  g.SetAdjacency(lists);
  CandidateList s = At(0), e = At(6);
  std::vector<GraphEdge> path;
  EXPECT_FALSE(RouteBetween(g, s, e, false, path));
  EXPECT_TRUE(path.empty());
}

TEST_F(DrawnGraph, CandidateNodeOutsideTheGraphIsIgnored) {
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);
  CandidateList s = At(0), e = At(5);
  s.items.push_back({1, 999999, 0, 0, 0, 0});
  e.items.push_back({1, 0xFFFFFFF0u, 0, 0, 0, 0});
  std::vector<GraphEdge> path;
  ASSERT_TRUE(RouteBetween(g, s, e, false, path));
  EXPECT_EQ(Nodes(path), (std::vector<uint32_t>{0, 4, 5}));
  // Only the candidates the route used are left.
  ASSERT_EQ(s.items.size(), 1u);
  EXPECT_EQ(s.items[0].node, 0u);
  ASSERT_EQ(e.items.size(), 1u);
  EXPECT_EQ(e.items[0].node, 5u);
}

TEST_F(DrawnGraph, TurnRestrictionForcesDetour) {
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 2, 0);
  // No turn at 3 from road 2 (coming from 0) onto road 2 towards 4.
  g.turnRestrictions = {{0, 3, 4, 2, 2}};
  CandidateList s = At(0), e = At(4);
  std::vector<GraphEdge> path;
  ASSERT_TRUE(RouteBetween(g, s, e, false, path));
  EXPECT_EQ(Nodes(path), (std::vector<uint32_t>{0, 1, 2, 5, 4}));
}

// Early stop: the target is taken when an edge into it is first examined.
//
//   S -> 0 (0) ; 0 -> 1 (10) ; 0 -> 2 (20)
//   end candidates: 1 with 1000 to the point, 2 with 5
TEST(PathSearch, EarlyStopTakesFirstDiscovery) {
  RoutingGraph g;
  testgraph::Build(g, 3, {{0, 1, 0, 10}, {0, 2, 0, 20}}, {});
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);
  CandidateList e;
  e.items = {{0, 1, 1000, 0, 0, 0}, {0, 2, 5, 0, 0, 0}};
  for (bool noEarlyStop : {false, true}) {
    SCOPED_TRACE(noEarlyStop);
    CandidateList s = At(0), ee = e;
    std::vector<GraphEdge> path;
    ASSERT_TRUE(RouteBetween(g, s, ee, noEarlyStop, path));
    EXPECT_EQ(Nodes(path), (std::vector<uint32_t>{0, noEarlyStop ? 2u : 1u}));
    ASSERT_EQ(ee.items.size(), 1u);
    EXPECT_EQ(ee.items[0].node, noEarlyStop ? 2u : 1u);
  }
}

// Graph nodes are 0 .. R-1; the temporary start and end nodes are R and R + 1. A candidate
// naming R or R + 1 (a file node id without variants that happens to equal them) is refused,
// never taken for the temporary node: no empty route reported as found.
TEST_F(DrawnGraph, CandidateNamingATemporaryNodeIsRefused) {
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);
  const uint32_t r = g.NodeCount();
  struct Refused {
    const char* what;
    CandidateList start, end;
  };
  CandidateList startAtE, endAtS, endAtE;
  startAtE.items = {{1, r + 1, 0, 0, 0, 0}};
  endAtS.items = {{1, r, 0, 0, 0, 0}};
  endAtE.items = {{1, r + 1, 0, 0, 0, 0}};
  endAtE.anyVariant = 1;
  const Refused cases[] = {
      {"start names E", startAtE, At(5)},
      {"end names S", At(0), endAtS},
      {"end names E, any variant", At(0), endAtE},
  };
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.what);
    CandidateList s = c.start, e = c.end;
    std::vector<GraphEdge> path;
    EXPECT_FALSE(RouteBetween(g, s, e, false, path));
    EXPECT_TRUE(path.empty());
  }
  // Beside a good candidate the refused one changes nothing.
  CandidateList s = At(0), e = At(5);
  s.items.push_back({1, r + 1, 0, 0, 0, 0});
  e.items.push_back({1, r, 0, 0, 0, 0});
  std::vector<GraphEdge> path;
  ASSERT_TRUE(RouteBetween(g, s, e, false, path));
  EXPECT_EQ(Nodes(path), (std::vector<uint32_t>{0, 4, 5}));
}

// Sums saturate instead of wrapping. On this ring a lap costs 2^32 - 1, which a wrapping sum
// takes for "one less": every lap would lower the distances again and the search would run for
// 2^31 laps. Saturated, the far node simply costs kMaxCost.
//   0 --(2^31 - 1)--> 1 --(2^32 - 256)--> 2 --(255)--> 1
TEST(PathSearch, CostsSaturateOnDamagedLengths) {
  RoutingGraph g;
  testgraph::Build(g, 3, {{0, 1, 0, 0x7FFFFFFFu}, {1, 2, 0, 0xFFFFFF00u}, {2, 1, 0, 0xFFu}}, {});
  g.SetCostMode(2);
  for (bool linear : {false, true}) {
    SCOPED_TRACE(linear);
    PathQuery q;
    ASSERT_TRUE(q.Dijkstra(g, 0, 0xFFFFFFFF, true, SearchControl{nullptr, linear}));
    EXPECT_EQ(q.Distance(1), 0x7FFFFFFFu);
    EXPECT_EQ(q.Distance(2), kMaxCost);
    EXPECT_EQ(q.Predecessor(1).node, 0u);
    CandidateList s = At(0), e = At(2);
    std::vector<GraphEdge> path;
    ASSERT_TRUE(q.RouteBetween(g, s, e, true, path, SearchControl{nullptr, linear}));
    EXPECT_EQ(Nodes(path), (std::vector<uint32_t>{0, 1, 2}));
  }
}

// Equal distances: the open entry nearer the front is settled first, and a node reached again
// at the same distance keeps its first predecessor.
//   0 -> 1 (5), 0 -> 2 (5), 1 -> 3 (5), 2 -> 3 (5)
TEST(PathSearch, TiesGoToTheEarliestEntry) {
  RoutingGraph g;
  testgraph::Build(g, 4, {{0, 1, 0, 5}, {0, 2, 0, 5}, {1, 3, 0, 5}, {2, 3, 0, 5}}, {});
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);
  PathQuery q;
  for (bool linear : {false, true}) {
    ASSERT_TRUE(q.Dijkstra(g, 0, 99, true, SearchControl{nullptr, linear}));
    EXPECT_EQ(q.Predecessor(3).node, 1u);
  }
  auto lists = testgraph::Lists(g);
  std::swap(lists[0][0], lists[0][1]);
  g.SetAdjacency(lists);
  ASSERT_TRUE(q.Dijkstra(g, 0, 99, true));
  EXPECT_EQ(q.Predecessor(3).node, 2u);
}

TEST(PathSearch, CostRules) {
  struct CostCase {
    uint32_t mode;
    RoadParam road;
    uint32_t length;
    uint32_t expected;
  };
  RoadParam factor5 = Road(50);
  const CostCase cases[] = {
      {1, Road(50), 700, 1},   {2, Road(50), 0, 0},     {2, Road(50), 700, 700},
      {3, Road(49), 700, 14},  {3, Road(200), 10, 1},   {4, factor5, 100, 1},
  };
  for (const CostCase& c : cases) {
    SCOPED_TRACE(c.mode);
    RoutingGraph g;
    testgraph::Build(g, 2, {{0, 1, 1, c.length}}, {c.road});
    g.SetCostMode(c.mode);
    if (c.mode == 4) g.roadParams[1].factor = 5;  // 100 * 5 >> 10 = 0, raised to 1
    PathQuery q;
    ASSERT_TRUE(q.Dijkstra(g, 0, 1, false));
    EXPECT_EQ(q.Distance(1), c.expected);
  }
}

TEST(PathSearch, RoadZeroIsNeverFilteredButRestrictionsApply) {
  RoutingGraph g;
  testgraph::Build(g, 3, {{0, 1, 0, 10}, {1, 2, 0, 10}}, {});
  g.roadParams[0].grade = 0;
  g.roadParams[0].barMask = 0xFF;
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 1, 0);
  PathQuery q;
  ASSERT_TRUE(q.Dijkstra(g, 0, 2, false));
  EXPECT_EQ(q.Distance(2), 20u);
  g.turnRestrictions = {{0, 1, 2, 0, 0}};
  ASSERT_TRUE(q.Dijkstra(g, 0, 2, false));
  EXPECT_EQ(q.Distance(2), kUnreached);
}

TEST(PathSearch, SourceOutsideTheGraph) {
  RoutingGraph g;
  testgraph::Build(g, 2, {{0, 1, 0, 1}}, {});
  PathQuery q;
  EXPECT_FALSE(q.Dijkstra(g, 2, 0, false));
  EXPECT_FALSE(q.DijkstraLinear(g, 2, 0, false));
}

TEST(PathSearch, CancelledSearchReturnsCleanly) {
  RoutingGraph g;
  std::vector<Arc> arcs;
  for (uint32_t i = 0; i + 1 < 2000; ++i) arcs.push_back({i, i + 1, 0, 1});
  testgraph::Build(g, 2000, arcs, {});
  g.SetCostMode(2);
  std::atomic<bool> cancel{true};
  CandidateList s = At(0), e = At(1999);
  std::vector<GraphEdge> path;
  PathQuery q;
  EXPECT_FALSE(q.RouteBetween(g, s, e, false, path, SearchControl{&cancel, false}));
  EXPECT_TRUE(path.empty());
  EXPECT_FALSE(q.HasTemporaryNodes());
  cancel = false;
  EXPECT_TRUE(q.RouteBetween(g, s, e, false, path, SearchControl{&cancel, false}));
  EXPECT_EQ(path.size(), 2000u);
}

TEST(PathSearch, BuildPathAppendsBehindExistingEntries) {
  RoutingGraph g;
  testgraph::Build(g, 3, {{0, 1, 7, 4}, {1, 2, 8, 6}}, {Road(1), Road(1), Road(1), Road(1), Road(1),
                                                       Road(1), Road(1), Road(1)});
  g.SetCostMode(2);
  PathQuery q;
  ASSERT_TRUE(q.Dijkstra(g, 0, 2, false));
  std::vector<GraphEdge> path = {{9, 9, 9}};
  uint32_t length = 0, cost = 0;
  ASSERT_TRUE(q.BuildPath(2, path, &length, &cost));
  std::vector<GraphEdge> want = {{9, 9, 9}, {0xFFFFFFFF, 0, 0}, {7, 1, 4}, {8, 2, 6}};
  EXPECT_EQ(path, want);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(cost, 10u);
}

TEST(PathSearch, BuildPathEndsOnARingOfPredecessors) {
  RoutingGraph g;
  testgraph::Build(g, 3, {}, {});
  PathQuery q;
  q.SetNodeState(3, 0, 5, {0, 1, 1});  // 0 <- 1 <- 2 <- 0
  q.SetNodeState(3, 1, 5, {0, 2, 1});
  q.SetNodeState(3, 2, 5, {0, 0, 1});
  std::vector<GraphEdge> path = {{1, 1, 1}};
  uint32_t length = 0, cost = 0;
  EXPECT_FALSE(q.BuildPath(0, path, &length, &cost));
  EXPECT_TRUE(path.empty());
}

TEST(PathSearch, PostProcessMapsAliasesAndDropsZeroLengthRepeats) {
  RoutingGraph g;
  g.aliases = {{7, {35}}, {8, {35}}, {9, {}}};
  std::vector<GraphEdge> path = {{1, 7, 0}, {1, 8, 35}, {2, 9, 10}, {2, 9, 0}, {3, 4, 5}, {3, 4, 6}};
  PostProcessPath(g, path);
  std::vector<GraphEdge> want = {{1, 35, 35}, {2, 9, 10}, {3, 4, 5}, {3, 4, 6}};
  EXPECT_EQ(path, want);
}

// File node 50 stands for graph nodes 1 (on road 1 towards 0) and 2 (on road 2 towards 3); a
// variant is told by the edge (its key a, its edge target) that leaves it.
//
//   0 <--r1 10--> 1         3 <--r2 10--> 2        1 --r3 10--> 4 ;  2 --r3 10--> 4
TEST(PathSearch, VariantsPickTheSectionOrTakeAny) {
  RoutingGraph g;
  testgraph::Build(g, 5, {{1, 4, 3, 10}, {2, 4, 3, 10}, {0, 1, 1, 10}, {1, 0, 1, 10}, {3, 2, 2, 10}, {2, 3, 2, 10}},
                   {Road(50), Road(50), Road(50)});
  g.SetCostMode(2);
  g.variants[50].insert({1, 60, 0, 0, 1});  // keyA road 1, keyB file node 60
  g.variants[50].insert({2, 61, 0, 3, 2});
  g.aliases = {{1, {50}}, {2, {50}}};
  // Start at file node 50 on the section towards 61: only graph node 2.
  CandidateList s;
  s.items = {{2, 50, 0, 2, 61, 0}};
  CandidateList e = At(4);
  std::vector<GraphEdge> path;
  ASSERT_TRUE(RouteBetween(g, s, e, false, path));
  EXPECT_EQ(path.front().node, 50u);
  // Any variant: both graph nodes start; the first settled wins.
  s.items = {{2, 50, 0, 0, 0, 0}};
  s.anyVariant = 1;
  path.clear();
  ASSERT_TRUE(RouteBetween(g, s, e, false, path));
  EXPECT_EQ(Nodes(path), (std::vector<uint32_t>{50, 4}));
  // Ending at 50 coming along road 1 from 0: the variant reached by (road 1, target 1).
  CandidateList s0 = At(0), e50;
  e50.items = {{1, 50, 0, 1, 60, 0}};
  path.clear();
  ASSERT_TRUE(RouteBetween(g, s0, e50, false, path));
  EXPECT_EQ(Nodes(path), (std::vector<uint32_t>{0, 50}));
}

TEST(PathSearch, SameStartAndEndNodeIsOneEntry) {
  RoutingGraph g;
  testgraph::Build(g, 2, {{0, 1, 0, 10}}, {});
  g.SetCostMode(2);
  CandidateList s = At(1, 0, 5), e;
  e.items = {{0, 1, 5, 0, 0, 0}};
  e.anyVariant = 1;  // no variants: the end is the node itself
  s.anyVariant = 1;
  std::vector<GraphEdge> path;
  uint32_t S = 0, E = 0;
  PathQuery q;
  EXPECT_TRUE(q.Prepare(g, s, e, &S, &E, path));  // S is temporary, E is node 1
  EXPECT_EQ(E, 1u);
  q.RemoveTemporaryNodes(s, e, path);
}

TEST(PathSearch, RouteToEdgeReachesEveryBorderNode) {
  RoutingGraph g;
  testgraph::Build(g, 4, {{0, 1, 1, 10}, {1, 2, 1, 10}, {2, 3, 1, 10}}, {Road(50)});
  g.SetCostMode(2);
  g.borderNodes = {{2, {0, 0}}, {3, {1, 1}}, {77, {2, 2}}};
  CandidateList s = At(0, 1, 3);
  std::vector<EdgeRoute> routes;
  ASSERT_TRUE(RouteToEdge(g, s, routes));
  ASSERT_EQ(routes.size(), 2u);
  EXPECT_EQ(routes[0].borderNode, 2u);
  EXPECT_EQ(Nodes(routes[0].path), (std::vector<uint32_t>{0, 1, 2}));
  EXPECT_EQ(routes[0].cost, 23u);
  EXPECT_EQ(routes[0].lastRoad, 1u);
  EXPECT_EQ(routes[1].borderNode, 3u);
  EXPECT_EQ(routes[1].totalLength, 33u);
  g.borderNodes.clear();
  routes.clear();
  EXPECT_FALSE(RouteToEdge(g, s, routes));
}

TEST(PathSearch, FindLastBorderNodeSkipsTheFirstEntry) {
  RoutingGraph g;
  g.borderNodes = {{5, {}}, {6, {}}, {7, {}}};
  std::vector<GraphEdge> path = {{0, 5, 0}, {0, 6, 1}, {0, 8, 1}, {0, 7, 1}, {0, 9, 1}};
  uint32_t index = 0;
  ASSERT_TRUE(FindLastBorderNodeIn(g, path, {5, 6, 7}, &index));
  EXPECT_EQ(index, 3u);
  ASSERT_TRUE(FindLastBorderNodeIn(g, path, {5, 6}, &index));
  EXPECT_EQ(index, 1u);
  EXPECT_FALSE(FindLastBorderNodeIn(g, path, {5}, &index));
  EXPECT_FALSE(FindLastBorderNodeIn(g, path, {}, &index));
}

// ---- the fast search against the reference ----

// Settling node 0 opens 300 entries, so the fast open list outgrows its first tree (64 leaves)
// twice; many distances tie and some entries are improved while open. The fast list must give
// the scan's results entry for entry.
//   0 -> i: (37 i mod 101) + 1;  i -> i + 1 for every fifth i: 3;  i -> 301: 50 + (13 i mod 29)
TEST(PathSearch, FastOpenListGrowsItsTreeAndStillAgrees) {
  RoutingGraph g;
  std::vector<testgraph::Arc> arcs;
  for (uint32_t i = 1; i <= 300; ++i) {
    arcs.push_back({0, i, 0, (37 * i) % 101 + 1});
    if (i % 5 == 0 && i < 300) arcs.push_back({i, i + 1, 0, 3});
    arcs.push_back({i, 301, 0, 50 + (13 * i) % 29});
  }
  testgraph::Build(g, 302, arcs, {});
  g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 0);
  PathQuery fast;
  for (bool noEarlyStop : {false, true}) {
    for (uint32_t target : {301u, 150u, 999u}) {
      SCOPED_TRACE(::testing::Message() << "target " << target << " full " << noEarlyStop);
      PathQuery reference;
      ASSERT_EQ(fast.Dijkstra(g, 0, target, noEarlyStop), reference.DijkstraLinear(g, 0, target, noEarlyStop));
      EXPECT_EQ(fast.Distances(), reference.Distances());
      EXPECT_EQ(fast.Predecessors(), reference.Predecessors());
      EXPECT_EQ(fast.OpenList(), reference.OpenList());
    }
  }
  // The one best way to 301: 0 -> 172 (2), 172 -> 301 (53).
  ASSERT_TRUE(fast.Dijkstra(g, 0, 301, true));
  EXPECT_EQ(fast.Distance(301), 55u);
  EXPECT_EQ(fast.Predecessor(301).node, 172u);
}

// Small graphs, and graphs large enough for the fast open list to grow its tree.
TEST(PathSearchRandom, FastEqualsLinearReference) {
  std::mt19937 rng(testing_support::TestSeed());
  int searched = 0;
  PathQuery fast;
  for (int round = 0; round < 3200; ++round) {
    RoutingGraph g;
    CandidateList s, e;
    testgraph::Random(g, rng, &s, &e, round < 3000 ? 60 : 1200);
    SCOPED_TRACE(::testing::Message() << "round " << round);
    // The bare search: same distances, predecessors and open list left behind.
    uint32_t n = g.NodeCount();
    uint32_t src = uint32_t(rng() % n), dst = uint32_t(rng() % (n + 1));
    bool noEarly = rng() % 2;
    // One query for every round, as a worker keeps it; the reference gets a fresh one.
    PathQuery h;
    ASSERT_EQ(fast.Dijkstra(g, src, dst, noEarly), h.DijkstraLinear(g, src, dst, noEarly));
    ASSERT_EQ(fast.Distances(), h.Distances());
    ASSERT_EQ(fast.Predecessors(), h.Predecessors());
    ASSERT_EQ(fast.OpenList(), h.OpenList());
    // The whole route: same path, same surviving candidates.
    CandidateList s2 = s, e2 = e;
    std::vector<GraphEdge> p1, p2;
    bool r1 = fast.RouteBetween(g, s, e, noEarly, p1);
    bool r2 = h.RouteBetween(g, s2, e2, noEarly, p2, SearchControl{nullptr, true});
    ASSERT_EQ(r1, r2);
    ASSERT_EQ(p1, p2);
    ASSERT_EQ(s.items, s2.items);
    ASSERT_EQ(e.items, e2.items);
    searched += r1;
  }
  EXPECT_GT(searched, 300);
}

// Routes on sound maps (lengths far below 2^32, as real roads are) must stay what they were
// when the graph and the search state were reorganised: a digest of the routes of seeded random
// graphs, taken before the change.
uint64_t Mix(uint64_t h, uint32_t v) { return (h ^ v) * 1099511628211ull; }

TEST(PathSearchRandom, SeededRoutesAreUnchanged) {
  std::mt19937 rng(20261217u);
  uint64_t h = 14695981039346656037ull;
  for (int round = 0; round < 2000; ++round) {
    RoutingGraph g;
    CandidateList s, e;
    testgraph::Random(g, rng, &s, &e);
    testgraph::ClampLengths(g, 4000000);
    // Ids R and R + 1 would name the temporary nodes; they are refused now (see below).
    const uint32_t r = g.NodeCount();
    for (CandidateList* l : {&s, &e})
      std::erase_if(l->items, [&](const RouteCandidate& c) { return c.node == r || c.node == r + 1; });
    std::vector<GraphEdge> path;
    bool noEarly = rng() % 2;
    h = Mix(h, RouteBetween(g, s, e, noEarly, path));
    for (const GraphEdge& x : path) h = Mix(Mix(Mix(h, x.road), x.node), x.length);
    for (const RouteCandidate& c : s.items) h = Mix(Mix(h, c.node), c.road);
    for (const RouteCandidate& c : e.items) h = Mix(Mix(h, c.node), c.road);
  }
  EXPECT_EQ(h, 2149754203238976068ull);  // the old search gave the same with these candidates
}

// Without restrictions or wrapping sums the distances are a shortest-path certificate: no edge
// out of a settled node can improve its target, and every reached node has a tight predecessor.
TEST(PathSearchRandom, FullSearchIsOptimal) {
  std::mt19937 rng(testing_support::TestSeed() + 1);
  for (int round = 0; round < 500; ++round) {
    RoutingGraph g;
    CandidateList s, e;
    testgraph::Random(g, rng, &s, &e);
    g.turnRestrictions.clear();
    g.SetRoutingParams(2, 0.5f, 0.0695f, 100, 0, 1);
    testgraph::ClampLengths(g, 1000);
    PathQuery q;
    ASSERT_TRUE(q.Dijkstra(g, 0, 0xFFFFFFFF, true));
    for (uint32_t u = 0; u < g.NodeCount(); ++u) {
      if (q.Distance(u) == kUnreached) continue;
      for (const GraphEdge& edge : g.AdjacencyAt(u)) ASSERT_LE(q.Distance(edge.node), q.Distance(u) + edge.length);
      if (u != 0) {
        const GraphEdge p = q.Predecessor(u);
        ASSERT_EQ(q.Distance(u), q.Distance(p.node) + p.length);
      }
    }
  }
}

}  // namespace

}  // namespace nivalo
