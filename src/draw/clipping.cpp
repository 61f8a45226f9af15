#include "draw/clipping.h"

#include <cstdlib>

namespace nivalo {

namespace {
using i128 = __int128;

// The line through (u, v) with direction (du, dv) meets the line v = target at
// u + trunc((target − v)·du/dv). When u is the line's major axis the first pixel there lies one
// further along when the division leaves a remainder. Returns the new u and the walk's error
// there. Rows are CrossLine(x, y, dx, dy, row); columns CrossLine(y, x, dy, dx, column).
void CrossLine(int64_t u, int64_t v, int64_t du, int64_t dv, int64_t target, int64_t* outU,
               int64_t* outError) {
  i128 p = i128(target - v) * du;
  i128 q = p / dv;
  int64_t rem = int64_t(p - q * dv);
  int64_t nu = u + int64_t(q);
  int64_t err = std::abs(rem);
  if (std::abs(dv) < std::abs(du) && rem != 0) {
    nu += du >= 1 ? 1 : -1;
    err = std::abs(dv) - err;
  }
  *outU = nu;
  *outError = err;
}
}  // namespace

int ClipEndpointToRect(const RECT& r, int code, int64_t* x, int64_t* y, int64_t dx,
                       int64_t dy, int64_t* outError) {
  if (outError) *outError = 0;
  if (code == REGION_INSIDE) return 1;
  int64_t err = 0;
  if (dx == 0) {
    if (code == REGION_ABOVE) *y = r.top;
    else if (code == REGION_BELOW) *y = r.bottom;
    else return 0;
    return 1;
  }
  if (dy == 0) {
    if (code == REGION_RIGHT) *x = r.right;
    else if (code == REGION_LEFT) *x = r.left;
    else return 0;
    return 1;
  }
  auto toRow = [&](int64_t row) {
    int64_t nx;
    CrossLine(*x, *y, dx, dy, row, &nx, &err);
    if (nx < r.left || nx > r.right) return false;
    *x = nx;
    *y = row;
    return true;
  };
  auto toColumn = [&](int64_t column) {
    int64_t ny;
    CrossLine(*y, *x, dy, dx, column, &ny, &err);
    if (ny < r.top || ny > r.bottom) return false;
    *x = column;
    *y = ny;
    return true;
  };
  bool ok = false;
  switch (code) {
    case REGION_ABOVE: ok = toRow(r.top); break;
    case REGION_BELOW: ok = toRow(r.bottom); break;
    case REGION_RIGHT: ok = toColumn(r.right); break;
    case REGION_LEFT: ok = toColumn(r.left); break;
    case REGION_ABOVE_LEFT: ok = toRow(r.top) || toColumn(r.left); break;
    case REGION_ABOVE_RIGHT: ok = toRow(r.top) || toColumn(r.right); break;
    case REGION_BELOW_RIGHT: ok = toRow(r.bottom) || toColumn(r.right); break;
    case REGION_BELOW_LEFT: ok = toRow(r.bottom) || toColumn(r.left); break;
    default: return 0;
  }
  if (ok && outError) *outError = err;
  return ok ? 1 : 0;
}

int ClipSegmentToRect(const RECT& rect, POINT* p1, POINT* p2, CanvasSegment* out) {
  int c1 = PointRegion(rect, p1->x, p1->y);
  int c2 = PointRegion(rect, p2->x, p2->y);
  if (RegionsRejectSegment(c1, c2)) return 0;
  int64_t dx = int64_t(p2->x) - p1->x, dy = int64_t(p2->y) - p1->y;
  int64_t x1 = p1->x, y1 = p1->y, x2 = p2->x, y2 = p2->y;
  if (!ClipEndpointToRect(rect, c1, &x1, &y1, dx, dy, nullptr)) return 0;
  if (!ClipEndpointToRect(rect, c2, &x2, &y2, -dx, -dy, nullptr)) return 0;
  // Both now lie on the rectangle, so they fit 32 bits.
  *p1 = POINT{int32_t(x1), int32_t(y1)};
  *p2 = POINT{int32_t(x2), int32_t(y2)};
  if (out) *out = CanvasSegment{p1->x, p1->y, p2->x, p2->y};
  return 1;
}

int PolygonBoundsOutcode(const POINT* points, int count, const RECT& clip,
                         RECT* outBox) {
  int64_t box[4];
  int result = PolygonBoundsOutcodeT(points, count, clip, box);
  if (outBox && count > 0)
    *outBox = RECT{int32_t(box[0]), int32_t(box[1]), int32_t(box[2]), int32_t(box[3])};
  return result;
}


}  // namespace nivalo
