// ViewCamera: the map view's camera. It keeps the view's geometry (the view rectangle and the
// cursor, the scale, the angles, the depth planes, the projection, the modes, the centre and
// what is visible) and animates it between fixes. The map view owns it and updates it once a
// frame; its painters read it (const), and the program moves it through the operations below.
//
// The camera does not own the tilted view's pinhole camera, the point highlight, the speed view
// table or the tracked position; the view lends them when it makes the camera.
#pragma once
#include <cstdint>

#include "app/speed_view_table.h"
#include "display/graphics.h"
#include "draw/projection3d.h"
#include "draw/trig.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"
#include "mapview/map_draw_utils.h"
#include "mapview/point_highlight.h"
#include "mapview/position_tracker.h"
#include "mapview/view_animation.h"

namespace nivalo {

// Whether the view follows the position or is browsed freely (the stored "viewto" values).
enum class FollowMode : int32_t { kFollow = 0, kBrowse = 1 };

// How the map is projected: flat from above, or tilted through the camera.
enum class ProjectionMode : int32_t { kFlat = 0, kTilted = 1 };

// What turns the map: nothing (north up), the movement, the route ahead, or the camera's azimuth.
enum class OrientationMode : int32_t { kNorthUp = 0, kMovement = 1, kRoute = 2, kCamera = 3 };

// The frame's projection shared by all map painters (filled by UpdateView).
struct ProjectionRecord {
  FixedMatrix3 matrix;
  int32_t originX = 0, originY = 0;
  int32_t wrappedOriginX = 0;
  int32_t scaleX = 0, scaleY = 0;  // 2^shift pixels per map unit
  int32_t shift = 0;
  uint8_t routeFlag = 0;  // 1 while route geometry is drawn (open polylines)
};

// What the camera keeps; the painters and tests read it through ViewCamera::State().
struct CameraState {
  enum ChangeKind : int32_t {
    kChangeNone = 0,
    kChangeRotate,
    kChangeTilt,
    kChangePan,
    kChangeZoom
  };

  // Map units: a turn is 2^zoomExponent units.
  uint8_t zoomExponent = 26;
  int32_t unitsPerTurn = 1 << 26;
  int32_t halfTurn = 1 << 25;
  // The view's part of the screen, and the point the flat view turns and zooms about.
  RECT viewRect{}, screenRect{};
  POINT cursor{};

  // Scale: autoScale is the view's own (the speed view, the zoom, the layer choice), userScale
  // the driver's factor on it while following; previousScale is where the scale animation
  // starts.
  float autoScale = 1, previousScale = 1, userScale = 1;
  float minMetresPerPixel = 1, maxMetresAcross = 20011946.0f, zoomStep = 0.2f;
  float metresPerUnitX = 0, metresPerUnitY = 0, cosLatitude = 1;
  float scaleX = 0, scaleY = 0, effectiveScale = 1;
  float eyeRatio = 0;
  uint8_t userScaleFolded = 0;  // entering free mode folded userScale into autoScale

  // Angles (degrees) and the depth planes.
  float rotation = 90, rotationFrom = 90, rotationAngle = 90;
  float cosRotation = 0, sinRotation = 1;
  int32_t nearPlane = 1, farPlane = 3000, farLimit = 3000;
  float maxTilt = 89, tilt = 0, tiltFrom = 0, userTiltOffset = 0, tiltTotal = 0;
  float cosTilt = 1, sinTilt = 0;
  // Continuous rotation while a key is held; the view update turns the camera.
  int32_t rotationSpeed = 1, rotationDivisor = 4;
  uint32_t rotationStartTick = 0;

  // Projection.
  Vector3i origin;
  FixedMatrix3 fixedMatrix;
  FloatMatrix3 floatMatrix;
  uint8_t projectionValid = 0;

  // Modes.
  ProjectionMode projectionMode = ProjectionMode::kFlat;
  FollowMode followMode = FollowMode::kBrowse;
  OrientationMode orientationMode = OrientationMode::kMovement;
  int32_t variant3d = 1;        // in the tilted view, 1 raises the buildings
  Vector3i centre{-1, -1, -500};
  Vector3i* followedPoint = &centre;  // centre while free, the tracked position while following
  struct SavedView {
    Vector3i centre;
    ProjectionMode projectionMode = ProjectionMode::kFlat;
    int32_t variant3d = 1;
    float rotationAngle = 90, tilt = 0, userTiltOffset = 0, autoScale = 1, userScale = 1;
  } savedView;
  struct {
    POINT screen{};
    Vector3i map;
  } zoomAnchor;

  // What the view shows: its sky, ground and haze bands, its bounds and corners on the ground.
  RECT skyRect{}, groundRect{};
  RECT hazeRects[2]{};
  int32_t farRow = -1;
  RectI areaBounds{-1, -1, -1, -1};
  RectF areaBoundsDeg{-1, -1, -1, -1};
  MapPoint visibleCorners[4];
  PointF visibleCornersDeg[4];

  // The last change by the user, and the view at the last check for a change.
  int32_t lastChangeKind = kChangeNone;
  int32_t lastZoomDirection = 2;
  struct {
    float rotation = 90, tilt = 0, scale = 1;
    int32_t x = 0, y = 0, z = -1;
    Vector3i origin;  // the point the picture was laid out from
  } lastView;
  uint8_t viewChanged = 1;

  // The animation between fixes.
  ScalarAnimator scaleAnimator, rotationAnimator, tiltAnimator;
  PointAnimator positionAnimator;
  AnimationTimeline timeline;
  float maxRotationStep = 90.0f;
};

class ViewCamera : private CameraState {
 public:
  using CameraState::ChangeKind;
  using CameraState::kChangeNone;
  using CameraState::kChangeRotate;
  using CameraState::kChangeTilt;
  using CameraState::kChangePan;
  using CameraState::kChangeZoom;

  // What the camera reads of the view but does not keep: the point highlight (a zoom keeps it in
  // place), the speed view table, and the position tracker (its shown position, which the view
  // wraps and follows and the animation moves, and its flags: no valid position in hand, the
  // last fix moved the position).
  struct Lent {
    const PointHighlight* highlight = nullptr;
    SpeedViewTable* speedTable = nullptr;
    PositionTracker* tracker = nullptr;
  };

  explicit ViewCamera(const Lent& lent) : lent_(lent) {}
  ViewCamera(const ViewCamera&) = delete;
  ViewCamera& operator=(const ViewCamera&) = delete;

  // Everything the camera keeps, read only.
  const CameraState& State() const { return *this; }
  // The tilted view's pinhole camera; null until the view is initialised and after it is
  // released.
  void LendProjection(Projection3D* projection) { camera = projection; }

  // The defaults of a new view for the view rectangle (the modes, bounds, scales and centre; the
  // cursor and zoom anchor in the middle of the view).
  void Reset();
  // The view, screen, sky and ground rectangles all become `r`; no haze bands, no far row.
  void SetViewRects(const RECT& r);
  // The view becomes its part inside the screen; false when they do not meet.
  bool SetViewRect(const RECT& rect);
  void SetCursorScreenPoint(const POINT& p);
  void SetMaxFps(int32_t fps);
  int32_t MaxFps() const { return timeline.GetMaxFps(); }

  // ==== projection, scale, zoom, rotation, tilt, modes ====

  void UpdateProjection();
  bool WorldToScreen(const MapPoint& p, POINT* out) const;
  bool WorldToScreen3(const Vector3i& p, POINT* out) const;
  bool ScreenToWorld(const POINT& s, Vector3i* out, bool* aboveHorizon) const;
  bool ProjectPointFixed(const Vector3i& p, const ProjectionRecord& r, POINT* out) const;
  bool WrapWorldPoint(Vector3i* p) const;
  PointF UnitsToDegrees(const MapPoint& p) const;
  bool SetCentreDegrees(float longitude, float latitude);
  // The centre (map units) SetCentreDegrees makes of a position; false when it takes none.
  bool CentreOfDegrees(float longitude, float latitude, MapPoint* out) const;
  // The view centres on a map point (x and y); a point of -1 is none and leaves it.
  void CentreOn(const MapPoint& p);
  // Without a centre yet, the middle of the bounds (map units) becomes the centre.
  void CentreOnBoundsIfNone(const RectI& bounds);
  // The bounds (map units) the view shows until the next view update.
  void SetAreaBounds(const RectI& bounds) { areaBounds = bounds; }
  void CentreOnPosition();
  bool PanByScreenOffset(int32_t dx, int32_t dy);
  bool PanVertically(float fraction);
  bool PanHorizontally(float fraction);
  void DragBy(const Vector3i& map, const POINT& screen);
  bool SetZoomAnchor(const POINT& screen);
  void ZoomStep(int32_t direction);
  void SetScale(float s);
  void ResetAutoZoom();
  bool ApplySpeedView(float scale, float tilt);
  void SetRotationAngle(float azimuth);
  void BeginRotation(int32_t speed);
  void EndRotation();
  float GetHeading() const;
  void SetTiltAngle(float t);
  // The tilt SetTiltAngle makes of `t`: what this screen can show of it.
  float TiltOf(float t) const;
  void SetUserTiltOffset(float t) { userTiltOffset = t; }
  float ChangeTiltOffset(float step);
  void SetProjectionMode(ProjectionMode mode);
  void CycleViewMode();
  void SetOrientationMode(OrientationMode mode) { orientationMode = mode; }
  void SetFollowMode(FollowMode mode);
  void SaveViewState();
  void RestoreViewState();
  void ResetViewToMaps();
  void SetDefaultRegion();
  void SetDefaultAngles();
  // Fits the rectangle (with a margin of 1.5) into a view without rotation or tilt, its middle
  // at the middle of the view.
  void ShowBounds(const RectI& bounds);
  void ComputeDepthRange(float nearHeightPixels);
  bool ComputeVisibleBounds();
  bool CheckViewChanged();
  // The fixed-point shift of the projection record for a scale; -1 when none fits.
  int32_t ChooseFixedShift(float scale, int32_t* extra) const;
  bool IsViewChanged() const { return viewChanged != 0; }
  void ClearViewChanged() { viewChanged = 0; }
  int32_t ViewWidth() const { return viewRect.right - viewRect.left + 1; }
  int32_t ViewHeight() const { return viewRect.bottom - viewRect.top + 1; }
  const RECT& ViewRect() const { return viewRect; }
  const RECT& ScreenRect() const { return screenRect; }
  POINT CursorPoint() const { return cursor; }
  // The view's centre (map units), the point it follows while browsed.
  const Vector3i& Centre() const { return centre; }
  bool IsFollowing() const { return followMode == FollowMode::kFollow; }
  // Map units: a turn is 2^ZoomExponent() units.
  uint8_t ZoomExponent() const { return zoomExponent; }
  void SetUserScaleFactor(float s) { userScale = s; }
  // The view as the settings keep it.
  float RotationAngle() const { return rotationAngle; }
  float TiltAngle() const { return tilt; }
  float UserTiltOffset() const { return userTiltOffset; }
  float AutoScale() const { return autoScale; }
  float UserScale() const { return userScale; }
  FollowMode GetFollowMode() const { return followMode; }
  ProjectionMode GetProjectionMode() const { return projectionMode; }
  OrientationMode GetOrientationMode() const { return orientationMode; }
  // The tilted view's camera: the screen point under the followed point, and the screen's
  // centre for the projection.
  void SetCameraAnchor(const POINT& pointer, const POINT& centre);
  POINT CameraAnchor() const { return camera ? camera->screenAnchor : cursor; }

  // ==== the frame's view update ====

  // The user's change (zoom, pan, turn, tilt) has been shown: the next update is not anchored
  // by it.
  void EndChange() { lastChangeKind = kChangeNone; }
  // A held rotation key turns the camera by the time since the last turn.
  void TurnWhileHeld(uint32_t now);
  // The view as it is now becomes the last checked one, and counts as changed.
  void MarkViewChanged();
  // A scale too large for the fixed-point projection falls back to the animation's start.
  void FallBackToPreviousScale();
  // The layer choice fits the scale to a layer: the driver's factor while following, else the
  // view's own scale. The tilted view keeps its scale.
  void TakeLayerScale(float v);
  // The next frame chooses a layer again.
  void ForgetLastScale() { lastView.scale = -1; }
  void ClearZoomDirection() { lastZoomDirection = 2; }

  // ==== what a fix changes ====

  // The heading the view turns to; the animation turns from the current one.
  void TurnTo(float heading);
  // The scale and the tilt the fix found are where the next animation starts.
  void MarkAnimationStart();
  // The position jumps: its animation stops where it is.
  void FinishPositionAnimation() { positionAnimator.Finish(); }

  // ==== animated view changes ====

  bool StartViewAnimation(uint32_t durationMs, int32_t flag);
  uint8_t TickAnimation();
  uint32_t IsAnimating() const { return timeline.running; }
  void StopAnimation() { timeline.Stop(); }
  // The animators forget their accumulated movement (a new start of the position).
  void ResetAnimators();
  void BindAnimators();

 private:
  void FitBoundsToView(const RectI& r, float margin);
  // The largest tilt that keeps the horizon below the view's top.
  void ComputeMaxTilt();
  Vector3i ScreenAnchorToOrigin(const Vector3i& m, POINT s, float cr, float sr, float ct, float st,
                                float sx, float sy) const;
  Vector3i CameraAnchorToOrigin(const Vector3i& m, float cr, float sr, float ct, float st, float sx,
                                float sy) const;
  // The origin at which `m` sits at the view's reference point: the cursor in 2-D, the
  // camera's screen anchor in 3-D.
  Vector3i ReferenceOrigin(const Vector3i& m, float cr, float sr, float ct, float st, float sx,
                           float sy) const;
  // Centres the view on areaBounds and fills the view with it; the latitude factor is taken at
  // row cosRow.
  void FillViewWithArea(int32_t cosRow);
  // The timeline's start hook: begins the view's animators, the rotation limited to
  // maxRotationStep and the scale only while following.
  void BeginViewAnimators();
  // The scale animator's increments reach the scale only while following.
  void ApplyScaleDelta(float* value, float increment) const;

  bool HasPosition() const { return lent_.tracker->HasPosition(); }
  // The shown position; the view itself wraps it, follows it and, without a fix, sets it.
  const Vector3i& TrackedPosition() const { return lent_.tracker->FilteredPosition(); }
  Vector3i& TrackedPosition() { return lent_.tracker->ShownPosition(); }

  Lent lent_;
  Projection3D* camera = nullptr;
};

}  // namespace nivalo
