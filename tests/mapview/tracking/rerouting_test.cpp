// The planned route followed through the map view's own tracker, a check at a time as the frame
// makes them: a route that replaces the followed one, a straight line laid from the car, and via
// points cut past. Routes are laid out in metres on the equator (route_fixtures.h).
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <stdexcept>

#include "mapview/map_view.h"
#include "routing/guidance_state.h"
#include "routing/manual_route.h"
#include "routing/route/route_fixtures.h"
#include "routing/route_progress.h"
#include "support/guide_steps.h"
#include "support/loaded_view.h"

namespace nivalo {
namespace {

using namespace routefix;

// A view without maps following its planned route, laid out by each test.
struct FollowedPlannedRoute : ::testing::Test, testing_support::LoadedView {
  void SetUp() override {
    r.InitCellIndex({36, 360});
    r.progressMode = 1;  // guided along its points, as a planned route is
  }

  // The car at `at` driving `way` at 36 km/h, as the frame takes a fix: the position, then the
  // step along the route and the route check of the frame after it.
  void Fix(MapPoint at, MapPoint way) {
    GpsFix fix{};
    fix.fix = 1;
    fix.speed = 36;
    fix.course = float(std::atan2(double(way.x), double(way.y)) * 180 / M_PI);
    view.ApplySimulatedFix(fix, {at.x, at.y, 0});
  }
  // One frame's checks; 1 when the driver is told the route is being planned again.
  int Check(MapPoint at, MapPoint way) {
    Fix(at, way);
    const float speed = 36;
    const std::optional<GuidanceState> g = testing_support::CheckRoute(view, &speed).figures;
    return g && !g->phrase.empty() && g->phrase[0] == u"ReRouting.ogg" ? 1 : 0;
  }
  // Guidance begins with the car at `at`, as a route made ready does it.
  void Follow(MapPoint at, MapPoint way) {
    Fix(at, way);
    ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kManual));
  }
  // The car follows the route east along y = 0 from 0 to 2000 m, then leaves it 500 m along,
  // driving 300 m north; the ReRouting prompts heard on the way.
  int LeaveTheRouteNorth() {
    r.AppendNode(Joined(0, 0), {});
    r.AppendNode(Joined(2000, 0), Path(0, 0, 2000, 0, 21));
    const MapPoint east{1000, 0}, north{0, 1000};
    Follow(M(0, 0), east);
    int prompts = 0;
    for (double x = 20; x <= 500; x += 20) prompts += Check(M(x, 0), east);
    for (double y = 20; y <= 300; y += 20) prompts += Check(M(500, y), north);
    return prompts;
  }
  // The guide on the route as it stands; the test fails without one.
  const RouteGuide& Guide() {
    const RouteGuide* g = view.Tracker().GuideOn(&r);
    EXPECT_NE(g, nullptr);
    if (!g) throw std::runtime_error("no guide on the route");
    return *g;
  }

  ManualRoute& r = *view.Planner().GetManualRoute();
};

// East along y = 0 to 3000 m; the car turns left 2500 m along and drives 320 m north. A route is
// planned again from there: back south to the street and east to the end, 750 m, which runs
// nowhere the car drives. Its position is the new route's own, at its start, not the old one
// clamped to the new route's last segment.
TEST_F(FollowedPlannedRoute, ARouteThatReplacesTheFollowedOneStartsWithItsOwnPosition) {
  r.AppendNode(Joined(0, 0), {});
  r.AppendNode(Joined(3000, 0), Path(0, 0, 3000, 0, 31));
  const MapPoint east{1000, 0}, north{0, 1000};
  Follow(M(0, 0), east);
  for (double x = 20; x <= 2500; x += 20) Check(M(x, 0), east);
  ASSERT_GT(Guide().CurrentIndex(), 20u);
  int prompts = 0;
  for (double y = 20; y <= 320; y += 20) prompts += Check(M(2500, y), north);
  ASSERT_TRUE(Guide().IsOffRoute());
  EXPECT_EQ(prompts, 1);

  r.ReplacePassedLegs(Guide().CurrentIndex(), Joined(2500, 320),
                      Corners({{2500, 250}, {2500, 0}, {3000, 0}}));
  ASSERT_EQ(r.points.count(), 3u);
  EXPECT_EQ(view.Tracker().GuideOn(&r), nullptr) << "the guide outlives its route";
  Follow(M(2500, 330), north);
  EXPECT_EQ(Guide().CurrentIndex(), 1u);
  EXPECT_EQ(Guide().NextManoeuvre().index, 1u);
  const std::optional<GuidanceState> g = view.RouteFigures();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->type, kManoeuvreTurnLeft);  // south, then east
  EXPECT_NEAR(g->distanceToManoeuvre, 250, 1);
  EXPECT_NEAR(g->distanceToDestination, 750, 3);
}

// A route job changes the route (its manoeuvres worked out again, as every job does) and hands
// it over; the frame that runs before the route is made ready reads the changed route. East
// 1000 m in 100 m steps, then north 500 m. The figures of that frame, and of the frames after it,
// are those of the car where it is, never counted from a progress nothing placed.
TEST_F(FollowedPlannedRoute, AFrameBetweenTheHandOverAndTheRouteReadyShowsTheCarsFigures) {
  struct Case {
    double east;  // where the car is when the route changes
  };
  for (const Case c : {Case{200}, Case{800}}) {
    SCOPED_TRACE(c.east);
    view.Planner().BeginRouteWork();
    r.Clear();
    r.AppendNode(Joined(0, 0), {});
    r.AppendNode(Joined(1000, 500),
                 Corners({{0, 0}, {100, 0}, {200, 0}, {300, 0}, {400, 0}, {500, 0}, {600, 0},
                          {700, 0}, {800, 0}, {900, 0}, {1000, 0}, {1000, 500}}));
    view.Planner().EndRouteWork();
    const MapPoint east{1000, 0};
    Follow(M(0, 0), east);
    for (double x = 10; x <= c.east; x += 10) Check(M(x, 0), east);
    const double toTurn = 1000 - c.east, toEnd = 1500 - c.east;
    const std::optional<GuidanceState> before = view.RouteFigures();
    ASSERT_TRUE(before);
    ASSERT_NEAR(before->distanceToManoeuvre, toTurn, 15);
    // The job's change, then a frame's step and check before the route is made ready.
    view.Planner().BeginRouteWork();
    r.ComputeManoeuvres();
    view.Planner().EndRouteWork();
    Fix(M(c.east + 5, 0), east);
    const float speed = 36;
    const GuideStep step = testing_support::CheckRoute(view, &speed);
    ASSERT_TRUE(step.figures);
    EXPECT_NEAR(step.figures->distanceToManoeuvre, toTurn, 15);
    EXPECT_NEAR(step.figures->distanceToDestination, toEnd, 15);
    EXPECT_FALSE(step.rerouteWanted);
    ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kManual));
    const std::optional<GuidanceState> after = view.RouteFigures();
    ASSERT_TRUE(after);
    EXPECT_NEAR(after->distanceToManoeuvre, toTurn, 15);
    EXPECT_NEAR(after->distanceToDestination, toEnd, 15);
  }
}

// The car leaves the route north of it, and the route planned again from there finds no road:
// a straight line from where the car is to the end. Driving along that line is not being back
// on the route, so leaving the line is the same time off the route: one ReRouting prompt.
TEST_F(FollowedPlannedRoute, AStraightLineFromTheCarIsNoWayBackOntoTheRoute) {
  int prompts = LeaveTheRouteNorth();
  const MapPoint north{0, 1000};
  ASSERT_TRUE(Guide().IsOffRoute());

  r.ReplacePassedLegs(Guide().CurrentIndex(), Straight(500, 300), {});
  ASSERT_EQ(r.points.count(), 2u);
  const MapPoint along{1500, -300};
  Follow(M(500, 300), along);
  // Along the line for 500 m, then north away from it.
  for (double t = 0.05; t <= 0.34; t += 0.05)
    prompts += Check(M(500 + 1500 * t, 300 - 300 * t), along);
  EXPECT_FALSE(Guide().IsOffRoute());
  for (double y = 20; y <= 300; y += 20) prompts += Check(M(1000, 200 + y), north);
  EXPECT_TRUE(Guide().IsOffRoute());
  EXPECT_EQ(prompts, 1);
}

// The car leaves the route north of it and is told once that the route is planned again. The
// route planned from where the car then was (back south to the street, east to the end) is
// handed over while the car drives on north, away from it, and the frames that run before it is
// made ready check it: that is the same time off the route, with no second prompt, then or once
// the route is ready and the car still drives away.
TEST_F(FollowedPlannedRoute, ARouteReplacedBeforeItIsReadyKeepsTheTimeOffTheRoute) {
  int prompts = LeaveTheRouteNorth();
  const MapPoint north{0, 1000};
  ASSERT_TRUE(Guide().IsOffRoute());
  ASSERT_EQ(prompts, 1);

  view.Planner().BeginRouteWork();
  r.ReplacePassedLegs(Guide().CurrentIndex(), Joined(500, 300),
                      Corners({{500, 300}, {500, 0}, {2000, 0}}));
  view.Planner().EndRouteWork();
  // The frames between the hand-over and the route ready.
  for (double y = 320; y <= 600; y += 20) prompts += Check(M(500, y), north);
  ASSERT_TRUE(Guide().IsOffRoute()) << "the frames never checked the route handed over";
  EXPECT_EQ(prompts, 1);
  ASSERT_TRUE(view.FollowReadyRoute(RouteSource::kManual));
  for (double y = 620; y <= 800; y += 20) prompts += Check(M(500, y), north);
  EXPECT_TRUE(Guide().IsOffRoute());
  EXPECT_EQ(prompts, 1);
}

// The via point V ends the segment the car is on; the route turns north 10 m past it:
//
//                      | (310,400)
//                      |
//   (0,0) ---> (150,0) ---> V(300,0) -> (310,0)
//
// The car cuts the corner towards V and joins the street north just beyond it without ever
// being off the route: V counts as passed, and the driver hears once that the route changed.
TEST_F(FollowedPlannedRoute, AViaPointEndingTheCarsSegmentCutPastCountsAsPassed) {
  r.AppendNode(Joined(0, 0), {});
  r.AppendNode(Joined(300, 0), Corners({{0, 0}, {150, 0}, {300, 0}}));
  r.AppendNode(Joined(310, 400), Corners({{300, 0}, {310, 0}, {310, 400}}));
  ASSERT_EQ(r.nodes[1].pointIndex, 2u);
  const MapPoint east{1000, 0}, northEast{1000, 1000}, north{0, 1000};
  Follow(M(0, 0), east);
  int prompts = 0;
  for (double x = 20; x <= 200; x += 20) prompts += Check(M(x, 0), east);
  ASSERT_EQ(Guide().CurrentIndex(), 2u);  // on the segment that ends at V
  for (double d = 20; d <= 80; d += 20) prompts += Check(M(200 + d, d), northEast);
  for (double y = 120; y <= 300; y += 20) prompts += Check(M(310, y), north);
  EXPECT_FALSE(Guide().IsOffRoute());
  EXPECT_EQ(Guide().CurrentIndex(), 4u);
  uint32_t leg = 0;
  ASSERT_TRUE(r.CurrentLegIndex(Guide().CurrentIndex(), &leg));
  EXPECT_EQ(leg, 1u);  // the leg that leaves V
  const std::optional<GuidanceState> g = view.RouteFigures();
  ASSERT_TRUE(g);
  EXPECT_EQ(g->type, kManoeuvreFinish);
  EXPECT_EQ(prompts, 1);
}

}  // namespace
}  // namespace nivalo
