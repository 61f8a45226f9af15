// Screen to map and map to screen, in 2-D and tilted 3-D, at several scales, rotations and
// tilts: round trips and worked values; zoom, tilt, heading, wrap and follow-mode rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "mapview/map_view.h"
#include "support/view_fixes.h"

namespace nivalo {
namespace {

constexpr int32_t kTurn = 1 << 26;

int32_t Units(double degrees) { return static_cast<int32_t>(degrees * kTurn / 360.0); }

class Geometry : public ::testing::Test {
 protected:
  MapView view{nullptr, nullptr, "", u""};

  void SetUp() override {
    InitFastTrig();
    view.Camera().SetCentreDegrees(37.6f, 55.75f);
  }

  // Free browsing, turned so the camera looks along `azimuth`, tilted in 3-D.
  void Configure(float scale, float azimuth, ProjectionMode mode, float tilt) {
    view.Camera().SetScale(scale);
    view.Camera().SetRotationAngle(azimuth);
    view.Camera().SetProjectionMode(mode);
    view.Camera().SetTiltAngle(tilt);
    view.Camera().UpdateProjection();
    view.Camera().ComputeDepthRange(static_cast<float>(view.State().nearHeightMetres) *
                                    view.Camera().State().effectiveScale);
  }
};

TEST_F(Geometry, FlatWorkedValues) {
  Configure(1.0f, 0, ProjectionMode::kFlat, 0);
  const float perUnit =
      40023888.0f / kTurn * view.Camera().State().cosLatitude;  // x metres per unit
  EXPECT_NEAR(view.Camera().State().scaleX, perUnit, 1e-6);
  POINT s;
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x, view.Camera().Centre().y}, &s));
  EXPECT_EQ(s, view.Camera().CursorPoint());
  // 1000 units east and north, north up.
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x + 1000, view.Camera().Centre().y}, &s));
  EXPECT_EQ(s.x, view.Camera().CursorPoint().x +
                     static_cast<int32_t>(1000 * view.Camera().State().scaleX));
  EXPECT_EQ(s.y, view.Camera().CursorPoint().y);
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x, view.Camera().Centre().y + 1000}, &s));
  EXPECT_EQ(s.y, view.Camera().CursorPoint().y +
                     static_cast<int32_t>(1000 * view.Camera().State().scaleY));
  // Looking east: north is to the left.
  Configure(1.0f, 90, ProjectionMode::kFlat, 0);
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x, view.Camera().Centre().y + 1000}, &s));
  EXPECT_NEAR(s.x, view.Camera().CursorPoint().x - 1000 * 0.5964, 2);
  EXPECT_NEAR(s.y, view.Camera().CursorPoint().y, 1);
}

TEST_F(Geometry, FlatRoundTrips) {
  for (float scale : {0.002f, 0.05f, 1.0f, 8.0f}) {
    for (float azimuth : {0.0f, 33.0f, 90.0f, 211.0f}) {
      Configure(scale, azimuth, ProjectionMode::kFlat, 0);
      SCOPED_TRACE(testing::Message() << "scale " << scale << " azimuth " << azimuth);
      for (int x = 0; x < 480; x += 47) {
        for (int y = 0; y < 640; y += 61) {
          Vector3i m;
          ASSERT_TRUE(view.Camera().ScreenToWorld(POINT{x, y}, &m, nullptr));
          POINT back;
          ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{m.x, m.y}, &back));
          // Truncations to whole pixels and map units, the 1/1024 matrix and the table sine
          // (its cosine and sine fall short of a unit vector by up to 0.4 %). A wrong sign or
          // turn would be off by hundreds of pixels.
          const double unit = std::max(std::fabs(view.Camera().State().scaleX),
                                       std::fabs(view.Camera().State().scaleY));
          const double tolerance = 4 + unit +
                                   0.01 * std::hypot(x - view.Camera().CursorPoint().x,
                                                     y - view.Camera().CursorPoint().y);
          EXPECT_LE(std::abs(back.x - x), tolerance) << x << "," << y;
          EXPECT_LE(std::abs(back.y - y), tolerance) << x << "," << y;
        }
      }
    }
  }
}

TEST_F(Geometry, TiltedRoundTrips) {
  for (float scale : {0.05f, 1.0f, 4.0f}) {
    for (float azimuth : {0.0f, 47.0f, 180.0f, 300.0f}) {
      for (float tilt : {0.0f, 30.0f, 60.0f}) {
        Configure(scale, azimuth, ProjectionMode::kTilted, tilt);
        SCOPED_TRACE(testing::Message()
                     << "scale " << scale << " azimuth " << azimuth << " tilt " << tilt);
        int checked = 0;
        for (int x = 0; x < 480; x += 53) {
          for (int y = 0; y < 640; y += 37) {
            Vector3i m;
            bool above = false;
            ASSERT_TRUE(view.Camera().ScreenToWorld(POINT{x, y}, &m, &above));
            if (above) continue;
            POINT back;
            if (!view.Camera().WorldToScreen(MapPoint{m.x, m.y}, &back))
              continue;  // nearer than near
            ++checked;
            // As in 2-D; near the bottom the perspective enlarges a map unit up to twice.
            const double unit = std::max(std::fabs(view.Camera().State().scaleX),
                                         std::fabs(view.Camera().State().scaleY));
            const double tolerance = 5 + 2 * unit +
                                     0.015 * std::hypot(x - view.State().camera->centre.x,
                                                        y - view.State().camera->centre.y);
            EXPECT_LE(std::abs(back.x - x), tolerance) << x << "," << y;
            EXPECT_LE(std::abs(back.y - y), tolerance) << x << "," << y;
          }
        }
        EXPECT_GT(checked, 40);
      }
    }
  }
}

TEST_F(Geometry, TiltedWorkedValues) {
  // Without tilt the camera draws what the flat view draws, around the camera's anchor.
  // The anchor lies 161 pixels below the camera centre; the table sine's short unit vector
  // and the truncations cost a few pixels there.
  Configure(1.0f, 20, ProjectionMode::kTilted, 0);
  POINT s;
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x, view.Camera().Centre().y}, &s));
  EXPECT_NEAR(s.x, view.State().camera->screenAnchor.x, 2);
  EXPECT_NEAR(s.y, view.State().camera->screenAnchor.y, 4);
  // Tilted, the centre stays at the anchor, and a point further ahead is drawn higher up.
  Configure(1.0f, 0, ProjectionMode::kTilted, 50);
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x, view.Camera().Centre().y}, &s));
  EXPECT_NEAR(s.x, view.State().camera->screenAnchor.x, 1);
  EXPECT_NEAR(s.y, view.State().camera->screenAnchor.y, 3);  // the 1/1024 matrix
  POINT ahead, further;
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x, view.Camera().Centre().y + 300}, &ahead));
  ASSERT_TRUE(view.Camera().WorldToScreen(
      MapPoint{view.Camera().Centre().x, view.Camera().Centre().y + 600}, &further));
  EXPECT_LT(further.y, ahead.y);
  EXPECT_LT(ahead.y - further.y, s.y - ahead.y);  // perspective: farther steps look shorter
  EXPECT_GT(view.Camera().State().farRow, view.Camera().ViewRect().top);       // the sky band shows
  EXPECT_LT(view.Camera().State().nearPlane, view.State().camera->eyeDistance);
}

TEST_F(Geometry, AboveTheHorizonIsTheFarLimitAndNoZoomAnchor) {
  Configure(1.0f, 0, ProjectionMode::kTilted, view.Camera().State().maxTilt);
  Vector3i m;
  bool above = false;
  ASSERT_TRUE(view.Camera().ScreenToWorld(POINT{240, 0}, &m, &above));
  EXPECT_TRUE(above);
  EXPECT_FALSE(view.Camera().SetZoomAnchor(POINT{240, 0}));
  EXPECT_TRUE(view.Camera().SetZoomAnchor(POINT{240, 600}));
  EXPECT_FALSE(view.Camera().ScreenToWorld(POINT{-1, 10}, &m, &above));  // outside the view
}

// A tap on the sky names no point of the ground: no ring on the far limit.
TEST_F(Geometry, ATapAboveTheHorizonShowsNoHighlight) {
  view.SetViewRect(RECT{0, 0, 239, 319});
  Configure(1.0f, 0, ProjectionMode::kTilted, 70);
  Vector3i m;
  bool above = false;
  ASSERT_TRUE(view.Camera().ScreenToWorld(POINT{120, 20}, &m, &above));
  ASSERT_TRUE(above);
  EXPECT_FALSE(view.ShowHighlightAtScreen(POINT{120, 20}));
  EXPECT_FALSE(view.IsHighlightShown());
  EXPECT_TRUE(view.ShowHighlightAtScreen(POINT{120, 300}));
  EXPECT_TRUE(view.IsHighlightShown());
}

TEST_F(Geometry, NothingBeforeTheFirstProjection) {
  Vector3i m;
  EXPECT_FALSE(view.Camera().ScreenToWorld(POINT{10, 10}, &m, nullptr));
  EXPECT_FALSE(view.Camera().PanByScreenOffset(5, 5));
}

TEST_F(Geometry, WrapAcrossTheDateLineAndThePoles) {
  Vector3i p{-1, 0, 0};
  EXPECT_FALSE(view.Camera().WrapWorldPoint(&p));
  EXPECT_EQ(p.x, kTurn - 1);
  p = Vector3i{100, (1 << 24) + 10, 0};
  EXPECT_TRUE(view.Camera().WrapWorldPoint(&p));
  EXPECT_EQ(p.y, (1 << 24) - 10);
  EXPECT_EQ(p.x, 100 + kTurn / 2);
  // A centre panned over the pole is folded back, and the camera turns round.
  view.Camera().SetCentreDegrees(0, 89.99f);
  view.Camera().SetRotationAngle(10);
  view.Camera().SetScale(0.01f);
  view.Camera().UpdateProjection();
  ASSERT_TRUE(view.Camera().PanByScreenOffset(0, -100));
  const Vector3i over = view.Camera().Centre();
  ASSERT_GT(over.y, 1 << 24);
  view.Camera().UpdateProjection();
  EXPECT_EQ(view.Camera().Centre().y, (1 << 25) - over.y);
  EXPECT_EQ(view.Camera().Centre().x, over.x + kTurn / 2);
  EXPECT_FLOAT_EQ(view.State().camera->rotation, 190);
  // A point 200 degrees east is drawn 160 degrees west.
  view.Camera().SetCentreDegrees(0, 0);
  view.Camera().SetRotationAngle(0);
  view.Camera().SetScale(0.0001f);
  view.Camera().UpdateProjection();
  POINT s;
  ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{Units(200), 0}, &s));
  EXPECT_NEAR(s.x - view.Camera().CursorPoint().x, Units(-160) * view.Camera().State().scaleX, 2);
}

TEST_F(Geometry, LatitudeFactorNearThePole) {
  view.Camera().SetCentreDegrees(0, 89.99f);
  view.Camera().UpdateProjection();
  EXPECT_FLOAT_EQ(view.Camera().State().cosLatitude, 0.1f);
  EXPECT_FALSE(view.Camera().SetCentreDegrees(0, 91));
}

TEST_F(Geometry, HeadingAndTilt) {
  // The heading of the way driven, as a compass bearing whatever turns led to it.
  const MapPoint at{view.Camera().Centre().x, view.Camera().Centre().y};
  struct Case {
    float course, shown;
  } cases[] = {{350, 350}, {5, 5}, {-10, 350}, {725, 5}, {180, 180}};
  for (const Case& c : cases) {
    testing_support::SimulateFix(view, at, 30, c.course);
    EXPECT_FLOAT_EQ(view.Camera().GetHeading(), c.shown) << c.course;
  }
  // The user's tilt goes no further than the steepest tilt the view allows.
  const float steepest = view.Camera().State().maxTilt;
  view.Camera().SetTiltAngle(steepest - 9);
  EXPECT_FLOAT_EQ(view.Camera().ChangeTiltOffset(6), 6);
  EXPECT_FLOAT_EQ(view.Camera().ChangeTiltOffset(5), 9);
  EXPECT_EQ(view.Camera().State().lastChangeKind, ViewCamera::kChangeTilt);
  view.Camera().SetTiltAngle(120);
  EXPECT_FLOAT_EQ(view.Camera().TiltAngle(), steepest);
  EXPECT_FALSE(view.Camera().ApplySpeedView(-1, 10));
}

TEST_F(Geometry, ZoomSteps) {
  const float mn = view.Camera().State().minMetresPerPixel;
  EXPECT_FLOAT_EQ(mn, 50.0f / 480.0f);
  // Free: zooming in approaches the minimum geometrically.
  view.Camera().SetScale(1.0f / (10 * mn));
  view.Camera().ZoomStep(0);
  EXPECT_NEAR(1.0f / view.Camera().AutoScale(), 8.2f * mn, 1e-4f);
  EXPECT_EQ(view.Camera().State().lastChangeKind, ViewCamera::kChangeZoom);
  EXPECT_EQ(view.Camera().State().lastZoomDirection, 0);
  // Zooming out stops at the largest extent.
  for (int i = 0; i < 200; ++i) view.Camera().ZoomStep(1);
  EXPECT_NEAR(640.0f / view.Camera().AutoScale(), view.Camera().State().maxMetresAcross, 1.0f);
  // Following: the user's factor, within the limits.
  view.Camera().SetFollowMode(FollowMode::kFollow);
  view.Camera().SetScale(1.0f);
  view.Camera().SetUserScaleFactor(1.0f);
  view.Camera().ZoomStep(0);
  EXPECT_FLOAT_EQ(view.Camera().UserScale(), 1.2f);
  for (int i = 0; i < 100; ++i) view.Camera().ZoomStep(0);
  EXPECT_FLOAT_EQ(view.Camera().UserScale() * view.Camera().AutoScale(), 1.0f / mn);
}

TEST_F(Geometry, ReturningToFollowAppliesTheUserFactorOnce) {
  view.Camera().SetFollowMode(FollowMode::kFollow);
  view.Camera().SetScale(1.0f);
  view.Camera().SetUserScaleFactor(2.0f);
  view.Camera().UpdateProjection();
  EXPECT_FLOAT_EQ(view.Camera().State().effectiveScale, 2.0f);
  view.Camera().SetFollowMode(FollowMode::kBrowse);
  view.Camera().UpdateProjection();
  EXPECT_FLOAT_EQ(view.Camera().State().effectiveScale, 2.0f);
  view.Camera().SetFollowMode(FollowMode::kFollow);
  view.Camera().UpdateProjection();
  EXPECT_FLOAT_EQ(view.Camera().State().effectiveScale, 2.0f);
}

TEST_F(Geometry, FixedShiftAndProjection) {
  int32_t extra = 0;
  EXPECT_EQ(view.Camera().ChooseFixedShift(1.0f, &extra), 14);
  EXPECT_EQ(view.Camera().ChooseFixedShift(1e-13f, &extra), -1);
  Configure(0.5f, 30, ProjectionMode::kFlat, 0);
  const int32_t shift = view.Camera().ChooseFixedShift(view.Camera().State().scaleX, &extra);
  ASSERT_GT(shift, 0);
  ProjectionRecord r;
  r.matrix = view.Camera().State().fixedMatrix;
  r.originX = view.Camera().State().origin.x;
  r.originY = view.Camera().State().origin.y;
  r.shift = shift;
  r.scaleX = static_cast<int32_t>(std::ldexp(view.Camera().State().scaleX, shift));
  r.scaleY = static_cast<int32_t>(std::ldexp(view.Camera().State().scaleY, shift));
  const MapPoint pts[] = {{view.Camera().Centre().x + 2000, view.Camera().Centre().y - 500},
                          {view.Camera().Centre().x - 700, view.Camera().Centre().y + 900}};
  int n = 0;
  const POINT* out = view.ProjectPointsFixed(pts, 2, r, 0, &n);
  ASSERT_NE(out, nullptr);
  ASSERT_EQ(n, 2);
  for (int i = 0; i < 2; ++i) {
    POINT exact;
    ASSERT_TRUE(view.Camera().WorldToScreen(pts[i], &exact));
    EXPECT_LE(std::abs(out[i].x - exact.x), 2);
    EXPECT_LE(std::abs(out[i].y - exact.y), 2);
    POINT one;
    ASSERT_TRUE(view.Camera().ProjectPointFixed(Vector3i{pts[i].x, pts[i].y, 0}, r, &one));
    EXPECT_EQ(one, out[i]);
  }
}

TEST_F(Geometry, AnchoredZoomKeepsThePointUnderTheFinger) {
  for (ProjectionMode mode : {ProjectionMode::kFlat, ProjectionMode::kTilted}) {
    SCOPED_TRACE(static_cast<int>(mode));
    Configure(0.5f, 25, mode, mode == ProjectionMode::kTilted ? 40.0f : 0.0f);
    const POINT finger{100, 500};
    ASSERT_TRUE(view.Camera().SetZoomAnchor(finger));
    const Vector3i under = view.Camera().State().zoomAnchor.map;
    view.Camera().ZoomStep(0);
    view.Camera().UpdateProjection();
    POINT s;
    ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{under.x, under.y}, &s));
    EXPECT_NEAR(s.x, finger.x, 4);
    EXPECT_NEAR(s.y, finger.y, 4);
    // The next frame, without the zoom, draws the same picture.
    view.Camera().EndChange();
    view.Camera().UpdateProjection();
    ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{under.x, under.y}, &s));
    EXPECT_NEAR(s.x, finger.x, 4);
    EXPECT_NEAR(s.y, finger.y, 4);
  }
}

TEST_F(Geometry, PanAndDragMoveTheCentre) {
  Configure(1.0f, 0, ProjectionMode::kFlat, 0);
  const Vector3i before = view.Camera().Centre();
  ASSERT_TRUE(view.Camera().PanByScreenOffset(100, 0));
  EXPECT_NEAR(view.Camera().Centre().x - before.x, 100 / view.Camera().State().scaleX, 1);
  EXPECT_EQ(view.Camera().Centre().y, before.y);
  view.Camera().UpdateProjection();
  // Drag the point under (100, 100) to (150, 120): it is found there afterwards.
  Vector3i m;
  ASSERT_TRUE(view.Camera().ScreenToWorld(POINT{100, 100}, &m, nullptr));
  view.Camera().DragBy(m, POINT{150, 120});
  view.Camera().UpdateProjection();
  POINT s;
  ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{m.x, m.y}, &s));
  EXPECT_NEAR(s.x, 150, 2);
  EXPECT_NEAR(s.y, 120, 2);
}

// A pan moves the map the way the screen shows it: the centre goes towards what lies in the
// panned direction on the screen, in every map orientation the user can pick. The pan starts
// while following, as the program does it: the view saved, free browsing from the position.
TEST_F(Geometry, PanMovesTheCentreTowardsThePannedSideInEveryOrientation) {
  struct Pan {
    const char* name;
    int32_t dx, dy;
    float screenAngle;  // clockwise from the top of the screen
  } pans[] = {{"up", 0, -48, 0}, {"right", 48, 0, 90}, {"down", 0, 48, 180}, {"left", -48, 0, 270}};
  struct Case {
    const char* name;
    OrientationMode orientation;
    float course;  // of the drive before the pan
    float top;     // the bearing at the top of the screen
  } cases[] = {{"north up", OrientationMode::kNorthUp, 120, 0},
               {"course up", OrientationMode::kMovement, 90, 90},
               {"course up", OrientationMode::kMovement, 225, 225},
               // Without a route the map turns along the way driven.
               {"route up", OrientationMode::kRoute, 300, 300}};
  for (const Case& c : cases) {
    for (const Pan& pan : pans) {
      SCOPED_TRACE(testing::Message() << c.name << " " << c.course << ", pan " << pan.name);
      MapView v{nullptr, nullptr, "", u""};
      v.Camera().SetCentreDegrees(37.6f, 55.75f);
      v.Camera().SetOrientationMode(c.orientation);
      v.Camera().SetFollowMode(FollowMode::kFollow);
      const MapPoint at{v.Camera().Centre().x, v.Camera().Centre().y};
      testing_support::SimulateFix(v, at, 30, c.course);
      v.Camera().UpdateProjection();
      v.Camera().SaveViewState();
      v.Camera().SetFollowMode(FollowMode::kBrowse);
      v.Camera().CentreOnPosition();
      const Vector3i before = v.Camera().Centre();
      ASSERT_TRUE(v.Camera().PanByScreenOffset(pan.dx, pan.dy));
      const double metres = 48.0 / v.Camera().State().effectiveScale;
      const double bearing = (c.top + pan.screenAngle) * M_PI / 180.0;
      const double east = metres * std::sin(bearing) / v.Camera().State().metresPerUnitX;
      const double north = metres * std::cos(bearing) / v.Camera().State().metresPerUnitY;
      // The table sine falls short of a unit vector by up to 0.4 %.
      const double tolerance = 2 + 0.01 * metres / v.Camera().State().metresPerUnitX;
      EXPECT_NEAR(v.Camera().Centre().x - before.x, east, tolerance);
      EXPECT_NEAR(v.Camera().Centre().y - before.y, north, tolerance);
    }
  }
}

TEST_F(Geometry, ShowBoundsFitsAndCentres) {
  const RectI box{Units(30.0), Units(59.9), Units(30.2), Units(60.0)};
  view.Camera().ShowBounds(box);
  view.Camera().UpdateProjection();
  POINT a, b;
  ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{box.x0, box.y0}, &a));
  ASSERT_TRUE(view.Camera().WorldToScreen(MapPoint{box.x1, box.y1}, &b));
  EXPECT_NEAR((a.x + b.x) / 2, 239, 2);
  EXPECT_NEAR((a.y + b.y) / 2, 319, 2);
  // With the margin of 1.5 the box takes two thirds of the limiting side.
  const bool widthRules = std::abs(b.x - a.x) * 640 > std::abs(b.y - a.y) * 480;
  if (widthRules) {
    EXPECT_NEAR(std::abs(b.x - a.x), 480 / 1.5, 3);
  } else {
    EXPECT_NEAR(std::abs(b.y - a.y), 640 / 1.5, 3);
  }
}

TEST_F(Geometry, ViewChangeTest) {
  Configure(1.0f, 0, ProjectionMode::kFlat, 0);
  view.Camera().CheckViewChanged();
  EXPECT_FALSE(view.Camera().CheckViewChanged());
  view.Camera().SetRotationAngle(-0.4f);  // turned by less than half a degree: the same picture
  EXPECT_FALSE(view.Camera().CheckViewChanged());
  view.Camera().SetRotationAngle(-0.6f);
  EXPECT_TRUE(view.Camera().CheckViewChanged());
  ASSERT_TRUE(view.Camera().PanByScreenOffset(1, 0));
  EXPECT_TRUE(view.Camera().CheckViewChanged());
  EXPECT_TRUE(view.Camera().IsViewChanged());
  ASSERT_TRUE(view.Camera().ComputeVisibleBounds());
  EXPECT_LT(view.Camera().State().areaBoundsDeg.x0, 37.6f);
  EXPECT_GT(view.Camera().State().areaBoundsDeg.x1, 37.6f);
}

// Following the position, a car driving straight on at one scale changes the picture at every
// step of the shown position between fixes, though the centre stays where it was.
TEST_F(Geometry, FollowingTheShownPositionMovedChangesTheView) {
  Configure(1.0f, 0, ProjectionMode::kFlat, 0);
  const MapPoint at{Units(37.6), Units(55.75)};
  testing_support::ReceiveFix(view, at, 60, 270);
  view.Camera().StopAnimation();
  view.Camera().SetFollowMode(FollowMode::kFollow);
  for (const ProjectionMode mode : {ProjectionMode::kFlat, ProjectionMode::kTilted}) {
    view.Camera().SetProjectionMode(mode);
    view.Camera().UpdateProjection();
    view.Camera().CheckViewChanged();
    view.Camera().UpdateProjection();
    EXPECT_FALSE(view.Camera().CheckViewChanged());
    view.Tracker().ShownPosition().x -= 3;  // a frame's step west
    view.Camera().UpdateProjection();
    EXPECT_TRUE(view.Camera().CheckViewChanged());
    EXPECT_TRUE(view.Camera().IsViewChanged());
  }
}

}  // namespace
}  // namespace nivalo
