// The followed route and track routes over the town: drawn in their colours through the
// route's cell index, never while the route worker holds the route.
#include <gtest/gtest.h>

#include <cstdio>

#include "paint_fixture.h"
#include "routing/route.h"
#include "support/c_locale.h"
#include "support/guide_steps.h"
#include "support/view_fixes.h"

namespace nivalo::paintfix {
namespace {

// The skin's route colour; track routes keep the view's own.
constexpr COLORREF kFollowed = 0x00FFFF, kTrack = 0xFF00FF;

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
    v.dir.WriteFile("day.skn", std::string(kDaySkin) + "[COMMON]\nRouteColor=00FFFF\n");
    v.Load(set.get());
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  }
  // A track file through the points, loaded as the program loads a track route.
  void AddTrackRoute(const std::string& name, std::initializer_list<MapPoint> points) {
    std::string text =
        "OziExplorer Track Point File Version 2.1\r\nWGS 84\r\nAltitude is in Feet\r\n"
        "Reserved 3\r\n0,2,255,track,0,0,2,8421376\r\n" + std::to_string(points.size()) + "\r\n";
    const double degreesPerUnit = 360.0 / double(int64_t(1) << 26);
    for (MapPoint p : points)
      text += testing_support::FormatC("%.7f,%.7f,0,0,0,,\r\n", p.y * degreesPerUnit,
                                       p.x * degreesPerUnit);
    v.dir.WriteFile(name, text);
    ASSERT_TRUE(v.view->AddTrackRoute(v.dir.device() + std::u16string(name.begin(), name.end())));
  }
  // The track route under a tap at the map point becomes the selected one.
  void TapTrackRoute(MapPoint p) {
    POINT s;
    ASSERT_TRUE(v.view->Camera().WorldToScreen(p, &s));
    ObjectHitList hits;
    v.view->FindObjectsAt(s, 0, &hits, 20);
    ASSERT_EQ(hits.best, &hits.trackRoute);
  }
  PaintView v{120, 160};
  std::unique_ptr<MapSet> set;
};

TEST_F(RoutePainting, FollowedRouteAheadOfThePosition) {
  AddTrackRoute("drive.plt", {At(-300, -200), At(-300, 100), At(200, 100), At(200, 250)});
  v.Frame();
  TapTrackRoute(At(-300, -100));
  // A position on the first segment, heading north along it: nothing of the route is behind.
  testing_support::SimulateFix(*v.view, At(-300, -200), 30, 0);
  ASSERT_TRUE(v.view->FollowReadyRoute(RouteSource::kTrack));
  Route& route = *v.view->State().trackRoutes[0];
  ASSERT_EQ(v.view->Guidance().Followed(), &route);
  v.Frame();
  EXPECT_GT(v.Count(kFollowed), 100);
  EXPECT_EQ(v.Count(kTrack), 0);  // the followed track route is not drawn as a track route
  // While the route worker runs, the route is not read and not drawn.
  v.view->Planner().BeginRouteWork();
  v.Frame();
  EXPECT_EQ(v.Count(kFollowed), 0);
  v.view->Planner().EndRouteWork();
  v.view->Planner().ClearRouteWork();
  // Driven on to the last segment, the part behind the position is no longer drawn.
  POINT first, last;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(-300, -50), &first));
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(200, 200), &last));
  v.Frame();
  EXPECT_EQ(v.Pixel(first.x, first.y), ColorToRgb565(kFollowed));
  testing_support::SimulateFix(*v.view, At(200, 150), 30, 0);
  // The frame's route checks after the fix, as the frame tick makes them.
  const float speed = 30;
  testing_support::CheckRoute(*v.view, &speed);
  v.Frame();
  EXPECT_NE(v.Pixel(first.x, first.y), ColorToRgb565(kFollowed));
  EXPECT_EQ(v.Pixel(last.x, last.y), ColorToRgb565(kFollowed));
  // A route changed under the guide has no guide on it until it is guided again: it is drawn
  // whole, from its start, never from an index of the route it was.
  v.view->Planner().BeginRouteWork();
  route.ComputeManoeuvres();
  v.view->Planner().EndRouteWork();
  v.view->Planner().ClearRouteWork();
  ASSERT_EQ(v.view->Tracker().GuideOn(&route), nullptr);
  ASSERT_TRUE(v.view->FollowReadyRoute(RouteSource::kKeep));
  ASSERT_NE(v.view->Tracker().GuideOn(&route), nullptr);
  v.Frame();
  EXPECT_EQ(v.Pixel(last.x, last.y), ColorToRgb565(kFollowed));
}

TEST_F(RoutePainting, TrackRoutesButNotTheFollowedOneTwice) {
  AddTrackRoute("track.plt", {At(-300, 250), At(0, 251), At(300, 250)});
  AddTrackRoute("followed.plt", {At(-300, -250), At(0, -251), At(300, -250)});
  v.Frame();
  TapTrackRoute(At(100, -250));
  // Chosen to follow before any position is known: it waits for one, drawn neither as the
  // followed route nor as a track route.
  EXPECT_FALSE(v.view->FollowReadyRoute(RouteSource::kTrack));
  ASSERT_EQ(v.view->Guidance().Followed(), v.view->State().trackRoutes[1]);
  v.Frame();
  EXPECT_GT(v.Count(kTrack), 50);
  EXPECT_EQ(v.Count(kFollowed), 0);
  POINT p;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(0, -250), &p));
  EXPECT_NE(v.Pixel(p.x, p.y), ColorToRgb565(kTrack));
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
      v.view->LendTrackRoutes({&track});
      v.Apply(ViewParams{"", MapSkin::kDay, tilted, 0});
      v.Frame();
      rows[level ? 1 : 0] = RouteRows(v, kTrack);
      v.view->LendTrackRoutes({});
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
// the part behind. Which layer's cells the route is drawn by is the view's own choice for its
// scale: zoomed out, the coarse one.
TEST(RouteRange, CoarseLayersDrawThePieceFromTheRangeOnward) {
  PaintView v(120, 160);
  ndm::FileSpec spec = TownSquare();
  spec.maps.emplace_back();
  spec.maps.back().squareSize = 3600;
  spec.maps.back().Square(int32_t(kLongitude), int32_t(kLatitude)).polygons.push_back(
      Box(0x14, -900, -900, 900, 900));
  auto set = LoadTown(v.dir, spec);
  v.Load(set.get());
  struct Case {
    float scale;
    uint32_t size;
    int32_t stretch;  // the route drawn as large at every scale
  };
  for (const Case c : {Case{0.5f, kSquareSize, 1}, Case{0.004f, 3600, 125}}) {
    SCOPED_TRACE(c.size);
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0}, c.scale);
    v.Frame();
    ASSERT_EQ(v.view->State().layerTable.size(), 2u);
    ASSERT_EQ(v.view->State().consideredSize, c.size);
    auto at = [&](int32_t x, int32_t y) { return At(x * c.stretch, y * c.stretch); };
    Route route;
    for (MapPoint p : {at(-300, -200), at(-300, 100), at(200, 100), at(200, 250)}) {
      RoutePoint rp;
      rp.x = p.x;
      rp.y = p.y;
      route.points.Append(rp);
    }
    route.InitCellIndex({kSquareSize, 3600});
    route.BuildCellIndex();
    POINT behind, ahead;
    ASSERT_TRUE(v.view->Camera().WorldToScreen(at(-300, -50), &behind));  // on the segment 0 - 1
    ASSERT_TRUE(v.view->Camera().WorldToScreen(at(0, 100), &ahead));      // on the segment 1 - 2
    v.view->State().canvas->FillRect(v.view->Camera().ViewRect(), 0xFFFFFF);
    v.view->State().canvas->SetLineStipple(0xFFFF);
    v.view->State().canvas->SetPenWidth(3);
    v.view->State().canvas->SetPenColor(0xFF00FF);
    v.view->DrawRouteRange(v.view->State().projection, route, 1, 2);
    const uint16_t magenta = ColorToRgb565(0xFF00FF);
    EXPECT_EQ(v.Pixel(ahead.x, ahead.y), magenta);
    EXPECT_EQ(v.Pixel(behind.x, behind.y) == magenta, c.size == kSquareSize);
  }
}

}  // namespace
}  // namespace nivalo::paintfix
