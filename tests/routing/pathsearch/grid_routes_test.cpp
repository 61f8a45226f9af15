// Searches on a street grid written with ndmwrite and read back through the map reader.
#include <gtest/gtest.h>

#include "graph_builder.h"
#include "map_fixtures.h"
#include "ndmwrite/synthetic.h"
#include "routing/path_search.h"
#include "routing/route_endpoint.h"
#include "mapdata/map_types.h"
#include "mapdata/square_raster.h"

namespace nivalo {

namespace {

// 4 x 3 grid, node = row * 4 + column, every block 100 m:
//
//   8 --- 9 --- 10 --- 11     row 2: road 3 (80 km/h)
//   |     |     |      |
//   4 --- 5 --- 6 ---- 7      row 1: road 2 (180 km/h; unpaved, barred to vehicle 3 by case)
//   |     |     |      |
//   0 --- 1 --- 2 ---- 3      row 0: road 1 (5 km/h)
//  roads 4..7 are the columns (80 km/h)
struct Grid : ::testing::Test {
  static constexpr int kColumns = 4, kRows = 3;

  void Write(uint8_t row1Grade, uint8_t row1Bar, bool row1OneWayEast,
             std::vector<TurnRestriction> restrictions = {}) {
    ndm::FileSpec spec = ndm::SyntheticGrid(kColumns, kRows);
    ndm::Routing& g = spec.maps[0].routing;
    g.roads[0].roadClass = 0;
    g.roads[1] = {7, row1Grade, uint8_t(row1OneWayEast ? 1 : 0), row1Bar};
    if (row1OneWayEast)
      for (uint32_t n = 0; n < g.adjacency.size(); ++n)
        std::erase_if(g.adjacency[n], [&](const GraphEdge& e) { return e.road == 2 && e.node < n; });
    g.restrictions = std::move(restrictions);
    file = mapfix::Open(spec);
    ASSERT_TRUE(file->map().ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false));
  }

  std::vector<uint32_t> Route(uint32_t from, uint32_t to, uint32_t mode, int vehicle, uint8_t unpaved,
                              bool noEarlyStop = true) {
    RoutingGraph& g = file->map().graph;
    g.SetRoutingParams(mode, 0.5f, 0.0695f, 100, vehicle, unpaved);
    g.ComputeCostFactors();
    CandidateList s = testgraph::At(from), e = testgraph::At(to);
    s.anyVariant = e.anyVariant = 1;
    std::vector<GraphEdge> path;
    if (!RouteBetween(g, s, e, noEarlyStop, path)) return {};
    return testgraph::Nodes(path);
  }

  std::unique_ptr<mapfix::OpenMap> file;
};

struct GridCase {
  const char* what;
  uint8_t grade, bar;
  uint32_t from, to, mode;
  int vehicle;
  uint8_t unpaved;
  std::vector<uint32_t> nodes;
};

TEST_F(Grid, TableOfRoutes) {
  const GridCase cases[] = {
      // what                              grade bar from to mode veh unp  route
      {"shortest keeps to row 0", 1, 0, 0, 3, 2, 0, 0, {0, 1, 2, 3}},
      {"fastest takes the fast row", 1, 0, 0, 3, 4, 0, 0, {0, 4, 5, 6, 7, 3}},
      {"unpaved fast row excluded", 0, 0, 0, 3, 4, 0, 0, {0, 4, 8, 9, 10, 11, 7, 3}},
      {"unpaved fast row allowed", 0, 0, 0, 3, 4, 0, 1, {0, 4, 5, 6, 7, 3}},
      {"vehicle 3 barred from row 1", 1, 4, 0, 3, 4, 3, 0, {0, 4, 8, 9, 10, 11, 7, 3}},
      {"vehicle 2 not barred", 1, 4, 0, 3, 4, 2, 0, {0, 4, 5, 6, 7, 3}},
  };
  for (const GridCase& c : cases) {
    SCOPED_TRACE(c.what);
    Write(c.grade, c.bar, false);
    EXPECT_EQ(Route(c.from, c.to, c.mode, c.vehicle, c.unpaved), c.nodes);
  }
}

TEST_F(Grid, TurnRestrictionAtTheFastRow) {
  // No turn at 4 from column road 4 (coming from 0) onto row road 2 towards 5: the fast row is
  // joined one block further on.
  Write(1, 0, false, {{0, 4, 5, 4, 2}});
  EXPECT_EQ(Route(0, 3, 4, 0, 0), (std::vector<uint32_t>{0, 4, 8, 9, 5, 6, 7, 3}));
}

// With the early stop the target is taken on its first discovery: 2 and 7 are both settled at
// cost 54, 2 first, and its slow last block (33) wins over 7's (9).
TEST_F(Grid, EarlyStopTakesTheFirstDiscovery) {
  Write(0, 0, false);
  EXPECT_EQ(Route(0, 3, 4, 0, 0, true), (std::vector<uint32_t>{0, 4, 8, 9, 10, 11, 7, 3}));
  EXPECT_EQ(Route(0, 3, 4, 0, 0, false), (std::vector<uint32_t>{0, 4, 8, 9, 10, 6, 2, 3}));
}

TEST_F(Grid, OneWayRowIsDrivenOneWayOnly) {
  Write(1, 0, true);
  EXPECT_EQ(Route(4, 7, 2, 0, 0), (std::vector<uint32_t>{4, 5, 6, 7}));
  std::vector<uint32_t> back = Route(7, 4, 2, 0, 0);
  ASSERT_EQ(back.size(), 6u);  // round the block by row 0 or row 2
  EXPECT_NE(back[1], 6u);
}

TEST_F(Grid, ReferenceAgreesOnTheWrittenMap) {
  Write(0, 4, false, {{0, 4, 5, 4, 2}});
  RoutingGraph& g = file->map().graph;
  for (uint32_t from = 0; from < 12; ++from)
    for (uint32_t to = 0; to < 12; ++to) {
      SCOPED_TRACE(::testing::Message() << from << " -> " << to);
      RoutingGraph h = g;
      CandidateList s1 = testgraph::At(from), e1 = testgraph::At(to), s2 = s1, e2 = e1;
      std::vector<GraphEdge> p1, p2;
      EXPECT_EQ(RouteBetween(g, s1, e1, false, p1), RouteBetween(h, s2, e2, false, p2, {nullptr, true}));
      EXPECT_EQ(p1, p2);
    }
}

}  // namespace


namespace {

// From a point on the slow row between nodes 0 and 1 to the border nodes 3 and 7 (fastest):
// the way to 3 runs along the fast row and comes down through 7, another border node.
TEST_F(Grid, RoutesToTheBorderAndDropThrough) {
  ndm::FileSpec spec = ndm::SyntheticGrid(kColumns, kRows);
  ndm::Routing& g = spec.maps[0].routing;
  g.roads[0].roadClass = 0;
  g.roads[1].roadClass = 7;
  ndm::GridOptions o;
  auto nodeAt = [&](int c, int r) { return MapPoint{o.originX + c * o.spacing, o.originY + r * o.spacing}; };
  g.borderNodes = {{3, nodeAt(3, 0).x, nodeAt(3, 0).y}, {7, nodeAt(3, 1).x, nodeAt(3, 1).y}};
  for (auto& [cell, square] : spec.maps[0].squares)
    for (ndm::Polyline& line : square.polylines) line.type = 3;  // a street type snapping looks for
  file = mapfix::Open(spec);
  MapFile& map = file->map();

  for (bool dropThrough : {false, true}) {
    SCOPED_TRACE(dropThrough);
    MapPoint p{nodeAt(0, 0).x + 80, nodeAt(0, 0).y + 10};
    SquareGrid q;
    mapfix::Window(q, p);
    RouteEndpoint ep;
    ASSERT_TRUE(AttachPointToRoadGraph(map, q, p, {0, 0}, ep, nullptr));
    ASSERT_EQ(ep.legs.size(), 2u);
    std::vector<EdgeRoute> routes;
    ASSERT_TRUE(RoutesToBorder(map, ep, routes, dropThrough));
    std::vector<std::vector<uint32_t>> paths;
    for (const EdgeRoute& r : routes) paths.push_back(testgraph::Nodes(r.path));
    if (dropThrough) {
      EXPECT_EQ(paths, (std::vector<std::vector<uint32_t>>{{1, 5, 6, 7}}));
    } else {
      EXPECT_EQ(paths, (std::vector<std::vector<uint32_t>>{{1, 5, 6, 7, 3}, {1, 5, 6, 7}}));
      EXPECT_EQ(routes[0].borderNode, 3u);
      // The lengths count from the point: the start's way to node 1 comes first.
      CandidateList c;
      ASSERT_TRUE(BuildCandidateList(ep, 26, c));
      EXPECT_EQ(routes[0].totalLength, 400u + c.items[1].distance);
    }
  }
  // A cancelled search finds nothing and leaves no temporary node behind.
  std::atomic<bool> cancel{true};
  CandidateList s = testgraph::At(0);
  std::vector<EdgeRoute> routes;
  PathQuery q;
  EXPECT_FALSE(q.RouteToEdge(map.graph, s, routes, {&cancel, false}));
  EXPECT_FALSE(q.HasTemporaryNodes());
}

}  // namespace

}  // namespace nivalo
