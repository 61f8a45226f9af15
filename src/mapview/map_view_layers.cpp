// The painters of the map's own content: areas, lines and roads, the level runs of polylines
// that pass over or under others, and the raised blocks of the tilted view.
#include <algorithm>
#include <cmath>

#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "mapview/map_view.h"

namespace nivalo {

namespace {

// Paints areas, buildings, lines and level runs from projected map points, and hands their names
// to the label grids and labelList for later drawing. ClassifyNewPolylines must have set a line's
// class before DrawPolylines can select it by mask. An outline-only road pass queues visible
// points, which DrawRoadInnerPass then fills. Lines with level words go through DrawLevelRuns, one
// pass per level. The point buffers are reused from object to object, so whatever must last longer
// is copied out.
enum LineClass : uint8_t { kClassRoad = 3, kClassSimple = 4, kClassDouble = 8 };

// In the 16-bit pattern, kind 1 is eight pixels on and eight off, kind 2 is one pixel in four, and
// any other kind is solid.
uint32_t StippleOf(uint32_t kind) {
  return kind == 1 ? 0x00FFu : kind == 2 ? 0x8888u : 0xFFFFu;
}

// Half the difference of the widths lies on each side: outer 9 and inner 5 give 2. A difference of
// 0 or 1 would round to nothing, so it becomes 1.
int32_t OutlineWidth(const LineStyle& s) {
  const int32_t w = (static_cast<int32_t>(s.outerWidth) - static_cast<int32_t>(s.innerWidth)) >> 1;
  return w == 0 ? 1 : w;
}

// The road class has two bits set, so a mask of 1 or of 2 selects roads for one of their two
// passes, and 3 selects both at once.
uint8_t ClassOf(const LineStyle& s) {
  if (s.innerWidth == 0) return kClassSimple;
  return s.innerKind == 0 ? kClassRoad : kClassDouble;
}

// Pen widths come from the style file; a stroke wider than any the canvas draws is cut.
int32_t PenWidth(uint32_t w) { return static_cast<int32_t>(std::min<uint32_t>(w, kMaxStrokeWidth)); }

// How far past its outline a filled area can reach on the screen.
constexpr int32_t kAreaReach = 1;

bool SmallAreaType(int32_t type) { return type < 33 || (type >= 108 && type <= 111); }

// Needs at least one point, since the first one seeds the rectangle.
RECT BoundsOf(const POINT* p, int n) {
  RECT r{p[0].x, p[0].y, p[0].x, p[0].y};
  for (int i = 1; i < n; ++i) {
    r.left = std::min(r.left, p[i].x);
    r.right = std::max(r.right, p[i].x);
    r.top = std::min(r.top, p[i].y);
    r.bottom = std::max(r.bottom, p[i].y);
  }
  return r;
}

// Edges are inclusive, so a box that only touches the view's border counts as meeting it.
bool Meets(const RECT& a, const RECT& view) {
  return a.right >= view.left && a.left <= view.right && a.bottom >= view.top &&
         a.top <= view.bottom;
}

// The run table of a polyline is usable only when every end index lies within the points and
// the level words match them one for one: the map file is outside input.
bool RunsAreSound(const MapPolyline& line) {
  const uint32_t n = line.points.count();
  if (n == 0 || line.values.size() != n || line.runTable.empty()) return false;
  // The table runs in ascending order of end index, so testing the last covers them all: ten
  // points allow ends up to 9.
  return line.runTable.rbegin()->first < n;
}

}  // namespace

// ---- projection helpers --------------------------------------------------------------------

POINT* MapView::ProjectMapPoints(const MapPoint* points, int count, const ProjectionRecord& r,
                                 bool ring, int* outCount) {
  // Works on a copy so that the flag telling rings from open lines does not leak into the caller's
  // record.
  ProjectionRecord copy = r;
  copy.routeFlag = ring ? 0 : 1;
  return ProjectPointsFixed(points, count, copy, 0, outCount);
}

bool MapView::CullByBounds(const RectI& b, const ProjectionRecord& r, POINT quad[4]) {
  // The corners go round the box in ring order, as the tilted projection below takes them for an
  // outline.
  const MapPoint corners[4] = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
  if (Cam().projectionMode != ProjectionMode::kTilted || !camera) {
    for (int i = 0; i < 4; ++i)
      viewCamera_.ProjectPointFixed(Vector3i{corners[i].x, corners[i].y, 0}, r, &quad[i]);
    // Only the flat view tests the box against the view rectangle here; the tilted branch rejects
    // only what the camera projection leaves empty.
    return Meets(BoundsOf(quad, 4), Cam().viewRect);
  }
  POINT scaled[4];
  for (int i = 0; i < 4; ++i) {
    // The difference is widened to 64 bits before scaling, since two far apart 32-bit coordinates
    // could overflow.
    const int64_t dx = int64_t(corners[i].x) - r.originX;
    const int64_t dy = int64_t(corners[i].y) - r.originY;
    scaled[i] = POINT{Clamp32((dx * r.scaleX) >> r.shift),
                      Clamp32((dy * r.scaleY) >> r.shift)};
  }
  POINT out[8];
  int n = 0;
  if (!camera->ProjectPolyline(&r.matrix, scaled, out, 4, 0, Cam().nearPlane, Cam().farPlane, &n) ||
      n == 0)
    return false;
  // The camera may return more or fewer than four points. With three, the last is repeated to fill
  // the quad; beyond four, the rest are left out.
  for (int i = 0; i < 4; ++i) quad[i] = out[std::min(i, n - 1)];
  return true;
}

bool MapView::BoundsMayShow(const RectI& b, const ProjectionRecord& r, int32_t margin) const {
  // Every point of the object is a blend of the box's corners, and the projection keeps
  // blends: in 2-D exactly (floors of monotone maps), through the camera up to a few units of
  // rounding, which `slack` absorbs. Where those arguments do not hold (a box across the
  // 180-degree wrap, products that would not fit the projection's arithmetic) it says yes.
  const int64_t dx0 = int64_t(b.x0) - r.originX, dx1 = int64_t(b.x1) - r.originX;
  const int64_t dy0 = int64_t(b.y0) - r.originY, dy1 = int64_t(b.y1) - r.originY;
  if (dx0 <= -Cam().halfTurn || dx1 >= Cam().halfTurn || r.shift < 0 || r.shift > 30) return true;
  // Offsets are limited so that scaling stays within the projection's range: a shift of 10 allows
  // up to 2^21 units. Anything larger is answered with yes rather than judged on a doubtful
  // product.
  const int64_t limit = int64_t(1) << (31 - r.shift);
  if (std::llabs(dx0) > limit || std::llabs(dx1) > limit || std::llabs(dy0) > limit ||
      std::llabs(dy1) > limit)
    return true;
  // The shift rounds down just as the point projection does, so box and points are rounded alike.
  const int64_t sx[2] = {(dx0 * r.scaleX) >> r.shift, (dx1 * r.scaleX) >> r.shift};
  const int64_t sy[2] = {(dy0 * r.scaleY) >> r.shift, (dy1 * r.scaleY) >> r.shift};
  const FixedMatrix3& m = r.matrix;
  if (Cam().projectionMode != ProjectionMode::kTilted || !camera) {
    int64_t x0 = INT64_MAX, x1 = INT64_MIN, y0 = INT64_MAX, y1 = INT64_MIN;
    for (int i = 0; i < 4; ++i) {
      int64_t x = sx[i & 1], y = sy[i >> 1];
      // The matrix holds 1024 for one, hence the shift by 10. North-up needs no turn, and the
      // scaled offsets are used as they are.
      if (Cam().orientationMode != OrientationMode::kNorthUp) {
        const int64_t tx = (x * m.m00 + y * m.m01) >> 10;
        y = (x * m.m10 + y * m.m11) >> 10;
        x = tx;
      }
      x0 = std::min(x0, x), x1 = std::max(x1, x);
      y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // The margin widens the box by the reach of a pen or fill, so an object whose points lie just
    // outside can still count as showing.
    return x1 + Cam().cursor.x + margin >= Cam().viewRect.left &&
           x0 + Cam().cursor.x - margin <= Cam().viewRect.right &&
           y1 + Cam().cursor.y + margin >= Cam().viewRect.top &&
           y0 + Cam().cursor.y - margin <= Cam().viewRect.bottom;
  }
  constexpr int64_t kSafe = int64_t(1) << 20, slack = 4;
  const int64_t e = camera->eyeDistance;
  const int64_t z0 = -int64_t(camera->reference.z);
  const int64_t cx = camera->centre.x, cy = camera->centre.y;
  // The view's edges are taken relative to the camera centre, so that they can be compared with x
  // times e over z without adding the centre each time.
  const int64_t left = Cam().viewRect.left - margin - cx,
                right = Cam().viewRect.right + margin - cx;
  const int64_t top = Cam().viewRect.top - margin - cy,
                bottom = Cam().viewRect.bottom + margin - cy;
  for (int i = 0; i < 2; ++i)
    if (std::llabs(sx[i]) > kSafe || std::llabs(sy[i]) > kSafe) return true;
  // The corners' camera coordinates are sums of one x and one y product per row.
  const int64_t ax[2][3] = {{sx[0] * m.m00, sx[0] * m.m10, sx[0] * m.m20},
                            {sx[1] * m.m00, sx[1] * m.m10, sx[1] * m.m20}};
  const int64_t ay[2][3] = {{sy[0] * m.m01 + z0 * m.m02, sy[0] * m.m11 + z0 * m.m12,
                             sy[0] * m.m21 + z0 * m.m22},
                            {sy[1] * m.m01 + z0 * m.m02, sy[1] * m.m11 + z0 * m.m12,
                             sy[1] * m.m21 + z0 * m.m22}};
  bool allLeft = true, allRight = true, allAbove = true, allBelow = true, allNear = true,
       allFar = true;
  // The low bit of i picks the x edge and the next bit the y edge, so two x and two y sums serve
  // all four corners.
  for (int i = 0; i < 4; ++i) {
    const int64_t* px = ax[i & 1];
    const int64_t* py = ay[i >> 1];
    const int64_t cxs = (px[0] + py[0]) >> 10;
    const int64_t cys = (px[1] + py[1]) >> 10;
    const int64_t czs = (px[2] + py[2]) >> 10;
    // The camera's arithmetic is 32-bit, so a corner whose product would not fit gets a yes.
    if ((std::llabs(cxs) + slack) * e >= INT32_MAX || (std::llabs(cys) + slack) * e >= INT32_MAX)
      return true;
    // Each flag stays set only while every corner so far lies beyond that one plane. Corners
    // beyond different planes do not reject the box, because its middle may still cross the view.
    allNear = allNear && czs < Cam().nearPlane - slack;
    allFar = allFar && czs > Cam().farPlane + slack;
    // Left of the view wherever it lies in front of the eye: x e < left z.
    allLeft = allLeft && (cxs + slack) * e < left * czs - slack * std::llabs(left);
    // With e 500, right 160 and z 1000, the edge lies at x 320. The slack moves the limit to just
    // over 325, so a corner at 323 still counts as inside and rounding cannot hide a visible
    // object.
    allRight = allRight && (cxs - slack) * e > right * czs + slack * std::llabs(right);
    allAbove = allAbove && (cys + slack) * e < top * czs - slack * std::llabs(top);
    allBelow = allBelow && (cys - slack) * e > bottom * czs + slack * std::llabs(bottom);
    // A corner within every plane keeps the box, whatever the others.
    if (!(allNear || allFar || allLeft || allRight || allAbove || allBelow)) return true;
  }
  // Flags only go from set to cleared, and the loop leaves early once none is set. One still set
  // here means that all four corners lie beyond the same plane.
  return !(allNear || allFar || allLeft || allRight || allAbove || allBelow);
}

// ---- areas -----------------------------------------------------------------------------------

bool MapView::DrawAreas(const PtrArray<MapPolygon>& list, const ProjectionRecord& r, int grid) {
  // The result tells whether at least one area was filled; `grid` chooses the label grid that
  // receives the names.
  if (!canvas || !skin) return false;
  const bool tilted = Cam().projectionMode == ProjectionMode::kTilted && camera;
  bool any = false;
  for (MapPolygon* poly : list) {
    if (!poly || poly->type == 75) continue;
    // Reset before any test, so an area that is culled below does not stay marked as shown.
    poly->shown = 0;
    const int count = static_cast<int>(poly->points.count());
    if (count == 0) continue;
    canvas->SetBrushColor(skin->GetAreaStyle(static_cast<uint32_t>(poly->type)).color);
    POINT quad[4];
    RECT box{};
    POINT label{};
    // With more than eight points, testing the box is cheaper than projecting the outline, and its
    // projected corners also give the size and label point used further down.
    if (tilted && count > 8) {
      if (!CullByBounds(poly->bounds, r, quad)) continue;
      box = BoundsOf(quad, 4);
      PolylineMeanPoint(&label, quad, 4, 1);
    } else if (tilted && !BoundsMayShow(poly->bounds, r, kAreaReach)) {
      // Would fill nothing in the view: half the blocks a tilted view loads lie beside it.
      continue;
    }
    int n = 0;
    POINT* pts = ProjectMapPoints(poly->points.data(), count, r, true, &n);
    if (!pts || n < 1) continue;
    if (!tilted) {
      if (count > 8) {
        // Only the corners are wanted here; the result is not used, so a flat view does not drop
        // the area at this point.
        CullByBounds(poly->bounds, r, quad);
        box = BoundsOf(quad, 4);
      } else {
        box = BoundsOf(pts, n);
      }
      label = POINT{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
    } else if (count <= 8) {
      box = BoundsOf(pts, n);
      PolylineMeanPoint(&label, pts, n, 1);
    }
    // Both sides must be under 10 pixels for the area to be dropped: 9 by 9 goes, while 11 by 4
    // stays. Its name goes with it.
    if (SmallAreaType(poly->type) && box.right - box.left < 10 && box.bottom - box.top < 10)
      continue;
    poly->shown = canvas->FillPolygon(pts, n) ? 1 : 0;
    if (!poly->shown) continue;
    any = true;
    const char16_t* name = poly->Name();
    if (!name || !name[0] || !labelGrids[grid] || !RectContains(Cam().viewRect, label.x, label.y))
      continue;
    // Rank 1 makes DrawLabelGrid centre the name on this point instead of raising it above an
    // icon.
    auto* e = new LabelEntry{label.x, label.y, 1.0f, 0.0f, name, 1, 1};
    if (!labelGrids[grid]->Add(e)) delete e;
  }
  return any;
}

bool MapView::DrawBuildings(const PtrArray<MapPolygon>& list, const ProjectionRecord& r) {
  if (!canvas || !skin || !camera) return false;
  bool any = false;
  for (MapPolygon* poly : list) {
    if (!poly || poly->type == 75) continue;
    poly->shown = 0;
    const int count = static_cast<int>(poly->points.count());
    // Fewer than three corners enclose no ground, so there is neither roof nor wall to draw.
    if (count < 3) continue;
    POINT quad[4];
    if (!CullByBounds(poly->bounds, r, quad)) continue;
    // The roof and walls are drawn from the screen-scaled offsets of the outline.
    POINT* scaled = EnsureScreenPoints(size_t(count), false);
    if (!scaled) continue;
    // The points are only scaled here, not turned; DrawRoofFace receives the matrix along with
    // them.
    for (int i = 0; i < count; ++i) {
      const MapPoint& p = poly->points[uint32_t(i)];
      const int64_t dx = int64_t(p.x) - r.originX, dy = int64_t(p.y) - r.originY;
      scaled[i] = POINT{Clamp32((dx * r.scaleX) >> r.shift),
                        Clamp32((dy * r.scaleY) >> r.shift)};
    }
    // Buildings with a missing or very low height still get 3 metres, so that they stand out from
    // the ground.
    const int32_t metres = std::max<int32_t>(poly->extra, 3);
    // The roof rises along the view's vertical, which the camera's turn and tilt carry.
    const int64_t lift = static_cast<int64_t>(static_cast<float>(metres) * Cam().effectiveScale);
    // The up vector uses 1024 for one: a lift of 50 along a component of 512 gives 25.
    const Point3 height{static_cast<int32_t>((upVector.x * lift) >> 10),
                        static_cast<int32_t>((upVector.y * lift) >> 10),
                        static_cast<int32_t>((upVector.z * lift) >> 10)};
    const COLORREF colour = skin->GetAreaStyle(static_cast<uint32_t>(poly->type)).color;
    canvas->SetBrushColor(colour);
    // The side shades follow the area's own colour, so they must be set anew for each building
    // before its faces are drawn.
    SetSideShades(colour);
    poly->shown = DrawRoofFace(scaled, count, &r.matrix, height) ? 1 : 0;
    if (!poly->shown) continue;
    any = true;
    const char16_t* name = poly->Name();
    POINT label;
    // The name sits at the mean of the projected ground box, not on the raised roof.
    PolylineMeanPoint(&label, quad, 4, 1);
    if (!name || !name[0] || !labelGrids[1] || !RectContains(Cam().viewRect, label.x, label.y))
      continue;
    auto* e = new LabelEntry{label.x, label.y, 1.0f, 0.0f, name, 1, 1};
    if (!labelGrids[1]->Add(e)) delete e;
  }
  return any;
}

// ---- lines -----------------------------------------------------------------------------------

void MapView::ClassifyNewPolylines(MapFile* map) {
  if (!map || !skin) return;
  // Only newly loaded squares are visited; the classes given to lines of earlier squares stay as
  // they are.
  for (Square* s : map->newSquares) {
    if (!s) continue;
    for (MapPolyline* line : s->polylines) {
      if (!line) continue;
      const LineStyle& style = skin->GetLineStyle(static_cast<uint32_t>(line->type));
      // The top bit is kept and only the lower seven are replaced: 0x84 with a road style becomes
      // 0x83. DrawPolylines strips the top bit again before testing the mask.
      line->classByte = static_cast<uint8_t>((line->classByte & 0x80) | ClassOf(style));
    }
  }
}

void MapView::DrawPolylines(Square* square, const ProjectionRecord& r, uint32_t mask) {
  // The queue holds one square's roads, so DrawRoadInnerPass must run before the next call here
  // empties it.
  roadQueue.clear();
  roadPoints.clear();
  if (!canvas || !skin || !square) return;
  roadQueue.reserve(size_t(square->polylines.count()));
  for (MapPolyline* line : square->polylines) {
    // Lines with level words are left to DrawLevelRuns; drawing them here as well would lose their
    // order above and below other lines.
    if (!line || !line->values.empty()) continue;
    const int count = static_cast<int>(line->points.count());
    if (count == 0) continue;
    const LineStyle& style = skin->GetLineStyle(static_cast<uint32_t>(line->type));
    const uint32_t m = (line->classByte & 0x7Fu) & mask;
    if (m == 0) continue;
    POINT quad[4];
    if (count > 8 && !CullByBounds(line->bounds, r, quad)) continue;
    // Short lines are most of a city's roads: those whose pen cannot reach the view are left
    // out before their points are projected.
    const int32_t reach =
        PenWidth(std::max<uint32_t>(style.outerWidth, style.innerWidth)) / 2 + 4;
    // The reach is half the wider pen plus 4: an outer width of 10 lets a line up to 9 pixels
    // outside the view still count.
    if (count <= 8 && !BoundsMayShow(line->bounds, r, reach)) continue;
    int n = 0;
    POINT* pts = ProjectMapPoints(line->points.data(), count, r, false, &n);
    if (!pts || n < 2) continue;
    // The visible part can come back as more points than went in, so the buffer has room for twice
    // as many plus two: 22 for ten points.
    if (!visiblePoints.Ensure(size_t(n) * 2 + 2, 64, false)) continue;
    POINT* vis = visiblePoints.data();
    int vn = 0;
    canvas->SetLineStipple(StippleOf(style.outerStipple));
    canvas->SetPenColor(style.outerColor);
    canvas->SetPenWidth(PenWidth(style.outerWidth));
    int drawn = 0;
    if (m == kClassSimple) {
      drawn = canvas->DrawPolylineCollect(pts, n, vis, &vn);
    } else if (m & 3) {
      // A mask with 1 alone draws just the outline now, 2 alone just the inside, and 3 both in one
      // go.
      const uint32_t flags = mask & 3;
      drawn = canvas->DrawThickPolylineAA(pts, n, PenWidth(style.innerWidth), OutlineWidth(style),
                                          0xFFFF, StippleOf(style.outerStipple),
                                          style.innerColor, style.outerColor, flags, vis, &vn);
      if (drawn && flags == 1 && vn > 0) {
        roadQueue.push_back(RoadRecord{uint32_t(vn), style.innerColor,
                                       static_cast<uint16_t>(OutlineWidth(style)),
                                       static_cast<uint16_t>(PenWidth(style.innerWidth)),
                                       line->type});
        // The visible points are copied because the next line overwrites their buffer before the
        // inner pass runs.
        for (int i = 0; i < vn; ++i)
          roadPoints.push_back(CanvasPoint16{static_cast<int16_t>(vis[i].x),
                                             static_cast<int16_t>(vis[i].y)});
      }
    } else if (m == kClassDouble) {
      // The wide outer stroke goes first and the inner one over it; if nothing of the outer stroke
      // was visible, the inner one is skipped.
      drawn = canvas->DrawPolylineCollect(pts, n, vis, &vn);
      if (drawn) {
        canvas->SetLineStipple(StippleOf(style.innerKind));
        canvas->SetPenColor(style.innerColor);
        canvas->SetPenWidth(PenWidth(style.innerWidth));
        canvas->DrawPolyline(pts, n);
      }
    }
    line->shown = drawn ? 1 : 0;
    const char16_t* name = line->Name();
    // A name needs at least two visible points to take its direction from, and it is placed on the
    // visible part of the line, not on the whole.
    if (!drawn || !name || !name[0] || vn < 2) continue;
    LineLabel placed;
    if (!PlaceLineLabel(font, vis, vn, name, &placed)) continue;
    // The entry keeps a pointer to the line's name, so the map data must stay loaded until
    // DrawLineNames has run.
    labelList.push_back(
        LabelEntry{placed.x, placed.y, placed.cosine, placed.negSine, name, 0, 0});
  }
}

// Fills the queued roads once their outlines are down, so that at a crossing the inside of one
// road covers the outline of the other and the two join.
void MapView::DrawRoadInnerPass() {
  if (!canvas || roadQueue.empty() || roadPoints.empty()) return;
  size_t at = 0;
  for (const RoadRecord& rec : roadQueue) {
    if (at + rec.count > roadPoints.size()) break;
    canvas->DrawThickPolylineAA16(roadPoints.data() + at, static_cast<int>(rec.count),
                                  rec.innerWidth, rec.outlineWidth, 0xFFFF, 0xFFFF,
                                  rec.innerColour, rec.innerColour, 2, nullptr, nullptr);
    // Records and points run in step: counts of 5 and 3 read points 0 to 4 and then 5 to 7.
    at += rec.count;
  }
}

// ---- level runs ----------------------------------------------------------------------------

void MapView::DrawLevelRuns(Square* square, const ProjectionRecord& r, int pass) {
  if (!square || !skin || !canvas) return;
  // Pass 1 draws lowered runs, 2 ground runs, 3 the shadows of raised runs, and any other pass the
  // raised runs themselves.
  const int8_t wanted = pass == 1 ? -1 : pass == 2 ? 0 : 1;
  for (MapPolyline* line : square->polylinesWithValues) {
    if (!line) continue;
    // Only pass 1 clears the mark and later passes can only set it, so pass 1 must come first.
    if (pass == 1) line->shown = 0;
    const uint32_t count = line->points.count();
    if (count == 0 || !RunsAreSound(*line)) continue;
    const LineStyle& style = skin->GetLineStyle(static_cast<uint32_t>(line->type));
    POINT quadBuffer[4];
    const POINT* quad = nullptr;
    if (count > 8) {
      if (!CullByBounds(line->bounds, r, quadBuffer)) continue;
      // Lines of up to eight points leave the quad null, which the run painters take as no box to
      // test.
      quad = quadBuffer;
    }
    uint32_t first = 0;
    for (const auto& [end, sign] : line->runTable) {
      const uint32_t from = first;
      // Moved on before the level test, so skipped runs still advance the start. Neighbouring runs
      // share a point: ends 2 and 5 give points 0 to 2 and 2 to 5, which leaves no gap at the
      // change of level.
      first = end;
      if (sign != wanted || end <= from) continue;
      const MapPoint* p = line->points.data() + from;
      const int n = static_cast<int>(end - from + 1);
      const int32_t* levels = line->values.data() + from;
      bool drawn = false;
      switch (pass) {
        case 1: drawn = DrawLoweredRun(p, n, levels, style, quad, r, 0); break;
        case 2: drawn = DrawGroundRun(p, n, style, quad, r); break;
        case 3: drawn = DrawRunShadow(p, n, style, quad, r); break;
        default: drawn = DrawRaisedRun(p, n, levels, style, quad, r, 0); break;
      }
      if (drawn) line->shown = 1;
    }
  }
}

bool MapView::DrawGroundRun(const MapPoint* points, int count, const LineStyle& style,
                            const POINT* quad, const ProjectionRecord& r) {
  if (!canvas || !points || count < 2) return false;
  if (quad && (Cam().projectionMode != ProjectionMode::kTilted || !camera) &&
      !Meets(BoundsOf(quad, 4), Cam().viewRect))
    return false;
  int n = 0;
  POINT* pts = ProjectMapPoints(points, count, r, false, &n);
  if (!pts || n < 2) return false;
  if (!visiblePoints.Ensure(size_t(n) * 2 + 2, 64, false)) return false;
  POINT* vis = visiblePoints.data();
  int vn = 0;
  canvas->SetLineStipple(StippleOf(style.outerStipple));
  canvas->SetPenColor(style.outerColor);
  canvas->SetPenWidth(PenWidth(style.outerWidth));
  // Inner kinds 1 and 2 are dashed, so the line is drawn as two plain strokes, one over the other.
  if (style.innerWidth != 0 && (style.innerKind == 1 || style.innerKind == 2)) {
    if (!canvas->DrawPolylineCollect(pts, n, vis, &vn)) return false;
    canvas->SetLineStipple(StippleOf(style.innerKind));
    canvas->SetPenColor(style.innerColor);
    canvas->SetPenWidth(PenWidth(style.innerWidth));
    canvas->DrawPolyline(pts, n);
    return true;
  }
  // Flags 3 draw outline and inside together; runs are not queued for DrawRoadInnerPass.
  if (style.innerWidth != 0)
    return canvas->DrawThickPolylineAA(pts, n, PenWidth(style.innerWidth), OutlineWidth(style),
                                       0xFFFF, StippleOf(style.outerStipple), style.innerColor,
                                       style.outerColor, 3, vis, &vn) != 0;
  return canvas->DrawPolylineCollect(pts, n, vis, &vn) != 0;
}

bool MapView::DrawRunShadow(const MapPoint* points, int count, const LineStyle& style,
                            const POINT* quad, const ProjectionRecord& r) {
  if (!canvas || Cam().projectionMode != ProjectionMode::kTilted || !camera || !points || count < 2)
    return false;
  (void)quad;
  int n = 0;
  // Projected on the ground without the level words, so the shadow stays below while DrawRaisedRun
  // lifts the road off it.
  POINT* pts = ProjectMapPoints(points, count, r, false, &n);
  if (!pts || n < 2) return false;
  canvas->SetLineStipple(0xFFFF);
  canvas->SetPenColor(hazeLineColour);
  canvas->SetPenWidth(PenWidth(style.outerWidth));
  canvas->SetAlpha(64);
  const bool drawn = canvas->DrawPolyline(pts, n) != 0;
  // Full opacity is restored whatever the stroke returned; the other painters here do not set it
  // and would come out faint.
  canvas->SetAlpha(255);
  return drawn;
}

namespace {

// Raised and lowered runs share their pen and their drawing; only the tilted view lifts them.
bool DrawLevelRunFlat(Canvas* canvas, const POINT* pts, int n, const LineStyle& style,
                      POINT* vis) {
  const bool inner = style.innerWidth != 0;
  canvas->SetLineStipple(StippleOf(style.outerStipple));
  canvas->SetPenColor(inner ? style.innerColor : style.outerColor);
  canvas->SetPenWidth(PenWidth(inner ? style.innerWidth : style.outerWidth));
  // Without an inner width the run is a single stroke in the outer colour and width, chosen just
  // above.
  if (!inner) return canvas->DrawPolyline(pts, n) != 0;
  if (style.innerKind == 1 || style.innerKind == 2) return false;
  int vn = 0;
  return canvas->DrawThickPolylineAA(pts, n, PenWidth(style.innerWidth), OutlineWidth(style),
                                     0xFFFF, StippleOf(style.outerStipple), style.innerColor,
                                     style.outerColor, 3, vis, &vn) != 0;
}

// A point `dx`, `dy` map units from the projection origin, raised by `height` (quarter metres
// times the view's scale), turned into the camera's space.
Point3 LiftedPoint(int64_t dx, int64_t dy, int64_t height, const ProjectionRecord& r,
                   int32_t eyeDistance, float effectiveScale) {
  const FixedMatrix3& m = r.matrix;
  const int64_t sx = (dx * r.scaleX) >> r.shift, sy = (dy * r.scaleY) >> r.shift;
  // Scaling comes before the division by four, so quarter metres are not lost: level 20, or 5
  // metres, at scale 2 gives 40 and then 10.
  const int64_t h = static_cast<int64_t>(static_cast<float>(height) * effectiveScale) >> 2;
  // Height is taken off the eye distance, so a raised point lies nearer to the eye than the ground
  // below it.
  const int64_t z = eyeDistance - h;
  return Point3{Clamp32((sx * m.m00 + sy * m.m01 + z * m.m02) >> 10),
                Clamp32((sx * m.m10 + sy * m.m11 + z * m.m12) >> 10),
                Clamp32((sx * m.m20 + sy * m.m21 + z * m.m22) >> 10)};
}

}  // namespace

bool MapView::DrawLoweredRun(const MapPoint* points, int count, const int32_t* levels,
                             const LineStyle& style, const POINT* quad,
                             const ProjectionRecord& r, int32_t extraHeight) {
  (void)levels;
  (void)extraHeight;
  if (!canvas || !points || count < 2) return false;
  if (quad && (Cam().projectionMode != ProjectionMode::kTilted || !camera) &&
      !Meets(BoundsOf(quad, 4), Cam().viewRect))
    return false;
  int n = 0;
  POINT* pts = ProjectMapPoints(points, count, r, false, &n);
  if (!pts || n < 2) return false;
  if (!visiblePoints.Ensure(size_t(n) * 2 + 2, 64, false)) return false;
  // Lowered runs follow the ground projection in both views; what puts them underneath is being
  // drawn in the first pass.
  return DrawLevelRunFlat(canvas, pts, n, style, visiblePoints.data());
}

bool MapView::DrawRaisedRun(const MapPoint* points, int count, const int32_t* levels,
                            const LineStyle& style, const POINT* quad,
                            const ProjectionRecord& r, int32_t extraHeight) {
  if (!canvas || !points || count < 2) return false;
  // A flat view has no height to show, so the run is drawn on the ground just as a lowered one.
  if (Cam().projectionMode != ProjectionMode::kTilted || !camera)
    return DrawLoweredRun(points, count, levels, style, quad, r, extraHeight);
  // Tilted: each point lifted by its level word (quarter metres) through the camera.
  if (!wallVertices.Ensure(size_t(count), 32, false)) return false;
  Point3* lifted = wallVertices.data();
  for (int i = 0; i < count; ++i) {
    // The level words run parallel to the points; the caller moves both on by the same start, so
    // index i fits both.
    lifted[i] = LiftedPoint(int64_t(points[i].x) - r.originX, int64_t(points[i].y) - r.originY,
                            int64_t(levels[i] + extraHeight), r, camera->eyeDistance,
                            Cam().effectiveScale);
  }
  if (!projectedPoints.Ensure(size_t(count) * 2 + 2, 0, false)) return false;
  int n = 0;
  // The near and far planes can leave fewer points than went in, and fewer than two make no line.
  if (!camera->ProjectPolyline3D(lifted, count, Cam().nearPlane, Cam().farPlane,
                                 projectedPoints.data(), &n) ||
      n < 2)
    return false;
  if (!visiblePoints.Ensure(size_t(n) * 2 + 2, 64, false)) return false;
  return DrawLevelRunFlat(canvas, projectedPoints.data(), n, style, visiblePoints.data());
}

// The raised route painters over any point record: `at(i)` gives {x, y, height}. Flat in 2-D;
// in the tilted view each point is lifted by its height plus `extraHeight` through the camera.
template <class PointAt>
bool MapView::DrawRaisedPoints(int count, const ProjectionRecord& r, int32_t extraHeight,
                               PointAt at) {
  // No pen is set here: colour, width and stipple are those the caller left on the canvas.
  if (!canvas || count < 2) return false;
  if (Cam().projectionMode != ProjectionMode::kTilted || !camera) {
    POINT* pts = EnsureScreenPoints(size_t(count), false);
    if (!pts) return false;
    for (int i = 0; i < count; ++i) {
      const Vector3i p = at(i);
      // The height is dropped in the flat view, so only x and y count.
      viewCamera_.ProjectPointFixed(Vector3i{p.x, p.y, 0}, r, &pts[i]);
    }
    return canvas->DrawPolyline(pts, count) != 0;
  }
  if (!wallVertices.Ensure(size_t(count), 32, false)) return false;
  Point3* lifted = wallVertices.data();
  for (int i = 0; i < count; ++i) {
    const Vector3i p = at(i);
    // The x offset is wrapped into half a turn either way, so a route across the 180-degree
    // meridian takes the short way instead of running round the globe.
    lifted[i] = LiftedPoint(WrapDx(int64_t(p.x) - r.originX, Cam().halfTurn, Cam().unitsPerTurn),
                            int64_t(p.y) - r.originY, int64_t(p.z) + extraHeight, r,
                            camera->eyeDistance, Cam().effectiveScale);
  }
  if (!projectedPoints.Ensure(size_t(count) * 2 + 2, 0, false)) return false;
  int n = 0;
  if (!camera->ProjectPolyline3D(lifted, count, Cam().nearPlane, Cam().farPlane,
                                   projectedPoints.data(), &n) ||
      n < 2)
    return false;
  return canvas->DrawPolyline(projectedPoints.data(), n) != 0;
}

bool MapView::DrawRaisedTriples(const int32_t* triples, int count, const ProjectionRecord& r,
                                int32_t extraHeight) {
  if (!triples) return false;
  return DrawRaisedPoints(count, r, extraHeight, [triples](int i) {
    // The array holds x, y and height in turn, so point 2 is read from words 6 to 8, and `count`
    // points need three times as many words.
    return Vector3i{triples[3 * i], triples[3 * i + 1], triples[3 * i + 2]};
  });
}

bool MapView::DrawRaisedRoutePoints(const RoutePoint* points, int count,
                                    const ProjectionRecord& r, int32_t extraHeight) {
  if (!points) return false;
  // A route point's value word is the level of the road it was taken from (quarter metres).
  return DrawRaisedPoints(count, r, extraHeight, [points](int i) {
    return Vector3i{points[i].x, points[i].y, static_cast<int32_t>(points[i].value)};
  });
}

}  // namespace nivalo
