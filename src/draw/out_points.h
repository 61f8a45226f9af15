// The visible points that the polyline operations hand back.
#pragma once
#include "app/app_types.h"
#include "draw/clipping.h"

namespace nivalo {

// Appends a drawn segment's visible end points: the first segment adds two points; a later one
// whose first point repeats the last stored point adds only its second, any other adds both.
// Without a count the segment is written at the first position each time.
inline void AppendVisibleSegment(const CanvasSegment& s, POINT* out, int* count) {
  int n = count ? *count : 0;
  if (n > 0 && !PointsDiffer(IntPoint{out[n - 1].x, out[n - 1].y}, IntPoint{s.x1, s.y1})) {
    out[n++] = POINT{s.x2, s.y2};
  } else {
    out[n++] = POINT{s.x1, s.y1};
    out[n++] = POINT{s.x2, s.y2};
  }
  if (count) *count = n;
}

}  // namespace nivalo
