// The followed route and track routes over the town: drawn in their colours through the
// route's cell index, never while the route worker holds the route.
#include <gtest/gtest.h>

#include "paint_fixture.h"
#include "routing/route.h"
#include "support/view_fixes.h"

namespace nivalo::paintfix {
namespace {

void Fill(Route& route, std::initializer_list<MapPoint> points, uint32_t level = 0) {
  for (MapPoint p : points) {
    RoutePoint rp;
    rp.x = p.x;
    rp.y = p.y;
    rp.value = level;
    route.points.Append(rp);
  }
  route.InitCellIndex({kSquareSize});
  route.BuildCellIndex();
}

struct RoutePainting : ::testing::Test {
  RoutePainting() {
    set = LoadTown(v.dir);
    v.Load(set.get());
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
    v.view->routeColour = 0xFF00FF;
    v.view->trackRouteColour = 0x00FFFF;
  }
  PaintView v{120, 160};
  std::unique_ptr<MapSet> set;
};

TEST_F(RoutePainting, FollowedRouteAheadOfTheCurrentPoint) {
  Route route;
  Fill(route, {At(-300, -200), At(-300, 100), At(200, 100), At(200, 250)});
  route.currentIndex = 1;
  v.view->followedRouteSource = RouteSource::kTrack;
  v.view->followedRoute = &route;
  v.view->routeReady = 1;
  testing_support::SimulateFix(*v.view, At(-300, -200), 0, 0);  // a position: no passed part
  v.view->Paint();
  EXPECT_GT(v.Count(0xFF00FF), 100);
  // While the route worker runs, the route is not read and not drawn.
  v.view->BeginRouteWork();
  v.view->viewDirty = 1;
  v.view->Paint();
  EXPECT_EQ(v.Count(0xFF00FF), 0);
  v.view->EndRouteWork();
  v.view->ClearRouteWork();
  // Past the last point nothing of it is drawn.
  route.currentIndex = route.points.count();
  v.view->Paint();
  EXPECT_EQ(v.Count(0xFF00FF), 0);
}

TEST_F(RoutePainting, TrackRoutesButNotTheFollowedOneTwice) {
  Route track, followed;
  Fill(track, {At(-300, 250), At(300, 250)});
  Fill(followed, {At(-300, -250), At(300, -250)});
  v.view->trackRoutes = {&track, &followed};
  v.view->followedRoute = &followed;
  v.view->followedRouteSource = RouteSource::kTrack;
  v.view->routeReady = 0;
  v.view->Paint();
  EXPECT_GT(v.Count(0x00FFFF), 50);
  POINT p;
  ASSERT_TRUE(v.view->WorldToScreen(At(0, -250), &p));
  EXPECT_NE(v.Pixel(p.x, p.y), ColorToRgb565(0x00FFFF));
}

// The mean row of the track route's pixels, and how many there are.
std::pair<double, int32_t> RouteRows(const PaintView& v, COLORREF colour) {
  double sum = 0;
  int32_t n = 0;
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x)
      if (v.Pixel(x, y) == ColorToRgb565(colour)) sum += y, ++n;
  return {n ? sum / n : 0, n};
}

TEST_F(RoutePainting, RoutePointsRiseByTheirLevelOnlyInTheTiltedView) {
  for (bool tilted : {false, true}) {
    std::pair<double, int32_t> rows[2];
    for (uint32_t level : {0u, 400u}) {  // quarter metres: ground and 100 m up
      Route track;
      Fill(track, {At(-200, 150), At(0, 150), At(200, 150)}, level);
      v.view->trackRoutes = {&track};
      v.Apply(ViewParams{"", MapSkin::kDay, tilted, 0});
      v.view->trackRouteColour = 0x00FFFF;  // the skin sets its own
      v.view->Paint();
      rows[level ? 1 : 0] = RouteRows(v, 0x00FFFF);
      v.view->trackRoutes.clear();
    }
    ASSERT_GT(rows[0].second, 20) << tilted;
    ASSERT_GT(rows[1].second, 20) << tilted;
    if (tilted) {
      EXPECT_LT(rows[1].first, rows[0].first - 5.0);  // higher up the screen
    } else {
      EXPECT_EQ(rows[1].first, rows[0].first);
      EXPECT_EQ(rows[1].second, rows[0].second);
    }
  }
}

// On a coarser layer a piece is drawn as one line of its own points, starting at the range's
// first point; on the finest layer each run starts at the point before it, so that it joins
// the part behind.
TEST(RouteRange, CoarseLayersDrawThePieceFromTheRangeOnward) {
  PaintView v(120, 160);
  ndm::FileSpec spec = TownSquare();
  spec.maps.emplace_back();
  spec.maps.back().squareSize = 3600;
  spec.maps.back().Square(int32_t(kLongitude), int32_t(kLatitude)).polygons.push_back(
      Box(0x14, -900, -900, 900, 900));
  auto set = LoadTown(v.dir, spec);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.view->Paint();
  ASSERT_EQ(v.view->layerTable.size(), 2u);
  Route route;
  for (MapPoint p : {At(-300, -200), At(-300, 100), At(200, 100), At(200, 250)}) {
    RoutePoint rp;
    rp.x = p.x;
    rp.y = p.y;
    route.points.Append(rp);
  }
  route.InitCellIndex({kSquareSize, 3600});
  route.BuildCellIndex();
  POINT behind, ahead;
  ASSERT_TRUE(v.view->WorldToScreen(At(-300, -50), &behind));  // on the segment 0 - 1
  ASSERT_TRUE(v.view->WorldToScreen(At(0, 100), &ahead));      // on the segment 1 - 2
  for (uint32_t size : {kSquareSize, 3600u}) {
    v.view->consideredSize = size;
    v.view->visibleCells.SetSquareSize(size);
    v.view->visibleCells.SetFromPolygon(v.view->visibleCornersDeg);
    v.view->canvas->FillRect(v.view->viewRect, 0xFFFFFF);
    v.view->canvas->SetLineStipple(0xFFFF);
    v.view->canvas->SetPenWidth(3);
    v.view->canvas->SetPenColor(0xFF00FF);
    v.view->DrawRouteRange(v.view->projection, route, 1, 2);
    const uint16_t magenta = ColorToRgb565(0xFF00FF);
    EXPECT_EQ(v.Pixel(ahead.x, ahead.y), magenta) << size;
    EXPECT_EQ(v.Pixel(behind.x, behind.y) == magenta, size == kSquareSize) << size;
  }
}

}  // namespace
}  // namespace nivalo::paintfix
