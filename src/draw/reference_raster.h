// Plain reference routines beside the fast rasterisers: the same pixels by the definitions,
// without clipping arithmetic, incremental stepping or active-edge lists. Tests compare the two
// on seeded random shapes; they are slow and meant for small coordinates only.
#pragma once
#include "draw/canvas.h"

namespace nivalo {

// The one-pixel line core (pen width 1, every pixel write of the canvas state) by walking the
// whole unclipped Bresenham line and keeping the pixels inside the clip rectangle. The stipple
// starts at the canvas's current index. Returns 1 when a pixel lay inside the clip.
int DrawLineReference(Canvas& canvas, POINT p1, POINT p2);

// The even-odd scan-line fill: on row y the crossings of the edges with yTop < y <= yBottom,
// each at x0 + trunc((y - yTop)·dx/dy), paired from the left.
int FillPolygonReference(Canvas& canvas, const POINT* points, int count);

// Canvas::Clear by the definition: every pixel of the attached view, one at a time through its
// steps, in the view's format. 1 when filled or nothing to fill, 0 without pixels.
int ClearReference(Canvas& canvas, COLORREF color);

}  // namespace nivalo
