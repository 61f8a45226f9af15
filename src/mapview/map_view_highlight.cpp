#include "mapview/map_view.h"

namespace nivalo {

bool MapView::ShowHighlightAt(float longitude, float latitude) {
  if (IsOutsideDegreeRange(longitude, latitude)) return false;
  const float units = static_cast<float>(int64_t(1) << Cam().zoomExponent);
  const MapPoint m{static_cast<int32_t>(longitude * units * 0.0027777778f),
                   static_cast<int32_t>(latitude * units * 0.0027777778f)};
  POINT screen;
  if (!viewCamera_.WorldToScreen(m, &screen)) return false;
  highlight.ShowAt(screen, Point3{m.x, m.y, 0});
  return true;
}

bool MapView::ShowHighlightAtScreen(const POINT& screen) {
  Vector3i m;
  bool aboveHorizon = false;
  // Above the horizon there is no ground: the far limit under the tap is no point of it.
  if (!viewCamera_.ScreenToWorld(screen, &m, &aboveHorizon) || aboveHorizon) return false;
  highlight.ShowAt(screen, Point3{m.x, m.y, 0});
  return true;
}

void MapView::UpdateHighlight() {
  if (highlight.held) return;
  if (highlight.IsShown()) {
    const Point3& m = highlight.mapPoint;
    // Without a map point, or one the view cannot place, the ring stays where it is.
    if (m.x == -1 || m.y == -1) return;
    POINT screen;
    if (!viewCamera_.WorldToScreen(MapPoint{m.x, m.y}, &screen)) return;
    highlight.screenPoint = screen;
  }
  highlight.Draw();
}

}  // namespace nivalo
