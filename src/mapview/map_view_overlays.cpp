// What is drawn over the map content: the position pointer, the coordinate grid, the scale bar,
// the battery bar, the compass, the traffic overlay, the out-of-map text and the missing-map
// screen.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "app/geo_format.h"
#include "draw/clipping.h"
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "mapview/map_view.h"

namespace nivalo {

namespace {

// Turns each byte into one UTF-16 unit, which suits the digits and spaces it gets here. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended.
std::u16string Widen(const char* s) {
  std::u16string out;
  for (; *s; ++s) out.push_back(static_cast<unsigned char>(*s));
  return out;
}

// An image turned about its centre at p by any angle: the circle through its corners is what
// it may cover.
RECT TurnedBox(POINT p, const PixelView& image) {
  // Half the diagonal, rounded up: an image of 30 by 40 has the diagonal 50 and reaches 25 pixels
  // to each side, whatever its angle.
  const int32_t reach =
      static_cast<int32_t>(std::ceil(std::hypot(double(image.width), double(image.height)) / 2));
  return RECT{p.x - reach, p.y - reach, p.x + reach, p.y + reach};
}

// The pointer drawn without its image: a triangle turned by the projection.
void PointerTriangle(const ProjectionRecord& r, POINT p, POINT tri[3]) {
  // The matrix is fixed point with 1024 standing for one. The corners (8, 0), (-8, -4) and (-8, 4)
  // are turned by its upper left part; with the identity and p = (100, 100) they land on (108,
  // 100), (92, 96) and (92, 104).
  const FixedMatrix3& m = r.matrix;
  // Widened to 64 bits so that the products below cannot overflow.
  const int64_t m11 = m.m00, m12 = m.m01, m21 = m.m10, m22 = m.m11;
  tri[0] = {static_cast<int32_t>(p.x + 8 * m11 / 1024),
            static_cast<int32_t>(p.y + 8 * m21 / 1024)};
  tri[1] = {static_cast<int32_t>(p.x + (-8 * m11 - 4 * m12) / 1024),
            static_cast<int32_t>(p.y + (-8 * m21 - 4 * m22) / 1024)};
  tri[2] = {static_cast<int32_t>(p.x + (-8 * m11 + 4 * m12) / 1024),
            static_cast<int32_t>(p.y + (-8 * m21 + 4 * m22) / 1024)};
}

}  // namespace

// Decides place, angle and freshness of the own pointer without drawing. On false, *out is left
// untouched and the caller must not use it.
bool MapView::LayOutOwnPointer(const Vector3i& position, float angle, PointerLayout* out) const {
  if (!tracker_.HasPosition()) return false;
  POINT p;
  if (!viewCamera_.WorldToScreen3(position, &p)) return false;
  const bool fresh = !tracker_.IsBusy();
  // The pointer is pinned only while the position is fresh, the map both follows and turns with
  // the movement, and the height is zero; otherwise the projected point and the given angle stand.
  if (fresh && Cam().orientationMode == OrientationMode::kMovement &&
      Cam().followMode == FollowMode::kFollow && position.z == 0) {
    // Following the movement the pointer always points up. The flat view draws the followed
    // point at the cursor; the tilted view draws it at the camera's anchor, where it projects.
    if (Cam().projectionMode == ProjectionMode::kFlat) p = Cam().cursor;
    angle = 0;
  }
  *out = PointerLayout{p, angle, fresh};
  return true;
}

// Draws the layout that LayOutOverlays stored, so that must have run earlier in the frame. Taking
// the stored place keeps the pointer inside the box reported for it.
void MapView::DrawOwnPointer(const ProjectionRecord& r) {
  if (!canvas || !tracker_.HasPosition() || !overlays.hasPointer) return;
  const PointerLayout& pointer = overlays.pointer;
  DrawPointerShape(r, pointer.at, pointer.angle, pointer.fresh);
  if (pointer.fresh) {
    const uint32_t brush = canvas->GetBrushColor();
    // The black dot marks a fresh position; its radius of 2 is the same 2 that PointerShapeBox
    // starts from.
    canvas->SetBrushColor(0);
    canvas->FillCircle(pointer.at, 2);
    canvas->SetBrushColor(brush);
  }
}

// Shared by the own pointer and the peers. It uses canvas without a test, so callers must have
// checked it.
void MapView::DrawPointerShape(const ProjectionRecord& r, POINT p, float angle, bool fresh) {
  Picture* pointer = images[kImagePointer].get();
  PixelView image{};
  if (pointer) pointer->GetPixelView(&image);
  if (image.bits && image.width > 0 && image.height > 0) {
    const POINT pivot{image.width / 2, image.height / 2};
    if (fresh) {
      canvas->DrawBitmapRotatedDegKeyed(p, image, pivot, angle);
    } else {
      Picture* stale = images[kImagePointerCache].get();
      // The stale pointer has its own image; if that is missing or has no pixels, the normal image
      // is drawn translucent instead.
      PixelView faded = image;
      if (stale) {
        PixelView second{};
        stale->GetPixelView(&second);
        if (second.bits) faded = second;
      }
      canvas->DrawBitmapRotatedAlpha(p, faded, angle, 96);
    }
  } else {
    // The triangle follows only the projection matrix: angle and fresh have no effect on it.
    POINT tri[3];
    PointerTriangle(r, p, tri);
    const uint32_t brush = canvas->GetBrushColor();
    canvas->SetBrushColor(0x0000FF);
    canvas->FillPolygon(tri, 3);
    canvas->SetBrushColor(brush);
  }
}

RECT MapView::PointerShapeBox(const ProjectionRecord& r, POINT p) const {
  const Picture* pointer = images[kImagePointer].get();
  PixelView image{};
  if (pointer) pointer->GetPixelView(&image);
  // The same test as in DrawPointerShape chooses between image and triangle. The two must stay
  // alike, or the box would describe a shape that is not drawn.
  if (image.bits && image.width > 0 && image.height > 0) return TurnedBox(p, image);
  POINT tri[3];
  PointerTriangle(r, p, tri);
  RECT box{p.x - 2, p.y - 2, p.x + 2, p.y + 2};  // the dot of a fresh position
  for (const POINT& q : tri) {
    box.left = std::min(box.left, q.x), box.right = std::max(box.right, q.x);
    box.top = std::min(box.top, q.y), box.bottom = std::max(box.bottom, q.y);
  }
  return box;
}

void MapView::DrawCoordinateLabels(const ProjectionRecord& r, const RectF& b) {
  // Written as negated comparisons so that NaN bounds are turned away along with empty ones.
  if (!canvas || !(b.x1 > b.x0) || !(b.y1 > b.y0)) return;
  int32_t labelWidth = 0, th = 0;
  // The sample text stands for a typical label and sets how many fit: each gets twice its width. A
  // view of 800 with a label of 80 gives 800 / 160 + 0.5, cut to 5; without a font n is 1.
  if (font) font->MeasureCachedText(u"00*00'000", &labelWidth, &th);
  int32_t n = labelWidth > 0 ? static_cast<int32_t>(static_cast<float>(viewCamera_.ViewWidth()) /
                                                        static_cast<float>(2 * labelWidth) +
                                                    0.5f)
                             : 1;
  n = std::max(1, n);
  canvas->SetLineStipple(0xFFFF);
  canvas->SetPenColor(geoNetColour);
  canvas->SetPenWidth(1);
  auto walk = [&](bool meridians) {
    const float start = meridians ? b.x0 : b.y0;
    const float end = meridians ? b.x1 : b.y1;
    const GridStep g = ChooseGridStep(start, end - start, n);
    if (!(g.step > 0)) return;
    int guard = 0;
    // The guard ends the loop even when the step is so small beside v that the float addition no
    // longer changes v.
    for (float v = g.first; v < end && guard < 1000; v += g.step, ++guard) {
      const PointF line[2] = {meridians ? PointF{v, b.y0} : PointF{b.x0, v},
                              meridians ? PointF{v, b.y1} : PointF{b.x1, v}};
      int count = 0;
      POINT* drawn = ProjectDegreePoints(line, 2, r, &count);
      if (!drawn || count < 2 || !font) continue;
      // Copies, because clipping moves the ends: the labels belong where the line meets the edge
      // of the view, not at its ends outside.
      POINT a = drawn[0], c = drawn[1];
      CanvasSegment seg;
      if (!ClipSegmentToRect(Cam().viewRect, &a, &c, &seg)) continue;
      char16_t text[32];
      FormatDegrees(v, text, 32, g.showMinutes != 0, g.showSeconds != 0);
      int32_t w = 0, h = 0;
      font->MeasureCachedText(text, &w, &h);
      // The lower end's text is raised by its height so that both labels stay within the view:
      // with a.y = 479 and c.y = 0, the first starts at 479 - h and the second at 0. At equal
      // heights only the second is raised, so they do not share a row.
      if (meridians) {
        DrawCanvasText(canvas, font, a.x - w / 2, a.y - (a.y > c.y ? h : 0), text);
        DrawCanvasText(canvas, font, c.x - w / 2, c.y - (c.y >= a.y ? h : 0), text);
      } else {
        // The text at the right end is moved left by its width, for the same reason; both labels
        // stand above the line.
        const bool aRight = a.x > c.x;
        DrawCanvasText(canvas, font, a.x - (aRight ? w : 0), a.y - h, text);
        DrawCanvasText(canvas, font, c.x - (aRight ? 0 : w), c.y - h, text);
      }
    }
  };
  walk(true);
  walk(false);
}

// Finds the longest round length, one digit followed by zeros, that fits scaleBarBox[2] pixels.
// With 100 pixels and a scale of 0.03125 pixels per metre, 3200 m fit; the loop leaves the digit 3
// with k = 3, so the length is 3000 m and p is 93.
bool MapView::LayOutScaleBar(ScaleBarLayout* out) const {
  if (!(Cam().effectiveScale > 0)) return false;
  const float scale = Cam().effectiveScale;
  int64_t metres = static_cast<int64_t>(static_cast<float>(scaleBarBox[2]) / scale);
  int32_t k = 0;
  int64_t pow10 = 1;
  while (metres >= 10) {
    metres /= 10;
    ++k;
    pow10 *= 10;
  }
  const int64_t length = metres * pow10;
  const int32_t p = static_cast<int32_t>(static_cast<float>(length) * scale);
  char buffer[48];
  // From k = 3 the length is a whole number of thousands, so the division loses nothing: 200 is
  // written in metres, 3000 as 3 kilometres.
  if (k < 3) {
    std::snprintf(buffer, sizeof buffer, "%lld ", static_cast<long long>(length));
  } else {
    std::snprintf(buffer, sizeof buffer, "%lld ", static_cast<long long>(length / 1000));
  }
  out->text = Widen(buffer) + (k < 3 ? u"м" : u"км");
  out->left = scaleBarBox[0] - p / 2;
  // Rounded down to a multiple of five so that DrawScaleBar gets five equal fields: p = 93 gives 5
  // * 18 = 90.
  out->right = out->left + 5 * (p / 5);
  out->y = scaleBarBox[1];
  // Without a font the text keeps zero size, which leaves the box in LayOutOverlays usable.
  out->textWidth = out->textHeight = 0;
  if (font) font->MeasureCachedText(out->text.c_str(), &out->textWidth, &out->textHeight);
  out->textX = out->left + (p - out->textWidth) / 2;
  return true;
}

// Only paints what LayOutScaleBar computed; places and sizes must be changed there, or the box in
// overlayBoxes no longer fits.
void MapView::DrawScaleBar() {
  if (!canvas || !overlays.hasScaleBar) return;
  const ScaleBarLayout& bar = overlays.scaleBar;
  const int32_t left = bar.left, right = bar.right, y = bar.y;
  if (font) DrawCanvasText(canvas, font, bar.textX, y - bar.textHeight, bar.text.c_str());
  canvas->SetPenColor(0);
  canvas->SetPenWidth(1);
  canvas->SetLineStipple(0xFFFF);
  const int32_t c = (right - left) / 5;
  // The fields alternate white and black, starting and ending with white; the outline below keeps
  // the white ones visible on a light map.
  for (int i = 0; i < 5; ++i)
    canvas->FillRect(RECT{left + i * c, y, left + (i + 1) * c, y + 4}, i % 2 ? 0 : 0xFFFFFF);
  canvas->DrawSegment(POINT{left, y}, POINT{left, y - 3}, nullptr, nullptr);
  canvas->DrawSegment(POINT{right, y}, POINT{right, y - 3}, nullptr, nullptr);
  canvas->DrawSegment(POINT{left, y}, POINT{right, y}, nullptr, nullptr);
  canvas->DrawSegment(POINT{right, y}, POINT{right, y + 4}, nullptr, nullptr);
  canvas->DrawSegment(POINT{right, y + 4}, POINT{left, y + 4}, nullptr, nullptr);
  canvas->DrawSegment(POINT{left, y + 4}, POINT{left, y}, nullptr, nullptr);
}

// Runs before the map content is painted, although the overlays themselves are drawn last: their
// layouts are stored in overlays and the space they take is already listed in overlayBoxes.
void MapView::LayOutOverlays(const ProjectionRecord& r, const Vector3i& position, float angle) {
  overlayBoxes.clear();
  overlays.hasScaleBar = LayOutScaleBar(&overlays.scaleBar);
  if (overlays.hasScaleBar) {
    const ScaleBarLayout& bar = overlays.scaleBar;
    // The text is centred on the bar and may be wider than it, so the box spans whichever reaches
    // further on each side.
    overlayBoxes.push_back(RECT{std::min(bar.left, bar.textX), bar.y - bar.textHeight,
                                std::max(bar.right, bar.textX + bar.textWidth - 1), bar.y + 4});
  }
  PixelView compass{};
  if (CompassImage(&compass)) overlayBoxes.push_back(TurnedBox(compassPos, compass));
  overlays.hasPointer = LayOutOwnPointer(position, angle, &overlays.pointer);
  // Built around the laid-out point, which may be the cursor and not the projected position, so
  // the layout has to come first.
  if (overlays.hasPointer) overlayBoxes.push_back(PointerShapeBox(r, overlays.pointer.at));
}

void MapView::DrawBatteryBar() {
  // A value above 100 is no percentage and draws no bar at all.
  if (!canvas || batteryPercent > 100) return;
  // The charged part of the width: 25 percent of a view 480 wide gives 120 pixels.
  const int32_t w = (Cam().viewRect.right - Cam().viewRect.left) * batteryPercent / 100;
  canvas->SetPenWidth(1);
  canvas->SetLineStipple(0xFFFF);
  const int32_t bottom = Cam().viewRect.bottom;
  auto line = [&](int32_t x0, int32_t x1, int32_t y, COLORREF colour) {
    // A part without length is skipped; at 0 percent there is no green line.
    if (x1 <= x0) return;
    canvas->SetPenColor(colour);
    canvas->DrawSegment(POINT{x0, y}, POINT{x1, y}, nullptr, nullptr);
  };
  // Green for the charge and red for the rest, each two rows high with the lower row brighter.
  line(0, w, bottom - 1, 0x00CC00);
  line(0, w, bottom, 0x00FF00);
  line(w, Cam().viewRect.right, bottom - 1, 0x0000EE);
  line(w, Cam().viewRect.right, bottom, 0x0000FF);
}

// Used by both the layout and the drawing, so a compass gets a box exactly when it has an image to
// draw. On false the view may be partly filled and must not be used.
bool MapView::CompassImage(PixelView* image) const {
  const Picture* compass = images[kImageCompass].get();
  if (!compass) return false;
  compass->GetPixelView(image);
  return image->bits && image->width > 0 && image->height > 0;
}

void MapView::DrawCompass() {
  PixelView image{};
  if (!canvas || !CompassImage(&image)) return;
  canvas->DrawBitmapRotatedKeyed(compassPos, image, Cam().rotationAngle);
}

namespace {

// Speed classes of the traffic overlay, slowest first: the line colour and the label.
constexpr COLORREF kTrafficColours[MapView::kTrafficClasses] = {0x000000FF, 0x004080FF, 0x0040C0FF,
                                                                0x0080FF80, 0x0000FF00, 0x00008000};
// Indexed by the same class as the colours. A new class needs an entry in both tables: the
// compiler fills a short one with zeros, which here would be a null label.
constexpr const char16_t* kTrafficLabels[MapView::kTrafficClasses] = {u"5",  u"10", u"20",
                                                                      u"30", u"60", u"90"};

}  // namespace

// Works through runs of neighbouring entries with the same class, so pen colour and label bitmap
// are prepared once per run. An unsorted list is drawn too, only with more runs.
void MapView::DrawTraffic(const ProjectionRecord& r, int32_t minSize) {
  if (!canvas || (trafficFlags & kTrafficOff)) return;
  // Set for as long as the list is being read and cleared at the end; the only early return comes
  // before it. kTrafficStop is looked at before each entry, so a stop takes effect between two
  // lines.
  trafficFlags |= kTrafficDrawing;
  canvas->SetPenWidth(2);
  canvas->SetLineStipple(0xFFFF);
  // Each run changes the font's text colour, so the old one is kept and put back at the end.
  const COLORREF textColour = font ? font->GetColor() : 0;
  ProjectionRecord lines = r;
  lines.routeFlag = 1;  // open lines
  size_t i = 0;
  while (i < traffic.size() && !(trafficFlags & kTrafficStop)) {
    const uint8_t speedClass = traffic[i].speedClass;
    size_t end = i;
    while (end < traffic.size() && traffic[end].speedClass == speedClass) ++end;
    // Whoever fills the list may hand over a class the table does not know: such a run is
    // left out.
    if (speedClass >= kTrafficClasses) {
      i = end;
      continue;
    }
    const COLORREF colour = kTrafficColours[speedClass];
    canvas->SetPenColor(colour);
    PixelView label{};
    if (font) {
      font->SetTextColor(colour, 0);
      font->SetCharset(kTrafficLabels[speedClass], 255);
      // The label is rendered once and then turned onto each line of the run. It must be released
      // after the run; a stop or a skipped entry still gets there, because both stay within the
      // inner loop.
      font->RenderCachedTextBitmap(&label, kTrafficLabels[speedClass], -1);
    }
    for (; i < end && !(trafficFlags & kTrafficStop); ++i) {
      const TrafficEntry& e = traffic[i];
      if (e.points.empty() || !RectIntersect(e.bounds, Cam().areaBounds, nullptr)) continue;
      int n = 0;
      POINT* pts = ProjectPointsFixed(e.points.data(), int(e.points.size()), lines, 0, &n);
      if (!pts || n < 1) continue;
      RECT box{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
      for (int k = 1; k < n; ++k) {
        box.left = std::min(box.left, pts[k].x), box.right = std::max(box.right, pts[k].x);
        box.top = std::min(box.top, pts[k].y), box.bottom = std::max(box.bottom, pts[k].y);
      }
      // A single point has to be dealt with here, since the code below reads pts[1]. Lines smaller
      // than minSize both ways become a small mark in the class colour, without a label.
      if (n == 1 || (box.right - box.left < minSize && box.bottom - box.top < minSize)) {
        canvas->FillRect(RECT{pts[0].x, pts[0].y, pts[0].x + 1, pts[0].y + 1}, colour);
        continue;
      }
      // Beside the road, not over it: the first segment is moved off by half the road's width.
      const int32_t width =
          skin ? int32_t(std::min<uint32_t>(skin->GetLineStyle(uint32_t(e.type)).outerWidth,
                                            kMaxStrokeWidth))
               : 0;
      // A road 10 wide moves the segment by (10 + 4) / 2 = 7 pixels, so the line clears the road's
      // edge. The points are changed in place, in the projected array.
      Canvas::OffsetSegmentSideways(&pts[0], &pts[1], (width + 4) / 2);
      // DrawPolylineCollect gets a bare pointer and no capacity, so room for its points must be
      // made first.
      if (!visiblePoints.Ensure(size_t(n) * 2 + 2, 64, false)) continue;
      int vn = 0;
      canvas->DrawPolylineCollect(pts, n, visiblePoints.data(), &vn);
      LineLabel placed;
      // A label needs at least two visible points to have a direction. Bits are set only by the
      // font, so font is not null here.
      if (vn >= 2 && label.bits && label.width > 0 && label.height > 0 &&
          PlaceLineLabel(font, visiblePoints.data(), vn, kTrafficLabels[speedClass], &placed))
        canvas->DrawBitmapRotatedCosSinKeyed(POINT{placed.x, placed.y}, label,
                                           POINT{0, label.height}, placed.cosine,
                                           placed.negSine);
    }
    if (label.bits) font->FreeBitmap(&label);
    i = end;
  }
  if (font) font->SetTextColor(textColour, 0);
  trafficFlags &= uint8_t(~kTrafficDrawing);
}

void MapView::DrawOutOfMap() {
  if (!canvas || !font) return;
  const char16_t* text = u"Вне карты/Out of map";
  int32_t w = 0, h = 0;
  font->MeasureCachedText(text, &w, &h);
  // The camera's centre is preferred; the cursor serves when there is no camera.
  const POINT c = camera ? camera->centre : Cam().cursor;
  DrawCanvasText(canvas, font, c.x - w / 2, c.y - h / 2, text);
}

// Returns 1 when there are layers to paint. On 0 the notice has replaced the frame, and Paint
// skips the layers and EndFrameChange.
int MapView::CheckMapFile() {
  if (!layerTable.empty()) return 1;
  if (!font || !canvas) return 0;
  canvas->Clear(backgroundColour);
  const POINT c = camera ? camera->centre : Cam().cursor;
  const char16_t* first = u"Нет файла карты";
  const char16_t* second = u"Map's file is absent";
  int32_t w = 0, h = 0;
  font->MeasureCachedText(first, &w, &h);
  DrawCanvasText(canvas, font, c.x - w / 2, c.y - h / 2, first);
  int32_t w2 = 0, h2 = 0;
  font->MeasureCachedText(second, &w2, &h2);
  // Starts at the top of the first line plus its height, directly below it.
  DrawCanvasText(canvas, font, c.x - w2 / 2, c.y - h / 2 + h, second);
  return 0;
}

}  // namespace nivalo
