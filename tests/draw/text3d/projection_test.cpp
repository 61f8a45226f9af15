#include <gtest/gtest.h>

#include <vector>

#include "draw/projection3d.h"

namespace nivalo {

namespace {

TEST(Projection3D, AnglesAreNormalised) {
  Projection3D camera;
  struct Case {
    float in, rotation;
  } rotations[] = {{725, 5}, {-30, 330}, {360, 0}, {359.5f, 359.5f}, {-720, 0}};
  for (const Case& c : rotations) {
    camera.SetRotation(c.in);
    EXPECT_FLOAT_EQ(camera.rotation, c.rotation) << c.in;
  }
  struct TiltCase {
    float in, tilt;
  } tilts[] = {{65, 65}, {200, 20}, {-10, 0}, {180, 0}};
  for (const TiltCase& c : tilts) {
    camera.SetTilt(c.in);
    EXPECT_FLOAT_EQ(camera.tilt, c.tilt) << c.in;
  }
  camera.SetRotation(350);
  camera.RotateByInt(20);
  EXPECT_FLOAT_EQ(camera.rotation, 10);
  camera.RotateBy(-15.5f);
  EXPECT_FLOAT_EQ(camera.rotation, 354.5f);
}

TEST(Projection3D, ConstructionAndReset) {
  const POINT centre{240, 480};
  Projection3D camera(500, &centre, 1, 2, 3, 400, 65);
  EXPECT_EQ(camera.centre, centre);
  EXPECT_EQ(camera.centreCopy, centre);
  EXPECT_EQ(camera.screenAnchor, centre);
  EXPECT_EQ(camera.reference, (Point3{1, 2, 3}));
  EXPECT_FLOAT_EQ(camera.rotation, 40);
  EXPECT_FLOAT_EQ(camera.tilt, 65);
  camera.Reset();
  EXPECT_EQ(camera.centre, (POINT{0, 0}));
  EXPECT_EQ(camera.eyeDistance, 500);
  EXPECT_EQ(camera.reference, (Point3{0, 0, -500}));
}

TEST(Projection3D, ProjectPointAndDepthScale) {
  Projection3D camera;
  const POINT centre{120, 200};
  camera.SetCentre(&centre);
  POINT out{-1, -1};
  const Point3 p{10, 20, 100};
  EXPECT_EQ(camera.ProjectPoint(&p, &out), 1);
  EXPECT_EQ(out, (POINT{170, 300}));
  const Point3 behind{10, 20, 0};
  out = POINT{-1, -1};
  EXPECT_EQ(camera.ProjectPoint(&behind, &out), 0);
  EXPECT_EQ(out, (POINT{-1, -1}));
  const Point3 negative{-7, -3, 2};
  camera.ProjectPoint(&negative, &out);
  EXPECT_EQ(out, (POINT{120 - 1750, 200 - 750}));  // quotients truncate toward zero
  EXPECT_FLOAT_EQ(camera.DepthScale(500, 1000), 65535.0f);
  EXPECT_FLOAT_EQ(camera.DepthScale(100, 1000), 2.5f);
}

// The map view's camera: centre (240, 480), E = 500, reference z −500, tilt 65 degrees. Its
// matrix turns map points into camera space: x unchanged, y and z tilted by cos 65 = 432/1024
// and sin 65 = 928/1024.
TEST(Projection3D, TiltedCameraProjectsKnownPointsExactly) {
  const POINT centre{240, 480};
  Projection3D camera(500, &centre, 0, 0, -500, 0, 65);
  FixedMatrix3 m;
  m.m00 = 1024;
  m.m11 = 432;
  m.m12 = -928;
  m.m21 = 928;
  m.m22 = 432;
  const POINT points[3] = {{100, 200}, {-50, 400}, {0, 0}};
  POINT out[6];
  int n = 0;
  EXPECT_EQ(camera.ProjectPolylineMatrix(&m, points, out, 3, 1, 100000, &n), 1);
  // (100, 200, 500) → X 100, Y (86400 − 464000) >> 10 = −369, Z 401600 >> 10 = 392
  //   → (240 + 50000 / 392, 480 − 184500 / 392) = (367, 10)
  // (−50, 400, 500) → X −50, Y (172800 − 464000) >> 10 = −285, Z 587200 >> 10 = 573
  //   → (240 − 25000 / 573, 480 − 142500 / 573) = (197, 232)
  // (0, 0, 500) → X 0, Y −464000 >> 10 = −454, Z 216000 >> 10 = 210
  //   → (240, 480 + trunc(−227000 / 210)) = (240, −600)
  ASSERT_EQ(n, 3);
  EXPECT_EQ(out[0], (POINT{367, 10}));
  EXPECT_EQ(out[1], (POINT{197, 232}));
  EXPECT_EQ(out[2], (POINT{240, -600}));
  // A single point inside the range is written but reported as 0.
  n = 0;
  EXPECT_EQ(camera.ProjectPolylineMatrix(&m, points, out, 1, 1, 100000, &n), 0);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(out[0], (POINT{367, 10}));
}

TEST(Projection3D, EdgesAreClippedToTheDepthRange) {
  Projection3D camera;  // centre (0, 0), E = 500
  POINT out[4];
  int n = 0;
  // From z = 5 (half of near 10) to z = 400 (twice far 200): near crossing then far crossing.
  const Point3 edge[2] = {{0, 0, 5}, {395, 790, 400}};
  EXPECT_EQ(camera.ProjectPolyline3D(edge, 2, 10, 200, out, &n), 1);
  ASSERT_EQ(n, 2);
  // t(near) = 5/395: x = trunc(395·t) = 5, y = 10, z = 10 → (250, 500)
  EXPECT_EQ(out[0], (POINT{250, 500}));
  // t(far) = 195/395: x 195, y 390, z 200 → (487, 975)
  EXPECT_EQ(out[1], (POINT{487, 975}));
  const Point3 beyond[2] = {{0, 0, 300}, {10, 10, 400}};
  EXPECT_EQ(camera.ProjectPolyline3D(beyond, 2, 10, 200, out, &n), 0);
  EXPECT_EQ(n, 0);
}

TEST(Projection3D, RingsKeepTheirCornersAndDropRepeats) {
  Projection3D camera;
  camera.reference.z = -100;  // lifted points lie at z = 100
  const POINT square[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
  POINT out[8];
  int n = 0;
  EXPECT_EQ(camera.ProjectPolyline(nullptr, square, out, 4, 0, 1, 1000, &n), 1);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(out[0], (POINT{50, 0}));
  EXPECT_EQ(out[1], (POINT{50, 50}));
  EXPECT_EQ(out[2], (POINT{0, 50}));
  EXPECT_EQ(out[3], (POINT{0, 0}));  // the first corner comes last
  const POINT repeated[5] = {{0, 0}, {10, 0}, {10, 0}, {10, 10}, {0, 10}};
  EXPECT_EQ(camera.ProjectPolyline(nullptr, repeated, out, 5, 0, 1, 1000, &n), 1);
  EXPECT_EQ(n, 4);
  // The height lifts the ring: z = −(−100 + 50) = 50.
  EXPECT_EQ(camera.ProjectPolyline(nullptr, square, out, 4, 50, 1, 1000, &n), 1);
  EXPECT_EQ(out[0], (POINT{100, 0}));
}

TEST(Projection3D, PolygonHalfBehindTheNearPlane) {
  Projection3D camera;
  const Point3 triangle[3] = {{0, 0, 5}, {100, 0, 50}, {0, 100, 50}};
  POINT out[6];
  int n = 0;
  EXPECT_EQ(camera.ProjectPolygon(triangle, 3, 10, 1000, out, &n), 1);
  EXPECT_EQ(n, 4);
  const Point3 gone[3] = {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}};
  EXPECT_EQ(camera.ProjectPolygon(gone, 3, 10, 1000, out, &n), 0);
  EXPECT_EQ(n, 0);
}

TEST(Projection3D, FacePlaneGivesDepthKOverZ) {
  Projection3D camera;
  const POINT centre{100, 80};
  camera.SetCentre(&centre);
  // A face at constant z = 250: depth K / z everywhere, whatever the screen point.
  const Point3 face[4] = {{0, 0, 250}, {0, 0, 250}, {40, 0, 250}, {40, 30, 250}};
  float plane[3];
  camera.FacePlane(plane, face, 4, 100000);  // the first triple is degenerate
  EXPECT_NEAR(plane[0], 0, 1e-6);
  EXPECT_NEAR(plane[1], 0, 1e-6);
  EXPECT_NEAR(plane[2], 400, 1e-3);
  // A tilted face: depth at the projection of each vertex equals K / z of the vertex.
  const Point3 slope[3] = {{0, 0, 200}, {100, 0, 400}, {0, 100, 300}};
  camera.FacePlane(plane, slope, 3, 100000);
  for (const Point3& p : slope) {
    POINT s;
    camera.ProjectPoint(&p, &s);
    EXPECT_NEAR(plane[0] * float(s.x) + plane[1] * float(s.y) + plane[2], 100000.0f / float(p.z), 2.0f);
  }
  const Point3 throughEye[3] = {{0, 0, 0}, {10, 0, 0}, {0, 10, 0}};
  camera.FacePlane(plane, throughEye, 3, 100000);
  EXPECT_EQ(plane[2], 0);
  float gradients[3];
  EXPECT_EQ(Projection3D::PlaneGradients(slope, gradients), 0);
  const Point3 flipped[3] = {slope[0], slope[2], slope[1]};
  EXPECT_EQ(Projection3D::PlaneGradients(flipped, gradients), 1);
}
}  // namespace

}  // namespace nivalo
