// Polygon, disc and ring fills in the brush colour, span by span within the clip rectangle.
#include <algorithm>
#include <cassert>
#include <vector>

#include "display/pixel_ops.h"
#include "draw/canvas.h"
#include "draw/trig.h"

namespace nivalo {

namespace {

using Pixel = uint16_t __attribute__((may_alias));

// A polygon edge stepped row by row from its upper end: on row yTop + k it lies at
// x0 + trunc(k·dx/dy). Rows may also be skipped (JumpTo) with the same result, so the fills
// never walk the rows of far-off geometry above the clip rectangle.
struct EdgeStepper {
  int64_t yTop = 0, yBottom = 0, x0 = 0;
  int64_t dy = 1, q = 0, r = 0, sign = 1;  // dx = q·dy ± r, r = |remainder|
  int64_t x = 0, err = 0, row = 0;

  void Init(int64_t xa, int64_t ya, int64_t xb, int64_t yb, int64_t stepSign) {
    yTop = ya;
    yBottom = yb;
    x0 = xa;
    int64_t dx = xb - xa;
    dy = yb - ya;
    sign = stepSign;
    if (dy == 0) {
      q = 0;
      r = 0;
    } else if (dy > 0 && dx > -dy && dx < dy) {  // steep: no division
      q = 0;
      r = dx < 0 ? -dx : dx;
    } else if (dy > 0 && dx == int32_t(dx) && dy == int32_t(dy)) {  // the shorter division
      q = int32_t(dx) / int32_t(dy);
      r = dx - q * dy;
      if (r < 0) r = -r;
    } else {
      q = dx / dy;
      r = dx - q * dy;
      if (r < 0) r = -r;
    }
    x = xa;
    err = 0;
    row = ya;
  }
  void JumpTo(int64_t y) {
    assert(dy > 0 && y >= yTop);
    unsigned __int128 kr = (unsigned __int128)(y - yTop) * uint64_t(r);
    x = x0 + (y - yTop) * q + sign * int64_t(kr / uint64_t(dy));
    err = int64_t(kr % uint64_t(dy));
    row = y;
  }
  void StepTo(int64_t y) {
    if (y != row + 1) {
      JumpTo(y);
      return;
    }
    x += q;
    err += r;
    if (err >= dy) {
      err -= dy;
      x += sign;
    }
    row = y;
  }
};

thread_local std::vector<int32_t> tRows;
thread_local std::vector<EdgeStepper> tEdges;
thread_local std::vector<EdgeStepper> tActive;
thread_local std::vector<int64_t> tCrossings;

template <class P>
int ClassifyPolygonT(const P* p, int n, int* outTop, int* outBottom) {
  if (!p || n <= 0) return POLYGON_EMPTY;
  int top = 0, bottom = 0;
  int64_t minY = p[0].y, maxY = p[0].y;
  for (int i = 1; i < n; ++i) {
    int64_t y = p[i].y;
    if (y > maxY) {
      bottom = i;
      maxY = y;
    } else if (y == maxY) {
      if (p[i].x < p[bottom].x) bottom = i;
    } else if (y < minY) {
      top = i;
      minY = y;
    } else if (y == minY) {
      if (p[i].x < p[top].x) top = i;
    }
  }
  if (outTop) *outTop = top;
  if (outBottom) *outBottom = bottom;
  if (n < 4) return POLYGON_TRIANGLE;
  for (int dir : {1, -1}) {
    for (int j = top, steps = 0; j != bottom && steps < n; ++steps) {
      int next = (j + dir + n) % n;
      if (p[next].y < p[j].y) return POLYGON_GENERAL;
      j = next;
    }
  }
  return POLYGON_MONOTONE;
}

}  // namespace

int ClassifyPolygon(const POINT* points, int count, int* outTop, int* outBottom) {
  return ClassifyPolygonT(points, count, outTop, outBottom);
}

int PolygonTopBottom(const POINT* p, int n, int* outTop, int* outBottom) {
  if (!p || n < 1) return 0;
  int top = 0, bottom = 0;
  int32_t minY = p[0].y, maxY = p[0].y, minX = p[0].x, maxX = p[0].x;
  for (int i = 1; i < n; ++i) {
    int32_t x = p[i].x, y = p[i].y;
    if (y > maxY) {
      bottom = i;
      maxY = y;
      maxX = x;
    } else if (y == maxY) {
      if (x < maxX) bottom = i;
    } else if (y < minY) {
      top = i;
      minY = y;
      minX = x;
    } else if (y == minY) {
      if (x < minX) top = i;
    }
  }
  *outTop = top;
  *outBottom = bottom;
  return 1;
}

void SortInts(int32_t* v, int first, int last) {
  // Hoare partition around the middle element; recursion on the smaller side keeps the stack
  // shallow for any input.
  while (first < last) {
    int32_t pivot = v[first + (last - first) / 2];
    int i = first - 1, j = last + 1;
    for (;;) {
      do ++i; while (v[i] < pivot);
      do --j; while (v[j] > pivot);
      if (i >= j) break;
      std::swap(v[i], v[j]);
    }
    if (j - first < last - j) {
      SortInts(v, first, j);
      first = j + 1;
    } else {
      SortInts(v, j + 1, last);
      last = j;
    }
  }
}

POINT* PolylineMeanPoint(POINT* out, const POINT* points, int count, int step) {
  if (!points || count <= 0) {
    *out = POINT{-1, -1};
    return out;
  }
  int n = count, stride = 1;
  if (step > 0) {
    n = std::max(step, count) / step;
    stride = step;
  }
  int64_t sx = 0, sy = 0;
  for (int i = 0; i < n; ++i) {
    sx += points[i * stride].x;
    sy += points[i * stride].y;
  }
  float inv = 1.0f / float(n);
  *out = POINT{int32_t(float(sx) * inv), int32_t(float(sy) * inv)};
  return out;
}

namespace {
// Paints x0..x1 (inclusive, already inside the clip) of row y: solid, or where the pattern
// mask anchored at the canvas origin is set.
inline void PaintSpan(uint8_t* bits, int32_t xStep, int32_t yStep, int64_t y, int64_t x0, int64_t x1,
                      uint16_t color, const uint8_t* pattern) {
  uint8_t* p = bits + y * yStep + x0 * xStep;
  if (!pattern) {
    if (xStep == 2) {
      FillPixels16(reinterpret_cast<uint16_t*>(p), uint32_t(x1 - x0 + 1), color);
      return;
    }
    for (int64_t x = x0; x <= x1; ++x, p += xStep) *reinterpret_cast<Pixel*>(p) = color;
    return;
  }
  const uint8_t* row = pattern + (y & 7) * 8;
  for (int64_t x = x0; x <= x1; ++x, p += xStep)
    if (row[x & 7]) *reinterpret_cast<Pixel*>(p) = color;
}

// Where the fills' spans go: the brush (solid or patterned) or the span hook; clips each span
// to the columns of the clip rectangle.
struct SpanPainter {
  uint8_t* bits;
  int32_t xStep, yStep;
  uint16_t brush;
  const uint8_t* pattern;
  const SpanHook* hook;
  int64_t clipL, clipR;

  // Rows y..last between two edges already stepped to row y, both defined down to `last`;
  // leaves them at `last`. The steppers' state is held in locals for the run.
  void PaintBetween(EdgeStepper& a, EdgeStepper& b, int64_t y, int64_t last) const {
    int64_t ax = a.x, ae = a.err, bx = b.x, be = b.err;
    const int64_t aq = a.q, ar = a.r, ady = a.dy, as = a.sign;
    const int64_t bq = b.q, br = b.r, bdy = b.dy, bs = b.sign;
    for (;;) {
      if (ax <= bx) Paint(y, ax, bx);
      else Paint(y, bx, ax);
      if (y == last) break;
      ++y;
      ax += aq;
      ae += ar;
      if (ae >= ady) {
        ae -= ady;
        ax += as;
      }
      bx += bq;
      be += br;
      if (be >= bdy) {
        be -= bdy;
        bx += bs;
      }
    }
    a.x = ax;
    a.err = ae;
    a.row = last;
    b.x = bx;
    b.err = be;
    b.row = last;
  }

  // Columns l..r, l <= r.
  __attribute__((always_inline)) void Paint(int64_t y, int64_t l, int64_t r) const {
    if (r < clipL || l > clipR) return;
    if (l < clipL) l = clipL;
    if (r > clipR) r = clipR;
    if (hook) hook->paint(hook->context, y, l, r);
    else if (!pattern && xStep == 2)
      FillPixels16(reinterpret_cast<uint16_t*>(bits + y * yStep + l * 2), uint32_t(r - l + 1), brush);
    else
      PaintSpan(bits, xStep, yStep, y, l, r, brush, pattern);
  }
};
}  // namespace

template <class P>
int Canvas::FillMonotoneT(const P* p, int n, int top, int bottom) {
  if (!bits_ || !p || n < 3) return 0;
  if (top == -1 || bottom == -1) {
    int64_t box[4];
    if (PolygonBoundsOutcodeT(p, n, clip_, box) == 1) return 0;
    if (box[0] > clip_.right || box[2] < clip_.left || box[1] > clip_.bottom || box[3] < clip_.top)
      return 0;
    if (ClassifyPolygonT(p, n, &top, &bottom) == POLYGON_GENERAL) return 0;
  }
  if (top < 0 || top >= n || bottom < 0 || bottom >= n) return 0;
  const SpanPainter painter{bits_, xStep_, yStep_, uint16_t(brushColor_),
                            pattern_.number == 0 ? nullptr : pattern_.mask, spanHook_,
                            clip_.left, clip_.right};
  const int64_t clipT = clip_.top, clipB = clip_.bottom;
  auto next = [n](int j, int dir) {
    const int k = j + dir;
    return k < 0 ? k + n : k >= n ? k - n : k;
  };
  auto paint = [&painter](int64_t y, int64_t xa, int64_t xb) __attribute__((always_inline)) {
    if (xa <= xb) painter.Paint(y, xa, xb);
    else painter.Paint(y, xb, xa);
  };

  // The left-hand chain A and the right-hand chain B both run from the top vertex down to the
  // bottom vertex; the sign of the turn at the top tells which way round is left.
  const P& t = p[top];
  const P& nx = p[next(top, 1)];
  const P& pv = p[next(top, -1)];
  __int128 cross = (__int128)(int64_t(nx.x) - t.x) * (int64_t(pv.y) - t.y) -
                   (__int128)(int64_t(nx.y) - t.y) * (int64_t(pv.x) - t.x);
  const int dirA = cross > 0 ? -1 : 1;
  const int dirB = -dirA;
  const int64_t topRow = t.y;

  // Chain B: skip the vertices on the top row.
  int64_t xB = t.x;
  int jB = top;
  int guard = 0;
  for (;;) {
    int j = next(jB, dirB);
    if (int64_t(p[j].y) != topRow) break;
    xB = p[j].x;
    jB = j;
    if (jB == top || ++guard > n) return 0;  // every vertex on one row
  }
  EdgeStepper b;
  int bTarget = next(jB, dirB);
  if (int64_t(p[bTarget].y) < topRow) return 1;
  b.Init(xB, topRow, p[bTarget].x, p[bTarget].y, int64_t(p[bTarget].x) - xB > 0 ? 1 : -1);
  bool bDone = false;

  int64_t xA = t.x, y = topRow;
  int jA = top;
  EdgeStepper a;
  for (int visited = 0; visited <= n; ++visited) {
    int j = next(jA, dirA);
    if (int64_t(p[j].y) == y) {  // a flat step of the left chain is never painted by itself
      xA = p[j].x;
      jA = j;
      if (jA == bottom) return 1;
      continue;
    }
    if (int64_t(p[j].y) < y) return 1;  // not monotone after all: stop rather than walk up
    a.Init(xA, y, p[j].x, p[j].y, int64_t(p[j].x) - xA > 0 ? 1 : -1);
    const int64_t yEnd = p[j].y;
    for (int64_t row = y + 1; row <= yEnd; ++row) {
      if (row < clipT) row = std::min({yEnd, bDone ? yEnd : b.yBottom, clipT});
      if (row > clipB) return 1;
      // Rows inside the clip before either edge ends: step both and paint, nothing else.
      const int64_t last = std::min({yEnd - 1, clipB, bDone ? yEnd : b.yBottom - 1});
      if (row >= clipT && row <= last) {
        a.StepTo(row);
        if (bDone) {
          EdgeStepper still;  // a vertical stand-in for the finished chain
          still.Init(xB, row - 1, xB, row, 1);
          still.row = row;
          painter.PaintBetween(a, still, row, last);
        } else {
          b.StepTo(row);
          painter.PaintBetween(a, b, row, last);
          xB = b.x;
        }
        row = last;
        continue;
      }
      a.StepTo(row);
      if (!bDone) b.StepTo(row);
      if (!bDone && row == b.yBottom) {
        // End of the B edge: walk its flat run on this row. The run takes the fill pattern
        // like the rest of the polygon (an empty pattern paints nothing at all).
        int jb = bTarget;
        int64_t xb = p[jb].x;
        int runGuard = 0;
        for (;;) {
          if (jb == bottom) {
            bDone = true;
            break;
          }
          int nj = next(jb, dirB);
          if (int64_t(p[nj].y) != row) {
            if (int64_t(p[nj].y) < row) {
              bDone = true;
              break;
            }
            b.Init(xb, row, p[nj].x, p[nj].y, int64_t(p[nj].x) - xb > 0 ? 1 : -1);
            bTarget = nj;
            break;
          }
          if (row >= clipT) paint(row, xb, p[nj].x);
          xb = p[nj].x;
          jb = nj;
          if (++runGuard > n) {
            bDone = true;
            break;
          }
        }
        xB = xb;
        b.x = xb;
      } else if (!bDone) {
        xB = b.x;
      }
      if (row >= clipT) paint(row, a.x, xB);
    }
    xA = p[j].x;
    jA = j;
    y = yEnd;
    if (jA == bottom) return 1;
  }
  return 1;
}

int Canvas::FillMonotonePolygon(const POINT* points, int count, int top, int bottom) {
  return FillMonotoneT(points, count, top, bottom);
}

template int Canvas::FillMonotoneT<WidePoint>(const WidePoint*, int, int, int);

int Canvas::FillPolygon(const POINT* points, int count) {
  if (!bits_ || !points || count < 3) return 0;
  int64_t box[4];
  if (PolygonBoundsOutcodeT(points, count, clip_, box) == 1) return 0;
  if (box[0] > clip_.right || box[2] < clip_.left || box[1] > clip_.bottom || box[3] < clip_.top)
    return 0;
  int top = 0, bottom = 0;
  int cls = ClassifyPolygon(points, count, &top, &bottom);
  if (cls != POLYGON_GENERAL) return FillMonotoneT(points, count, top, bottom);

  // Scan-line fill. Bands run between consecutive vertex rows; the edges crossing a band are
  // kept in an active table (edges enter in order of their upper row and leave after their
  // lower one), stepped row by row in place, and on each row their crossings are sorted and
  // paired even-odd from the right.
  const int n = count;
  std::vector<int32_t>& rows = tRows;
  std::vector<EdgeStepper>& edges = tEdges;
  std::vector<EdgeStepper>& active = tActive;
  std::vector<int64_t>& crossings = tCrossings;
  rows.resize(n);
  for (int i = 0; i < n; ++i) rows[i] = points[i].y;
  std::sort(rows.begin(), rows.end());
  edges.clear();
  for (int i = 0; i < n; ++i) {
    const POINT& s = points[i];
    const POINT& e = points[i + 1 == n ? 0 : i + 1];
    if (s.y == e.y) continue;  // horizontal edges are never active
    const POINT& upper = s.y < e.y ? s : e;
    const POINT& lower = s.y < e.y ? e : s;
    EdgeStepper st;
    st.Init(upper.x, upper.y, lower.x, lower.y, int64_t(lower.x) - upper.x >= 0 ? 1 : -1);
    edges.push_back(st);
  }
  std::sort(edges.begin(), edges.end(),
            [](const EdgeStepper& l, const EdgeStepper& r) { return l.yTop < r.yTop; });
  active.clear();
  crossings.resize(edges.size());
  size_t nextEdge = 0;
  const SpanPainter painter{bits_, xStep_, yStep_, uint16_t(brushColor_),
                            pattern_.number == 0 ? nullptr : pattern_.mask, spanHook_,
                            clip_.left, clip_.right};
  const int64_t clipL = clip_.left, clipR = clip_.right, clipT = clip_.top, clipB = clip_.bottom;

  for (int k = 0; k + 1 < n; ++k) {
    const int64_t r0 = rows[k];
    int64_t r1 = rows[k + 1];
    if (r0 >= clipB) break;
    if (r0 == r1) continue;
    while (nextEdge < edges.size() && edges[nextEdge].yTop <= r0) active.push_back(edges[nextEdge++]);
    // The order of the table does not matter: the crossings are sorted on every row.
    for (size_t i = 0; i < active.size();) {
      if (active[i].yBottom <= r0) {
        active[i] = active.back();
        active.pop_back();
      } else {
        ++i;
      }
    }
    if (r1 > clipB) r1 = clipB;
    EdgeStepper* const act = active.data();
    int64_t* const xs = crossings.data();
    const size_t m = active.size();
    for (int64_t y = std::max(r0 + 1, clipT); y <= r1; ++y) {
      for (size_t i = 0; i < m; ++i) {
        act[i].StepTo(y);
        xs[i] = act[i].x;
      }
      if (m <= 8) {  // a few crossings per row: insertion sort
        for (size_t i = 1; i < m; ++i) {
          const int64_t v = xs[i];
          size_t j = i;
          for (; j > 0 && xs[j - 1] > v; --j) xs[j] = xs[j - 1];
          xs[j] = v;
        }
      } else {
        std::sort(xs, xs + m);
      }
      if (m == 0 || xs[0] > clipR || xs[m - 1] < clipL) continue;
      for (int64_t j = int64_t(m) - 2; j >= 0; j -= 2) {
        if (xs[j + 1] < clipL) break;
        painter.Paint(y, xs[j], xs[j + 1]);
      }
    }
  }
  return 1;
}

int Canvas::FillCircle(const POINT& centre, int32_t radius) {
  if (!bits_ || radius < 0) return 0;
  return FillDiscRows(centre, -1, radius);
}

int Canvas::FillRing(const POINT& centre, int32_t innerRadius, int32_t outerRadius) {
  if (!bits_ || innerRadius < 0 || outerRadius < 0 || innerRadius > outerRadius) return 0;
  return FillDiscRows(centre, innerRadius, outerRadius);
}

int Canvas::FillDiscRows(const POINT& centre, int32_t innerRadius, int32_t outerRadius) {
  const int64_t cx = centre.x, cy = centre.y, big = outerRadius, small = innerRadius;
  const int64_t top = std::max(cy - big, int64_t(clip_.top));
  const int64_t bottom = std::min(cy + big, int64_t(clip_.bottom));
  const int64_t clipL = clip_.left, clipR = clip_.right;
  if (top > bottom || cx + big < clipL || cx - big > clipR) return 0;
  const uint16_t brush = uint16_t(brushColor_);
  auto halfWidth = [](int64_t v) -> int64_t {
    return v < SQRT_TABLE_SIZE ? SQRT_TABLE[v] : IntSqrt64(uint64_t(v));
  };
  auto paint = [&](int64_t y, int64_t l, int64_t r) {
    l = std::max(l, clipL);
    r = std::min(r, clipR);
    if (l <= r) PaintSpan(bits_, xStep_, yStep_, y, l, r, brush, nullptr);
  };
  for (int64_t y = top; y <= bottom; ++y) {
    const int64_t d = y - cy;
    const int64_t w = halfWidth(big * big - d * d);
    if (small >= 0 && d >= -small && d <= small) {
      const int64_t wi = halfWidth(small * small - d * d);
      paint(y, cx - w, cx - wi - 1);
      paint(y, cx + wi + 1, cx + w);
    } else {
      paint(y, cx - w, cx + w);
    }
  }
  return 1;
}

}  // namespace nivalo
