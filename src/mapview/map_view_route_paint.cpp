// The route layers: track routes, the followed route with the arrow of its next manoeuvre.
// The painters read a route only while the route worker leaves it alone (RoutePaintScope).
#include <cmath>
#include <vector>

#include "draw/surface_canvas.h"
#include "mapset/map_set.h"
#include "mapview/manoeuvre_arrow.h"
#include "mapview/map_view.h"
#include "routing/route.h"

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
  ProjectionRecord ring = r;
  ring.routeFlag = 0;
  int count = 0;
  // ProjectPointsFixed lifts by the height (quarter metres) times the scale in the tilted view.
  POINT* pts = ProjectPointsFixed(outline, n, ring, at.z, &count);
  if (!pts || count < 3) return 0;
  canvas->SetBrushColor(routeArrowColour);
  return canvas->FillPolygon(pts, count);
}

void MapView::DrawRouteRange(const ProjectionRecord& r, const Route& route, uint32_t first,
                             uint32_t count) {
  const uint32_t size = consideredSize ? consideredSize : currentSquareSize;
  const uint32_t total = route.points.count();
  if (count == 0 || currentSquareSize == 0 || total == 0 || first >= total) return;
  const RouteCellMap* cells = route.CellIndexFor(size);
  if (!cells) return;
  const uint64_t end = std::min<uint64_t>(uint64_t(first) + count, total);  // exclusive
  std::vector<int32_t> triples;
  auto put = [&](uint32_t i) {
    const RoutePoint& p = route.points[i];
    triples.insert(triples.end(), {p.x, p.y, 0});
  };
  ProjectionRecord cr = r;
  cr.routeFlag = 1;
  visibleCells.RewindSquares();
  uint32_t id;
  while (visibleCells.NextSquareId(&id)) {
    auto it = cells->find(id);
    if (it == cells->end()) continue;
    const MapPoint centreOfCell = SquareIdToCentre(static_cast<int32_t>(id), size,
                                                   static_cast<float>(double(unitsPerTurn) * size / 1296000.0));
    const int64_t a = std::llabs(int64_t(centreOfCell.x) - origin.x);
    const int64_t b = std::llabs(int64_t(centreOfCell.x) - r.wrappedOriginX);
    cr.originX = b < a ? r.wrappedOriginX : origin.x;
    for (const std::vector<uint32_t>& piece : it->second) {
      if (piece.empty() || piece.front() >= end || piece.back() < first) continue;
      // Runs of consecutive indices, each drawn from the point before it to the point after it
      // so that the runs of neighbouring squares join.
      size_t k = 0;
      while (k < piece.size()) {
        if (piece[k] < first || piece[k] >= end || piece[k] >= total) {
          ++k;
          continue;
        }
        size_t j = k;
        while (j + 1 < piece.size() && piece[j + 1] == piece[j] + 1 && piece[j + 1] < end) ++j;
        triples.clear();
        if (piece[k] > first) put(piece[k] - 1);
        for (size_t q = k; q <= j; ++q) put(piece[q]);
        if (uint64_t(piece[j]) + 1 < end) put(piece[j] + 1);
        if (triples.size() >= 6)
          DrawRaisedTriples(triples.data(), static_cast<int>(triples.size() / 3), cr, 4);
        k = j + 1;
      }
    }
  }
}

void MapView::DrawTrackRoutes(const ProjectionRecord& r) {
  if (!canvas) return;
  blink.Current();
  canvas->SetLineStipple(0xFFFF);
  for (size_t i = 0; i < trackRoutes.size(); ++i) {
    Route* route = trackRoutes[i];
    if (!route || route == followedRoute || route->points.count() < 2) continue;
    const bool selected = static_cast<int32_t>(i) == selectedTrackRoute;
    canvas->SetPenColor(selected ? selectedTrackRouteColour : trackRouteColour);
    canvas->SetPenWidth(selected ? 7 : 3);
    DrawRouteRange(r, *route, 0, route->points.count());
  }
}

void MapView::DrawFollowedRoute(const ProjectionRecord& r, Route* route) {
  if (!canvas || !route) return;
  RoutePaintScope scope(routeHandOver);
  if (!scope) return;
  const uint32_t total = route->points.count();
  if (route->currentIndex >= total) return;
  canvas->SetLineStipple(0xFFFF);
  canvas->SetPenWidth(7);
  canvas->SetPenColor(routeColour);
  const uint32_t cur = route->currentIndex;
  if (cur + 1 < total) DrawRouteRange(r, *route, cur + 1, total - cur - 1);
  if (cur > 0) {
    // The segment the position is on joins the part ahead.
    const RoutePoint& a = route->points[cur - 1];
    const RoutePoint& b = route->points[cur];
    const int32_t seg[6] = {a.x, a.y, 0, b.x, b.y, 0};
    ProjectionRecord cr = r;
    cr.routeFlag = 1;
    DrawRaisedTriples(seg, 2, cr, 8);
  }
  if (busy) {
    canvas->SetPenColor(0x0000FF);
    DrawRouteRange(r, *route, 0, cur + 1);
  }
  const uint32_t next = route->nextIndex;
  if (next != 0 && next + 1 < route->manoeuvres.count() && next < total) {
    const RoutePoint& m = route->points[next];
    DrawManoeuvreArrow(Vector3i{m.x, m.y, 0}, route->bearingAfterNext, route->turnAngleNext, 20.0f,
                       r);
  }
}

}  // namespace nivalo
