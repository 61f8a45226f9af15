// Leaving the route and coming back, driven fix by fix with the checks of the frames between
// the fixes, in a town of blocks as large as the demo town's: the rerouting prompt is given once
// for each time the car is off the route, whatever the angle at which it leaves and the frame
// rate.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "route_fixtures.h"

using namespace routefix;

namespace {

// The route: east along the street y = 0 from x = 0 to x = 4050. Streets run north-south every
// 270 m and east-west every 480 m.
//
//   y = 480  ----+--------+--------+--------+--------+--------+----
//   y = 300      |  ...... the car drives alongside here .....|
//                |        |        |        |        |        |
//   y = 0    o===+========+========+========+========+========+===> 4050
constexpr double kBlockEast = 270, kBlockNorth = 480, kRouteEnd = 4050;

// One stretch of a drive: course in degrees counter-clockwise from east, metres a second.
struct Stretch {
  double course, speed;
  int seconds;
};

// Drives `stretches` from (x, y), one fix a second: `fix(second, x, y, position, movement)`
// after each second's drive.
template <class Fix>
void Drive(const std::vector<Stretch>& stretches, double x, double y, Fix fix) {
  int second = 0;
  for (const Stretch& s : stretches) {
    for (int i = 0; i < s.seconds; ++i, ++second) {
      const double a = s.course * M_PI / 180.0;
      const double dx = std::cos(a) * s.speed, dy = std::sin(a) * s.speed;
      x += dx;
      y += dy;
      fix(second, x, y, M(x, y), M(dx, dy));
    }
  }
}

// Plans the route again from where the car is, as the program's reroute does: from the nearest
// street to the car along the streets to y = 0, then east to the end.
void PlanFrom(Route& r, double x, double y) {
  const double sx = std::round(x / kBlockEast) * kBlockEast;
  const double sy = std::round(y / kBlockNorth) * kBlockNorth;
  std::vector<P> way;
  if (std::fabs(x - sx) < std::fabs(y - sy)) {
    way.push_back({sx, y});  // on a north-south street
  } else {
    way.push_back({x, sy});  // on an east-west street: to its nearest crossing
    if (std::fabs(sy) > 0.5) way.push_back({sx, sy});
  }
  if (std::fabs(way.back().north) > 0.5) way.push_back({way.back().east, 0});
  // A route point every 90 m, as a road's shape gives them.
  for (double e = std::floor(way.back().east / 90 + 1) * 90; e <= kRouteEnd; e += 90)
    way.push_back({e, 0});
  r.points.Reset(uint32_t(way.size()));
  for (uint32_t i = 0; i < way.size(); ++i) {
    const MapPoint m = M(way[i].east, way[i].north);
    r.points[i].x = m.x;
    r.points[i].y = m.y;
    r.points[i].speed = 50;
  }
  r.ComputeManoeuvres();
}

// Drives `stretches` from (0, 0), one fix a second and `framesPerSecond` frames: the frame that
// takes a fix locates it on the route, every other frame checks the route, as the program's frame
// tick does. A reroute is planned when asked for and due (5 s or 100 m after the last one).
// Returns how many times the rerouting prompt was given.
int ReroutingPrompts(const std::vector<Stretch>& stretches, int framesPerSecond) {
  Route r;
  RouteProgress rp{r};
  r.InitCellIndex({36, 360});
  PlanFrom(r, 0, 0);
  r.progressMode = 1;
  EXPECT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  int prompts = 0, lastReroute = -1000;
  double rerouteX = 0, rerouteY = 0;
  Drive(stretches, 0, 0, [&](int second, double x, double y, MapPoint p, MapPoint v) {
    rp.LocatePosition(p, &v, nullptr, nullptr);
    bool rerouteAsked = false;
    for (int frame = 1; frame < framesPerSecond; ++frame) {
      GuidanceState* g = rp.MatchAndCheckReroute(p, v, nullptr);
      if (!g) continue;
      if (g->rerouteRequested) {
        rp.SetReroutePhrase();
        rerouteAsked = true;
      }
      if (g->phrase[0] == u"ReRouting.ogg") ++prompts;
    }
    if (rerouteAsked &&
        (second - lastReroute >= 5 || std::hypot(x - rerouteX, y - rerouteY) > 100)) {
      lastReroute = second;
      rerouteX = x;
      rerouteY = y;
      PlanFrom(r, x, y);
      rp.UpdateProgress(p, v, nullptr, nullptr, nullptr);
    }
  });
  return prompts;
}

// Out to the left across the blocks at `angle` to the route, 20 s alongside 300 m away, back at
// the same angle and on along the route.
std::vector<Stretch> Excursion(double angle) {
  const double speed = 20;
  const int out = int(std::lround(300 / (speed * std::sin(angle * M_PI / 180.0))));
  return {{0, 10, 30}, {angle, speed, out}, {0, 10, 20}, {-angle, speed, out}, {0, 10, 50}};
}

TEST(OffRoute, OneReroutingPromptPerTimeOffTheRoute) {
  struct Way {
    std::string name;
    std::vector<Stretch> stretches;
  };
  std::vector<Way> ways;
  for (double angle : {15.0, 30.0, 45.0, 60.0, 80.0, 90.0, 100.0, 120.0, 135.0, 150.0})
    ways.push_back({"off the streets at " + std::to_string(int(angle)) + " degrees",
                    Excursion(angle)});
  // Left into a street, along the street beside the route, and back by the next street.
  ways.push_back({"side street", {{0, 10, 30}, {90, 10, 30}, {0, 10, 20}, {-90, 10, 30},
                                  {0, 10, 50}}});
  // Turned round on the route, driven back 300 m, turned again.
  ways.push_back({"U-turn", {{0, 10, 60}, {180, 10, 30}, {0, 10, 80}}});
  for (const Way& way : ways) {
    for (int fps : {5, 30}) {
      SCOPED_TRACE(way.name + ", " + std::to_string(fps) + " frames a second");
      EXPECT_EQ(ReroutingPrompts(way.stretches, fps), 1);
    }
  }
}

}  // namespace

// South along x = 0 to the corner at (0, 0) and east from there; the car leaves the route 300 m
// before the corner, drives 300 m west off every road, south alongside and then east, parallel
// to the street after the corner but far from it. Off the route the car is not taken on past
// the corner: the next manoeuvre stays the corner and the figures change with the car, a fix's
// drive at most.
TEST(OffRoute, OffTheRouteTheCarIsNotTakenPastAManoeuvreItRunsParallelTo) {
  Route r;
  RouteProgress rp{r};
  r.InitCellIndex({36, 360});
  Lay(r, {{0, 600}, {0, 0}, {2000, 0}});
  r.progressMode = 1;
  ASSERT_TRUE(rp.StartGuidance(nullptr, nullptr, nullptr));
  const uint32_t corner = rp.Next().index;
  ASSERT_EQ(corner, 1u);
  const std::vector<Stretch> drive = {{-90, 10, 30}, {180, 20, 15}, {-90, 11, 20}, {0, 20, 10}};
  int lastDistance = -1;
  bool off = false;
  Drive(drive, 0, 600, [&](int second, double x, double y, MapPoint p, MapPoint v) {
    rp.LocatePosition(p, &v, nullptr, nullptr);
    const GuidanceState* g = rp.MatchAndCheckReroute(p, v, nullptr);
    ASSERT_NE(g, nullptr);
    off = off || g->rerouteRequested;
    SCOPED_TRACE(testing::Message() << "second " << second << " at " << x << ", " << y << ": "
                                    << g->distanceToDestination << " m to the finish");
    EXPECT_EQ(g->manoeuvreIndex, corner);
    if (lastDistance >= 0) {
      EXPECT_LE(std::abs(g->distanceToDestination - lastDistance), 21);
    }
    lastDistance = g->distanceToDestination;
  });
  EXPECT_TRUE(off) << "the car never left the route";
}
