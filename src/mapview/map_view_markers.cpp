// Waypoints and speed cameras over the map, each an icon with its name above it, the current
// one marked in red; the pointers of the peers with their labels.
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "mapdata/peer_marker.h"
#include "mapdata/waypoint_set.h"
#include "platform/clock.h"
#include "mapview/map_view.h"
#include "routing/speed_camera_set.h"

namespace nivalo {

namespace {

// A null picture gives a zeroed view, so callers need to test only bits before drawing.
PixelView ImageOf(const Picture* p) {
  PixelView v{};
  if (p) p->GetPixelView(&v);
  return v;
}

}  // namespace

void MapView::DrawWaypoints() {
  if (!waypoints) return;
  EnsureItemGrid(*waypoints);
  DrawWaypointItems(*waypoints);
}

void MapView::DrawSpeedCameras() {
  if (!speedCameras) return;
  EnsureItemGrid(*speedCameras);
  DrawSpeedCameraItems(*speedCameras);
}

// Passes the sizes of the whole layer table at once, so the set is not extended one size at a time
// as the user zooms through the layers.
void MapView::EnsureItemGrid(GeoObjectSet& set) {
  if (currentSquareSize == 0 || set.FindGridLevel(currentSquareSize)) return;
  std::vector<uint32_t> sizes;
  for (const auto& [size, maps] : layerTable) sizes.push_back(size);
  set.AddGridSizes(sizes);
}

// Visits only the grid cells listed in visibleSquareIds, so it must run after
// UpdateVisibleSquares. That list holds no duplicates, which keeps an item from being drawn twice.
void MapView::ForEachVisibleItem(const GeoObjectSet& set,
                                 const std::function<void(const GeoPoint&, POINT)>& draw) {
  if (currentSquareSize == 0) return;
  const GeoObjectSet::GridLevel* level = set.FindGridLevel(currentSquareSize);
  if (!level) return;
  for (uint32_t id : visibleSquareIds) {
    auto cell = level->find(id);
    if (cell == level->end()) continue;
    for (const GeoPoint* item : cell->second) {
      // A cell can reach past the view, so each item is tested by itself; points exactly on the
      // bounds still count as inside.
      if (!item || item->x < Cam().areaBounds.x0 || item->x > Cam().areaBounds.x1 ||
          item->y < Cam().areaBounds.y0 || item->y > Cam().areaBounds.y1)
        continue;
      POINT s;
      if (!viewCamera_.WorldToScreen(MapPoint{item->x, item->y}, &s)) continue;
      draw(*item, s);
    }
  }
}

void MapView::DrawWaypointItems(const GeoObjectSet& set) {
  const PixelView icon = ImageOf(images[kImageWaypoint].get());
  if (!canvas || !icon.bits) return;
  // Frame 0 of the strip: the strip's other icons are no part of the mark.
  auto frame = [](int32_t size, int32_t whole) { return size > 0 && size < whole ? size : whole; };
  // A frame of 24 in a strip 96 wide gives w = 24; a frame of 0, or one not smaller than the
  // image, gives the whole 96.
  const int32_t w = frame(waypointFrame.x, icon.width), h = frame(waypointFrame.y, icon.height);
  const RECT first{0, 0, w - 1, h - 1};
  ForEachVisibleItem(set, [&](const GeoPoint& item, POINT p) {
    // The current item is recognised by its address, not its name. The ring goes down before the
    // icon so that the icon stays on top.
    if (&item == set.CurrentItem()) {
      const uint32_t brush = canvas->GetBrushColor();
      canvas->SetBrushColor(0x0000FF);
      canvas->FillRing(p, 7, 10);
      canvas->SetBrushColor(brush);
    }
    DrawBitmapClipped(p.x - w / 2, p.y - h / 2, icon, first);
    if (!font || item.name.empty()) return;
    int32_t tw = 0, th = 0;
    font->MeasureCachedText(item.name.c_str(), &tw, &th);
    // The font has a clip rectangle of its own, so the canvas's is copied to it before the name is
    // drawn.
    font->SetClipRect(canvas->GetClipRect());
    DrawCanvasText(canvas, font, p.x - tw / 2, p.y - th - h / 2, item.name.c_str());
  });
}

void MapView::DrawSpeedCameraItems(const GeoObjectSet& set) {
  if (!canvas) return;
  ForEachVisibleItem(set, [&](const GeoPoint& item, POINT p) {
    const PixelView image = ImageOf(CameraImageForType(item.kind));
    if (!image.bits) return;
    // Half the image plus a margin of 2: an image 20 wide gives hw = 12, the red box starts at p.x
    // - 12 and the image at p.x - 10, leaving a red rim.
    const int32_t hw = image.width / 2 + 2, hh = image.height / 2 + 2;
    if (&item == set.CurrentItem())
      canvas->FillRect(RECT{p.x - hw, p.y - hh, p.x + hw, p.y + hh}, 0x0000FF);
    DrawBitmapClipped(p.x - hw + 2, p.y - hh + 2, image,
                      RECT{0, 0, image.width - 1, image.height - 1});
    if (!font || item.name.empty()) return;
    int32_t tw = 0, th = 0;
    font->MeasureCachedText(item.name.c_str(), &tw, &th);
    font->SetClipRect(canvas->GetClipRect());
    DrawCanvasText(canvas, font, p.x - tw / 2, p.y - hh - th, item.name.c_str());
  });
}

void MapView::DrawPointers(const ProjectionRecord& r, const Vector3i& position) {
  if (!canvas) return;
  // Without a selected peer only the own pointer is drawn and the other peers stay off the map.
  const GeoPoint* selected = peers ? peers->CurrentItem() : nullptr;
  if (!selected) {
    DrawOwnPointer(r);
    return;
  }
  // Read once, so the freshness of all markers is judged against the same moment.
  const uint32_t now = platform::TickCount();
  for (size_t i = 0; i < peers->Count(); ++i) {
    PeerMarker* m = peers->Marker(i);
    if (!m || !(m->flags & PeerMarker::kShown)) continue;
    POINT p;
    if (m == selected) {
      // The followed marker stands for the own position and goes with it.
      if (!tracker_.HasPosition()) continue;
      DrawOwnPointer(r);
      if (!viewCamera_.WorldToScreen3(position, &p)) continue;
    } else {
      if (!viewCamera_.WorldToScreen(MapPoint{m->x, m->y}, &p)) continue;
      // Heading 90 on a map with rotation 0 gives angle 0, the angle LayOutOwnPointer uses for
      // pointing up.
      DrawPointerShape(r, p, m->heading + Cam().rotationAngle - 90.0f,
                       IsMarkerFresh(now, m->fixTick, m->freshnessMs));
    }
    DrawPeerLabel(*m, p);
  }
}

void MapView::DrawPeerLabel(PeerMarker& m, const POINT& p) {
  // The own-position marker never gets a label.
  if (!canvas || !font || m.label.empty() || m.id == 0) return;
  // The charset is set only after a label change; clearing the flag spares later frames the work,
  // which is why the marker is not const.
  if (m.flags & PeerMarker::kLabelChanged) {
    m.flags &= static_cast<uint8_t>(~PeerMarker::kLabelChanged);
    font->SetCharset(m.label.c_str(), 255);
  }
  font->SetClipRect(canvas->GetClipRect());
  DrawCanvasText(canvas, font, p.x, p.y, m.label.c_str());
}

}  // namespace nivalo
