// Small value types shared by the whole program.
#pragma once

#include <cstdint>

namespace nivalo {

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const IntPoint&) const = default;
};

struct IntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const IntRect&) const = default;
};

// A pair of floats; as a geographic point x is the longitude and y the latitude, in degrees.
struct FloatPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const FloatPoint&) const = default;
};

// The overlap of two rectangles edge by edge: the larger left and top, the smaller right and
// bottom. Where they do not meet it comes out inverted; each caller judges that by its own
// convention (inclusive or exclusive right and bottom).
constexpr IntRect RectOverlap(const IntRect& a, const IntRect& b) {
  return {a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
          a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
}

// Intersection of two inclusive rectangles (touching edges meet); false, and `out` (may be
// null) unchanged, when they do not meet.
constexpr bool IntersectRects(const IntRect& a, const IntRect& b, IntRect* out) {
  const IntRect r = RectOverlap(a, b);
  if (r.left > r.right || r.top > r.bottom) return false;
  if (out) *out = r;
  return true;
}

inline bool PointsDiffer(const IntPoint& a, const IntPoint& b) { return a.x != b.x || a.y != b.y; }

}  // namespace nivalo
