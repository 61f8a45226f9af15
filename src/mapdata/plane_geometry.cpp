/*
 * Answers geometric questions about points, rectangles and polygons, and sorts key/value pairs.
 * The polygon and segment tests are written once as templates and instantiated twice: integer map
 * units computed in int64_t, and PointF coordinates computed in float. PolygonMeetsRectT tops that
 * chain: it tries the vertices and bounding boxes first, then PointInPolygonT for the rectangle's
 * corners and ClipSegmentT, which classes endpoints with RegionCode, for the edges. No state is
 * kept between calls, and rectangles are expected with x0 <= x1 and y0 <= y1.
 */
#include "mapdata/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/app_types.h"
#include "mapdata/map_units.h"
#include "mapdata/map_types.h"

namespace nivalo {

bool PointEqual(MapPoint a, MapPoint b) { return a.x == b.x && a.y == b.y; }

// Orders by y, then x, both compared as unsigned, so negative coordinates sort after the positive
// ones: y = -1 comes after y = 5.
bool PointLess(MapPoint a, MapPoint b) {
  if (a.y != b.y) return uint32_t(a.y) < uint32_t(b.y);
  return uint32_t(a.x) < uint32_t(b.x);
}

float SquaredLengthF(MapPoint v) {
  float x = float(v.x), y = float(v.y);
  return x * x + y * y;
}

// The else is sound only while x0 <= x1 and y0 <= y1, so start from a rectangle holding one real
// point, not from an inverted "empty" one.
void RectExtend(RectI& r, MapPoint p) {
  if (p.x < r.x0) r.x0 = p.x; else if (p.x > r.x1) r.x1 = p.x;
  if (p.y < r.y0) r.y0 = p.y; else if (p.y > r.y1) r.y1 = p.y;
}

void RectExtendF(RectF& r, PointF p) {
  if (p.x < r.x0) r.x0 = p.x; else if (p.x > r.x1) r.x1 = p.x;
  if (p.y < r.y0) r.y0 = p.y; else if (p.y > r.y1) r.y1 = p.y;
}

void ExtendRectF(RectF& r, const RectF& o) {
  RectExtendF(r, {o.x0, o.y0});
  RectExtendF(r, {o.x1, o.y1});
}

bool RectIntersect(const RectI& a, const RectI& b, RectI* out) {
  IntRect r;
  if (!IntersectRects({a.x0, a.y0, a.x1, a.y1}, {b.x0, b.y0, b.x1, b.y1}, &r)) return false;
  if (out) *out = {r.left, r.top, r.right, r.bottom};
  return true;
}

bool BoundsOfPointsF(const PointF* pts, size_t n, RectF* out) {
  if (!pts || n == 0) return false;
  RectF r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (size_t i = 1; i < n; ++i) RectExtendF(r, pts[i]);
  if (out) *out = r;
  return true;
}

namespace {

// Winding count along the line x = p.x: an edge passing p on the greater-y side adds 1 when it
// runs towards greater x and takes 1 away when it runs back. For the square (0,0) (10,0) (10,10)
// (0,10) and p = (5,5), just the edge at y = 10 counts, giving -1, so p is inside.
template <class P, class Acc>
bool PointInPolygonT(const P* poly, size_t n, P p) {
  if (!poly || n < 3) return false;
  int w = 0;
  for (size_t i = 0; i < n; ++i) {
    const P& a = poly[i];
    const P& b = poly[(i + 1) % n];
    int sa = Sign(Acc(a.x) - Acc(p.x) > 0 ? 1 : (Acc(a.x) - Acc(p.x) < 0 ? -1 : 0));
    int sb = Sign(Acc(b.x) - Acc(p.x) > 0 ? 1 : (Acc(b.x) - Acc(p.x) < 0 ? -1 : 0));
    // Both ends lie strictly on the same side of x = p.x, so the edge cannot pass over p.
    if (sa * sb >= 1) continue;
    Acc cross = (Acc(p.x) - Acc(a.x)) * (Acc(b.y) - Acc(a.y)) - (Acc(p.y) - Acc(a.y)) * (Acc(b.x) - Acc(a.x));
    // The cross product changes sign with the edge's direction; flipping it makes positive mean
    // the same side of p for both directions.
    if (b.x < a.x) cross = -cross;
    if (cross > 0) w += (b.x >= a.x) ? 1 : -1;
  }
  return w != 0;
}

// Numbers the eight outer regions as a ring, 1 to 8, with corners odd and sides even; 9 is the
// rectangle with its border included. ClipSegmentT relies on this numbering.
template <class P, class R>
int RegionCode(const R& r, P p) {
  if (p.y < r.y0) return p.x < r.x0 ? 1 : (p.x <= r.x1 ? 2 : 3);
  if (p.y > r.y1) return p.x < r.x0 ? 7 : (p.x <= r.x1 ? 6 : 5);
  return p.x < r.x0 ? 8 : (p.x <= r.x1 ? 9 : 4);
}

template <class P, class R, class Acc>
bool ClipSegmentT(const R& r, P a, P b) {
  int c1 = RegionCode<P, R>(r, a), c2 = RegionCode<P, R>(r, b);
  if (c1 == 9 || c2 == 9) return true;
  int d = c2 > c1 ? c2 - c1 : c1 - c2;
  // Equal or neighbouring ring codes (1 and 8 are neighbours, hence 7) put both ends beyond the
  // same side of the rectangle, so the segment misses it. Two corners sharing a side, such as 1
  // and 3, are ruled out next in the same way.
  if (d == 0 || d == 1 || d == 7) return false;
  bool corner = (c1 & 1) != 0;
  if ((d == 2 || d == 6) && corner) return false;
  if ((d == 4 || d == 6) && !corner) return true;
  auto side = [&](Acc cx, Acc cy) {
    Acc v = (Acc(b.x) - Acc(a.x)) * (cy - Acc(a.y)) - (Acc(b.y) - Acc(a.y)) * (cx - Acc(a.x));
    return v >= 0;
  };
  Acc lo = std::min(Acc(a.x), Acc(b.x)), hi = std::max(Acc(a.x), Acc(b.x));
  if (Acc(r.x0) >= lo && Acc(r.x0) <= hi) {
    if (side(Acc(r.x0), Acc(r.y0)) != side(Acc(r.x0), Acc(r.y1))) return true;
  } else if (Acc(r.x1) >= lo && Acc(r.x1) <= hi) {
    return side(Acc(r.x1), Acc(r.y0)) != side(Acc(r.x1), Acc(r.y1));
  }
  return false;
}

template <class P, class R, class Acc>
bool PolygonMeetsRectT(const P* poly, size_t n, const R& r) {
  if (!poly || n == 0) return false;
  for (size_t i = 0; i < n; ++i)
    if (poly[i].x >= r.x0 && poly[i].x <= r.x1 && poly[i].y >= r.y0 && poly[i].y <= r.y1) return true;
  auto bx0 = poly[0].x, bx1 = poly[0].x, by0 = poly[0].y, by1 = poly[0].y;
  for (size_t i = 1; i < n; ++i) {
    bx0 = std::min(bx0, poly[i].x);
    bx1 = std::max(bx1, poly[i].x);
    by0 = std::min(by0, poly[i].y);
    by1 = std::max(by1, poly[i].y);
  }
  // Disjoint bounding boxes settle most far-away polygons before the costlier tests.
  if (bx1 < r.x0 || r.x1 < bx0 || by1 < r.y0 || r.y1 < by0) return false;
  P corners[4] = {{r.x0, r.y0}, {r.x1, r.y1}, {r.x0, r.y1}, {r.x1, r.y0}};
  // Catches a rectangle lying wholly within the polygon, where no vertex is inside it and no edge
  // touches it.
  for (const P& c : corners)
    if (PointInPolygonT<P, Acc>(poly, n, c)) return true;
  for (size_t i = 0; i < n; ++i)
    if (ClipSegmentT<P, R, Acc>(r, poly[i], poly[(i + 1) % n])) return true;
  return false;
}

}  // namespace

bool PointInPolygon(const MapPoint* poly, size_t n, MapPoint p) {
  return PointInPolygonT<MapPoint, int64_t>(poly, n, p);
}
bool PointInPolygonF(const PointF* poly, size_t n, PointF p) {
  return PointInPolygonT<PointF, float>(poly, n, p);
}
bool PolygonMeetsRect(const MapPoint* poly, size_t n, const RectI& r) {
  return PolygonMeetsRectT<MapPoint, RectI, int64_t>(poly, n, r);
}
bool PolygonMeetsRectF(const PointF* poly, size_t n, const RectF& r) {
  return PolygonMeetsRectT<PointF, RectF, float>(poly, n, r);
}
bool ClipMapSegmentToRect(const RectI& r, MapPoint a, MapPoint b) {
  return ClipSegmentT<MapPoint, RectI, int64_t>(r, a, b);
}
bool ClipMapSegmentToRectF(const RectF& r, PointF a, PointF b) {
  return ClipSegmentT<PointF, RectF, float>(r, a, b);
}

// Adds up a fan of triangles from poly[0], each taken as positive so that the winding direction
// does not matter; this equals the area of a convex polygon. A 10 by 10 square gives (100 + 100) *
// 0.5 = 100.
float PolygonAreaF(const PointF* poly, size_t n) {
  if (!poly || n < 3) return 0;
  float sum = 0;
  for (size_t i = 1; i + 1 < n; ++i) {
    float ax = poly[i].x - poly[0].x, ay = poly[i].y - poly[0].y;
    float bx = poly[i + 1].x - poly[0].x, by = poly[i + 1].y - poly[0].y;
    sum += std::fabs(ax * by - ay * bx);
  }
  return sum * 0.5f;
}

double AbsD(double v) { return v > 0 ? v : -v; }

// Quicksort with Hoare partitioning: it recurses into the left part and loops on the right. Equal
// keys may change their order.
void SortPairsByKey(KeyValuePair* a, int32_t first, int32_t last) {
  while (first < last) {
    // The pivot must come from the lower middle: that keeps j below last after partitioning, so
    // both parts shrink and the loop ends.
    int32_t pivot = a[first + (last - first) / 2].key;
    int32_t i = first - 1, j = last + 1;
    for (;;) {
      do ++i; while (a[i].key < pivot);
      do --j; while (a[j].key > pivot);
      if (i >= j) break;
      std::swap(a[i], a[j]);
    }
    SortPairsByKey(a, first, j);
    first = j + 1;
  }
}

bool LessByFirstWord(const void* a, const void* b) {
  uint32_t x, y;
  // memcpy lets the records sit at any alignment.
  std::memcpy(&x, a, 4);
  std::memcpy(&y, b, 4);
  return x < y;
}

bool LessBySecondWord(const void* a, const void* b) {
  uint32_t x, y;
  std::memcpy(&x, static_cast<const char*>(a) + 4, 4);
  std::memcpy(&y, static_cast<const char*>(b) + 4, 4);
  return x < y;
}

}  // namespace nivalo
