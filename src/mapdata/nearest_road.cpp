/*
 * Finds how far a point lies from a polyline and where the nearest spot is, and handles point
 * clusters on the sphere. The planar searches share one segment routine that works in squared
 * units with scaled x differences; one search keeps the best segment, the other collects a sorted
 * candidate for each segment within a limit. The spherical routines turn points into unit vectors,
 * average them and convert the mean back to map units, which avoids trouble at the longitude seam.
 */
#include "mapdata/nearest_road.h"
#include "mapdata/map_types.h"
#include "app/geo_format.h"
#include "mapdata/map_units.h"
#include "mapdata/spherical_geometry.h"

#include <algorithm>
#include <cmath>

namespace nivalo {

namespace {

// Serves both as "no result" and as the ceiling of a squared distance, so a saturated distance
// never passes a "less than best" test.
constexpr int32_t kNone = 0x7FFFFFFF;

int32_t Saturate(int64_t v) { return (v < 0 || v > kNone) ? kNone : int32_t(v); }

int64_t ScaleX(int64_t dx, DistanceScale s) {
  // A shift of 32 or more leaves just the sign, as an arithmetic shift would for a 32-bit product.
  // Smaller shifts round down: mult 3, shift 1 and dx -5 give -15 >> 1 = -8.
  if (s.shift >= 32) return (int64_t(s.mult) * dx) < 0 ? -1 : 0;
  return (int64_t(s.mult) * dx) >> s.shift;
}

// Distance and foot of P to the segment A -> B, x differences scaled.
struct SegmentHit {
  int32_t distance = kNone;
  MapPoint foot;
  int32_t value = 0;
  bool endPoint = false;
  bool atStart = false;  // A equals P: the scan ends
  int64_t sx = 0, sy = 0;
};

// Works out which part of the segment is nearest by projecting P on it: before A, beyond B, or a
// foot in between. Distances are squared and use scaled x, while the foot is returned in unscaled
// map units.
SegmentHit SegmentDistance(MapPoint A, MapPoint B, int32_t va, int32_t vb, MapPoint P, DistanceScale s) {
  SegmentHit h;
  int64_t sx = ScaleX(int64_t(B.x) - A.x, s), sy = int64_t(B.y) - A.y;
  h.sx = sx;
  h.sy = sy;
  int64_t ax = ScaleX(int64_t(P.x) - A.x, s), ay = int64_t(P.y) - A.y;
  int64_t bx = ScaleX(int64_t(P.x) - B.x, s), by = int64_t(P.y) - B.y;
  if (A == P) {
    h = {0, P, va, true, true, sx, sy};
    return h;
  }
  if (A == B) {
    h = {Saturate(bx * bx + by * by), B, vb, true, false, sx, sy};
    return h;
  }
  // A negative projection on the direction A -> B means that P lies before A; the matching test
  // from B below finds a P beyond the other end.
  if (ax * sx + ay * sy < 0) {
    h = {Saturate(ax * ax + ay * ay), A, va, true, false, sx, sy};
    return h;
  }
  if (bx * sx + by * sy >= 1) {
    h = {Saturate(bx * bx + by * by), B, vb, true, false, sx, sy};
    return h;
  }
  double s2 = double(sx) * double(sx) + double(sy) * double(sy);
  // Different points can still have a scaled length of zero, when their y is equal and the small x
  // difference is shifted away. B then stands for the segment, and the divisions by s2 are
  // avoided.
  if (s2 == 0) {
    h = {Saturate(bx * bx + by * by), B, vb, true, false, sx, sy};
    return h;
  }
  // The cross product over the length is the perpendicular distance. For A {0, 0}, B {10, 0}, P
  // {4, 3} and an unscaled x, c is -30 and s2 is 100, so the squared distance is 900 / 100 = 9 and
  // the foot is {4, 0}.
  double c = double(sy) * double(bx) - double(sx) * double(by);
  double nx = double(sy), ny = -double(sx);
  // Turns the normal towards P's side, so that subtracting it from P leads to the line on either
  // side.
  if (c < 0) {
    c = -c;
    nx = -nx;
    ny = -ny;
  }
  double dist = c * c / s2;
  h.distance = dist >= 2147483647.0 ? kNone : int32_t(dist);
  double k = c / s2;
  // Undoes the x scaling (times 2^shift, divided by mult), since the foot is in map units. With
  // mult 0 the foot keeps P's x.
  double fx = s.mult != 0 ? std::ldexp(nx, s.shift >= 32 ? 0 : s.shift) * k / s.mult : 0;
  h.foot = {TruncToInt(double(P.x) - fx), TruncToInt(double(P.y) - ny * k)};
  int64_t rx = int64_t(B.x) - A.x, ry = int64_t(B.y) - A.y;
  int64_t num, den;
  // The value is interpolated along the longer axis, where truncating the foot matters least and
  // den cannot be 0 for distinct points. A foot 4 units along a 10-unit segment with values 100
  // and 200 gets 140.
  if (std::llabs(rx) > std::llabs(ry)) {
    num = int64_t(h.foot.x) - A.x;
    den = rx;
  } else {
    num = int64_t(h.foot.y) - A.y;
    den = ry;
  }
  h.value = den ? int32_t(int64_t(va) + (int64_t(vb) - va) * num / den) : va;
  return h;
}

}  // namespace

bool Vec3fNormalize(float v[3]) {
  float len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // A zero vector has no direction and is left unchanged.
  if (len == 0) return false;
  v[0] /= len;
  v[1] /= len;
  v[2] /= len;
  return true;
}

void Vec3fCross(const float a[3], float out[3], const float b[3]) {
  // All three components are computed before out is written, so out may be the same array as a or
  // b.
  float x = a[1] * b[2] - a[2] * b[1];
  float y = a[2] * b[0] - a[0] * b[2];
  float z = a[0] * b[1] - a[1] * b[0];
  out[0] = x;
  out[1] = y;
  out[2] = z;
}

MapPoint UnitVectorToAngles(double x, double y, double z, int zoom) {
  double lat, lon;
  // At or beyond the poles the longitude is undefined and set to 0; this also keeps a z slightly
  // above 1 from rounding out of the domain of acos.
  if (z >= 1) {
    lat = M_PI / 2;
    lon = 0;
  } else if (z <= -1) {
    lat = -M_PI / 2;
    lon = 0;
  } else {
    double theta = std::acos(z);
    double st = std::sin(theta);
    lon = st != 0 ? std::acos(ClampCos(x / st)) : 0;
    // acos covers only half a turn, so the sign of y selects the other half: {0, -1, 0} gives 270
    // degrees, not 90.
    if (y < 0) lon = 2 * M_PI - lon;
    lat = M_PI / 2 - theta;
  }
  double k = std::ldexp(1.0, zoom) / (2 * M_PI);
  return {TruncToInt(lon * k), TruncToInt(lat * k)};
}

int32_t PointToPolylineSquaredDistance(const MapPoint* pts, size_t n, const int32_t* values,
                                       MapPoint p, DistanceScale scale,
                                       const DirectionFilter* filter, PolylineFoot* foot) {
  // A filter's maxDistance is the starting best, so a segment normally has to be strictly nearer
  // than it.
  int32_t best = filter ? filter->maxDistance : kNone;
  auto value = [&](size_t i) { return values ? values[i] : 0; };
  if (!pts || n == 0) return kNone;
  if (n == 1) {
    int64_t dx = ScaleX(int64_t(p.x) - pts[0].x, scale), dy = int64_t(p.y) - pts[0].y;
    int32_t d = Saturate(dx * dx + dy * dy);
    if (d >= best) return kNone;
    if (foot) *foot = {pts[0], value(0)};
    return d;
  }
  bool taken = false;
  bool directional = filter && (filter->dx != 0 || filter->dy != 0);
  int64_t f2 = directional ? int64_t(filter->dx) * filter->dx + int64_t(filter->dy) * filter->dy : 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    SegmentHit h = SegmentDistance(pts[i], pts[i + 1], value(i), value(i + 1), p, scale);
    bool degenerate = pts[i] == pts[i + 1];
    bool take;
    // Two equal points have no direction, so the direction test does not apply to them.
    if (degenerate) {
      take = i == 0 || h.distance < best;
    } else if (directional) {
      double dot = double(filter->dx) * double(h.sx) + double(filter->dy) * double(h.sy);
      double s2 = double(h.sx) * double(h.sx) + double(h.sy) * double(h.sy);
      // Squaring compares the angle without a root: dot^2 > s2 / 16 * f2 means |cos| > 1/4, or
      // about 75 degrees either way. For a filter {1, 0}, segment {100, 300} passes (10000 > 6250)
      // and {100, 400} fails (10000 < 10625). Since squaring loses the sign, one-way roads need
      // the separate dot test.
      take = h.distance < best && (!filter->oneWay || dot >= 1) &&
             dot * dot > double(int64_t(s2) >> 4) * double(f2);
    } else {
      // Without a filter the first segment is taken even at a saturated distance, so the foot gets
      // filled in.
      take = h.distance < best || (i == 0 && !filter);
    }
    if (take) {
      best = h.distance;
      taken = true;
      if (foot) *foot = {h.foot, h.value};
    }
    if (h.atStart) break;
  }
  return taken ? best : kNone;
}

CapQuery CapQuery::FromPoint(MapPoint p, double rpu) {
  CapQuery q;
  q.sinLon = std::sin(p.x * rpu);
  q.cosLon = std::cos(p.x * rpu);
  q.sinLat = std::sin(p.y * rpu);
  q.cosLat = std::cos(p.y * rpu);
  // The cap test converts the polyline with this same factor, so p and the polyline must use the
  // same units.
  q.radiansPerUnit = rpu;
  return q;
}

bool BoundingCapContains(const MapPoint* pts, size_t n, const CapQuery& q, MapPoint* centre,
                         double* angle) {
  if (angle) *angle = 1e10;
  if (!pts || n == 0) return false;
  double rpu = q.radiansPerUnit;
  // Angle between the query point and a point with the given sines and cosines.
  auto angleTo = [&](double sinLon, double cosLon, double sinLat, double cosLat) {
    double cosDl = cosLon * q.cosLon + sinLon * q.sinLon;
    return std::fabs(std::acos(ClampCos(cosDl * cosLat * q.cosLat + sinLat * q.sinLat)));
  };
  if (n == 1) {
    if (centre) *centre = pts[0];
    double lon = pts[0].x * rpu, lat = pts[0].y * rpu;
    if (angle) *angle = angleTo(std::sin(lon), std::cos(lon), std::sin(lat), std::cos(lat));
    return true;
  }
  std::vector<Vec3> v(n);
  Vec3 c;
  for (size_t i = 0; i < n; ++i) {
    double lon = pts[i].x * rpu, lat = pts[i].y * rpu;
    v[i] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
    c.x += v[i].x;
    c.y += v[i].y;
    c.z += v[i].z;
  }
  c.x /= double(n);
  c.y /= double(n);
  c.z /= double(n);
  // When the vectors cancel out, their mean has no direction; the perpendicular to the first two
  // points is tried as the centre instead.
  if (!Vec3Normalize(c)) {
    c = Vec3Cross(v[0], v[1]);
    Vec3Normalize(c);
  }
  // Sines and cosines are read straight off the unit vector. At a pole cosLat is 0 and the
  // longitude stays 0, which avoids a division by zero.
  double sinLat = c.z, cosLat = std::sqrt(std::max(0.0, 1 - c.z * c.z));
  double cosLon = 1, sinLon = 0;
  if (cosLat != 0) {
    cosLon = c.x / cosLat;
    sinLon = c.y / cosLat;
  }
  double radius = 0;
  // The radius reaches the farthest vertex, so the cap encloses the vertices, though not tightly,
  // as the centre is their mean.
  for (const Vec3& p : v) radius = std::max(radius, std::acos(ClampCos(Vec3Dot(p, c))));
  double a = angleTo(sinLon, cosLon, sinLat, cosLat);
  if (angle) *angle = a;
  if (centre) {
    // acos loses the sign, so the hemisphere comes from c.z and the half of the circle from
    // sinLon.
    double lat = std::acos(ClampCos(cosLat));
    if (c.z < 0) lat = -lat;
    double lon = std::acos(ClampCos(cosLon));
    if (sinLon < 0) lon = 2 * M_PI - lon;
    *centre = {TruncToInt(lon / rpu), TruncToInt(lat / rpu)};
  }
  return a <= radius;
}

bool SimplifyPolylineSpherical(PointArray* pts, int zoom, double minMetres) {
  if (!pts || pts->count() < 2) return false;
  double rpu = 2 * M_PI / std::ldexp(1.0, zoom);
  auto metres = [&](MapPoint a, MapPoint b) {
    double la = a.y * rpu, lb = b.y * rpu, dl = (double(b.x) - a.x) * rpu;
    double c = std::sin(la) * std::sin(lb) + std::cos(la) * std::cos(lb) * std::cos(dl);
    return kEarthRadius * std::acos(ClampCos(c));
  };
  auto unit = [&](MapPoint p) {
    double colat = M_PI / 2 - p.y * rpu, lon = p.x * rpu;
    return Vec3{std::sin(colat) * std::cos(lon), std::sin(colat) * std::sin(lon), std::cos(colat)};
  };
  bool merged = false;
  std::vector<MapPoint> out(pts->begin(), pts->end());
  for (size_t i = 0; i + 1 < out.size(); ++i) {
    if (!(metres(out[i], out[i + 1]) < minMetres)) continue;
    // The cluster is measured from its first point, not from neighbour to neighbour. With a
    // minimum of 10 m and points at 0, 6 and 12 m, the first two merge near 3 m and the third
    // stays. The merged point is not compared again, as the loop moves on.
    size_t j = i + 2;
    while (j < out.size() && metres(out[i], out[j]) <= minMetres) ++j;
    Vec3 sum;
    for (size_t k = i; k < j; ++k) {
      Vec3 u = unit(out[k]);
      sum.x += u.x;
      sum.y += u.y;
      sum.z += u.z;
    }
    if (Vec3Normalize(sum)) {
      MapPoint m = UnitVectorToAngles(sum.x, sum.y, sum.z, zoom);
      // Longitudes come back in 0..2^zoom: take the turn of the circle nearest the cluster's
      // first point, so a cluster around 0 degrees stays there whatever side it starts on.
      const int64_t full = int64_t(1) << zoom;
      // At zoom 26 a cluster starting at -10 may come back as 67108854. The difference of 67108864
      // exceeds half a circle, so one turn is taken off and -10 results.
      int64_t x = m.x;
      while (x - out[i].x > full / 2) x -= full;
      while (int64_t(out[i].x) - x > full / 2) x += full;
      m.x = int32_t(std::clamp<int64_t>(x, INT32_MIN, INT32_MAX));
      out[i] = m;
    }
    out.erase(out.begin() + int64_t(i) + 1, out.begin() + int64_t(j));
    merged = true;
  }
  if (merged) {
    std::vector<MapPoint> copy = out;
    pts->SetCount(uint32_t(copy.size()));
    for (uint32_t k = 0; k < copy.size(); ++k) (*pts)[k] = copy[k];
  }
  return merged;
}

namespace MapQuery {

// Adds to the list without clearing it, so candidates of several roads can be gathered in one
// list. The limit is inclusive, and the result tells whether this road added a candidate.
bool NearestSegment(const MapPoint* pts, size_t n, const int32_t* values, MapPoint p,
                    DistanceScale scale, int32_t limit, const PolylineRecord& road,
                    RoadCandidateList& list) {
  if (!pts || n == 0) return false;
  auto value = [&](size_t i) { return values ? values[i] : 0; };
  auto make = [&](MapPoint nearest, int32_t v, int64_t sx, int64_t sy, std::vector<MapPoint> points,
                  bool end, int32_t index, int32_t distance) {
    RoadCandidate c;
    c.nearest = nearest;
    c.value = v;
    c.sx = int32_t(sx);
    c.sy = int32_t(sy);
    c.points = std::move(points);
    c.flags = uint16_t((end ? kCandidateEndPoint : 0) | (road.oneWay ? kCandidateOneWay : 0));
    if (road.name) c.name = road.name;
    c.roadId = road.roadId;
    c.type = road.type;
    c.map = road.map;
    c.extra = road.extra;
    c.segmentIndex = index;
    c.squaredDistance = distance;
    return c;
  };
  auto insert = [&](RoadCandidate c) {
    // Inserting before the first greater distance keeps the list ascending and leaves equal
    // distances in order of arrival.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const RoadCandidate& o) { return o.squaredDistance > c.squaredDistance; });
    list.insert(it, std::move(c));
  };
  bool added = false;
  if (n == 1) {
    if (pts[0] == p) {
      // Distance 0 goes straight to the front, ahead even of earlier candidates at 0.
      list.insert(list.begin(), make(p, value(0), 0, 0, {pts[0]}, true, 0, 0));
      return true;
    }
    int64_t dx = ScaleX(int64_t(p.x) - pts[0].x, scale), dy = int64_t(p.y) - pts[0].y;
    int32_t d = Saturate(dx * dx + dy * dy);
    if (d <= limit) {
      insert(make(pts[0], value(0), 0, 0, {pts[0]}, true, 0, d));
      added = true;
    }
    return added;
  }
  // Segment by segment. A segment that starts at P ends the walk with its candidate in front;
  // the candidates of the segments before it stay. P on the last point is the end of the last
  // segment, so every index reported is a segment's (0 .. n - 2).
  for (size_t i = 0; i + 1 < n; ++i) {
    if (pts[i] == p) {
      list.insert(list.begin(), make(p, value(i), ScaleX(int64_t(pts[i + 1].x) - pts[i].x, scale),
                                     int64_t(pts[i + 1].y) - pts[i].y, {pts[i], pts[i + 1]}, true,
                                     int32_t(i), 0));
      return true;
    }
    SegmentHit h = SegmentDistance(pts[i], pts[i + 1], value(i), value(i + 1), p, scale);
    if (h.distance > limit) continue;
    insert(make(h.foot, h.value, h.sx, h.sy, {pts[i], pts[i + 1]}, h.endPoint, int32_t(i), h.distance));
    added = true;
  }
  return added;
}

}  // namespace MapQuery

}  // namespace nivalo
