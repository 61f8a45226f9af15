// POI icons and names, the label grids and the names along streets.
#include <algorithm>

#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "mapview/map_view.h"

namespace nivalo {

namespace {

// Places and paints POI icons, area names and street names over the map. PlacePoiIcons projects a
// square's points of interest and fills the icon grid and the first label grid, which DrawIcons
// and DrawLabelGrid then paint. DrawLineNames paints the turned street names gathered in
// labelList. Both name painters claim room through ReserveLabelBox, so the name drawn first keeps
// its place and a later one that meets it is dropped. Icons claim no room.
size_t TextLength(const char16_t* t) {
  size_t n = 0;
  while (t[n]) ++n;
  return n;
}

// The object icon is a strip of square frames side by side, one per icon value.
struct IconStrip {
  PixelView view{};
  int32_t frame = 0;  // width and height of one frame
  int32_t frames = 0;
};

// A strip 320 wide and 32 high gives ten frames of 32; a remainder narrower than a frame is
// ignored. Without pixels it reports no frames, and then PlacePoiIcons places neither icons nor
// names.
IconStrip StripOf(const Picture* picture) {
  IconStrip s;
  if (!picture) return s;
  picture->GetPixelView(&s.view);
  if (!s.view.bits || s.view.width <= 0 || s.view.height <= 0) return IconStrip{};
  s.frame = s.view.height;
  s.frames = s.view.width / s.frame;
  return s;
}

}  // namespace

bool MapView::DrawBitmapClipped(int32_t x, int32_t y, const PixelView& bitmap,
                                const RECT& source) {
  if (!canvas || !bitmap.bits) return false;
  const RECT& clip = canvas->GetClipRect();
  RECT src = source;
  // Cut the source by the part of the target that lies outside the clip rectangle.
  if (x < clip.left) src.left += clip.left - x, x = clip.left;
  if (y < clip.top) src.top += clip.top - y, y = clip.top;
  // Edges are inclusive. At x 90 with a source of 0 to 31 and a clip edge of 99, the excess is 22,
  // so the source ends at 9 and fills columns 90 to 99.
  const int64_t overRight = int64_t(x) + (src.right - src.left) - clip.right;
  if (overRight > 0) src.right -= static_cast<int32_t>(overRight);
  const int64_t overBottom = int64_t(y) + (src.bottom - src.top) - clip.bottom;
  if (overBottom > 0) src.bottom -= static_cast<int32_t>(overBottom);
  // Equal edges still hold one pixel, so only an inverted source means that nothing is left to
  // draw.
  if (src.right < src.left || src.bottom < src.top) return false;
  return canvas->DrawBitmapKeyed(x, y, bitmap, &src) != 0;
}

bool MapView::ReserveLabelBox(const RECT& box) {
  auto meets = [&box](const RECT& b) { return IntersectRects(box, b, nullptr); };
  // Overlay boxes block names too, but this method never adds to them; a refused box leaves both
  // lists as they were.
  if (std::any_of(labelBoxes.begin(), labelBoxes.end(), meets) ||
      std::any_of(overlayBoxes.begin(), overlayBoxes.end(), meets))
    return false;
  labelBoxes.push_back(box);
  return true;
}

void MapView::PlacePoiIcons(Square* square, const ProjectionRecord& r) {
  const IconStrip strip = StripOf(images[kImageObjectIcon].get());
  if (!square || !strip.frames || !iconGrid) return;
  for (MapPoi* poi : square->pois) {
    if (!poi) continue;
    // Cleared before the tests below, so a point skipped now does not keep its mark from an
    // earlier drawing.
    poi->shown = 0;
    if (poi->type == -1 || poi->points.count() == 0) continue;
    const MapPoint& p = poi->points[0];
    POINT s;
    if (!viewCamera_.ProjectPointFixed(Vector3i{p.x, p.y, 0}, r, &s)) continue;
    const int32_t frame = GetTypeValue(poi->type);
    if (frame >= 0) {
      // An icon whose centre lies just outside the view still shows its inner part: it takes
      // the place of the nearest cell and keeps its own point.
      const int32_t half = strip.frame / 2;
      const IconGrid& g = *iconGrid;
      const POINT cellPoint{std::clamp<int32_t>(s.x, g.left, g.right),
                            std::clamp<int32_t>(s.y, g.top, g.bottom)};
      const bool reaches = s.x + half >= g.left && s.x - half <= g.right &&
                           s.y + half >= g.top && s.y - half <= g.bottom;
      if (reaches && iconGrid->Add(IconEntry{poi->type, cellPoint.x, cellPoint.y, frame})) {
        // The new entry is looked up as the last one of its cell, by clamped point and type, and
        // then given its true centre.
        for (auto& cell : iconGrid->cells) {
          if (cell.empty() || cell.back().x != cellPoint.x || cell.back().y != cellPoint.y ||
              cell.back().type != poi->type)
            continue;
          cell.back().x = s.x;
          cell.back().y = s.y;
          break;
        }
        poi->shown = 1;
      }
    }
    const char16_t* name = poi->Name();
    if (!name || !name[0] || !labelGrids[0]) continue;
    // Names over 12 characters are kept only for types 256 to 4352.
    if ((poi->type < 256 || poi->type >= 4353) && TextLength(name) > 12) continue;
    if (!labelGrids[0]->Accepts(s.x, s.y, poi->type)) continue;
    auto* e = new LabelEntry{s.x, s.y, 1.0f, 0.0f, name, poi->type, 0};
    // The grid keeps an entry it accepts; a refused one is still owned here and must be freed.
    if (!labelGrids[0]->Add(e)) delete e;
  }
}

void MapView::DrawIcons() {
  const IconStrip strip = StripOf(images[kImageObjectIcon].get());
  if (!canvas || !strip.frames || !iconGrid) return;
  const int32_t w = strip.frame, h = strip.frame;
  for (const auto& cell : iconGrid->cells) {
    for (const IconEntry& e : cell) {
      // Placing checks only for negative frames, so a value past the end of the strip is caught
      // here.
      if (e.frame < 0 || e.frame >= strip.frames) continue;
      const int32_t x = e.x - w / 2, y = e.y - h / 2;
      const RECT box{x, y, x + w - 1, y + h - 1};
      if (!(box.right >= Cam().viewRect.left && box.left <= Cam().viewRect.right &&
            box.bottom >= Cam().viewRect.top && box.top <= Cam().viewRect.bottom))
        continue;
      const RECT source{e.frame * w, 0, e.frame * w + w - 1, h - 1};
      DrawBitmapClipped(x, y, strip.view, source);
    }
  }
}

void MapView::DrawLabelGrid(LabelGrid& grid) {
  if (!font || !canvas) return;
  const IconStrip strip = StripOf(images[kImageObjectIcon].get());
  const int32_t halfIcon = strip.frame / 2;
  // The font is shared, so its flags are saved here and put back after the loop.
  const uint32_t flags = font->GetDrawFlags();
  font->SetDrawFlags(flags | DRAW_CENTRED);
  font->SetClipRect(canvas->GetClipRect());
  int32_t tw = 0, th = 0;
  font->MeasureCachedText(u"A", &tw, &th);
  canvas->SuspendDrawing();
  const PixelView& view = canvas->GetView();
  PixelView target = view;
  target.bits = canvas->GetBitsInUse() ? canvas->GetBitsInUse() : view.bits;
  for (LabelEntry* e : grid.slots) {
    if (!e || !e->text) continue;
    // Rank 0 names stand above their icon: with a 32 pixel icon and 16 pixel text the centre rises
    // by 24, so the text ends just above the icon's top row.
    const int32_t y = e->rank == 0 ? e->y - halfIcon - th / 2 : e->y;
    int32_t w = 0, h = 0;
    font->MeasureCachedText(e->text, &w, &h);
    if (w <= 0 || h <= 0) continue;
    const RECT box{e->x - w / 2, y - h / 2, e->x - w / 2 + w - 1, y - h / 2 + h - 1};
    if (!ReserveLabelBox(box)) continue;
    font->DrawCachedText(target, e->x, y, e->text, -1);
  }
  canvas->ResumeDrawing();
  font->SetDrawFlags(flags);
}

void MapView::DrawLineNames() {
  if (!canvas) return;
  if (!font) {
    labelList.clear();
    return;
  }
  // Sorting brings equal names together so that the loop can skip repeats; a stable sort keeps the
  // first collected entry of each name in front.
  std::stable_sort(labelList.begin(), labelList.end(),
                   [](const LabelEntry& a, const LabelEntry& b) {
                     return CompareText(a.text, b.text) < 0;
                   });
  const char16_t* previous = nullptr;
  for (const LabelEntry& e : labelList) {
    if (!e.text) continue;
    if (previous && CompareText(previous, e.text) == 0) continue;
    // Remembered before room is sought, so each name is tried at one entry only, even if that one
    // finds no room.
    previous = e.text;
    PixelView bitmap{};
    font->RenderCachedTextBitmap(&bitmap, e.text, -1);
    if (bitmap.bits && bitmap.width > 0 && bitmap.height > 0) {
      // The box of the turned text, its corners taken about the pivot at the bottom-left and
      // turned either way, so that the box holds the text whatever the turn's sense.
      const float c = e.cosine, sn = e.sine;
      const float w = static_cast<float>(bitmap.width), h = static_cast<float>(bitmap.height);
      const float cx[4] = {0, w, w, 0}, cy[4] = {0, 0, -h, -h};
      float x0 = 0, x1 = 0, y0 = 0, y1 = 0;
      // For a 100 by 20 text with cosine 0 and sine 1, the two senses together span -20 to 20
      // across and -100 to 100 down.
      for (float sign : {1.0f, -1.0f}) {
        for (int i = 0; i < 4; ++i) {
          const float x = cx[i] * c - cy[i] * sign * sn, y = cx[i] * sign * sn + cy[i] * c;
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
      }
      const RECT box{e.x + static_cast<int32_t>(x0) - 1, e.y + static_cast<int32_t>(y0) - 1,
                     e.x + static_cast<int32_t>(x1) + 1, e.y + static_cast<int32_t>(y1) + 1};
      if (ReserveLabelBox(box))
        canvas->DrawBitmapRotatedCosSinKeyed(POINT{e.x, e.y}, bitmap, POINT{0, bitmap.height},
                                           e.cosine, e.sine);
    }
    // The rendered bitmap belongs to this loop and is released whether or not it was drawn.
    if (bitmap.bits) font->FreeBitmap(&bitmap);
  }
}

}  // namespace nivalo
