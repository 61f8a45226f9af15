#include <algorithm>
#include <cstdlib>
#include <vector>

#include "draw/surface_canvas.h"
#include "mapdata/peer_marker.h"
#include "mapview/map_view.h"

namespace nivalo {

POINT* MapView::ProjectDegreePoints(const PointF* degrees, int n, const ProjectionRecord& r,
                                    int* outCount) {
  if (outCount) *outCount = 0;
  if (!degrees || n <= 0 || !canvas) return nullptr;
  const float units = static_cast<float>(int64_t(1) << Cam().zoomExponent);
  std::vector<MapPoint> points(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i)
    points[i] = MapPoint{static_cast<int32_t>(units * degrees[i].x * 0.0027777778f),
                         static_cast<int32_t>(units * degrees[i].y * 0.0027777778f)};
  ProjectionRecord open = r;
  open.routeFlag = 1;  // an open polyline, not a ring
  int count = 0;
  POINT* drawn = ProjectPointsFixed(points.data(), n, open, 0, &count);
  if (!drawn || count < 2 || !canvas->DrawPolyline(drawn, count)) return nullptr;
  if (outCount) *outCount = count;
  return drawn;
}

namespace {

// A polygon point at the camera's lifting depth, turned by the matrix when there is one.
Point3 LiftPoint(const POINT& p, int32_t depth, const FixedMatrix3* m) {
  if (!m) return Point3{p.x, p.y, depth};
  const int64_t x = p.x, y = p.y, z = depth;
  return Point3{static_cast<int32_t>((x * m->m00 + y * m->m01 + z * m->m02) >> 10),
                static_cast<int32_t>((x * m->m10 + y * m->m11 + z * m->m12) >> 10),
                static_cast<int32_t>((x * m->m20 + y * m->m21 + z * m->m22) >> 10)};
}

Point3 Minus(const Point3& a, const Point3& h) { return Point3{a.x - h.x, a.y - h.y, a.z - h.z}; }

}  // namespace

bool MapView::DrawWallFaces(const POINT* polygon, int n, const FixedMatrix3* matrix,
                            const Point3& h) {
  if (!canvas || !camera || !polygon || n < 2) return false;
  const int32_t depth = std::abs(camera->reference.z);
  if (!wallVertices.Ensure(size_t(n), 32, false) || !projectedPoints.Ensure(16, 0, true))
    return false;
  Point3* base = wallVertices.data();
  for (int i = 0; i < n; ++i) base[i] = LiftPoint(polygon[i], depth, matrix);
  // Map polygons come in either turning sense; the walls are wound so that the front-face
  // test keeps the outer sides that face the eye, whichever it is.
  int64_t area = 0;
  for (int i = 0; i < n; ++i) {
    const Point3& a = base[i];
    const Point3& b = base[(i + 1) % n];
    area += int64_t(a.x) * b.y - int64_t(b.x) * a.y;
  }
  bool filled = false;
  for (int i = 0; i < n; ++i) {
    const Point3& a = area > 0 ? base[(i + 1) % n] : base[i];
    const Point3& b = area > 0 ? base[i] : base[(i + 1) % n];
    // The wall rises to the roof: the same lift as the roof's.
    const Point3 quad[4] = {a, b, Minus(b, h), Minus(a, h)};
    if (!Projection3D::PlaneGradients(quad, nullptr)) continue;  // faces away
    int count = 0;
    POINT* out = projectedPoints.data();
    if (!camera->ProjectPolygon(quad, 4, Cam().nearPlane, Cam().farPlane, out, &count)) continue;
    float plane[3];
    camera->FacePlane(plane, quad, 4, depthFactor);
    canvas->SetBrushColor(sideShades[i % 2 == 1 ? 0 : 1]);
    filled |= canvas->FillPolygonDepth(out, count, plane) != 0;
  }
  return filled;
}

bool MapView::DrawRoofFace(const POINT* polygon, int n, const FixedMatrix3* matrix,
                           const Point3& h) {
  if (!canvas || !camera || !polygon || n < 3) return false;
  const int32_t depth = std::abs(camera->reference.z);
  if (!wallVertices.Ensure(size_t(n), 32, false) ||
      !projectedPoints.Ensure(size_t(n) * 2 + 8, 0, false))
    return false;
  Point3* roof = wallVertices.data();
  for (int i = 0; i < n; ++i) roof[i] = Minus(LiftPoint(polygon[i], depth, matrix), h);
  int count = 0;
  POINT* out = projectedPoints.data();
  if (!camera->ProjectPolygon(roof, n, Cam().nearPlane, Cam().farPlane, out, &count)) return false;
  float plane[3];
  camera->FacePlane(plane, roof, n, depthFactor);
  if (!canvas->FillPolygonDepth(out, count, plane)) return false;
  DrawWallFaces(polygon, n, matrix, h);
  return true;
}

}  // namespace nivalo

namespace nivalo {

void MapView::TrackPeerIcons() {
  PixelView pointer{};
  if (images[kImagePointer]) images[kImagePointer]->GetPixelView(&pointer);
  const int32_t size = pointer.owner ? std::max(pointer.width, pointer.height) : 16;
  const int32_t margin = (3 * size) >> 2;
  const RECT box{Cam().viewRect.left - margin, Cam().viewRect.top - margin,
                 Cam().viewRect.right + margin, Cam().viewRect.bottom + margin};
  peersVisible = 0;
  peerIconsChanged = 0;
  if (!peers) return;
  const GeoPoint* current = peers->CurrentItem();
  const Vector3i& own = tracker_.FilteredPosition();
  for (size_t i = 0; i < peers->Count(); ++i) {
    PeerMarker* m = peers->Marker(i);
    POINT s{};
    const bool projected = m == current ? viewCamera_.WorldToScreen3(own, &s)
                                        : viewCamera_.WorldToScreen(MapPoint{m->x, m->y}, &s);
    const bool visible = projected && s.x >= box.left && s.x <= box.right && s.y >= box.top &&
                         s.y <= box.bottom;
    if (visible) peersVisible = 1;
    const bool wasVisible = (m->flags & PeerMarker::kShown) != 0;
    bool changed = visible != wasVisible;
    if (visible && !changed) {
      // The last drawn point goes through the same projection as the current one: the
      // followed marker is drawn at the position's height, which the ground projection misses.
      POINT last{};
      const bool lastProjected =
          m == current ? viewCamera_.WorldToScreen3(
                             Vector3i{m->lastDrawnX, m->lastDrawnY, own.z}, &last)
                       : viewCamera_.WorldToScreen(MapPoint{m->lastDrawnX, m->lastDrawnY}, &last);
      changed = !lastProjected || last.x != s.x || last.y != s.y;
    }
    // Any peer that changed asks for a redraw, not only the last one looked at. Each keeps the
    // point it was tested at, the followed one the own position it is drawn at: a peer at rest
    // then stops asking.
    if (changed) peerIconsChanged = 1;
    if (m == current) {
      m->lastDrawnX = own.x;
      m->lastDrawnY = own.y;
    } else if (visible) {
      m->lastDrawnX = m->x;
      m->lastDrawnY = m->y;
    }
    if (visible)
      m->flags |= PeerMarker::kShown;
    else
      m->flags &= uint8_t(~PeerMarker::kShown);
  }
}

}  // namespace nivalo
