/*
 * Measures angles on a sphere between points in map units and finds the place on a polyline
 * nearest to a position. Points become unit vectors, so the foot of a perpendicular on a great
 * circle comes from cross and dot products. A GeoReference carries the sines and cosines of the
 * fixed point, which PointToPolylineDistance reuses for each segment and passes to CentralAngle.
 * Distances are returned in radians, not in metres.
 */
#include "mapdata/spherical_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"
#include "mapdata/map_types.h"

namespace nivalo {

namespace {

// X is the longitude and y the latitude; the z axis points to the north pole.
Vec3 UnitVector(MapPoint p, double radiansPerUnit) {
  double lon = p.x * radiansPerUnit, lat = p.y * radiansPerUnit;
  return {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
}

}  // namespace

GeoReference GeoReference::FromPoint(MapPoint p, double rpu) {
  GeoReference g;
  double lon = p.x * rpu, lat = p.y * rpu;
  g.sinLon = std::sin(lon);
  g.cosLon = std::cos(lon);
  g.sinLat = std::sin(lat);
  g.cosLat = std::cos(lat);
  g.radiansPerUnit = rpu;
  g.x = p.x;
  g.y = p.y;
  return g;
}

Vec3 Vec3Cross(const Vec3& a, const Vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double Vec3Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A zero vector is left as it is and gives false, which callers use to skip degenerate cases.
bool Vec3Normalize(Vec3& v) {
  double len = std::sqrt(Vec3Dot(v, v));
  if (len == 0) return false;
  v.x /= len;
  v.y /= len;
  v.z /= len;
  return true;
}

// Spherical law of cosines, with the cosine of the longitude difference expanded so that the
// stored sines and cosines can be used.
double CentralAngle(const GeoReference& a, MapPoint b) {
  double lon = b.x * a.radiansPerUnit, lat = b.y * a.radiansPerUnit;
  double c = (a.cosLon * std::cos(lon) + a.sinLon * std::sin(lon)) * a.cosLat * std::cos(lat) +
             a.sinLat * std::sin(lat);
  return std::acos(ClampCos(c));
}

// A single point gives true with length 0.
bool PolylineAngularLength(const ValuePoint* pts, size_t n, float* angle) {
  if (!pts || n == 0) return false;
  float sum = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    GeoReference g = GeoReference::FromPoint({pts[i].x, pts[i].y});
    double lon = pts[i + 1].x * kRadiansPerUnit, lat = pts[i + 1].y * kRadiansPerUnit;
    double c = (g.cosLon * std::cos(lon) + g.sinLon * std::sin(lon)) * g.cosLat * std::cos(lat) +
               g.sinLat * std::sin(lat);
    // Rounding can push c just past 1 for nearly equal points, where acos would give NaN.
    sum += c > 1 ? 0.0f : (c < -1 ? 3.1415927f : float(std::acos(c)));
  }
  if (angle) *angle = sum;
  return true;
}

namespace {

struct Best {
  double distance = 1e300;
  bool set = false;
  ValuePoint point;
  SegmentRecord segment;
};

MapPoint VectorToUnits(const Vec3& v, double rpu) {
  double lon = std::atan2(v.y, v.x), lat = std::asin(ClampCos(v.z));
  return {TruncToInt(lon / rpu), TruncToInt(lat / rpu)};
}

// Interpolates along the axis with the longer span. From (0,0) to (100,10) with values 200 and
// 300, f = (25,3) gives 200 + 100 * 25 / 100 = 225. A zero span on that axis means a and b
// coincide, and va is used.
uint32_t InterpolateValue(MapPoint a, MapPoint b, int32_t va, int32_t vb, MapPoint f) {
  int64_t sx = int64_t(b.x) - a.x, sy = int64_t(b.y) - a.y;
  int64_t num, den;
  if (std::abs(sx) > std::abs(sy)) {
    num = int64_t(f.x) - a.x;
    den = sx;
  } else {
    num = int64_t(f.y) - a.y;
    den = sy;
  }
  if (den == 0) return uint32_t(va);
  return uint32_t(int64_t(va) + (int64_t(vb) - va) * num / den);
}

}  // namespace

// Offers each segment's perpendicular foot and both its ends as candidates and keeps the closest.
// The last field of the segment record is 1 when an end was chosen by distance, and 0 for a foot,
// an exact hit or a single point. Without points it returns 1e10 and indexes of -1.
float PointToPolylineDistance(const GeoReference& p, size_t n, const MapPoint* pts,
                              const int32_t* values, const MapPoint* direction,
                              ValuePoint* nearest, SegmentRecord* segment) {
  auto value = [&](size_t i) { return values ? uint32_t(values[i]) : 0u; };
  if (!pts || n == 0) {
    if (nearest) *nearest = {-1, -1, 0};
    if (segment) *segment = {-1, -1, 0};
    return 1e10f;
  }
  if (n == 1) {
    if (nearest) *nearest = {pts[0].x, pts[0].y, value(0)};
    if (segment) *segment = {0, 0, 0};
    return float(CentralAngle(p, pts[0]));
  }
  double rpu = p.radiansPerUnit;
  Vec3 P{p.cosLat * p.cosLon, p.cosLat * p.sinLon, p.sinLat};
  Best best, forward;
  auto offer = [&](Best& b, double d, ValuePoint pt, SegmentRecord s) {
    // Strictly less, so on a tie the earlier candidate stays.
    if (!b.set || d < b.distance) {
      b.set = true;
      b.distance = d;
      b.point = pt;
      b.segment = s;
    }
  };
  for (size_t i = 0; i + 1 < n; ++i) {
    MapPoint a = pts[i], b = pts[i + 1];
    // An exact hit ends the search, and forward is dropped so that the hit wins whatever the
    // direction.
    if (a == MapPoint{p.x, p.y}) {
      best = {0.0, true, {a.x, a.y, value(i)}, {int32_t(i), int32_t(i), 0}};
      forward.set = false;
      break;
    }
    bool along = false;
    if (direction) {
      int32_t dot = int32_t(uint32_t(b.x - uint32_t(a.x)) * uint32_t(direction->x) +
                            uint32_t(b.y - uint32_t(a.y)) * uint32_t(direction->y));
      // A segment at right angles to the direction gives 0 and does not count as along.
      along = dot > 0;
    }
    auto offerBoth = [&](double d, ValuePoint pt, SegmentRecord s) {
      offer(best, d, pt, s);
      if (along) offer(forward, d, pt, s);
    };
    Vec3 A = UnitVector(a, rpu), B = UnitVector(b, rpu);
    Vec3 nrm = Vec3Cross(A, B);
    // Fails when A and B coincide, as no great circle is defined; then just the ends are offered.
    if (Vec3Normalize(nrm)) {
      double k = Vec3Dot(P, nrm);
      // Removing the part of P along the normal drops it onto the circle's plane. Nothing remains
      // if P is the circle's pole, hence the second normalize.
      Vec3 F{P.x - k * nrm.x, P.y - k * nrm.y, P.z - k * nrm.z};
      if (Vec3Normalize(F)) {
        double ab = std::acos(ClampCos(Vec3Dot(A, B)));
        double af = std::acos(ClampCos(Vec3Dot(A, F)));
        double sgn = Vec3Dot(Vec3Cross(A, F), nrm);
        // The foot must lie strictly between A and B: sgn > 0 puts it on B's side of A, and af <
        // ab puts it before B.
        if (sgn > 0 && af > 0 && af < ab) {
          double d = std::acos(ClampCos(Vec3Dot(P, F)));
          MapPoint f = VectorToUnits(F, rpu);
          double fb = std::acos(ClampCos(Vec3Dot(B, F)));
          int32_t nearer = af <= fb ? int32_t(i) : int32_t(i + 1);
          uint32_t v = values ? InterpolateValue(a, b, values[i], values[i + 1], f) : 0;
          offerBoth(d, {f.x, f.y, v}, {int32_t(i), nearer, 0});
        }
      }
    }
    offerBoth(CentralAngle(p, a), {a.x, a.y, value(i)}, {int32_t(i), int32_t(i), 1});
    // Needed for the last point, which is never a segment's start. The record then holds i + 1,
    // which for that point is not the index of a segment.
    if (b == MapPoint{p.x, p.y}) {
      best = {0.0, true, {b.x, b.y, value(i + 1)}, {int32_t(i + 1), int32_t(i + 1), 0}};
      forward.set = false;
      break;
    }
    offerBoth(CentralAngle(p, b), {b.x, b.y, value(i + 1)}, {int32_t(i), int32_t(i + 1), 1});
  }
  // A segment running along the direction wins even when another one is closer.
  const Best& out = forward.set ? forward : best;
  if (nearest) *nearest = out.point;
  if (segment) *segment = out.segment;
  return float(out.distance);
}

}  // namespace nivalo
