#include "routing/route_endpoint.h"

#include <gtest/gtest.h>

#include "map_fixtures.h"
#include "routing/road_geometry.h"
#include "mapdata/map_types.h"
#include "mapdata/square_raster.h"

namespace nivalo {

using mapfix::At;
using mapfix::Corner;

namespace {

// Square (kCol, kRow), offsets in units from its corner; N = linked node.
//
//   y=1400..1600  ring road 4: R1 here, R2 beyond the east border (no nodes at all)
//
//   y=by (north border) ......... road 3 piece B goes on north to N3 at by+300
//                                  |
//   y=300                          | road 3 piece A (no nodes)
//   y=100  N0 ---- . ---- . ---- N1 ====> . ====> N2        (x = 1300)
//          100    300    500    700     900    1100
//          road 1 (two-way)      road 2 (one-way, eastwards)
struct Streets : ::testing::Test {
  void SetUp() override {
    ndm::FileSpec f;
    ndm::MapSpec m;
    m.level = 26;
    m.squareSize = mapfix::kSquareSize;
    const int32_t bx = Corner(mapfix::kCol + 1) - Corner(mapfix::kCol);
    by = Corner(mapfix::kRow + 1) - Corner(mapfix::kRow);
    auto& home = m.Square(mapfix::kCol, mapfix::kRow);
    home.polylines.push_back({3, {At(100, 100), At(300, 100), At(500, 100), At(700, 100)}, {}, u"Tverskaya", true, 1, {{0, 0, 0}, {3, 0, 1}}});
    home.polylines.push_back({3, {At(700, 100), At(900, 100), At(1100, 100)}, {}, u"", true, 2, {{0, 0, 1}, {2, 0, 2}}});
    home.polylines.push_back({3, {At(1300, 300), At(1300, by)}, {}, u"", true, 3, {}});
    home.polylines.push_back({3, {At(bx, 1400), At(1500, 1400), At(1500, 1600), At(bx, 1600)}, {}, u"Ring", true, 4, {}});
    m.Square(mapfix::kCol, mapfix::kRow + 1)
        .polylines.push_back({3, {At(1300, by), At(1300, by + 300)}, {}, u"", true, 3, {{1, 0, 3}}});
    m.Square(mapfix::kCol + 1, mapfix::kRow)
        .polylines.push_back({12, {At(bx, 1600), At(bx + 300, 1600), At(bx + 300, 1400), At(bx, 1400)}, {}, u"Ring", true, 4, {}});
    m.routing.roads = {{3, 1, 0, 0}, {3, 1, 1, 0}, {3, 1, 0, 0}, {3, 1, 0, 0}};
    m.routing.adjacency = {{{1, 1, 75}}, {{1, 0, 75}, {2, 2, 75}}, {}, {}};
    f.maps.push_back(std::move(m));
    file = mapfix::Open(f);
  }

  // Attaches P with the given role and heading; false when no leg was made.
  bool Attach(MapPoint p, uint32_t role, MapPoint heading, RouteEndpoint& ep, SquareCache* cache = nullptr) {
    SquareGrid q;
    mapfix::Window(q, p);
    ep.role = role;
    ep.point = {p.x, p.y, 0};
    return AttachPointToRoadGraph(file->map(), q, p, heading, ep, cache);
  }

  static std::vector<MapPoint> Points(const EndpointLeg& leg) {
    std::vector<MapPoint> out;
    for (const ValuePoint& v : leg.points) out.push_back({v.x, v.y});
    return out;
  }
  static std::vector<uint32_t> LegNodes(const RouteEndpoint& ep) {
    std::vector<uint32_t> out;
    for (const EndpointLeg& l : ep.legs) out.push_back(l.Node());
    return out;
  }

  int32_t by = 0;
  std::unique_ptr<mapfix::OpenMap> file;
};

TEST_F(Streets, PointBetweenTwoNodesGetsBothLegs) {
  RouteEndpoint ep;
  ASSERT_TRUE(Attach(At(400, 130), 0, {0, 0}, ep));
  EXPECT_EQ(ep.segmentIndex, 1u);
  EXPECT_EQ(ep.onVertex, 0u);
  EXPECT_EQ(ep.name, u"Tverskaya");
  EXPECT_NEAR(ep.projected.y, At(0, 100).y, 1);
  EXPECT_NEAR(ep.projected.x, At(400, 0).x, 1);
  MapPoint proj{ep.projected.x, ep.projected.y};
  ASSERT_EQ(ep.legs.size(), 2u);
  EXPECT_EQ(Points(ep.legs[0]), (std::vector<MapPoint>{proj, At(300, 100), At(100, 100)}));
  EXPECT_EQ(Points(ep.legs[1]), (std::vector<MapPoint>{proj, At(500, 100), At(700, 100)}));
  EXPECT_EQ(LegNodes(ep), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(ep.sectionEnds, (std::vector<SectionEnd>{{1, 0, 0}, {1, 1, 0}}));
  EXPECT_EQ(ep.legs[0].PointIndex(), 0u);
  EXPECT_EQ(ep.legs[1].PointIndex(), 3u);
  EXPECT_EQ(ep.map, &file->map());
}

struct DirectionCase {
  const char* what;
  MapPoint p;
  uint32_t role;
  MapPoint heading;
  std::vector<uint32_t> legNodes;  // in leg order
};

TEST_F(Streets, AllowedDirections) {
  const DirectionCase cases[] = {
      // what                                  point          role heading    legs to
      {"one-way start: forward only", At(1000, 130), 0, {0, 0}, {2}},
      {"one-way end: backward only", At(1000, 130), 1, {0, 0}, {1}},
      {"one-way, no role: both", At(1000, 130), 2, {0, 0}, {1, 2}},
      {"two-way start heading back", At(400, 130), 0, {-10, 0}, {0}},
      {"two-way start heading on", At(400, 130), 0, {10, 0}, {1}},
      {"two-way end heading on", At(400, 130), 1, {10, 0}, {0, 1}},
      {"two-way start across", At(400, 130), 0, {0, 10}, {0, 1}},
  };
  for (const DirectionCase& c : cases) {
    SCOPED_TRACE(c.what);
    RouteEndpoint ep;
    ASSERT_TRUE(Attach(c.p, c.role, c.heading, ep));
    EXPECT_EQ(LegNodes(ep), c.legNodes);
    EXPECT_EQ(ep.sectionEnds.size(), 2u);  // both ends, allowed or not
  }
}

TEST_F(Streets, EndLegsRunFromTheNodeToThePoint) {
  RouteEndpoint ep;
  ASSERT_TRUE(Attach(At(1000, 130), 1, {0, 0}, ep));
  ASSERT_EQ(ep.legs.size(), 1u);
  MapPoint proj{ep.projected.x, ep.projected.y};
  EXPECT_EQ(Points(ep.legs[0]), (std::vector<MapPoint>{At(700, 100), At(900, 100), proj}));
}

TEST_F(Streets, HeadingAgainstAOneWayRoadTakesTheNearestAgreeingRoad) {
  RouteEndpoint ep;
  // Road 2 is nearer but runs east; heading west the two-way road 1 is taken, at its end node.
  ASSERT_TRUE(Attach(At(800, 130), 0, {-100, 0}, ep));
  EXPECT_EQ(ep.name, u"Tverskaya");
  EXPECT_EQ(ep.onVertex, 1u);
  EXPECT_EQ(ep.vertexIndex, 3u);
  ASSERT_EQ(ep.legs.size(), 1u);  // on a linked point: one leg, any variant will do
  EXPECT_EQ(ep.legs[0].Node(), 1u);
  EXPECT_EQ(Points(ep.legs[0]), (std::vector<MapPoint>{At(700, 100)}));
  CandidateList list;
  ASSERT_TRUE(BuildCandidateList(ep, 26, list));
  EXPECT_EQ(list.anyVariant, 1);
  // Heading east the one-way road agrees.
  RouteEndpoint east;
  ASSERT_TRUE(Attach(At(800, 130), 0, {100, 0}, east));
  EXPECT_EQ(LegNodes(east), (std::vector<uint32_t>{2}));
}

TEST_F(Streets, RoadWithoutNodesIsFollowedIntoTheNextSquare) {
  RouteEndpoint ep;
  ASSERT_TRUE(Attach(At(1330, 800), 2, {0, 0}, ep));
  // Southwards the road just ends: no node, no leg. Northwards it crosses into the next square.
  ASSERT_EQ(ep.legs.size(), 1u);
  const EndpointLeg& leg = ep.legs[0];
  EXPECT_EQ(leg.Node(), 3u);
  EXPECT_EQ(leg.Road(), 3u);
  EXPECT_EQ(leg.squareId, ndm::CellId(mapfix::kCol, mapfix::kRow + 1, 1296000 / mapfix::kSquareSize));
  EXPECT_EQ((MapPoint{leg.point.x, leg.point.y}), At(1300, by + 300));
  MapPoint proj{ep.projected.x, ep.projected.y};
  EXPECT_EQ(Points(leg), (std::vector<MapPoint>{proj, At(1300, by), At(1300, by + 300)}));
  EXPECT_EQ(ep.sectionEnds, (std::vector<SectionEnd>{{3, 3, 0}}));
  // The node's polyline lives in a square the endpoint keeps, also in a copy.
  RouteEndpoint copy = ep;
  ep = RouteEndpoint{};
  ASSERT_NE(copy.legs[0].polyline, nullptr);
  EXPECT_EQ(copy.legs[0].polyline->roadId, 3u);
}

TEST_F(Streets, RingRoadWithoutNodesEnds) {
  RouteEndpoint ep;
  EXPECT_FALSE(Attach(At(1520, 1500), 2, {0, 0}, ep));
  EXPECT_TRUE(ep.legs.empty());
  EXPECT_TRUE(ep.sectionEnds.empty());
  EXPECT_EQ(ep.name, u"Ring");
}

TEST_F(Streets, SquareCacheKeepsTheSquaresRead) {
  SquareCache cache;
  RouteEndpoint ep;
  ASSERT_TRUE(Attach(At(400, 130), 0, {0, 0}, ep, &cache));
  EXPECT_GE(cache.count(), 1u);
  EXPECT_TRUE(ep.keepAlive.empty());
  EXPECT_NE(cache.Find(ep.legs[0].squareId, &file->map()), nullptr);
}

TEST_F(Streets, NoRoadInReach) {
  RouteEndpoint ep;
  SquareGrid q;
  MapPoint far = {At(0, 0).x + 200000, At(0, 0).y};
  mapfix::Window(q, far, 100);
  EXPECT_FALSE(AttachPointToRoadGraph(file->map(), q, far, {0, 0}, ep, nullptr));
  EXPECT_EQ(ep.map, nullptr);
}

// Legs that start and end inside one road section.
struct SameRoadCase {
  const char* what;
  int32_t startX, endX;
  int expected;
  std::vector<int32_t> via;  // x of the road points between the two projections
};

TEST_F(Streets, LegsInsideOneRoad) {
  const SameRoadCase cases[] = {
      // what                         start  end  result  points in between
      {"same segment, ahead", 320, 450, 0, {}},
      {"same segment, behind", 450, 320, 0, {}},
      {"next segment", 350, 600, 0, {500}},
      {"two segments back", 650, 150, 0, {500, 300}},
  };
  for (const SameRoadCase& c : cases) {
    SCOPED_TRACE(c.what);
    RouteEndpoint s, e;
    ASSERT_TRUE(Attach(At(c.startX, 130), 0, {0, 0}, s));
    ASSERT_TRUE(Attach(At(c.endX, 130), 1, {0, 0}, e));
    std::vector<GraphEdge> path;
    ASSERT_EQ(SolveOnSameSection(s, e), c.expected);
    ASSERT_EQ(s.legs.size(), 1u);
    EXPECT_TRUE(e.legs.empty());
    std::vector<MapPoint> want{{s.projected.x, s.projected.y}};
    for (int32_t x : c.via) want.push_back(At(x, 100));
    want.push_back({e.projected.x, e.projected.y});
    EXPECT_EQ(Points(s.legs[0]), want);
  }
}

TEST_F(Streets, RouteBetweenEndpointsSearchesAcrossRoads) {
  RouteEndpoint s, e;
  ASSERT_TRUE(Attach(At(400, 130), 0, {0, 0}, s));
  ASSERT_TRUE(Attach(At(1000, 130), 1, {0, 0}, e));
  std::vector<GraphEdge> path;
  ASSERT_TRUE(RouteBetweenEndpoints(file->map(), s, e, path));
  // From node 1 the route takes road 2; the start keeps only its leg towards node 1.
  EXPECT_EQ(path, (std::vector<GraphEdge>{{2, 1, 0}}));
  ASSERT_EQ(s.legs.size(), 1u);
  EXPECT_EQ(s.legs[0].Node(), 1u);
  ASSERT_EQ(e.legs.size(), 1u);
  EXPECT_EQ(e.legs[0].Node(), 1u);
  // The other way round the one-way road cannot be driven.
  RouteEndpoint s2, e2;
  ASSERT_TRUE(Attach(At(1000, 130), 0, {0, 0}, s2));
  ASSERT_TRUE(Attach(At(400, 130), 1, {0, 0}, e2));
  path.clear();
  EXPECT_FALSE(RouteBetweenEndpoints(file->map(), s2, e2, path));
}

TEST_F(Streets, CandidatesCarryTheOtherEndOfTheSection) {
  RouteEndpoint ep;
  ASSERT_TRUE(Attach(At(400, 130), 0, {0, 0}, ep));
  CandidateList list;
  ASSERT_TRUE(BuildCandidateList(ep, 26, list));
  EXPECT_EQ(list.anyVariant, 0);
  ASSERT_EQ(list.items.size(), 2u);
  EXPECT_EQ(list.items[0].node, 0u);
  EXPECT_EQ(list.items[0].otherNode, 1u);
  EXPECT_EQ(list.items[1].node, 1u);
  EXPECT_EQ(list.items[1].otherNode, 0u);
  // 300 units of longitude at 55.7 N: about 101 m.
  EXPECT_NEAR(list.items[0].distance, 101, 2);
  ep.legs.resize(3);
  EXPECT_FALSE(BuildCandidateList(ep, 26, list));
}

TEST_F(Streets, BorderNodeSquaresNearACorner) {
  MapFile& map = file->map();
  map.graph.borderNodes[77] = At(-1, -1);  // next to the south-west corner of the home square
  map.graph.borderNodes[78] = At(600, 600);
  std::vector<uint32_t> squares;
  // Only the home square and its north and east neighbours exist in this map.
  ASSERT_TRUE(BorderNodeSquares(map, 77, squares));
  EXPECT_EQ(squares, (std::vector<uint32_t>{ndm::CellId(mapfix::kCol, mapfix::kRow, 36000)}));
  squares.clear();
  ASSERT_TRUE(BorderNodeSquares(map, 78, squares));
  EXPECT_EQ(squares.size(), 1u);
  squares.clear();
  EXPECT_FALSE(BorderNodeSquares(map, 79, squares));
}

}  // namespace


namespace {

// Road following towards a node that the ring road does not carry goes round once and stops.
TEST_F(Streets, SectionSearchRoundARingEnds) {
  MapFile& map = file->map();
  SquareCache cache;
  Square* home = map.LoadSquareById(ndm::CellId(mapfix::kCol, mapfix::kRow, 36000), kMaskPolylines);
  ASSERT_NE(home, nullptr);
  cache.Insert(home);
  MapPolyline* r1 = home->FindPolylineByRoadId(4);
  ASSERT_NE(r1, nullptr);
  MapPoint exit = r1->points[r1->points.count() - 1];
  AdjacentLink link;
  Square* east = GetAdjSquare(&map, home, exit, 4, &cache, nullptr, &link);
  ASSERT_NE(east, nullptr);
  ValuePointArray out;
  EXPECT_EQ(FindSectionForward(map, east, *r1, {4, 99}, 1, out, cache), nullptr);
  EXPECT_EQ(out.count(), 0u);
}

// A winding road between two nodes: its bends carry no node. Road 2 goes on straight.
//
//        B1          B3          B5          (y = 300)
//       /  \        /  \        /  \         .
//   N0 /    \  B2  /    \  B4  /    \ N1 ------ . ------ N2   (y = 100)
//  x=100      300        500        700       900      1100
struct BendyRoad : ::testing::Test {
  void SetUp() override {
    ndm::FileSpec f;
    ndm::MapSpec m;
    m.level = 26;
    m.squareSize = mapfix::kSquareSize;
    auto& home = m.Square(mapfix::kCol, mapfix::kRow);
    home.polylines.push_back({3, {At(100, 100), At(200, 300), At(300, 100), At(400, 300), At(500, 100),
                                  At(600, 300), At(700, 100)},
                              {}, u"Serpentine", true, 1, {{0, 0, 0}, {6, 0, 1}}});
    home.polylines.push_back({3, {At(700, 100), At(900, 100), At(1100, 100)}, {}, u"Straight", true, 2,
                              {{0, 0, 1}, {2, 0, 2}}});
    m.routing.roads = {{3, 1, 0, 0}, {3, 1, 0, 0}};
    m.routing.adjacency = {{{1, 1, 150}}, {{1, 0, 150}, {2, 2, 75}}, {{2, 1, 75}}};
    f.maps.push_back(std::move(m));
    file = mapfix::Open(f);
  }
  bool Attach(MapPoint p, uint32_t role, RouteEndpoint& ep) {
    SquareGrid q;
    mapfix::Window(q, p);
    ep.role = role;
    ep.point = {p.x, p.y, 0};
    return AttachPointToRoadGraph(file->map(), q, p, {0, 0}, ep, nullptr);
  }
  std::unique_ptr<mapfix::OpenMap> file;
};

TEST_F(BendyRoad, PointsNearEveryBendAreRouted) {
  const MapPoint bends[] = {{200, 300}, {300, 100}, {400, 300}, {500, 100}, {600, 300}};
  const MapPoint offsets[] = {{0, 0}, {0, 40}, {0, -40}, {30, 0}, {-30, 0}, {25, 25}, {-25, -25}, {3, 60}};
  for (MapPoint b : bends)
    for (MapPoint o : offsets)
      for (uint32_t role : {0u, 1u}) {
        SCOPED_TRACE(::testing::Message() << "bend " << b.x << "," << b.y << " offset " << o.x << ","
                                          << o.y << " role " << role);
        RouteEndpoint bend, other;
        ASSERT_TRUE(Attach(At(b.x + o.x, b.y + o.y), role, bend));
        ASSERT_TRUE(Attach(At(1000, 130), 1 - role, other));
        EXPECT_EQ(bend.onVertex, 0u);  // a bend is no node
        for (const EndpointLeg& leg : bend.legs)
          for (uint32_t i = 1; i < leg.points.count(); ++i)
            EXPECT_FALSE(leg.points[i].x == leg.points[i - 1].x && leg.points[i].y == leg.points[i - 1].y)
                << "the same point twice in a leg";
        CandidateList list;
        EXPECT_TRUE(BuildCandidateList(bend, 26, list));
        std::vector<GraphEdge> path;
        RouteEndpoint& start = role == 0 ? bend : other;
        RouteEndpoint& end = role == 0 ? other : bend;
        EXPECT_TRUE(RouteBetweenEndpoints(file->map(), start, end, path));
      }
}

}  // namespace

}  // namespace nivalo
