#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "route_fixtures.h"
#include "routing/route_demo.h"
#include "routing/route_guide.h"

using namespace routefix;

namespace {

TEST(DemoStep, StepsPerSegment) {
  struct Case {
    float metres;
    int32_t speed;
    uint32_t steps;
  };
  // Below 36 km/h a step is about 10 m; above, one second of travel. 1000 / 111.11 is 9.0 in
  // single precision: ten steps of 100 m; 36 km/h is 10.0000008 m/s, 300 m of it 30 whole
  // seconds in single precision, so 31 steps.
  for (const Case& c : {Case{25, 0, 3}, Case{1000, 400, 10}, Case{50, 400, 1}, Case{4, 0, 0},
                        Case{111, 400, 1}, Case{300, 36, 31}}) {
    SCOPED_TRACE(c.metres);
    RouteDemoDrive drive;
    const MapPoint to = M(c.metres, 0);
    drive.SetStep({0, 0, 0}, {to.x, to.y, 30}, c.metres, c.speed);
    EXPECT_EQ(drive.stepsLeft + (c.steps ? 1 : 0), c.steps);
    const double along = c.steps ? double(to.x) / c.steps : to.x;
    EXPECT_DOUBLE_EQ(drive.x, along);  // the first position is already one step along
    EXPECT_DOUBLE_EQ(drive.value, c.steps ? 30.0 / c.steps : 30.0);
  }
}

std::vector<uint32_t> States(RouteDemo& demo, int max) {
  std::vector<uint32_t> out;
  for (int i = 0; i < max; ++i) {
    const RouteDemoStep s = demo.Step();
    out.push_back(s.state);
    if (s.state == RouteDemoStep::kNone) break;
  }
  return out;
}

TEST(RouteDemo, DrivesToTheEndAndArrives) {
  Route r;
  // Long enough that the last segment takes several steps at the demo's speeds.
  Lay(r, {{0, 0}, {1000, 0}, {2000, 0}});
  r.progressMode = 1;
  ValuePoint start;
  std::unique_ptr<RouteDemo> demo = RouteDemo::AtItsStart(r, &start);
  ASSERT_TRUE(demo);
  EXPECT_EQ(start.x, 0);
  const RouteDemoStep s = demo->Step();
  EXPECT_EQ(s.state, RouteDemoStep::kMoving);
  EXPECT_GT(s.position.x, 0);
  EXPECT_NEAR(s.bearing, 90, 0.01);
  std::vector<uint32_t> states = States(*demo, 1000);
  ASSERT_GE(states.size(), 2u);
  EXPECT_EQ(states[states.size() - 2], RouteDemoStep::kLast);
  EXPECT_EQ(states.back(), RouteDemoStep::kNone);
  EXPECT_EQ(demo->HasArrived(), 1);
  EXPECT_EQ(demo->CurrentIndex(), 2u);
}

TEST(RouteDemo, RepeatStartsAgain) {
  Route r;
  Lay(r, {{0, 0}, {1000, 0}, {2000, 0}});
  r.progressMode = 1;
  std::unique_ptr<RouteDemo> demo = RouteDemo::AtItsStart(r);
  ASSERT_TRUE(demo);
  demo->SetRepeat(true);
  const std::vector<uint32_t> states = States(*demo, 400);  // the first segment at 10 m a step
  bool restarted = false;
  for (size_t i = 1; i < states.size(); ++i)
    if (states[i] == RouteDemoStep::kFirst) {
      restarted = true;
      EXPECT_EQ(states[i - 1], RouteDemoStep::kLast);
    }
  EXPECT_TRUE(restarted);
  EXPECT_EQ(demo->HasArrived(), 0);
}

TEST(RouteDemo, SpeedFollowsTheManoeuvres) {
  Route r;
  // 1 km east, then north: the turn slows the demo from 400 toward 300 km/h.
  Lay(r, {{0, 0}, {1000, 0}, {1000, 1000}});
  r.progressMode = 1;
  std::unique_ptr<RouteDemo> demo = RouteDemo::AtItsStart(r);
  ASSERT_TRUE(demo);
  std::vector<int32_t> speeds;
  for (int i = 0; i < 400; ++i) {
    const RouteDemoStep s = demo->Step();
    if (s.state == RouteDemoStep::kNone) break;
    speeds.push_back(s.speed);
  }
  ASSERT_FALSE(speeds.empty());
  for (int32_t v : speeds) {
    EXPECT_GE(v, 300);
    EXPECT_LE(v, 400);
  }
  EXPECT_EQ(demo->HasArrived(), 1);
}

TEST(RouteDemo, TrackRouteReversedRunsFromTheLastSourcePoint) {
  auto track = std::make_unique<MapPolyline>();
  for (int i = 0; i < 10; ++i) track->points.Append(M(i * 50.0, (i % 3) * 20.0));
  const MapPoint first = track->points[0], last = track->points[9];
  Route r;
  r.SetGeometry(std::move(track), 12.0f);
  r.progressMode = 0;
  r.Reverse();
  ValuePoint start;
  std::unique_ptr<RouteDemo> demo = RouteDemo::AtItsStart(r, &start);
  ASSERT_TRUE(demo);
  EXPECT_EQ((MapPoint{start.x, start.y}), last);
  std::vector<MapPoint> seen;
  for (int i = 0; i < 20; ++i) {
    const RouteDemoStep s = demo->Step();
    if (s.state == RouteDemoStep::kNone) break;
    seen.push_back({s.position.x, s.position.y});
    if (s.state == RouteDemoStep::kLast) {
      EXPECT_EQ(seen.back(), first);
    }
  }
  ASSERT_EQ(seen.size(), 9u);
  EXPECT_EQ(seen.back(), first);
  EXPECT_EQ(demo->HasArrived(), 1);
  // Any other direction value gives no position.
  r.reversed = 2;
  EXPECT_EQ(demo->Step().state, RouteDemoStep::kNone);
}

// A drive begun at a point of a route made from a track goes on from the track point after it.
TEST(RouteDemo, NearAPointTheDriveGoesOnFromTheNextPoint) {
  auto track = std::make_unique<MapPolyline>();
  for (int i = 0; i < 10; ++i) track->points.Append(M(i * 50.0, 0));
  const MapPoint sixth = track->points[5];
  Route r;
  r.SetGeometry(std::move(track), 12.0f);
  r.progressMode = 0;
  ValuePoint matched;
  float speed = 0, bearing = 0;
  std::unique_ptr<RouteDemo> demo =
      RouteDemo::NearPoint(r, M(210, 5), M(10, 0), &matched, &speed, &bearing);
  ASSERT_TRUE(demo);
  EXPECT_EQ((MapPoint{matched.x, matched.y}), sixth);
  EXPECT_EQ(demo->Step().position.x, M(300, 0).x);

}

TEST(RouteDemo, NoRouteNoDrive) {
  Route r;
  r.progressMode = 1;
  EXPECT_EQ(RouteDemo::AtItsStart(r), nullptr);
  r.progressMode = 0;
  EXPECT_EQ(RouteDemo::AtItsStart(r), nullptr);
}

// The demo is a source of fixes: a guide that is handed its fixes, as the receiver's are, follows
// the drive round the turn, counts the figures down and arrives where the drive ends.
TEST(RouteDemo, ItsFixesGuideAsTheReceiversDo) {
  Route r;
  Lay(r, {{0, 0}, {1000, 0}, {1000, 1000}});
  r.progressMode = 1;
  ValuePoint start;
  float speed = 0;
  std::unique_ptr<RouteDemo> demo = RouteDemo::AtItsStart(r, &start, &speed);
  std::unique_ptr<RouteGuide> guide = RouteGuide::AtItsStart(r);
  ASSERT_TRUE(demo && guide);
  EXPECT_EQ(speed, float(kManoeuvreSpeed));
  MapPoint last{start.x, start.y};
  std::vector<int32_t> toFinish;
  bool arrived = false;
  uint32_t lastState = RouteDemoStep::kNone;
  for (int i = 0; i < 400 && !arrived; ++i) {
    const RouteDemoStep s = demo->Step();
    if (s.state == RouteDemoStep::kNone) break;
    lastState = s.state;
    CarPosition car;
    car.at = {s.position.x, s.position.y};
    car.way = {car.at.x - last.x, car.at.y - last.y};
    car.settled = true;
    car.speed = s.speed;
    last = car.at;
    GuideFrame fix;
    fix.moved = fix.check = true;
    arrived = guide->Step(car, fix).arrived;
    if (arrived) break;
    GuideFrame check = fix;
    check.moved = false;
    const GuideStep g = guide->Step(car, check);
    ASSERT_TRUE(g.figures) << i;
    EXPECT_FALSE(g.rerouteWanted) << i;
    toFinish.push_back(g.figures->distanceToDestination);
    // The drive and the guide are on the same segment.
    EXPECT_EQ(guide->CurrentIndex(), s.position.y > 0 ? 2u : 1u) << i;
  }
  EXPECT_TRUE(arrived);
  EXPECT_EQ(lastState, RouteDemoStep::kLast);
  ASSERT_GT(toFinish.size(), 10u);
  EXPECT_TRUE(std::is_sorted(toFinish.rbegin(), toFinish.rend()));
  EXPECT_LT(toFinish.back(), 100);
  EXPECT_GT(toFinish.front(), 1800);
}

}  // namespace
