#include "routing/road_geometry.h"

#include <gtest/gtest.h>

#include "app/tracer.h"
#include "map_fixtures.h"
#include "mapdata/map_types.h"

namespace nivalo {

using mapfix::At;
using mapfix::Corner;

namespace {

// Road 1 crosses from square A (home) into square B (east) at the border point bx; the
// polylines are cut there, as in map files. N = node.
//
//        square A                          | square B (roundabout type, values 5 6 7)
//   N0 (200) ---- 600 ---- N1 (1000) ---- bx ---- N2 (bx+300) ---- N3 (bx+600)     y = 100
struct AcrossBorder : ::testing::Test {
  void SetUp() override {
    ndm::FileSpec f;
    ndm::MapSpec m = mapfix::Level26Map();
    bx = mapfix::BorderX();
    m.Square(mapfix::kCol, mapfix::kRow)
        .polylines.push_back({3, {At(200, 100), At(600, 100), At(1000, 100), At(bx, 100)}, {}, u"Arbat", true, 1, {{0, 0, 0}, {2, 0, 1}}});
    m.Square(mapfix::kCol + 1, mapfix::kRow)
        .polylines.push_back({12, {At(bx, 100), At(bx + 300, 100), At(bx + 600, 100)}, {5, 6, 7}, u"Circle", true, 1, {{1, 0, 2}, {2, 0, 3}}});
    m.routing.roads = {{4, 1, 0, 0}};
    m.routing.adjacency = {{{1, 1, 50}}, {{1, 0, 50}, {1, 2, 90}}, {{1, 1, 90}, {1, 3, 50}}, {{1, 2, 50}}};
    f.maps.push_back(std::move(m));
    file = mapfix::Open(f);
    a = ndm::CellId(mapfix::kCol, mapfix::kRow, 36000);
    b = ndm::CellId(mapfix::kCol + 1, mapfix::kRow, 36000);
  }

  static std::vector<MapPoint> Xy(const RoutePointArray& pts) {
    std::vector<MapPoint> out;
    for (const RoutePoint& p : pts) out.push_back({p.x, p.y});
    return out;
  }
  static std::vector<int32_t> NodeIds(const RoutePointArray& pts) {
    std::vector<int32_t> out;
    for (const RoutePoint& p : pts) out.push_back(p.nodeId);
    return out;
  }

  int32_t bx = 0;
  uint32_t a = 0, b = 0;
  std::unique_ptr<mapfix::OpenMap> file;
};

TEST_F(AcrossBorder, ForwardAcrossTheSquareBorder) {
  // As after a search: the adjacency gives the out-edge counts.
  ASSERT_TRUE(file->map().ReadRoutingInfo(RO_ADJUSTMENT | RO_ROADPARAM | RO_RESTRICT | RO_EXTNODES, false));
  std::vector<GraphEdge> path = {{1, 0, 0}, {1, 1, 50}, {1, 2, 90}, {1, 3, 50}};
  for (bool withCache : {false, true}) {
    SCOPED_TRACE(withCache);
    SquareCache cache;
    RoutePointArray pts;
    StreetNameSet names;
    ASSERT_TRUE(RouteFromNodeX(file->map(), a, path, pts, names, withCache ? &cache : nullptr));
    EXPECT_EQ(Xy(pts), (std::vector<MapPoint>{At(200, 100), At(600, 100), At(1000, 100), At(bx, 100),
                                              At(bx + 300, 100), At(bx + 600, 100)}));
    EXPECT_EQ(NodeIds(pts), (std::vector<int32_t>{0, -1, 1, -1, 2, 3}));
    EXPECT_EQ(*pts[0].name, u"Arbat");
    EXPECT_EQ(*pts[4].name, u"Circle");
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(pts[0].speed, 80);
    // Only the first point has grade bits; section ends add their node's out-edge count; the
    // roundabout bit comes from the polyline that holds each section's node.
    EXPECT_EQ(pts[0].flags, (1 << 4) | 1);
    EXPECT_EQ(pts[1].flags, 0);
    EXPECT_EQ(pts[2].flags, 2);
    EXPECT_EQ(pts[3].flags, kRoutePointRoundabout);
    EXPECT_EQ(pts[4].flags, kRoutePointRoundabout | 2);
    EXPECT_EQ(pts[4].value, 6u);
    EXPECT_EQ(pts[5].roadId, 1);
  }
}

TEST_F(AcrossBorder, BackwardAcrossTheSquareBorder) {
  std::vector<GraphEdge> path = {{1, 3, 0}, {1, 2, 50}, {1, 1, 90}, {1, 0, 50}};
  RoutePointArray pts;
  StreetNameSet names;
  ASSERT_TRUE(RouteFromNodeX(file->map(), b, path, pts, names, nullptr));
  // Inside one polyline a target before the current link is appended in reverse.
  EXPECT_EQ(Xy(pts), (std::vector<MapPoint>{At(bx + 600, 100), At(bx + 300, 100), At(bx, 100),
                                            At(1000, 100), At(600, 100), At(200, 100)}));
  EXPECT_EQ(NodeIds(pts), (std::vector<int32_t>{3, 2, -1, 1, -1, 0}));
}

TEST_F(AcrossBorder, SingleEntryIsTheNodePoint) {
  RoutePointArray pts;
  StreetNameSet names;
  ASSERT_TRUE(RouteFromNodeX(file->map(), b, {{1, 2, 0}}, pts, names, nullptr));
  ASSERT_EQ(pts.count(), 1u);
  EXPECT_EQ((MapPoint{pts[0].x, pts[0].y}), At(bx + 300, 100));
  EXPECT_EQ(pts[0].value, 6u);
  EXPECT_EQ(pts[0].nodeId, 2);
  pts.SetCount(0);
  EXPECT_FALSE(RouteFromNodeX(file->map(), b, {{1, 9, 0}}, pts, names, nullptr));
  EXPECT_TRUE(pts.empty());
}

TEST_F(AcrossBorder, UnfollowablePathLeavesNoPoints) {
  RoutePointArray pts;
  pts.Append(RoutePoint{});
  StreetNameSet names;
  SquareCache cache;
  EXPECT_FALSE(RouteFromNodeX(file->map(), a, {{1, 0, 0}, {1, 7, 10}}, pts, names, &cache));
  EXPECT_EQ(pts.count(), 1u);  // what was there before stays
  EXPECT_FALSE(RouteFromNodeX(file->map(), a, {}, pts, names, &cache));
  EXPECT_FALSE(RouteFromNodeX(file->map(), 12345, {{1, 0, 0}, {1, 1, 5}}, pts, names, &cache));
}

// Node 0 is carried by two polylines of road 1 in square A: first a dead end inside the square,
// then the piece that ends on the border, where road 1 goes on in square B to node 1.
//
//        square A                                   | square B
//   N0 (200, 100) ---- (500, 300)      (800, 100) -- N0 (bx) ---- N1 (bx + 300)        y = 100
struct TwoPiecesAtTheFirstNode : ::testing::Test {
  void SetUp() override {
    ndm::FileSpec f;
    ndm::MapSpec m = mapfix::Level26Map();
    bx = mapfix::BorderX();
    auto& home = m.Square(mapfix::kCol, mapfix::kRow).polylines;
    home.push_back({3, {At(200, 100), At(500, 300)}, {}, u"Spur", true, 1, {{0, 0, 0}}});
    home.push_back({3, {At(800, 100), At(bx, 100)}, {}, u"Arbat", true, 1, {{1, 0, 0}}});
    m.Square(mapfix::kCol + 1, mapfix::kRow)
        .polylines.push_back({3, {At(bx, 100), At(bx + 300, 100)}, {}, u"Arbat", true, 1, {{1, 0, 1}}});
    m.routing.roads = {{4, 1, 0, 0}};
    m.routing.adjacency = {{{1, 1, 300}}, {{1, 0, 300}}};
    f.maps.push_back(std::move(m));
    file = mapfix::Open(f);
    a = ndm::CellId(mapfix::kCol, mapfix::kRow, 36000);
    b = ndm::CellId(mapfix::kCol + 1, mapfix::kRow, 36000);
  }
  int32_t bx = 0;
  uint32_t a = 0, b = 0;
  std::unique_ptr<mapfix::OpenMap> file;
};

TEST_F(TwoPiecesAtTheFirstNode, AFailedPolylineGivesWayToTheNextAndLeavesNoPoints) {
  for (bool withCache : {false, true}) {
    SCOPED_TRACE(withCache);
    SquareCache cache;
    RoutePointArray pts;
    StreetNameSet names;
    ASSERT_NE(TracerOpen((file->dir.device() + u"tracer.txt").c_str()), nullptr);
    const bool found = RouteFromNodeX(file->map(), a, {{1, 0, 0}, {1, 1, 300}}, pts, names,
                                      withCache ? &cache : nullptr);
    TracerClose();
    ASSERT_TRUE(found);
    const std::string log = file->dir.ReadFile("tracer.txt");
    auto count = [&log](const std::string& what) {
      int n = 0;
      for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) ++n;
      return n;
    };
    EXPECT_EQ(count("start RouteFromNodeX: 0"), 2) << log;
    EXPECT_EQ(count(" Restore failed"), 1) << log;
    // The spur's attempt left nothing: the route starts at the second piece's node point.
    ASSERT_EQ(pts.count(), 2u);
    EXPECT_EQ((MapPoint{pts[0].x, pts[0].y}), At(bx, 100));
    EXPECT_EQ(pts[0].nodeId, 0);
    EXPECT_EQ((MapPoint{pts[1].x, pts[1].y}), At(bx + 300, 100));
    EXPECT_EQ(pts[1].nodeId, 1);
  }
}

// Road following takes a polyline whose end lies within the touching distance of the entry
// point: at level 26 the tolerance is 2 units, so a squared distance of 2 x 2 = 4 touches and 5
// does not.
TEST_F(TwoPiecesAtTheFirstNode, AnEndTouchesWithinTwiceTheTolerance) {
  struct Case {
    int32_t dx, dy;
    int result;
  };
  const Case cases[] = {{0, 0, 1}, {2, 0, 1}, {0, -2, 1}, {1, 1, 1}, {2, 1, -1}, {1, 2, -1}, {3, 0, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.dx << ", " << c.dy);
    SquareCache cache;
    Square* east = file->map().LoadSquareById(b, kMaskPolylines);
    ASSERT_NE(east, nullptr);
    cache.Insert(east);
    Square* square = east;
    MapPoint entry = At(bx + c.dx, 100 + c.dy);
    ValuePointArray out;
    EXPECT_EQ(FindSectionInSquare(file->map(), square, entry, {1, 1}, out, cache), c.result);
    if (c.result == 1) {
      ASSERT_EQ(out.count(), 1u);
      EXPECT_EQ((MapPoint{out[0].x, out[0].y}), At(bx + 300, 100));
    } else {
      EXPECT_EQ(out.count(), 0u);
      EXPECT_EQ(square, nullptr);
    }
  }
}

TEST(RoadTolerance, ByLevel) {
  EXPECT_EQ(RoadTolerance(26), 2);
  EXPECT_EQ(RoadTolerance(25), 1);
  EXPECT_EQ(RoadTolerance(24), 0);
}

}  // namespace

}  // namespace nivalo
