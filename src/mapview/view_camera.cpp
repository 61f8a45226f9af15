/*
 * Converts between map units and screen pixels for a flat and a tilted view, and keeps the scale,
 * centre, rotation and tilt that decide the picture. UpdateProjection derives cosines, pixel
 * scales, origin and matrices from them; WorldToScreen and ScreenToWorld work with what it left,
 * so it has to run after a change and before they are used. While following, the view hangs on the
 * tracked position and uses autoScale times userScale; while browsing it hangs on centre and uses
 * autoScale alone. Animations run autoScale, rotation, tilt and position from saved earlier values
 * to the new ones.
 */
#include "mapview/view_camera.h"

#include <algorithm>
#include <cmath>

#include "app/app_types.h"
#include "platform/clock.h"

namespace nivalo {

namespace {

constexpr float kDegToRad = 0.017453292f;

// The cosine of a latitude, kept at least 0.1 in magnitude so scales stay finite at the poles.
float LatitudeCosine(int32_t y, int zoom) {
  // A full turn is 2^zoom units on both axes, and y is proportional to the latitude. At zoom 26, y
  // = 2^23 is an eighth of a turn, 45 degrees, with a cosine of 0.707.
  const double turn = double(int64_t(1) << zoom);
  float c = FastCos(static_cast<float>(2.0 * 3.14159265358979323846 * double(y) / turn));
  if (std::fabs(c) < 0.1f) c = c < 0 ? -0.1f : 0.1f;
  return c;
}

float Apply(const FloatMatrix3& m, int row, float x, float y, float z) {
  switch (row) {
    case 0: return m.m00 * x + m.m01 * y + m.m02 * z;
    case 1: return m.m10 * x + m.m11 * y + m.m12 * z;
    default: return m.m20 * x + m.m21 * y + m.m22 * z;
  }
}

}  // namespace

// ---- projection --------------------------------------------------------------------------

void ViewCamera::UpdateProjection() {
  const bool following = followMode == FollowMode::kFollow;
  const int32_t y = following && HasPosition() ? TrackedPosition().y : centre.y;
  cosLatitude = LatitudeCosine(y, zoomExponent);
  metresPerUnitX = metresPerUnitY * cosLatitude;
  scaleX = autoScale * metresPerUnitX;
  // Negative because map y grows to the north and screen y grows downwards.
  scaleY = -(autoScale * metresPerUnitY);
  effectiveScale = autoScale;
  // Only following applies userScale here. While browsing it is already folded into autoScale by
  // SetFollowMode and would count twice.
  if (following) {
    effectiveScale *= userScale;
    scaleX *= userScale;
    scaleY *= userScale;
  }
  const float eye = camera ? static_cast<float>(camera->eyeDistance) : 500.0f;
  // Pixels divided by pixels per metre give metres. An eye distance of 500 at scale 0.05 spans
  // 10000 metres, so the attenuation is 0.6 and a tilt of 50 degrees is drawn as 30.
  eyeRatio = eye / effectiveScale;
  // The tilt fades out once the eye distance spans more than 6000 metres.
  const float attenuation = eyeRatio <= 6000.0f ? 1.0f : 6000.0f / eyeRatio;
  tiltTotal =
      projectionMode == ProjectionMode::kTilted ? (userTiltOffset + tilt) * attenuation : 0.0f;
  cosTilt = static_cast<float>(std::cos(double(tiltTotal * kDegToRad)));
  sinTilt = static_cast<float>(std::sin(double(tiltTotal * kDegToRad)));

  const float cameraAzimuth = camera ? camera->rotation : 0.0f;
  if (following) {
    // rotation is counted anticlockwise from east, while rotationAngle is an azimuth clockwise
    // from north, hence 90 minus the value: rotation 90 is north and gives 0.
    rotationAngle =
        orientationMode == OrientationMode::kMovement || orientationMode == OrientationMode::kRoute
            ? 90.0f - rotation
        : orientationMode == OrientationMode::kCamera ? cameraAzimuth
                                                      : 0.0f;
  } else {
    rotationAngle = cameraAzimuth;
  }
  cosRotation = FastCos(rotationAngle * kDegToRad);
  sinRotation = FastSin(rotationAngle * kDegToRad);

  WrapWorldPoint(&TrackedPosition());
  // A centre pushed over a pole comes down on the opposite meridian, where north and south have
  // changed sides; the half turn of the camera makes up for that.
  if (WrapWorldPoint(&centre) && camera) camera->RotateBy(180.0f);

  auto refOrigin = [&](const Vector3i& m) {
    return ReferenceOrigin(m, cosRotation, sinRotation, cosTilt, sinTilt, scaleX, scaleY);
  };
  origin = Vector3i{TrackedPosition().x, TrackedPosition().y, origin.z};
  if (following) {
    const Vector3i& p = HasPosition() ? TrackedPosition() : centre;
    origin = projectionMode == ProjectionMode::kTilted ? refOrigin(p) : p;
  } else {
    bool anchored = false;
    POINT anchorScreen{};
    Vector3i anchorMap;
    // After a zoom while browsing, one map point has to stay under its pixel. A highlight visible
    // in the view takes precedence over the zoom anchor; with neither in the view, the centre
    // alone fixes the origin.
    if (lastChangeKind == kChangeZoom) {
      if (lent_.highlight->IsShown() &&
          RectContains(viewRect, lent_.highlight->screenPoint.x, lent_.highlight->screenPoint.y)) {
        anchored = true;
        anchorScreen = lent_.highlight->screenPoint;
        anchorMap = Vector3i{lent_.highlight->mapPoint.x, lent_.highlight->mapPoint.y,
                             lent_.highlight->mapPoint.z};
      } else if (RectContains(viewRect, zoomAnchor.screen.x, zoomAnchor.screen.y)) {
        anchored = true;
        anchorScreen = zoomAnchor.screen;
        anchorMap = zoomAnchor.map;
      }
    }
    if (anchored) {
      origin = ScreenAnchorToOrigin(anchorMap, anchorScreen, cosRotation, sinRotation, cosTilt,
                                    sinTilt, scaleX, scaleY);
      // The centre moves so that the anchor stays where it is on the screen.
      const Vector3i before = refOrigin(centre);
      // The shift from a point to its origin does not depend on the point, so moving the centre by
      // the difference of the two origins makes refOrigin(centre) equal to the anchored origin.
      // The next update without a zoom then shows the same picture.
      centre.x += origin.x - before.x;
      centre.y += origin.y - before.y;
    } else {
      origin = projectionMode == ProjectionMode::kTilted ? refOrigin(centre) : centre;
    }
  }

  // WorldToScreen uses the fixed matrix and ScreenToWorld the float one, so both must come from
  // the same angles or a pixel would not map back to its point.
  FixedMatrix3::FromCosSinPair(&fixedMatrix, cosRotation, sinRotation, cosTilt, sinTilt);
  FloatMatrix3::FromRotationTilt(&floatMatrix, cosRotation, sinRotation, cosTilt, sinTilt);
  projectionValid = 1;
}

bool ViewCamera::WorldToScreen(const MapPoint& p, POINT* out) const {
  return WorldToScreen3(Vector3i{p.x, p.y, 0}, out);
}

bool ViewCamera::WorldToScreen3(const Vector3i& p, POINT* out) const {
  // The difference is taken in 64 bits because two 32-bit coordinates can lie further apart than
  // 32 bits hold. Only x goes through WrapDx, as only longitude closes into a circle.
  const int64_t dx = WrapDx(int64_t(p.x) - origin.x, halfTurn, unitsPerTurn);
  const int32_t sx = Clamp32(static_cast<int64_t>(static_cast<double>(dx) * scaleX));
  const int32_t sy =
      Clamp32(static_cast<int64_t>(static_cast<double>(int64_t(p.y) - origin.y) * scaleY));
  if (projectionMode != ProjectionMode::kTilted || !camera) {
    const FixedMatrix3& m = fixedMatrix;
    // The matrix entries carry 10 fraction bits, which the shift removes: an entry of 512 stands
    // for 0.5, and sx = 100 gives 51200 >> 10 = 50.
    out->x = Clamp32(cursor.x + ((int64_t(sx) * m.m00 + int64_t(sy) * m.m01) >> 10));
    out->y = Clamp32(cursor.y + ((int64_t(sx) * m.m10 + int64_t(sy) * m.m11) >> 10));
    return true;
  }
  const POINT scaled{sx, sy};
  // The shift applies after the cast: z = 100 at scale 0.5 gives 50, then 12.
  const int32_t height = static_cast<int32_t>(static_cast<float>(p.z) * autoScale) >> 2;
  POINT projected[2];
  int n = 0;
  if (!camera->ProjectPolyline(&fixedMatrix, &scaled, projected, 1, height, nearPlane, farPlane,
                               &n))
    return false;
  *out = projected[0];
  return true;
}

bool ViewCamera::ScreenToWorld(const POINT& s, Vector3i* out, bool* aboveHorizon) const {
  if (aboveHorizon) *aboveHorizon = false;
  // On failure out keeps its old value, so callers have to look at the result first.
  if (!projectionValid || !RectContains(viewRect, s.x, s.y)) return false;
  float px, py;
  if (projectionMode != ProjectionMode::kTilted || !camera) {
    FloatMatrix3 back;
    FloatMatrix3::FromRotationTiltAlt(&back, cosRotation, sinRotation, 1.0f, 0.0f);
    const float dx = static_cast<float>(s.x - cursor.x), dy = static_cast<float>(s.y - cursor.y);
    px = std::trunc(back.m00 * dx + back.m01 * dy);
    py = std::trunc(back.m10 * dx + back.m11 * dy);
  } else {
    const float e = static_cast<float>(camera->eyeDistance);
    const float dx = static_cast<float>(s.x - camera->centre.x);
    const float dy = static_cast<float>(s.y - camera->centre.y);
    // The ground plane's direction in camera space.
    const float vx = floatMatrix.m02, vy = floatMatrix.m12, vz = floatMatrix.m22;
    // The pixel's ray is cut with the ground plane, whose points satisfy vx*x + vy*y + vz*depth =
    // 500. The constants belong to an eye distance of 500: 250000 is 500 * 500 and 0.002 is 1/500.
    // Without tilt the normal is (0, 0, 1), so k = 500, t = 500 and x = dx. A k near 0 or below
    // means that the ray does not meet the ground ahead.
    const float k = vx * dx + vy * dy + vz * e;
    float x, y, depth;
    const float t = k > 0.01f ? 250000.0f / k : 0.0f;
    if (k > 0.01f && t <= static_cast<float>(farLimit)) {
      x = dx * t * 0.002f;
      y = dy * t * 0.002f;
      depth = t;
    } else {
      // Beyond the far limit or above the horizon: the point on the far limit.
      depth = static_cast<float>(farLimit);
      x = dx * depth * 0.002f;
      // Solves the plane equation for y at the far limit, so the substitute point still lies on
      // the ground. The caller learns from aboveHorizon that it is not the point under the pixel.
      y = vy != 0 ? (500.0f - vz * depth - vx * x) / vy : 0.0f;
      if (aboveHorizon) *aboveHorizon = true;
    }
    FloatMatrix3 back;
    FloatMatrix3::FromRotationTiltAlt(&back, cosRotation, sinRotation, cosTilt, sinTilt);
    px = Apply(back, 0, x, y, depth);
    py = Apply(back, 1, x, y, depth);
  }
  out->x = Clamp32(int64_t(origin.x) + static_cast<int64_t>(px / scaleX));
  out->y = Clamp32(int64_t(origin.y) + static_cast<int64_t>(py / scaleY));
  out->z = 0;
  return true;
}

// Finds the origin that makes map point m appear at pixel s: it computes how far the ground under
// s lies from the origin and subtracts that from m. The pixel is first pulled into viewRect, whose
// edges must be in order for std::clamp.
Vector3i ViewCamera::ScreenAnchorToOrigin(const Vector3i& m, POINT s, float cr, float sr, float ct,
                                       float st, float sx, float sy) const {
  s.x = std::clamp(s.x, viewRect.left, viewRect.right);
  s.y = std::clamp(s.y, viewRect.top, viewRect.bottom);
  const float e = camera ? static_cast<float>(camera->eyeDistance) : 500.0f;
  FloatMatrix3 back;
  float px, py, pz;
  if (projectionMode != ProjectionMode::kTilted || !camera) {
    FloatMatrix3::FromRotationTiltAlt(&back, cr, sr, 1.0f, 0.0f);
    const float dx = static_cast<float>(s.x - cursor.x), dy = static_cast<float>(s.y - cursor.y);
    px = std::trunc(Apply(back, 0, dx, dy, e)) / sx;
    py = std::trunc(Apply(back, 1, dx, dy, e)) / sy;
    pz = std::trunc(Apply(back, 2, dx, dy, e));
  } else {
    FloatMatrix3::FromRotationTiltAlt(&back, cr, sr, ct, st);
    const float dx = static_cast<float>(s.x - camera->centre.x);
    const float dy = static_cast<float>(s.y - camera->centre.y);
    const float qx = Apply(back, 0, dx, dy, e), qy = Apply(back, 1, dx, dy, e);
    pz = Apply(back, 2, dx, dy, e);
    // Stretches the ray until its depth equals the eye distance, where the ground plane passes
    // below the origin. A ray parallel to the ground has pz = 0; the factor 0 then leaves the
    // origin at m.
    const float f = pz != 0 ? e / pz : 0.0f;
    px = f / sx * qx;
    py = f / sy * qy;
  }
  return Vector3i{Clamp32(int64_t(m.x) - static_cast<int64_t>(px)),
                  Clamp32(int64_t(m.y) - static_cast<int64_t>(py)),
                  Clamp32(int64_t(m.z) - static_cast<int64_t>(pz))};
}

Vector3i ViewCamera::CameraAnchorToOrigin(const Vector3i& m, float cr, float sr, float ct, float st,
                                       float sx, float sy) const {
  const POINT anchor = camera ? camera->screenAnchor : cursor;
  return ScreenAnchorToOrigin(m, anchor, cr, sr, ct, st, sx, sy);
}

// Gives the origin that puts m at the view's reference pixel: the camera's screenAnchor when
// tilted, the cursor when flat. UpdateProjection, DragBy and ShowBounds compare it with an
// anchored origin to find how far the centre has to move.
Vector3i ViewCamera::ReferenceOrigin(const Vector3i& m, float cr, float sr, float ct, float st,
                                  float sx, float sy) const {
  if (projectionMode == ProjectionMode::kTilted)
    return CameraAnchorToOrigin(m, cr, sr, ct, st, sx, sy);
  // In 2-D the point at the origin is drawn at the cursor.
  return Vector3i{m.x, m.y, m.z};
}

// Does the work of WorldToScreen3 in integers, with origin, scales and matrix from the record. The
// scales carry r.shift fraction bits: a scale of 0.25 with shift 14 is 4096, and dx = 100 gives
// 409600 >> 14 = 25. The shift must not be negative, so a -1 from ChooseFixedShift cannot be used
// here.
bool ViewCamera::ProjectPointFixed(const Vector3i& p, const ProjectionRecord& r, POINT* out) const {
  const int64_t dx = WrapDx(int64_t(p.x) - r.originX, halfTurn, unitsPerTurn);
  const int64_t sx = (dx * r.scaleX) >> r.shift;
  const int64_t sy = ((int64_t(p.y) - r.originY) * r.scaleY) >> r.shift;
  const FixedMatrix3& m = r.matrix;
  if (projectionMode != ProjectionMode::kTilted || !camera) {
    int64_t x = sx, y = sy;
    if (orientationMode != OrientationMode::kNorthUp) {
      x = (sx * m.m00 + sy * m.m01) >> 10;
      y = (sx * m.m10 + sy * m.m11) >> 10;
    }
    out->x = Clamp32(cursor.x + x);
    out->y = Clamp32(cursor.y + y);
    return true;
  }
  const int64_t z =
      camera->eyeDistance - (static_cast<int32_t>(static_cast<float>(p.z) * autoScale) >> 2);
  const Point3 q{Clamp32((sx * m.m00 + sy * m.m01 + z * m.m02) >> 10),
                 Clamp32((sx * m.m10 + sy * m.m11 + z * m.m12) >> 10),
                 Clamp32((sx * m.m20 + sy * m.m21 + z * m.m22) >> 10)};
  if (q.z > farPlane || q.z < nearPlane) return false;
  return camera->ProjectPoint(&q, out) != 0;
}

bool ViewCamera::WrapWorldPoint(Vector3i* p) const {
  const int64_t turn = unitsPerTurn;
  // The remainder of a negative number is negative in C++, so a turn is added and the remainder
  // taken again: x = -5 becomes turn - 5.
  int64_t x = ((int64_t(p->x) % turn) + turn) % turn;
  const int64_t q = turn / 4;
  bool folded = false;
  // A quarter turn is the pole. A point beyond it comes down on the other side: latitude 95 at
  // longitude 30 becomes latitude 85 at longitude 210.
  if (p->y > q) {
    p->y = static_cast<int32_t>(2 * q - p->y);
    folded = true;
  } else if (p->y < -q) {
    p->y = static_cast<int32_t>(-2 * q - p->y);
    folded = true;
  }
  if (folded) x = (x + turn / 2) % turn;
  p->x = static_cast<int32_t>(x);
  return folded;
}

PointF ViewCamera::UnitsToDegrees(const MapPoint& p) const {
  const float f = 360.0f / static_cast<float>(int64_t(1) << zoomExponent);
  return PointF{static_cast<float>(p.x) * f, static_cast<float>(p.y) * f};
}

bool ViewCamera::CentreOfDegrees(float longitude, float latitude, MapPoint* out) const {
  if (IsOutsideDegreeRange(longitude, latitude)) return false;
  const float units = static_cast<float>(int64_t(1) << zoomExponent);
  out->x = static_cast<int32_t>(longitude * units * 0.0027777778f);
  out->y = static_cast<int32_t>(latitude * units * 0.0027777778f);
  return true;
}

bool ViewCamera::SetCentreDegrees(float longitude, float latitude) {
  MapPoint p;
  if (!CentreOfDegrees(longitude, latitude, &p)) return false;
  centre.x = p.x;
  centre.y = p.y;
  return true;
}

void ViewCamera::CentreOnPosition() {
  if (HasPosition()) centre = TrackedPosition();
}

// ---- panning and zooming -----------------------------------------------------------------

bool ViewCamera::PanByScreenOffset(int32_t dx, int32_t dy) {
  if (!projectionValid) return false;
  lastChangeKind = kChangePan;
  const float fx = static_cast<float>(dx), fy = static_cast<float>(dy);
  // The screen offset is turned back by the view's rotation and divided by the scale; the tilt
  // plays no part. At rotation 0 and scaleX 0.5, 100 pixels move the centre by 200 units, and a
  // positive dy moves it south since scaleY is negative.
  const int32_t ox = static_cast<int32_t>((cosRotation * fx - sinRotation * fy) / scaleX);
  const int32_t oy = static_cast<int32_t>((cosRotation * fy + sinRotation * fx) / scaleY);
  // A coordinate of -1 marks a centre that has not been set yet; it must stay recognisable for
  // CentreOnBoundsIfNone.
  if (centre.x != -1 && centre.y != -1) {
    centre.x += ox;
    centre.y += oy;
  }
  return true;
}

bool ViewCamera::PanVertically(float fraction) {
  const float h = static_cast<float>(screenRect.bottom - screenRect.top + 1);
  return PanByScreenOffset(0, static_cast<int32_t>(h * fraction));
}

bool ViewCamera::PanHorizontally(float fraction) {
  const float w = static_cast<float>(screenRect.right - screenRect.left + 1);
  return PanByScreenOffset(static_cast<int32_t>(w * fraction), 0);
}

void ViewCamera::DragBy(const Vector3i& m, const POINT& s) {
  if (followMode != FollowMode::kBrowse) return;
  const Vector3i o1 =
      ReferenceOrigin(centre, cosRotation, sinRotation, cosTilt, sinTilt, scaleX, scaleY);
  // The origin that would put m under s, against the present one: the centre moves by the
  // difference, so the grabbed map point stays under the pointer.
  const Vector3i o2 =
      ScreenAnchorToOrigin(m, s, cosRotation, sinRotation, cosTilt, sinTilt, scaleX, scaleY);
  centre.x += o2.x - o1.x;
  centre.y += o2.y - o1.y;
}

bool ViewCamera::SetZoomAnchor(const POINT& screen) {
  Vector3i m;
  bool above = false;
  // A pixel in the sky has no ground point to hold on to, so the old anchor stays.
  if (!ScreenToWorld(screen, &m, &above) || above) return false;
  zoomAnchor.screen = screen;
  zoomAnchor.map = Vector3i{m.x, m.y, 0};
  return true;
}

void ViewCamera::ZoomStep(int32_t direction) {
  lastZoomDirection = direction;
  lastChangeKind = kChangeZoom;
  const float e = static_cast<float>(std::max(ViewWidth(), ViewHeight()));
  if (followMode == FollowMode::kFollow) {
    if (direction == 0) {
      userScale *= 1 + zoomStep;
    } else if (direction == 1) {
      userScale /= 1 + zoomStep;
    } else {
      return;
    }
    // The limits apply to the product of both scales, but only userScale gives way. e / s is the
    // number of metres along the longer side of the view.
    const float s = userScale * autoScale;
    if (e / s > maxMetresAcross) {
      userScale = e / (autoScale * maxMetresAcross);
    } else if (s > 1.0f / minMetresPerPixel) {
      userScale = (1.0f / minMetresPerPixel) / autoScale;
    }
    return;
  }
  const float m = 1.0f / autoScale, mn = minMetresPerPixel;
  float next;
  if (direction == 0) {
    // Zooming in closes a fixed share of the gap to the smallest metres per pixel, so it
    // approaches the limit without passing it. With mn = 0.1, m = 1.1 and a step of 0.2, next is
    // 0.9.
    next = m < mn ? mn : mn + (m - mn) * (1 - zoomStep);
  } else if (direction == 1) {
    float g = (m - mn) * zoomStep;
    // Near the minimum the gap is almost 0 and a share of it would not move the view. Then half
    // the minimum is added: from m = mn = 0.1 the next value is 0.15.
    if ((m + g) / mn - 1 < 0.1f) g = mn / 2;
    next = m + g;
    if (e * next > maxMetresAcross) next = maxMetresAcross / e;
  } else {
    return;
  }
  if (1.0f / next >= 0) {
    previousScale = autoScale;
    autoScale = 1.0f / next;
  }
}

// The floor keeps divisions by autoScale finite, as in UpdateProjection and ZoomStep.
void ViewCamera::SetScale(float s) { autoScale = std::max(s, 0.0001f); }

void ViewCamera::ResetAutoZoom() {
  // The manual route's reference speed; 300 until the route model keeps it.
  const SpeedViewRow* row = lent_.speedTable->Lookup(300);
  const float scale = row && row->scale != 0 ? 1.0f / row->scale : autoScale;
  // While following, the picture keeps its size: userScale takes up whatever the new autoScale
  // changes. With autoScale 0.5 and userScale 2 the product is 1; a row scale of 4 makes autoScale
  // 0.25 and userScale 4.
  const float effective = followMode == FollowMode::kFollow ? autoScale * userScale : autoScale;
  autoScale = scale;
  userScale = std::max(effective / autoScale, 0.0001f);
  previousScale = autoScale;
}

bool ViewCamera::ApplySpeedView(float scale, float angle) {
  if (scale < 0) return false;
  // The old scale, and below the old tilt, are saved before being overwritten because the
  // animators start from them.
  previousScale = autoScale;
  autoScale = scale;
  if (projectionMode == ProjectionMode::kTilted) {
    const float t = std::clamp(angle, 0.0f, maxTilt);
    tiltFrom = tilt;
    tilt = t;
    // The sum of tilt and user offset has to stay within 0 and maxTilt, and the offset gives way:
    // with maxTilt 60, t = 50 and an offset of 20, it drops to 10.
    if (t + userTiltOffset > maxTilt) userTiltOffset = maxTilt - t;
    if (t + userTiltOffset < 0) userTiltOffset = -t;
    if (camera) camera->SetTilt(t);
  }
  return true;
}

// ---- rotation and tilt -------------------------------------------------------------------

void ViewCamera::SetRotationAngle(float azimuth) {
  if (camera) camera->SetRotation(azimuth);
  rotation = 90.0f - azimuth;
}

void ViewCamera::BeginRotation(int32_t speed) {
  lastChangeKind = kChangeRotate;
  // Repeated calls while the control is held keep the running tick, so TurnWhileHeld measures the
  // time since its own last step.
  if (rotationStartTick == 0) rotationStartTick = platform::TickCount();
  rotationSpeed = speed;
}

void ViewCamera::EndRotation() {
  rotationStartTick = 0;
  rotationSpeed = 0;
}

float ViewCamera::GetHeading() const {
  const float h = 90.0f - rotation;
  return h - 360.0f * std::floor(h / 360.0f);
}

float ViewCamera::TiltOf(float t) const { return std::clamp(t, 0.0f, maxTilt); }

void ViewCamera::SetTiltAngle(float t) { tilt = TiltOf(t); }

float ViewCamera::ChangeTiltOffset(float step) {
  lastChangeKind = kChangeTilt;
  userTiltOffset += step;
  if (tilt + userTiltOffset > maxTilt) userTiltOffset = maxTilt - tilt;
  if (tilt + userTiltOffset < 0) userTiltOffset = -tilt;
  return userTiltOffset;
}

void ViewCamera::SetProjectionMode(ProjectionMode mode) {
  if (projectionMode == ProjectionMode::kFlat && mode != ProjectionMode::kFlat) {
    // Starts the tilt animation at the present tilt, not at one left over from an earlier tilted
    // view.
    tiltFrom = tilt;
    if (camera) camera->SetTilt(tilt);
  }
  projectionMode = mode;
}

void ViewCamera::CycleViewMode() {
  if (projectionMode == ProjectionMode::kFlat) {
    variant3d = 0;
    SetProjectionMode(ProjectionMode::kTilted);
  } else if (variant3d == 0) {
    variant3d = 1;
  } else {
    SetProjectionMode(ProjectionMode::kFlat);
  }
}

void ViewCamera::SetFollowMode(FollowMode mode) {
  if (mode == followMode) return;
  if (mode == FollowMode::kFollow) {
    if (!HasPosition()) TrackedPosition() = centre;
    followedPoint = &TrackedPosition();
    // The user's factor was folded into the free scale: take it out again so that it is
    // applied once, and the picture keeps its scale.
    if (userScaleFolded && userScale > 0) autoScale /= userScale;
    userScaleFolded = 0;
    followMode = FollowMode::kFollow;
  } else if (mode == FollowMode::kBrowse) {
    // Browsing ignores userScale, so it is folded into autoScale and the picture keeps its size:
    // 0.5 and 2 become 1.0, and the way back divides by 2 again. Without a centre nothing is
    // folded, and the flag stops a later division.
    if (centre.x != -1 && centre.y != -1) {
      followedPoint = &centre;
      autoScale *= userScale;
      userScaleFolded = 1;
    }
    followMode = FollowMode::kBrowse;
  } else {
    followMode = mode;
  }
}

void ViewCamera::SaveViewState() {
  savedView.centre = centre;
  savedView.projectionMode = projectionMode;
  savedView.variant3d = variant3d;
  savedView.rotationAngle = rotationAngle;
  savedView.tilt = tilt;
  savedView.userTiltOffset = userTiltOffset;
  savedView.autoScale = autoScale;
  savedView.userScale = userScale;
  // Browsing takes its direction from the camera, so the direction shown while following is handed
  // over here. Otherwise the map would jump to an older camera rotation at the change.
  if (followMode != FollowMode::kFollow || !camera) return;
  if (orientationMode == OrientationMode::kMovement || orientationMode == OrientationMode::kRoute) {
    float a = 90.0f - rotation;
    camera->SetRotation(a - 360.0f * std::floor(a / 360.0f));
  } else if (orientationMode == OrientationMode::kNorthUp) {
    camera->SetRotation(0);
  }
}

void ViewCamera::RestoreViewState() {
  centre = savedView.centre;
  if (camera) camera->SetRotation(savedView.rotationAngle);
  tilt = savedView.tilt;
  userTiltOffset = savedView.userTiltOffset;
  autoScale = savedView.autoScale;
  userScale = savedView.userScale;
  // Has to come after the tilt is restored, because leaving the flat mode passes the tilt on to
  // the camera.
  if (savedView.projectionMode != projectionMode) SetProjectionMode(savedView.projectionMode);
  variant3d = savedView.variant3d;
}

// ---- fitting -----------------------------------------------------------------------------

namespace {

// The scale at which an area of w x h metres covers (cover) or fits into a W x H view.
float AreaScale(float W, float H, float w, float h, bool cover) {
  if (w <= 0 && h <= 0) return 0;
  if (w <= 0) return H / h;
  if (h <= 0) return W / w;
  // Compares W/w with H/h without dividing: covering takes the larger ratio, fitting the smaller.
  // An 800 x 400 view and a 100 x 100 area give 8 to cover and 4 to fit. Areas with one side of 0
  // are settled above, and a result of 0 means that there is no scale.
  const bool widthRules = cover ? W * h > H * w : W * h < H * w;
  return widthRules ? W / w : H / h;
}

}  // namespace

// Centres the view on areaBounds and fills the view with it; the latitude factor is taken at
// row cosRow.
void ViewCamera::FillViewWithArea(int32_t cosRow) {
  // The metres of a full turn divided by its units, about 0.596 metres at zoom 26.
  // UpdateProjection and FitBoundsToView read this value without setting it.
  metresPerUnitY = 40023888.0f / static_cast<float>(int64_t(1) << zoomExponent);
  const RectI& r = areaBounds;
  cosLatitude = LatitudeCosine(cosRow, zoomExponent);
  metresPerUnitX = metresPerUnitY * cosLatitude;
  centre.x = static_cast<int32_t>((int64_t(r.x0) + r.x1) / 2);
  centre.y = static_cast<int32_t>((int64_t(r.y0) + r.y1) / 2);
  if (camera) {
    const POINT ref{centre.x, centre.y};
    camera->SetReferencePoint(&ref);
  }
  const float w = static_cast<float>(int64_t(r.x1) - r.x0) * std::fabs(metresPerUnitX);
  const float h = static_cast<float>(int64_t(r.y1) - r.y0) * metresPerUnitY;
  const float scale = AreaScale(static_cast<float>(ViewWidth()),
                                static_cast<float>(ViewHeight()), w, h, true);
  if (scale > 0) autoScale = scale;
}

void ViewCamera::SetCameraAnchor(const POINT& pointer, const POINT& centre) {
  if (!camera) return;
  // The followed point projects to the screen anchor: that is where the pointer is drawn. (The
  // reference point is a map point, which the view sets itself.)
  camera->screenAnchor = pointer;
  camera->SetCentre(&centre);
}

void ViewCamera::SetDefaultRegion() {
  areaBoundsDeg = RectF{25.0f, 55.0f, 35.0f, 65.0f};
  areaBounds = DegreeRectToCells(areaBoundsDeg, zoomExponent);
  FillViewWithArea(static_cast<int32_t>((int64_t(areaBounds.y0) + areaBounds.y1) / 2));
  // With the previous and the last scale equal to the new one, no animation starts from an older
  // scale.
  previousScale = autoScale;
  lastView.scale = autoScale;
}

void ViewCamera::ResetViewToMaps() {
  FillViewWithArea(areaBounds.y0);
  const SpeedViewRow* row = lent_.speedTable->Lookup(0);
  tilt = row ? 90.0f - row->angle : 0.0f;
  previousScale = autoScale;
}

void ViewCamera::FitBoundsToView(const RectI& r, float margin) {
  cosLatitude =
      LatitudeCosine(static_cast<int32_t>((int64_t(r.y0) + r.y1) / 2), zoomExponent);
  metresPerUnitX = metresPerUnitY * cosLatitude;
  const float w = static_cast<float>(int64_t(r.x1) - r.x0) * std::fabs(metresPerUnitX) * margin;
  const float h = static_cast<float>(int64_t(r.y1) - r.y0) * metresPerUnitY * margin;
  const float W = static_cast<float>(ViewWidth()), H = static_cast<float>(ViewHeight());
  float scale = AreaScale(W, H, w, h, false);
  if (scale <= 0) return;
  const float e = std::max(W, H);
  if (1.0f / scale < minMetresPerPixel) {
    scale = 1.0f / minMetresPerPixel;
  } else if (e / scale > maxMetresAcross) {
    scale = e / maxMetresAcross;
  }
  autoScale = scale;
  scaleX = scale * metresPerUnitX;
  scaleY = -(scale * metresPerUnitY);
  effectiveScale = scale;
}

void ViewCamera::ShowBounds(const RectI& bounds) {
  if (camera) camera->SetRotation(0);
  rotationAngle = 0;
  tilt = tiltFrom = userTiltOffset = tiltTotal = 0;
  // Cosines and sines are set by hand to match the zeroed angles, because the origins below are
  // computed before UpdateProjection runs. The matrices are left to that call.
  cosRotation = 1, sinRotation = 0, cosTilt = 1, sinTilt = 0;
  FitBoundsToView(bounds, 1.5f);
  const Vector3i mid{static_cast<int32_t>((int64_t(bounds.x0) + bounds.x1) / 2),
                     static_cast<int32_t>((int64_t(bounds.y0) + bounds.y1) / 2), 0};
  const POINT viewMid{(viewRect.left + viewRect.right) / 2, (viewRect.top + viewRect.bottom) / 2};
  // Depends on the pixel scales that FitBoundsToView has just set. The centre then shifts so that
  // the middle of the bounds lands in the middle of the view, not at the reference pixel.
  origin = ScreenAnchorToOrigin(mid, viewMid, 1, 0, 1, 0, scaleX, scaleY);
  const Vector3i before = ReferenceOrigin(centre, 1, 0, 1, 0, scaleX, scaleY);
  centre.x += origin.x - before.x;
  centre.y += origin.y - before.y;
}

// ---- per-frame quantities ----------------------------------------------------------------

void ViewCamera::ComputeMaxTilt() {
  const float e = camera ? static_cast<float>(camera->eyeDistance) : 500.0f;
  const float cy = camera ? static_cast<float>(camera->centre.y) : 0.0f;
  // The ray through the top edge leaves the view axis by this arctangent, and the limit is the
  // tilt at which that ray becomes level with the ground. With e = 500 and 200 pixels from the
  // centre to the top, it is 90 - 21.8 = 68.2 degrees.
  maxTilt = 90.0f - static_cast<float>(std::atan((cy - viewRect.top) / e)) / kDegToRad;
  if (maxTilt >= 89.0f) maxTilt = 89.0f;
}

void ViewCamera::SetDefaultAngles() {
  rotation = rotationFrom = rotationAngle = 90.0f;
  lastView.rotation = 90.0f;
  maxTilt = 90.0f;
  tilt = tiltFrom = userTiltOffset = tiltTotal = 0;
  cosRotation = 0, sinRotation = 1.0f;
  cosTilt = 1.0f, sinTilt = 0;
  nearPlane = 1;
  farPlane = farLimit = 3000;
  lastView.tilt = 0;
  lastView.x = lastView.y = 0;
  lastView.z = -1;
  ComputeMaxTilt();
  // Makes ScreenToWorld and PanByScreenOffset refuse until UpdateProjection has built matrices for
  // the new angles.
  projectionValid = 0;
}

void ViewCamera::ComputeDepthRange(float h) {
  const float e = std::max(10.0f, camera ? static_cast<float>(camera->eyeDistance) : 500.0f);
  const float cy = camera ? static_cast<float>(camera->centre.y) : 0.0f;
  const float top = static_cast<float>(viewRect.top), bottom = static_cast<float>(viewRect.bottom);
  // The ground seen in the top row lies at depth e * e / d. A d near 0 or below means that this
  // row looks at or over the horizon, so only farLimit bounds the depth.
  const float d = (top - cy) * sinTilt + e * cosTilt;
  if (d < 0.00002f) {
    farPlane = farLimit;
  } else {
    const float f = e * e / d;
    if (f > static_cast<float>(farLimit)) {
      farPlane = farLimit;
    } else {
      farPlane = static_cast<int32_t>(f);
      // Keeps the far plane beyond the eye distance. Without tilt, d = e = 500 and f = 500, which
      // becomes 505.
      if (static_cast<float>(farPlane) <= e) farPlane = static_cast<int32_t>(e) + 5;
    }
  }
  skyRect = groundRect = hazeRects[0] = hazeRects[1] = viewRect;
  if (sinTilt <= 0.0001f) {
    // An untilted view has no horizon: the rectangles end one row above the view and are empty.
    skyRect.bottom = hazeRects[0].bottom = hazeRects[1].bottom = viewRect.top - 1;
    farRow = viewRect.top - 1;
  } else {
    const float k = 1.0f / sinTilt;
    const float a = e * e * k, b = k * e * cosTilt;
    // The reverse of the depth formula: the screen row where ground at depth z appears. At e = 500
    // and a tilt of 60 degrees, z = 3000 lies 192 rows above cy. The haze bands run from 5/4 to
    // 3/4 of the far depth, here from 211 to 160 rows above it.
    auto row = [&](float z) { return static_cast<int32_t>(cy) + static_cast<int32_t>(a / z - b); };
    const float fp = static_cast<float>(farPlane);
    farRow = row(fp);
    hazeRects[0].top = row(5.0f * fp / 4.0f);
    hazeRects[0].bottom = farRow;
    hazeRects[1].top = farRow + 1;
    hazeRects[1].bottom = row(3.0f * fp / 4.0f);
    skyRect.bottom = farRow;
    groundRect.top = std::max(farRow, viewRect.top);
  }
  const float n = e * e / ((bottom - cy) * sinTilt + e * cosTilt) - cosTilt * h;
  // The limits keep the near plane at 1 or more and at least 5 below the eye distance. Since e is
  // at least 10, the upper limit cannot fall under the lower one.
  nearPlane = std::clamp(static_cast<int32_t>(n), 1, std::max(1, static_cast<int32_t>(e) - 5));
}

bool ViewCamera::ComputeVisibleBounds() {
  const POINT corners[4] = {{viewRect.left, viewRect.top},
                            {viewRect.right, viewRect.top},
                            {viewRect.right, viewRect.bottom},
                            {viewRect.left, viewRect.bottom}};
  for (int i = 0; i < 4; ++i) {
    Vector3i m;
    // A corner above the horizon still succeeds with its point on the far limit, so a tilted view
    // gets finite bounds. On a failure areaBounds keeps its old value.
    if (!ScreenToWorld(corners[i], &m, nullptr)) return false;
    visibleCorners[i] = MapPoint{m.x, m.y};
    visibleCornersDeg[i] = UnitsToDegrees(visibleCorners[i]);
  }
  RectF bounds;
  if (!BoundsOfPointsF(visibleCornersDeg, 4, &bounds)) return false;
  areaBoundsDeg = bounds;
  areaBounds = DegreeRectToUnits(bounds, zoomExponent);
  return true;
}

bool ViewCamera::CheckViewChanged() {
  bool changed = false;
  const float biggest = std::max(lastView.scale, effectiveScale);
  if (biggest > 0 && std::fabs(lastView.scale - effectiveScale) > 0.0001f * biggest) changed = true;
  if (std::fabs(lastView.rotation - rotation) > 0.5f) changed = true;
  if (std::fabs(lastView.tilt - tilt) > 0.5f) changed = true;
  if (lastView.x != centre.x || lastView.y != centre.y || lastView.z != centre.z) changed = true;
  // While following, the picture moves with the shown position, which the centre does not.
  if (!(lastView.origin == origin)) changed = true;
  viewChanged = changed;
  if (changed) {
    // The reference values move only when a change is reported, so slow drifts add up: turning by
    // 0.2 degrees a frame is noticed in the third frame, at 0.6.
    lastView.rotation = rotation;
    lastView.tilt = tilt;
    lastView.scale = effectiveScale;
    lastView.x = centre.x, lastView.y = centre.y, lastView.z = centre.z;
    lastView.origin = origin;
  }
  return changed;
}

// Picks the fraction bits for an integer scale so that it comes to at least 8 and keeps some
// precision. From 8/16384 upwards 14 bits do. For scale 0.0001, v = 1.6384, q = 4.88 and b = 3, so
// the shift is 17 and the scale becomes 13.1. extra counts the halvings that the width of
// areaBounds needs to stay under the limit; it is returned apart and not added to the shift. The
// result is -1 when the scale is too small or the bits reach 32.
int32_t ViewCamera::ChooseFixedShift(float scale, int32_t* extraOut) const {
  int32_t extra = 0;
  if (extraOut) *extraOut = 0;
  const float v = scale * 16384.0f;
  if (v >= 8.0f) return 14;
  if (v < 1e-7f) return -1;
  const float q = 8.0f / v;
  int64_t n = q > 9.0e18f ? INT64_MAX : static_cast<int64_t>(q);
  int32_t b = 1;
  while (n > 1) {
    n >>= 1;
    ++b;
  }
  double limit = double(0xFFFFFFFFu >> std::min(b + 1, 31)) * q;
  const double width = double(int64_t(areaBounds.x1) - areaBounds.x0);
  while (width > limit && extra < 64) {
    ++extra;
    limit *= 2;
  }
  if (extraOut) *extraOut = extra;
  return extra + b + 14 < 32 ? b + 14 : -1;
}


// ---- the view's rectangles and defaults --------------------------------------------------

void ViewCamera::Reset() {
  projectionMode = ProjectionMode::kFlat;
  followMode = FollowMode::kBrowse;
  orientationMode = OrientationMode::kMovement;
  variant3d = 1;
  areaBoundsDeg = RectF{-1, -1, -1, -1};
  areaBounds = RectI{-1, -1, -1, -1};
  autoScale = previousScale = userScale = 1.0f;
  // Full zoom shows 50 metres across the view: 0.0625 metres per pixel at a width of 800. The view
  // rectangles therefore have to be set before Reset.
  minMetresPerPixel = 50.0f / static_cast<float>(ViewWidth());
  maxMetresAcross = 20011946.0f;
  zoomStep = 0.2f;
  centre = Vector3i{-1, -1, -500};
  followedPoint = &centre;
  cursor = POINT{(viewRect.left + viewRect.right) / 2, (viewRect.top + viewRect.bottom) / 2};
  zoomAnchor.screen = cursor;
  zoomExponent = 26;
  // Must stay 2^zoomExponent, with halfTurn half of it; wrapping uses these two, the degree
  // conversions use the exponent.
  unitsPerTurn = 1 << 26;
  halfTurn = 1 << 25;
  rotationSpeed = 1;
  rotationDivisor = 4;
  rotationStartTick = 0;
  lastChangeKind = kChangeNone;
  lastZoomDirection = 2;
  viewChanged = 1;
}

void ViewCamera::SetViewRects(const RECT& r) {
  viewRect = screenRect = skyRect = groundRect = r;
  hazeRects[0] = hazeRects[1] = RECT{};
  farRow = -1;
}

bool ViewCamera::SetViewRect(const RECT& rect) {
  RECT inter;
  // Without any overlap with the screen the old rectangle stays. After a change maxTilt is
  // recomputed, as it depends on the top edge.
  if (!IntersectRects(rect, screenRect, &inter)) return false;
  viewRect = inter;
  ComputeMaxTilt();
  return true;
}

void ViewCamera::SetCursorScreenPoint(const POINT& p) {
  cursor = p;
  zoomAnchor.screen = p;
}

void ViewCamera::SetMaxFps(int32_t fps) {
  // Limits the period to between 20 and 1000 ms; 30 frames a second give 33 ms.
  timeline.SetFramePeriod(fps < 1 ? 1000 : static_cast<uint32_t>(1000 / std::min(fps, 50)));
}

void ViewCamera::CentreOn(const MapPoint& p) {
  if (p.x != -1 && p.y != -1) {
    centre.x = p.x;
    centre.y = p.y;
  }
}

void ViewCamera::CentreOnBoundsIfNone(const RectI& bounds) {
  if (centre.x == -1 || centre.y == -1) {
    centre.x = static_cast<int32_t>((int64_t(bounds.x0) + bounds.x1) / 2);
    centre.y = static_cast<int32_t>((int64_t(bounds.y0) + bounds.y1) / 2);
  }
}

// ---- the frame's view update -------------------------------------------------------------

void ViewCamera::TurnWhileHeld(uint32_t now) {
  if (rotationStartTick == 0 || !camera) return;
  // Only the sign of rotationSpeed counts; the angle comes from the elapsed time. With a divisor
  // of 4, 100 ms turn the camera by 9 degrees. The speed is cleared below, so BeginRotation has to
  // be called again for the turn to go on.
  const int32_t step = rotationSpeed == 0 ? 0
                       : static_cast<int32_t>(float(now - rotationStartTick) * 0.36f /
                                              float(std::max(1, rotationDivisor))) *
                             (rotationSpeed < 0 ? -1 : 1);
  rotationStartTick = now;
  rotationSpeed = 0;
  camera->RotateByInt(step);
}

void ViewCamera::MarkViewChanged() {
  // Takes the present view as the reference, so the next CheckViewChanged reports only what
  // changes after this call.
  lastView.rotation = rotation;
  lastView.tilt = tilt;
  lastView.scale = effectiveScale;
  lastView.x = centre.x, lastView.y = centre.y, lastView.z = centre.z;
  lastView.origin = origin;
  viewChanged = 1;
}

void ViewCamera::FallBackToPreviousScale() {
  // Only the pixel scales change. autoScale keeps its value, and the next UpdateProjection
  // computes them from it again.
  const float s = previousScale * (followMode == FollowMode::kFollow ? userScale : 1.0f);
  scaleX = s * metresPerUnitX;
  scaleY = -(s * metresPerUnitY);
}

void ViewCamera::TakeLayerScale(float v) {
  // The tilted view reaches far beyond what its scale shows near the car, so its coverage is
  // small and its squares narrow: fitting the scale to a layer there would pin it, and the
  // driver's zoom (and the speed view) would do nothing. The layer follows the scale instead.
  if (!(v > 0) || projectionMode == ProjectionMode::kTilted) return;
  if (followMode == FollowMode::kFollow) {
    // v is the whole scale of the picture, so the part that autoScale already supplies is divided
    // out.
    userScale = v / std::max(autoScale, 0.0001f);
  } else {
    autoScale = v;
  }
}

// ---- what a fix changes ------------------------------------------------------------------

void ViewCamera::TurnTo(float heading) {
  // Saved first, as the animation turns from this angle to the new one.
  rotationFrom = rotation;
  rotation = heading;
}

void ViewCamera::MarkAnimationStart() {
  previousScale = autoScale;
  tiltFrom = tilt;
}

// ---- animated view changes ---------------------------------------------------------------

void ViewCamera::BindAnimators() {
  // The animators keep pointers to these members and the callbacks keep this, so the camera object
  // must not move while they are bound. The limits are copied: after a change of maxTilt or of the
  // metre limits they hold the old values until they are bound again.
  scaleAnimator.Bind(&autoScale, &previousScale,
                     [this](float* value, float increment) { ApplyScaleDelta(value, increment); });
  scaleAnimator.SetLimits(1.0f / maxMetresAcross, 1.0f / minMetresPerPixel);
  rotationAnimator.Bind(&rotation, &rotationFrom, nullptr);
  tiltAnimator.Bind(&tilt, &tiltFrom, nullptr);
  tiltAnimator.SetLimits(0.0f, maxTilt);
  lent_.tracker->BindPositionAnimator(positionAnimator);
  maxRotationStep = 90.0f;
  timeline.ClearAnimators();
  timeline.AddAnimator(&scaleAnimator);
  timeline.AddAnimator(&rotationAnimator);
  timeline.AddAnimator(&tiltAnimator);
  timeline.AddAnimator(&positionAnimator);
  timeline.SetStartHook([this] { BeginViewAnimators(); });
}

void ViewCamera::BeginViewAnimators() {
  rotationAnimator.Begin(0);
  // The map turns by at most maxRotationStep in one animation; the next fix does the rest.
  float d = rotationAnimator.target - rotationFrom;
  if (std::fabs(d) > maxRotationStep) d = d < 0 ? -maxRotationStep : maxRotationStep;
  // Start calls SetDuration after this hook, so the shortened target also sets the velocity. From
  // 90 towards 270 the difference of 180 is cut to 90 and the target becomes 180.
  rotationAnimator.target = rotationFrom + d;
  tiltAnimator.Begin(0);
  // While browsing the scale belongs to the user: Finish leaves it as it is instead of setting it
  // back to previousScale.
  if (followMode == FollowMode::kFollow) {
    scaleAnimator.Begin(0);
  } else {
    scaleAnimator.Finish();
  }
  positionAnimator.Begin(0);
}

void ViewCamera::ApplyScaleDelta(float* value, float increment) const {
  if (followMode != FollowMode::kFollow) return;
  // The scale stops at its target, unlike the position: carried on past it by a fix that comes
  // a frame late (a tenth of an animation at 10 fixes a second), a speed view that zooms out
  // went on out to the whole earth.
  const float target = scaleAnimator.target;
  // From 0.5 towards 0.4, an increment of -0.15 would reach 0.35, past the target, so 0.4 is
  // stored.
  const float moved = *value + increment;
  *value = (increment < 0 && moved < target) || (increment > 0 && moved > target) ? target : moved;
}

bool ViewCamera::StartViewAnimation(uint32_t durationMs, int32_t /*flag*/) {
  if (HasPosition() && !lent_.tracker->IsBusy()) {
    // Only the tilted view is animated. Otherwise no Begin puts the values back to their start, so
    // the new ones show at once. The result is true either way: it tells that a usable position
    // exists, not that an animation runs.
    if (lent_.tracker->MayAnimate() && projectionMode == ProjectionMode::kTilted) {
      timeline.Start(durationMs);
    } else {
      timeline.Reset();
    }
    return true;
  }
  timeline.Reset();
  return false;
}

uint8_t ViewCamera::TickAnimation() {
  if (lent_.tracker->MayAnimate()) return timeline.Tick();
  timeline.Reset();
  return timeline.active;
}

void ViewCamera::ResetAnimators() {
  // Clears the primed mark, so the next Begin restarts the position's accumulator at its start
  // point.
  for (ViewAnimator* a : std::initializer_list<ViewAnimator*>{
           &scaleAnimator, &rotationAnimator, &tiltAnimator, &positionAnimator})
    a->ResetAccumulator();
}

}  // namespace nivalo
