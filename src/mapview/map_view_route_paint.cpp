// The route layers: track routes, the followed route with the arrow of its next manoeuvre,
// and the manual route's legs, connectors, flags and node texts.
// The painters read a route only while the route worker leaves it alone (RoutePaintScope).
#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "draw/surface_canvas.h"
#include "mapset/map_set.h"
#include "mapview/manoeuvre_arrow.h"
#include "mapview/map_view.h"
#include "draw/device_font.h"
#include "routing/manual_route.h"
#include "routing/route.h"

namespace nivalo {

// Builds the arrow outline in map units with BuildManoeuvreArrow, projects it at the height in
// `at.z`, and fills it as one polygon. The result is that of FillPolygon, or 0 when there is no
// canvas or fewer than three corners are left at either stage.
int MapView::DrawManoeuvreArrow(const Vector3i& at, float a, float t, float width,
                                const ProjectionRecord& r) {
  if (!canvas) return 0;
  ArrowParams params;
  params.scaleX = std::fabs(Cam().scaleX);
  params.scaleY = std::fabs(Cam().scaleY);
  params.width = width;
  params.zoomExponent = Cam().zoomExponent;
  params.flag = 1;
  MapPoint outline[kMaxArrowPoints];
  const int n = BuildManoeuvreArrow(params, MapPoint{at.x, at.y}, outline, a, t);
  if (n < 3) return 0;
  // The ring gets its own record so that clearing the flag does not reach the caller's `r`; the
  // route lines are projected with the flag set to 1.
  ProjectionRecord ring = r;
  ring.routeFlag = 0;
  int count = 0;
  // ProjectPointsFixed lifts by the height (quarter metres) times the scale in the tilted view.
  POINT* pts = ProjectPointsFixed(outline, n, ring, at.z, &count);
  if (!pts || count < 3) return 0;
  canvas->SetBrushColor(routeArrowColour);
  return canvas->FillPolygon(pts, count);
}

// Walks the visible squares and looks each up in the route's cell index, so parts of the route in
// other squares are not projected. Line colour, width and stipple are whatever the caller has set
// on the canvas. Each piece must hold ascending point indices, since the range tests and binary
// searches rely on it.
void MapView::DrawRouteRange(const ProjectionRecord& r, const Route& route, uint32_t first,
                             uint32_t count) {
  const uint32_t size = consideredSize ? consideredSize : currentSquareSize;
  const uint32_t total = route.points.count();
  if (count == 0 || currentSquareSize == 0 || total == 0 || first >= total) return;
  // A view of more squares than any view shows draws the route as a point at most.
  if (visibleCells.CountSquares() > kMaxViewCells) return;
  const RouteCellMap* cells = route.CellIndexFor(size);
  if (!cells) return;
  const bool finest = !mapSet || mapSet->IsFinestLayerSize(size);
  // The sum is taken in 64 bits so that a large `count` cannot wrap: first 10, count 0xFFFFFFFF
  // and total 50 give end 50.
  const uint64_t end = std::min<uint64_t>(uint64_t(first) + count, total);  // exclusive
  const RoutePoint* points = route.points.data();
  ProjectionRecord cr = r;
  cr.routeFlag = 1;
  std::vector<MapPoint> coarse;
  // The walk's position is kept in `visibleCells` itself, so each call has to rewind before asking
  // for squares.
  visibleCells.RewindSquares();
  uint32_t id;
  while (visibleCells.NextSquareId(&id)) {
    auto it = cells->find(id);
    if (it == cells->end()) continue;
    const MapPoint centreOfCell =
        SquareIdToCentre(static_cast<int32_t>(id), size,
                         static_cast<float>(double(Cam().unitsPerTurn) * size / 1296000.0));
    // Each square is projected from whichever of the two origins lies nearer in x; a tie keeps the
    // camera's own. With a centre at 900, an origin at -1000 and a wrapped one at 1000, the
    // distances are 1900 and 100, so the wrapped origin is used.
    const int64_t a = std::llabs(int64_t(centreOfCell.x) - Cam().origin.x);
    const int64_t b = std::llabs(int64_t(centreOfCell.x) - r.wrappedOriginX);
    cr.originX = b < a ? r.wrappedOriginX : Cam().origin.x;
    for (const std::vector<uint32_t>& piece : it->second) {
      if (piece.empty() || piece.front() >= end || piece.back() < first) continue;
      if (!finest) {
        // A coarse layer draws the piece's own points as one line, from the entry before the
        // range (so that it joins the piece of the neighbouring square) to the first entry at
        // or past the range's last point.
        size_t from = size_t(std::lower_bound(piece.begin(), piece.end(), first) - piece.begin());
        // For piece {4, 9, 15, 22}, first 10 and end 20, the search stops at 15 and steps back to
        // 9. The search for 19 below stops at 22, so the line runs 9, 15, 22.
        if (from < piece.size() && piece[from] != first && from > 0) --from;
        size_t to = size_t(std::lower_bound(piece.begin(), piece.end(), uint32_t(end - 1)) -
                           piece.begin());
        if (to >= piece.size()) to = piece.size() - 1;
        if (to == 0 || from >= piece.size() || to <= from) continue;
        coarse.clear();
        // The last entry taken may lie past the range, so it is checked against the route's size
        // and not against `end`.
        for (size_t q = from; q <= to; ++q)
          if (piece[q] < total) coarse.push_back(points[piece[q]].Xy());
        int n = 0;
        POINT* pts = ProjectPointsFixed(coarse.data(), int(coarse.size()), cr, 0, &n);
        if (pts && n >= 2) canvas->DrawPolyline(pts, n);
        continue;
      }
      // Runs of consecutive indices, each drawn from the point before it; the point after it
      // too when that lies outside the visible cells, where no other piece will draw it.
      size_t k = 0;
      // For piece {5, 6, 7, 12}, first 6 and end 13, index 5 is skipped and 6 to 7 form a run
      // drawn from point 5. Point 8 is added if it lies outside the visible cells. Index 12 then
      // makes a run of its own, drawn from 11.
      while (k < piece.size()) {
        if (piece[k] < first || piece[k] >= end) {
          ++k;
          continue;
        }
        size_t j = k;
        while (j + 1 < piece.size() && piece[j + 1] == piece[j] + 1 && piece[j + 1] < end) ++j;
        // Point 0 has no predecessor, so a run starting there begins at itself; if it is also the
        // run's only point, no segment is left to draw.
        const uint32_t from = piece[k] > 0 ? piece[k] - 1 : 0;
        uint32_t last = piece[j];
        if (uint64_t(last) + 1 < end &&
            !RegionListContainsPoint(visibleCells, points[last + 1].Xy(), Cam().zoomExponent))
          ++last;
        if (last > from) DrawRaisedRoutePoints(points + from, int(last - from + 1), cr, 4);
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
    // The followed route is left to DrawFollowedRoute, and a route of fewer than two points has no
    // segment.
    if (!route || route == guidance_.Followed() || route->points.count() < 2) continue;
    // FindObjectsAt stores the tapped route's index here, or -1, which matches no route.
    const bool selected = static_cast<int32_t>(i) == selectedTrackRoute;
    canvas->SetPenColor(selected ? selectedTrackRouteColour : trackRouteColour);
    canvas->SetPenWidth(selected ? 7 : 3);
    DrawRouteRange(r, *route, 0, route->points.count());
  }
}

void MapView::DrawFollowedRoute(const ProjectionRecord& r, const Route* route) {
  if (!canvas || !route) return;
  {
    // Failing to get the scope skips the flags at the end as well, not only the line.
    RoutePaintScope scope(planner_.HandOver());
    if (!scope) return;
    const uint32_t total = route->points.count();
    // Before guidance placed the car the route is drawn from its start.
    const RouteGuide* guide = tracker_.GuideOn(route);
    const uint32_t cur = guide ? guide->CurrentIndex() : 0;
    if (cur >= total) return;
    canvas->SetLineStipple(0xFFFF);
    canvas->SetPenWidth(7);
    canvas->SetPenColor(routeColour);
    // Starting at cur + 1 loses nothing, because DrawRouteRange begins a line one point early:
    // with cur 5 and total 20 it gets points 6 to 19 and draws from 5.
    if (cur + 1 < total) DrawRouteRange(r, *route, cur + 1, total - cur - 1);
    if (cur > 0) {
      // The segment the position is on joins the part ahead.
      const RoutePoint& a = route->points[cur - 1];
      const RoutePoint& b = route->points[cur];
      const int32_t seg[6] = {a.x, a.y, int32_t(a.value), b.x, b.y, int32_t(b.value)};
      ProjectionRecord cr = r;
      cr.routeFlag = 1;
      DrawRaisedTriples(seg, 2, cr, 8);
    }
    // While the tracker is busy, points 0 to `cur` are drawn in red, after and therefore over the
    // segment just drawn.
    if (tracker_.IsBusy()) {
      canvas->SetPenColor(0x0000FF);
      DrawRouteRange(r, *route, 0, cur + 1);
    }
    const uint32_t next = guide ? guide->NextManoeuvre().index : 0;
    // Index 0 means no manoeuvre to show, and the route's last one gets no arrow. The same index
    // is used for the manoeuvres and the points, hence both bounds.
    if (next != 0 && next + 1 < route->manoeuvres.count() && next < total) {
      const RoutePoint& m = route->points[next];
      DrawManoeuvreArrow(Vector3i{m.x, m.y, 0}, guide->NextManoeuvre().bearingAfter,
                         guide->NextManoeuvre().turnAngle, 20.0f, r);
    }
  }
  // The flags take the route again under their own scope, so that scopes never nest.
  if (guidance_.FollowedSource() == RouteSource::kManual && route == PlannedRoute())
    DrawRouteNodes(r, PlannedRoute(), 4);
}

namespace {

// Seven bits set, four clear, one set, four clear: a long dash and a dot.
constexpr uint32_t kConnectorStipple = 0xFE10;
constexpr COLORREF kStraightLegColour = 0x008000;
constexpr size_t kNodeNameChars = 32;

}  // namespace

// Bit 1 of `mode` draws the legs and connectors, bit 4 the flags, selection ring and texts.
// DrawFollowedRoute passes 4 because it has already drawn the line. A null `route` stands for the
// planned one, looked up only once the scope is held.
void MapView::DrawRouteNodes(const ProjectionRecord& r, const ManualRoute* route, uint32_t mode) {
  if (!canvas) return;
  RoutePaintScope scope(planner_.HandOver());
  if (!scope) return;
  if (!route) route = PlannedRoute();
  if (!route || route->nodes.empty()) return;
  ProjectionRecord cr = r;
  cr.routeFlag = 1;
  const std::vector<RouteNode>& nodes = route->nodes;
  const uint32_t total = route->points.count();
  // Draws with the current pen, so stipple, width and colour must be set before each call.
  auto straight = [&](const ValuePoint& a, const ValuePoint& b) {
    const int32_t line[6] = {a.x, a.y, int32_t(a.value), b.x, b.y, int32_t(b.value)};
    DrawRaisedTriples(line, 2, cr, 0);
  };
  if (mode & 1) {
    for (size_t k = 0; k < nodes.size(); ++k) {
      const RouteNode& node = nodes[k];
      const RouteNode* next = k + 1 < nodes.size() ? &nodes[k + 1] : nullptr;
      if (node.legState == 1) {
        canvas->SetLineStipple(0xFFFF);
        canvas->SetPenWidth(7);
        canvas->SetPenColor(routeColour);
        DrawRouteRange(r, *route, node.pointIndex, node.legCount);
        // From the point the user gave to where it meets the road.
        canvas->SetLineStipple(kConnectorStipple);
        canvas->SetPenWidth(4);
        const ValuePoint onRoad{int32_t(node.endpointWords[0]), int32_t(node.endpointWords[1]),
                                node.endpointWords[2]};
        straight(node.position, onRoad);
        // Index of the leg's last point: pointIndex 10 and legCount 5 give 14. With an empty leg
        // at point 0 the subtraction would wrap, so the next test requires legCount above 0.
        const uint64_t lastPoint = uint64_t(node.pointIndex) + node.legCount - 1;
        // A next node with a routed leg draws its own connector on its turn; otherwise this leg's
        // end is joined to it here.
        if (next && next->legState != 1 && node.legCount > 0 && lastPoint < total) {
          const RoutePoint& end = route->points[uint32_t(lastPoint)];
          straight(ValuePoint{end.x, end.y, end.value}, next->position);
        }
      } else if (next) {
        canvas->SetLineStipple(0xFFFF);
        canvas->SetPenWidth(7);
        canvas->SetPenColor(kStraightLegColour);
        straight(node.position, next->position);
      }
    }
    // The connector pattern may still be set, and would otherwise carry over to later lines.
    canvas->SetLineStipple(0xFFFF);
  }
  if (!(mode & 4)) return;
  for (size_t k = 0; k < nodes.size(); ++k) {
    const RouteNode& node = nodes[k];
    POINT p;
    if (!viewCamera_.ProjectPointFixed(Vector3i{node.position.x, node.position.y,
                                    int32_t(node.position.value)},
                           r, &p))
      continue;
    if (routeFlag && routeFlag->image().bits) {
      // Frame 0 is for the first node, 2 for the last, 1 for those between; a lone node counts as
      // first.
      const int32_t frame = k == 0 ? 0 : k + 1 == nodes.size() ? 2 : 1;
      if (routeFlag->SelectFrame(frame)) {
        // The source offsets are read after SelectFrame because they depend on the chosen frame.
        const int32_t fx = routeFlag->sourceX(), fy = routeFlag->sourceY();
        DrawBitmapClipped(p.x - routeFlagHotSpot.x, p.y - routeFlagHotSpot.y,
                          routeFlag->image(),
                          RECT{fx, fy, fx + routeFlag->frameWidth() - 1,
                               fy + routeFlag->frameHeight() - 1});
      }
    }
    if (int64_t(k) == int64_t(route->selectedNode)) {
      // The brush colour is put back after the ring, so the selection does not recolour later
      // fills.
      const uint32_t brush = canvas->GetBrushColor();
      canvas->SetBrushColor(0x0000FF);
      canvas->FillRing(p, 7, 10);
      canvas->SetBrushColor(brush);
    }
    if (!font) continue;
    std::u16string text = NodeText(k, std::u16string_view());
    font->SetCharset(text.c_str(), 255);
    int32_t tw = 0, th = 0;
    font->MeasureCachedText(text.c_str(), &tw, &th);
    font->SetClipRect(canvas->GetClipRect());
    DrawCanvasText(canvas, font, p.x, p.y - th, text.c_str());
  }
}

// Gives the bare number, or "3, name" for index 3 with a name. Node 0 shows only its number even
// when a name is passed.
std::u16string MapView::NodeText(size_t index, std::u16string_view name) {
  std::u16string text;
  const std::string digits = std::to_string(index);
  text.assign(digits.begin(), digits.end());
  if (index > 0 && !name.empty()) {
    text += u", ";
    text += name.substr(0, kNodeNameChars);
  }
  return text;
}

}  // namespace nivalo
