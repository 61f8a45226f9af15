// The route layers: the manoeuvre arrow of the followed route. The route model's own painters
// (track routes, the followed route, the manual route's legs and flags) join with it.
#include <cmath>

#include "draw/surface_canvas.h"
#include "mapview/manoeuvre_arrow.h"
#include "mapview/map_view.h"

namespace nivalo {

int MapView::DrawManoeuvreArrow(const Vector3i& at, float a, float t, float width,
                                const ProjectionRecord& r) {
  if (!canvas) return 0;
  ArrowParams params;
  params.scaleX = std::fabs(scaleX);
  params.scaleY = std::fabs(scaleY);
  params.width = width;
  params.zoomExponent = zoomExponent;
  params.flag = 1;
  MapPoint outline[kMaxArrowPoints];
  const int n = BuildManoeuvreArrow(params, MapPoint{at.x, at.y}, outline, a, t);
  if (n < 3) return 0;
  const int32_t lift = static_cast<int32_t>(static_cast<float>(at.z) * autoScale);
  ProjectionRecord ring = r;
  ring.routeFlag = 0;
  int count = 0;
  // The height goes in the way ProjectPointsFixed lifts it: quarter metres times the scale.
  POINT* pts = ProjectPointsFixed(outline, n, ring, lift == 0 ? 0 : at.z, &count);
  if (!pts || count < 3) return 0;
  canvas->SetBrushColor(routeArrowColour);
  return canvas->FillPolygon(pts, count);
}

}  // namespace nivalo
