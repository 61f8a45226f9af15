/*
 * Clips a polygon by walking its edges once for each half-plane, keeping inner vertices and adding
 * a point where an edge crosses the line. ClipQuadToRect feeds each pass's result to the next, so
 * a polygon that becomes empty stays empty.
 */
#include "app/quad_clip.h"

namespace nivalo {

void ClipPolygonHalfPlane(const FloatPoint* polygon, int count, const HalfPlane& h,
                          FloatPoint* out, int* outCount) {
  int n = 0;
  if (count > 0) {
    auto side = [&](const FloatPoint& v) { return (v.x - h.px) * h.ay - (v.y - h.py) * h.ax; };
    float dS = side(polygon[0]);
    for (int i = 0; i < count; ++i) {
      const FloatPoint& s = polygon[i];
      const FloatPoint& e = polygon[i + 1 == count ? 0 : i + 1];
      // A repeated point is the same place, so dS still holds for the next edge.
      if (e == s) continue;
      float dE = side(e);
      if (dE > 0) {
        if (dS < 0) {
          // The signs differ, so the divisor is not zero: dS = -1 and dE = 3 cross at t = 0.25.
          float t = -dS / (dE - dS);
          out[n++] = FloatPoint{s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t};
        }
        out[n++] = e;
      } else if (dE == 0) {
        out[n++] = e;
      } else if (dS > 0) {
        float t = dS / (dS - dE);
        out[n++] = FloatPoint{s.x + (e.x - s.x) * t, s.y + (e.y - s.y) * t};
      }
      dS = dE;
    }
  }
  *outCount = n;
}

int ClipQuadToRect(const FloatPoint* quad, const float rect[4], FloatPoint* out, int* outCount) {
  const float left = rect[0], top = rect[1], right = rect[2], bottom = rect[3];
  // With these directions the side values come to x - left, y - top, right - x and bottom - y.
  const HalfPlane planes[4] = {{left, top, 0, 1}, {left, top, -1, 0},
                               {right, bottom, 0, -1}, {right, bottom, 1, 0}};
  // A convex quadrilateral gains at most one vertex per plane (8 in all); the scratch room
  // also covers a self-crossing one, whose passes may each double the count.
  FloatPoint a[64], b[64];
  int n = 4;
  for (int i = 0; i < 4; ++i) a[i] = quad[i];
  for (const HalfPlane& p : planes) {
    int m = 0;
    ClipPolygonHalfPlane(a, n, p, b, &m);
    for (int i = 0; i < m; ++i) a[i] = b[i];
    n = m;
  }
  if (n > 8) n = 8;
  for (int i = 0; i < n; ++i) out[i] = a[i];
  *outCount = n;
  return n < 3 ? 1 : 2;
}

}  // namespace nivalo
