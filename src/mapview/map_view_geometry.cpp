// The view's side of the camera: the painters' projection of point lists into their work
// buffers, the sun's point on the screen, and a fresh start of the tracked position.
#include "mapview/map_view.h"

#include <algorithm>
#include <cmath>

namespace nivalo {

// The result points into the shared screenPoints buffer, so a later call may move or overwrite it.
// Null means the buffer could not be provided.
POINT* MapView::EnsureScreenPoints(size_t n, bool keep) {
  return screenPoints.Ensure(n, 32, keep) ? screenPoints.data() : nullptr;
}

// Works in two steps: offsets from the record's origin are scaled into the buffer, then either
// turned and moved to the cursor or passed on to the 3D projection. Only the latter uses height.
POINT* MapView::ProjectPointsFixed(const MapPoint* points, int count, const ProjectionRecord& r,
                                   int32_t height, int* outCount) {
  if (outCount) *outCount = 0;
  if (!points || count <= 0) return nullptr;
  POINT* buffer = EnsureScreenPoints(size_t(count), false);
  if (!buffer) return nullptr;
  const int s = r.shift;
  // A shift of 10 gives a limit of 2^21 = 2097152. A shift of 31 or more gives 0, so any non-zero
  // offset is shifted first.
  const int64_t limit = s >= 0 && s < 31 ? (int64_t(1) << (31 - s)) : 0;
  // A product that would not fit 32 bits is shifted first.
  auto scale = [&](int64_t d, int32_t k) -> int32_t {
    // Shifting first costs precision: with d = 3000001, k = 3 and s = 10 this gives 8787, while
    // multiplying first would give 8789.
    if (std::llabs(d) > limit) return Clamp32((d >> s) * k);
    return static_cast<int32_t>((d * k) >> s);
  };
  for (int i = 0; i < count; ++i) {
    // Widening to 64 bits before subtracting keeps distant points from overflowing. Only x is
    // wrapped, as only longitude closes on itself.
    const int64_t dx = WrapDx(int64_t(points[i].x) - r.originX, Cam().halfTurn, Cam().unitsPerTurn);
    buffer[i] = POINT{scale(dx, r.scaleX), scale(int64_t(points[i].y) - r.originY, r.scaleY)};
  }
  if (Cam().projectionMode == ProjectionMode::kTilted && camera)
    return ProjectPolylineFixed3D(buffer, count, r, height, outCount);
  const FixedMatrix3& m = r.matrix;
  for (int i = 0; i < count; ++i) {
    int64_t x = buffer[i].x, y = buffer[i].y;
    if (Cam().orientationMode != OrientationMode::kNorthUp) {
      // The matrix carries 10 fractional bits, so 1024 stands for 1.0. The new x waits in tx
      // because the y row still needs the old one.
      const int64_t tx = (x * m.m00 + y * m.m01) >> 10;
      y = (x * m.m10 + y * m.m11) >> 10;
      x = tx;
    }
    buffer[i] = POINT{Clamp32(Cam().cursor.x + x), Clamp32(Cam().cursor.y + y)};
  }
  if (outCount) *outCount = count;
  return buffer;
}

// Writes to projectedPoints, since the input may lie in screenPoints. Callers must go by outCount,
// as the camera reports its own number of points.
POINT* MapView::ProjectPolylineFixed3D(const POINT* scaled, int count, const ProjectionRecord& r,
                                       int32_t height, int* outCount) {
  if (outCount) *outCount = 0;
  if (!camera || !scaled || count <= 0) return nullptr;
  // The product is cut to an integer before it is quartered: height 100 at scale 0.5 gives 50,
  // then 12.
  const int32_t lift = static_cast<int32_t>(static_cast<float>(height) * Cam().autoScale) >> 2;
  if (!projectedPoints.Ensure(size_t(count) * 2, 0, false)) return nullptr;
  POINT* out = projectedPoints.data();
  if (count == 1) {
    if (!camera->ProjectPolyline(&r.matrix, scaled, out, 1, lift, Cam().nearPlane, Cam().farPlane,
                                 nullptr))
      return nullptr;
    if (outCount) *outCount = 1;
    return out;
  }
  int n = 0;
  int ok = 0;
  // Flag 0 applies the lift, flag 1 takes the matrix route without it, and other values fail with
  // outCount left at 0.
  if (r.routeFlag == 0) {
    ok = camera->ProjectPolyline(&r.matrix, scaled, out, count, lift, Cam().nearPlane,
                                 Cam().farPlane, &n);
  } else if (r.routeFlag == 1) {
    ok = camera->ProjectPolylineMatrix(&r.matrix, scaled, out, count, Cam().nearPlane,
                                       Cam().farPlane, &n);
  } else {
    return nullptr;
  }
  if (!ok) return nullptr;
  if (outCount) *outCount = n;
  return out;
}

bool MapView::GetSunScreenPoint(POINT* out, int32_t* depth) {
  // With the far row at or above the top of the sky there is no sky to draw in.
  if (Cam().farRow <= Cam().skyRect.top || !camera) return false;
  const PointF deg = viewCamera_.UnitsToDegrees(MapPoint{Cam().origin.x, Cam().origin.y});
  refreshTimer.ComputeSun(deg.x, deg.y, tracker_.IsBusy() ? nullptr : &tracker_.LastFix(), nullptr);
  const HorizonPosition& h = refreshTimer.sun.horizon;
  sunDirection[0] = static_cast<float>(h.sinAzimuth);
  sunDirection[1] = static_cast<float>(h.cosAzimuth);
  sunDirection[2] = static_cast<float>(h.sinAltitude);
  const int32_t e = camera->eyeDistance;
  // The disc never gets smaller than 10: an eye distance of 1000 gives 9 and is raised, while 2000
  // gives 18.
  const int32_t r = std::max(10, static_cast<int32_t>(float(e) * 0.017453292f * 0.533f));
  const float far = static_cast<float>(Cam().farPlane);
  // The direction is stretched to the far plane's distance, then turned by the same 10-bit matrix
  // as the map.
  const int64_t x = static_cast<int64_t>(sunDirection[0] * far);
  const int64_t y = -static_cast<int64_t>(sunDirection[1] * far);
  const int64_t z = e - static_cast<int64_t>(sunDirection[2] * far);
  const FixedMatrix3& m = Cam().fixedMatrix;
  const Point3 q{Clamp32((x * m.m00 + y * m.m01 + z * m.m02) >> 10),
                 Clamp32((x * m.m10 + y * m.m11 + z * m.m12) >> 10),
                 Clamp32((x * m.m20 + y * m.m21 + z * m.m22) >> 10)};
  POINT p;
  if (!camera->ProjectPoint(&q, &p)) return false;
  const int32_t half = r / 2;
  // A disc that is partly inside counts as visible. The lower edge is the far row, not the bottom
  // of the sky rectangle.
  const bool overlaps = p.x + half >= Cam().skyRect.left && p.x - half <= Cam().skyRect.right &&
                        p.y + half >= Cam().skyRect.top && p.y - half <= Cam().farRow;
  if (!overlaps) return false;
  *out = p;
  if (depth) *depth = q.z;
  return true;
}

void MapView::ResetPosition(const GpsFix& fix) {
  tracker_.ResetPosition(fix);
  viewCamera_.ResetAnimators();
}

}  // namespace nivalo
