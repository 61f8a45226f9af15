// Routes laid out in metres east and north of a point on the equator, where a metre is the same
// number of map units in both directions.
#pragma once
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "routing/manual_route.h"
#include "routing/route.h"
#include "routing/route_progress.h"
#include "routing/route_geometry.h"

namespace nivalo {

// Sets a progress up in a chosen state, for the tests of what follows from that state.
struct RouteProgressProbe {
  static uint32_t& CurrentIndex(RouteProgress& p) { return p.currentIndex; }
  static uint8_t& OffRoute(RouteProgress& p) { return p.offRoute; }
  static uint32_t& Stage(RouteProgress& p) { return p.stage; }
  static ManoeuvreAhead& Next(RouteProgress& p) { return p.next; }
  static ManoeuvreAhead& Following(RouteProgress& p) { return p.following; }
  static GuidanceState& Guidance(RouteProgress& p) { return p.guidance; }
};

}  // namespace nivalo

namespace routefix {

using namespace nivalo;

constexpr double kUnitsPerMetre = 67108864.0 / kEarthCircumference;

inline MapPoint M(double east, double north) {
  return {int32_t(std::lround(east * kUnitsPerMetre)), int32_t(std::lround(north * kUnitsPerMetre))};
}

struct P {
  double east = 0, north = 0;
  uint8_t speed = 50;
  uint8_t flags = 0;
};

constexpr uint8_t kRound = kRoutePointRoundabout;

// Sets the points and computes the segments.
inline void Lay(Route& r, std::initializer_list<P> pts) {
  r.points.Reset(uint32_t(pts.size()));
  uint32_t i = 0;
  for (const P& p : pts) {
    const MapPoint m = M(p.east, p.north);
    r.points[i].x = m.x;
    r.points[i].y = m.y;
    r.points[i].speed = p.speed;
    r.points[i].flags = p.flags;
    ++i;
  }
  r.ComputeManoeuvres();
}

// A straight run east of n points `step` metres apart.
inline void LayStraight(Route& r, int n, double step) {
  r.points.Reset(uint32_t(n));
  for (int i = 0; i < n; ++i) {
    const MapPoint m = M(i * step, 0);
    r.points[uint32_t(i)].x = m.x;
    r.points[uint32_t(i)].y = m.y;
    r.points[uint32_t(i)].speed = 50;
  }
  r.ComputeManoeuvres();
}

inline std::vector<uint32_t> Lengths(const Route& r) {
  std::vector<uint32_t> out;
  for (const Manoeuvre& m : r.manoeuvres) out.push_back(m.length);
  return out;
}

// A node the car may be routed from or to that no road touches.
inline RouteNode Straight(double east, double north) {
  RouteNode n;
  const MapPoint m = M(east, north);
  n.position = {m.x, m.y, 0};
  return n;
}
// A node on a road.
inline RouteNode Joined(double east, double north) {
  RouteNode n = Straight(east, north);
  n.legState = 1;
  n.attached = 1;
  return n;
}
// A road path from a to b in `n` points.
inline RoutePointArray Path(double ae, double an, double be, double bn, int n) {
  RoutePointArray p;
  for (int i = 0; i < n; ++i) {
    const double t = double(i) / (n - 1);
    const MapPoint m = M(ae + (be - ae) * t, an + (bn - an) * t);
    RoutePoint r;
    r.x = m.x;
    r.y = m.y;
    r.speed = 60;
    p.Append(r);
  }
  return p;
}
// A road path through the corners, in metres east and north.
inline RoutePointArray Corners(std::initializer_list<std::pair<double, double>> corners) {
  RoutePointArray p;
  for (auto [east, north] : corners) {
    RoutePoint r;
    const MapPoint m = M(east, north);
    r.x = m.x;
    r.y = m.y;
    r.speed = 60;
    p.Append(r);
  }
  return p;
}

}  // namespace routefix
