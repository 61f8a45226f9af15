// Integer region-code clipping of lines and polygons against inclusive rectangles (the
// floating-point half-plane clipper, shared with the map data, is app/quad_clip.h). Coordinates may lie anywhere in 32 bits (far-off map
// geometry); every product is formed in wide arithmetic, so no intermediate overflows.
#pragma once
#include <cstdint>
#include <initializer_list>

#include "app/app_types.h"
#include "app/quad_clip.h"
#include "draw/draw_types.h"

namespace nivalo {

// Region of a point against a rectangle, clockwise from the top-left corner.
enum RegionCode : int {
  REGION_ABOVE_LEFT = 1,
  REGION_ABOVE = 2,
  REGION_ABOVE_RIGHT = 3,
  REGION_RIGHT = 4,
  REGION_BELOW_RIGHT = 5,
  REGION_BELOW = 6,
  REGION_BELOW_LEFT = 7,
  REGION_LEFT = 8,
  REGION_INSIDE = 9,
};

inline int PointRegion(const RECT& r, int64_t x, int64_t y) {
  if (y < r.top) return x < r.left ? REGION_ABOVE_LEFT : x > r.right ? REGION_ABOVE_RIGHT : REGION_ABOVE;
  if (y > r.bottom)
    return x < r.left ? REGION_BELOW_LEFT : x > r.right ? REGION_BELOW_RIGHT : REGION_BELOW;
  return x < r.left ? REGION_LEFT : x > r.right ? REGION_RIGHT : REGION_INSIDE;
}

// True when two outside region codes prove that the segment between them misses the
// rectangle: the same or neighbouring regions, or two corners of one side.
inline bool RegionsRejectSegment(int c1, int c2) {
  if (c1 == REGION_INSIDE || c2 == REGION_INSIDE) return false;
  int d = c1 > c2 ? c1 - c2 : c2 - c1;
  if (d == 0 || d == 1 || d == 7) return true;
  return (d == 2 || d == 6) && (c1 & 1);
}

struct CanvasSegment {
  int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  friend bool operator==(const CanvasSegment&, const CanvasSegment&) = default;
};

// 0 = all points inside, 1 = all outside on one side (trivially rejected), 2 = otherwise.
// The bounding box of the points goes to outBox when given.
int PolygonBoundsOutcode(const POINT* points, int count, const RECT& clip,
                         RECT* outBox);

// Clips p1-p2 to the rectangle; 1 when something remains (points moved onto the rectangle),
// 0 when nothing remains.
int ClipSegmentToRect(const RECT& rect, POINT* p1, POINT* p2, CanvasSegment* out);

// Moves an end point with the given region code along the direction (dx, dy) onto the
// rectangle's edge. 1 when it lies on the rectangle now (or was inside), 0 when the line misses
// that side. outError receives the Bresenham error of the new position, such that the walk
// from there with that error visits exactly the pixels that the walk from the unclipped point
// would visit inside the rectangle.
int ClipEndpointToRect(const RECT& rect, int code, int64_t* x, int64_t* y, int64_t dx,
                       int64_t dy, int64_t* outError);


// The bounding box and out-code test over any point type with x and y members.
template <class P>
int PolygonBoundsOutcodeT(const P* points, int count, const RECT& clip, int64_t box[4]) {
  if (count <= 0) return 1;
  int64_t l = points[0].x, r = l, t = points[0].y, b = t;
  unsigned regions = 0;
  int inside = 0;
  for (int i = 0; i < count; ++i) {
    int64_t x = points[i].x, y = points[i].y;
    if (x < l) l = x; else if (x > r) r = x;
    if (y < t) t = y; else if (y > b) b = y;
    int c = PointRegion(clip, x, y);
    if (c == REGION_INSIDE) ++inside;
    regions |= 1u << c;
  }
  if (box) { box[0] = l; box[1] = t; box[2] = r; box[3] = b; }
  if (inside == count) return 0;
  if (inside > 0) return 2;
  // Wholly within the regions of one side of the rectangle (one, two neighbouring or all three).
  constexpr unsigned above = (1u << 1) | (1u << 2) | (1u << 3);
  constexpr unsigned right = (1u << 3) | (1u << 4) | (1u << 5);
  constexpr unsigned below = (1u << 5) | (1u << 6) | (1u << 7);
  constexpr unsigned left = (1u << 7) | (1u << 8) | (1u << 1);
  for (unsigned side : {above, right, below, left})
    if ((regions & ~side) == 0) return 1;
  return 2;
}

}  // namespace nivalo
