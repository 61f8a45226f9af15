/*
 * Measures distances, angles and bearings on the sphere and reduces polylines to fewer points. The
 * distance functions bring their input into plain coordinate arrays and meet in
 * DistanceOnPlainPoints, which settles the direction test before handing over to the polyline
 * search. Thinning runs from ThinPolyline through ThinWalk, which fits a line to a growing window
 * of points and lets FitLineLeastSquares decide how far the window may reach. Nothing is kept
 * between calls, and optional outputs may be null.
 */
#include "routing/route_geometry.h"
#include "mapdata/map_units.h"
#include "mapdata/spherical_geometry.h"

#include <cmath>
#include <numbers>
#include <vector>

namespace nivalo {

namespace {

// A full circle has 2^level units, so at level 8 one unit is 2π/256, about 0.0245 radians.
double RadiansPerUnit(int level) { return 2.0 * std::numbers::pi / std::ldexp(1.0, level); }

bool IsDirection(const MapPoint* d) { return d && (d->x != 0 || d->y != 0); }

// Whether any segment runs along the direction, in the 32-bit arithmetic the search uses.
bool AnySegmentAlong(const MapPoint* pts, uint32_t n, MapPoint d) {
  for (uint32_t i = 0; i + 1 < n; ++i) {
    // Unsigned arithmetic wraps where signed overflow would be undefined; only the sign of the
    // wrapped sum is used. A segment at right angles gives 0 and does not count.
    const int32_t dot = int32_t(uint32_t(pts[i + 1].x - uint32_t(pts[i].x)) * uint32_t(d.x) +
                                uint32_t(pts[i + 1].y - uint32_t(pts[i].y)) * uint32_t(d.y));
    if (dot > 0) return true;
  }
  return false;
}

float DistanceOnPlainPoints(const MapPoint* pts, uint32_t n, const int32_t* values,
                            const GeoReference& p, const MapPoint* direction, ValuePoint* nearest,
                            SegmentRecord* segment) {
  // With a direction that no segment follows, the answer is π, the largest angle two points on a
  // sphere can have, so such a line loses to closer ones. `nearest` is not written in this case. A
  // zero direction means none.
  if (IsDirection(direction) && n >= 2 && !AnySegmentAlong(pts, n, *direction)) {
    if (segment) *segment = {0, 0, 1};
    return float(std::numbers::pi);
  }
  return PointToPolylineDistance(p, n, pts, values, IsDirection(direction) ? direction : nullptr,
                                 nearest, segment);
}

}  // namespace

Vec3 UnitVectorAtLevel(MapPoint p, int level) {
  const double rpu = RadiansPerUnit(level);
  // The z axis points to the pole and (0, 0) maps to (1, 0, 0).
  const double colat = std::numbers::pi / 2 - p.y * rpu, lon = p.x * rpu;
  return {std::sin(colat) * std::cos(lon), std::sin(colat) * std::sin(lon), std::cos(colat)};
}

double CentralAngleAt(MapPoint a, MapPoint b, int level) {
  const double rpu = RadiansPerUnit(level);
  // The difference is taken in double, as two int32 coordinates can lie further apart than int32
  // holds.
  const double y1 = a.y * rpu, y2 = b.y * rpu, dx = (double(b.x) - a.x) * rpu;
  const double c = std::cos(y1) * std::cos(y2) * std::cos(dx) + std::sin(y1) * std::sin(y2);
  // Rounding can push the cosine just past ±1, where acos would return NaN.
  if (c > 1.0) return 0;
  if (c < -1.0) return std::numbers::pi;
  return std::acos(c);
}

// Degrees clockwise from north, in 0 to 360, found as the angle between the meridian plane of `a`
// and the great circle plane through both points. When these points give no such plane, as when
// they coincide, the result is 0.
double SphericalBearing(MapPoint a, MapPoint b, int level) {
  const Vec3 A = UnitVectorAtLevel(a, level), B = UnitVectorAtLevel(b, level);
  Vec3 E = Vec3Cross(A, Vec3{0, 0, 1});
  Vec3 G = Vec3Cross(A, B);
  if (!Vec3Normalize(G)) return 0;
  Vec3Normalize(E);
  const double k = Vec3Dot(E, G);
  double angle = k >= 1 ? 0.0 : (k <= -1 ? 180.0 : std::acos(k) / 0.017453292);
  // acos cannot tell east from west, so the side of `b` sets the sign: from the equator, a point
  // slightly to the west gives -90, returned as 270.
  if (Vec3Dot(Vec3Cross(G, E), B) < 0) angle = -angle;
  if (angle < 0) angle += 360.0;
  return angle;
}

float DistanceToRoutePolyline(const RoutePoint* points, uint32_t count, bool withValues,
                              const GeoReference& p, const MapPoint* direction,
                              ValuePoint* nearest, SegmentRecord* segment) {
  // The search takes coordinates and values as separate arrays, so the route points are split
  // first.
  std::vector<MapPoint> xy(count);
  std::vector<int32_t> values(withValues ? count : 0);
  for (uint32_t i = 0; i < count; ++i) {
    xy[i] = points[i].Xy();
    if (withValues) values[i] = int32_t(points[i].value);
  }
  return DistanceOnPlainPoints(xy.data(), count, withValues ? values.data() : nullptr, p,
                               direction, nearest, segment);
}

float DistanceToRoutePoints(const RoutePoint* points, uint32_t count, bool withValues, MapPoint p,
                            const MapPoint* direction, ValuePoint* nearest,
                            SegmentRecord* segment) {
  return DistanceToRoutePolyline(points, count, withValues, GeoReference::FromPoint(p), direction,
                                 nearest, segment);
}

float DistanceToPointPolyline(const MapPoint* points, uint32_t count, MapPoint p,
                              const MapPoint* direction, ValuePoint* nearest,
                              SegmentRecord* segment) {
  return DistanceOnPlainPoints(points, count, nullptr, GeoReference::FromPoint(p), direction,
                               nearest, segment);
}

// Sum of the central angles in radians. A single point gives 0 and succeeds; an empty route fails
// and leaves `angle` untouched.
bool RoutePolylineAngle(const RoutePoint* points, uint32_t count, float* angle) {
  if (!points || count == 0) return false;
  float sum = 0;
  for (uint32_t i = 0; i + 1 < count; ++i)
    sum += float(CentralAngle(GeoReference::FromPoint(points[i].Xy()), points[i + 1].Xy()));
  if (angle) *angle = sum;
  return true;
}

bool RoutePolylineLength(const RoutePointArray& points, float* metres) {
  float angle = 0;
  if (!RoutePolylineAngle(points.data(), points.count(), &angle)) return false;
  if (metres) *metres = float(double(angle) * kEarthRadius);
  return true;
}

// Fits points first to last, both included, and needs at least two that differ.
bool FitLineLeastSquares(const MapPoint* pts, uint32_t first, uint32_t last, RectI* ends,
                         double* maxDeviation, double* meanSquared) {
  if (first >= last) return false;
  const double n = double(last - first + 1);
  double sx = 0, sy = 0, sxx = 0, sxy = 0, syy = 0;
  for (uint32_t i = first; i <= last; ++i) {
    const double x = pts[i].x, y = pts[i].y;
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
    syy += y * y;
  }
  const double a = sx * sy - n * sxy;
  const double dx = sx * sx - n * sxx, dy = sy * sy - n * syy;
  bool yOfX;
  double k, b;
  // The line is written as y of x or x of y, whichever keeps the slope within ±1, so steep and
  // vertical lines work too. For (0,0), (2,1), (4,2), a is -12 and dx is -24, giving slope 0.5 and
  // b 0.
  if (dx != 0 && std::fabs(a) < std::fabs(dx)) {
    yOfX = true;
    k = a / dx;
    b = (sy - k * sx) / n;
  } else if (dy != 0) {
    yOfX = false;
    k = a / dy;
    b = (sx - k * sy) / n;
  } else {
    return false;
  }
  auto residual = [&](MapPoint q) {
    return yOfX ? std::fabs(q.y - k * q.x - b) : std::fabs(q.x - k * q.y - b);
  };
  double worst = residual(pts[first]), squares = 0;
  for (uint32_t i = first; i <= last; ++i) {
    const double r = residual(pts[i]);
    if (r > worst) worst = r;
    squares += r * r;
  }
  if (maxDeviation) *maxDeviation = worst;
  // Residuals run along one axis; dividing by k² + 1 makes the mean one of squared perpendicular
  // distances. With k 0.5 a residual of 1 counts as 0.8. `maxDeviation` stays along the axis.
  if (meanSquared) *meanSquared = squares / ((k * k + 1) * n);
  if (ends) {
    // The end points keep their free coordinate and take the other from the line, so they may
    // differ from the source points.
    const MapPoint p0 = pts[first], p1 = pts[last];
    if (yOfX)
      *ends = {p0.x, TruncToInt(k * p0.x + b), p1.x, TruncToInt(k * p1.x + b)};
    else
      *ends = {TruncToInt(k * p0.y + b), p0.y, TruncToInt(k * p1.y + b), p1.y};
  }
  return true;
}

namespace {

// The thinning walk over at least three points, writing through `put(index, point)` (an index
// may be written again: the joint of two fits moves); returns the output count.
template <class Put>
uint32_t ThinWalk(const PointArray& src, double tolerance, Put put) {
  const uint32_t n = src.count();
  const MapPoint* pts = src.data();
  // The fit reports a mean of squares, so the tolerance is squared once instead of taking roots.
  const double t2 = tolerance * tolerance;
  uint32_t s = 0, e = 2, o = 0;
  bool fitting = false;
  RectI previous{}, fit{};
  MapPoint lastOut{};
  auto out = [&](MapPoint p) {
    put(o++, p);
    lastOut = p;
  };
  while (e < n) {
    double mean = 0;
    // The points in the window coincide, so it grows until they define a line.
    if (!FitLineLeastSquares(pts, s, e, &fit, nullptr, &mean)) {
      ++e;
      continue;
    }
    if (mean <= t2) {
      fitting = true;
      ++e;
    } else if (!fitting) {
      // The smallest window already bends too much: its points are kept as they are and the window
      // moves on by one.
      if (o == 0) out(pts[s]);
      out(pts[s + 1]);
      ++s;
      e = s + 2;
    } else {
      // Point e broke the fit, so the line from the round before is written and the next window
      // starts at its last point. With tolerance 1, (0,0), (10,0), (20,0), (20,10), (20,20) breaks
      // at (20,10) and ends as (0,0), (20,0), (20,20).
      const MapPoint start{previous.x0, previous.y0}, end{previous.x1, previous.y1};
      if (o > 0) {
        // The joint of two fits: halfway between where the first ended and the next starts. In
        // single precision the sum of two coordinates near the int32 limit rounds up past it.
        const MapPoint mid{TruncToInt(float(int64_t(lastOut.x) + start.x) * 0.5f),
                           TruncToInt(float(int64_t(lastOut.y) + start.y) * 0.5f)};
        put(o - 1, mid);
      } else {
        out(start);
      }
      out(end);
      s = e - 1;
      ++e;
      fitting = false;
    }
    // Must come last: closing a fit needs the line from before the failing point.
    previous = fit;
  }
  if (fitting) {
    if (o == 0) out({previous.x0, previous.y0});
    out({previous.x1, previous.y1});
    return o;
  }
  // No fit is open, so the remaining points go out unchanged.
  for (uint32_t i = s + 1; i < n; ++i) out(pts[i]);
  return o;
}

}  // namespace

// The result is collected apart and `source` is no longer read once `target` is resized. Fewer
// than three points are copied as they are.
void ThinPolyline(const PointArray& source, PointArray& target, double tolerance) {
  const uint32_t n = source.count();
  std::vector<MapPoint> out;
  out.reserve(n);
  if (n < 3) {
    out.assign(source.begin(), source.end());
  } else {
    ThinWalk(source, tolerance, [&](uint32_t i, MapPoint p) {
      // A rewritten joint has an index already present, so the array grows for new points only.
      if (i >= out.size()) out.resize(i + 1);
      out[i] = p;
    });
  }
  target.SetCount(uint32_t(out.size()));
  for (uint32_t i = 0; i < out.size(); ++i) target[i] = out[i];
}

void ThinPolylineToRoutePoints(const PointArray& source, RoutePointArray& target,
                               double tolerance) {
  PointArray thinned;
  ThinPolyline(source, thinned, tolerance);
  target.Reset(thinned.count());
  // Only coordinates are set; each value stays as Reset leaves it.
  for (uint32_t i = 0; i < thinned.count(); ++i) {
    target[i].x = thinned[i].x;
    target[i].y = thinned[i].y;
  }
}

// Compares coordinates exactly, ignoring the value, and returns the first match. `last` means not
// found, so test for it before dereferencing.
const ValuePoint* FindPointInRange(const ValuePoint* first, const ValuePoint* last, MapPoint p) {
  for (; first != last; ++first)
    if (first->x == p.x && first->y == p.y) return first;
  return last;
}

// The divisor is not checked; zero yields infinities or NaN.
Vec3 Vec3Divide(const Vec3& v, double divisor) {
  const double f = 1.0 / divisor;
  return {v.x * f, v.y * f, v.z * f};
}

void RouteHitQuery::Set(uint8_t lvl, uint32_t a, uint32_t b, uint32_t c, uint8_t f) {
  words[0] = a;
  words[1] = b;
  words[2] = c;
  level = lvl;
  flag = f;
}

}  // namespace nivalo
