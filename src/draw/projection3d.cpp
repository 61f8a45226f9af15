/*
 * Turns points with depth into screen positions by perspective division, cutting edges at a near
 * and a far depth on the way. Flat map points are first lifted into depth, through a fixed-point
 * matrix if there is one; edges then go to the clipper, which projects what it keeps. The clipper
 * omits an edge's start when it lies in range, so closed walks get that corner from the previous
 * edge and open walks must emit their first point themselves. Separate methods derive plane
 * coefficients from a face's corners.
 */
#include "draw/projection3d.h"

#include <cmath>

namespace nivalo {

namespace {
// Interpolates x and y where the edge meets depth h, so p.z and q.z must differ; ClipEdge calls
// this only for ends in different depth zones. From (0, 0, 10) to (100, 0, 50) with h = 20, t is
// 0.25 and x is 25.
Point3 Crossing(const Point3& p, const Point3& q, int32_t h) {
  float t = float(int64_t(h) - p.z) / float(int64_t(q.z) - p.z);
  Point3 r;
  r.x = p.x + int32_t(float(int64_t(q.x) - p.x) * t);
  r.y = p.y + int32_t(float(int64_t(q.y) - p.y) * t);
  r.z = h;
  return r;
}

// n = (P0 − P1) × (P2 − P1), in wrapping 32-bit arithmetic as the device computes it.
Point3 FaceNormal(const Point3& p0, const Point3& p1, const Point3& p2) {
  // Signed overflow is undefined in C++, so the operands go through uint32_t, which wraps and
  // keeps the same low 32 bits.
  auto sub = [](int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); };
  auto mul = [](int32_t a, int32_t b) { return uint32_t(a) * uint32_t(b); };
  int32_t ux = sub(p0.x, p1.x), uy = sub(p0.y, p1.y), uz = sub(p0.z, p1.z);
  int32_t wx = sub(p2.x, p1.x), wy = sub(p2.y, p1.y), wz = sub(p2.z, p1.z);
  return Point3{int32_t(mul(uy, wz) - mul(uz, wy)), int32_t(mul(uz, wx) - mul(ux, wz)),
                int32_t(mul(ux, wy) - mul(uy, wx))};
}

int32_t Dot(const Point3& n, const Point3& p) {
  return int32_t(uint32_t(n.x) * uint32_t(p.x) + uint32_t(n.y) * uint32_t(p.y) +
                 uint32_t(n.z) * uint32_t(p.z));
}
}  // namespace

Projection3D::Projection3D(int32_t eye, const POINT* c, int32_t refX, int32_t refY,
                           int32_t refZ, int32_t rotationDegrees, int32_t tiltDegrees) {
  BuildSinCos360();
  centre = c ? *c : POINT{};
  centreCopy = centre;
  eyeDistance = eye;
  eyeDistanceCopy = eye;
  reference = Point3{refX, refY, refZ};
  screenAnchor = centre;
  SetRotation(float(rotationDegrees));
  SetTilt(float(tiltDegrees));
}

void Projection3D::Reset() {
  BuildSinCos360();
  centre = centreCopy = screenAnchor = POINT{};
  eyeDistance = eyeDistanceCopy = 500;
  reference = Point3{0, 0, -500};
  rotation = 0;
  tilt = 0;
}

void Projection3D::SetRotation(float r) {
  // Whole turns are dropped by a quotient truncated toward zero, which keeps the sign: 750 gives
  // 30, while -90 stays -90 and needs the added turn to become 270.
  float q = std::trunc(r * 0.0027777778f);
  float v = r - 360.0f * q;
  if (v < 0) v = float(double(v) + 360.0);
  rotation = v;
}

void Projection3D::SetTilt(float t) {
  float q = std::trunc(t * 0.0055555557f);
  float v = float(double(t) - 180.0 * double(q));
  // Unlike the rotation, a negative remainder is clamped, not wrapped: 200 gives 20, but -30 gives
  // 0.
  if (v < 0) v = 0;
  tilt = v;
}

void Projection3D::SetCentre(const POINT* p) {
  if (!p) return;
  centre = centreCopy = *p;
  eyeDistanceCopy = eyeDistance;
}

void Projection3D::SetReferencePoint(const POINT* p) {
  if (!p) return;
  reference.x = p->x;
  reference.y = p->y;
}

int Projection3D::ProjectPoint(const Point3* p, POINT* out) const {
  // Points at or behind the eye have no image; out is then left unwritten. The test also keeps the
  // divisions below from dividing by zero.
  if (p->z < 1) return 0;
  // 32-bit products as on the device; the eye distance and screen-sized geometry keep them
  // in range, and wrapping (not undefined behaviour) covers the rest.
  int32_t px = int32_t(uint32_t(p->x) * uint32_t(eyeDistance));
  int32_t py = int32_t(uint32_t(p->y) * uint32_t(eyeDistance));
  // With centre.x = 120, x = 100, eye distance 500 and z = 250, the result is 120 + 50000 / 250 =
  // 320.
  out->x = centre.x + px / p->z;
  out->y = centre.y + py / p->z;
  return 1;
}

float Projection3D::DepthScale(int32_t z, uint32_t value) const {
  int64_t d = int64_t(eyeDistance) - z;
  // Depths at or beyond the eye distance get a fixed large scale instead of a zero or negative
  // divisor.
  if (d < 1) return 65535.0f;
  return float(value) / float(d);
}

int Projection3D::PlaneGradients(const Point3* p, float* out) {
  Point3 n = FaceNormal(p[0], p[1], p[2]);
  float k = float(Dot(n, p[0]));
  if (out) {
    // Scales the normal so that its dot product with each point of the plane is 1. The values are
    // written even when the result is 0, and are not finite when k is 0.
    float inv = 1.0f / k;
    out[0] = float(n.x) * inv;
    out[1] = float(n.y) * inv;
    out[2] = float(n.z) * inv;
  }
  return k > 0 ? 1 : 0;
}

float* Projection3D::FacePlane(float* out, const Point3* poly, int count, uint32_t K) const {
  out[0] = out[1] = out[2] = 0;
  if (count < 3) return out;
  Point3 n;
  // Collinear corners give a zero normal, so the search moves on to the next three; the second
  // break keeps i + 2 within the polygon.
  for (int i = 0;; ++i) {
    n = FaceNormal(poly[i], poly[i + 1], poly[i + 2]);
    if (n.x != 0 || n.y != 0 || n.z != 0) break;
    if (i + 1 >= count - 2) break;
  }
  int32_t d = Dot(n, poly[0]);
  // A zero d means a plane through the eye or a face with no usable normal; the coefficients stay
  // zero.
  if (d == 0 || eyeDistance == 0) return out;
  float s = (float(K) / float(d)) / float(eyeDistance);
  float a = float(n.x) * s;
  float b = float(n.y) * s;
  out[0] = a;
  out[1] = b;
  // The result gives K / z at screen point (sx, sy) as out[0]·sx + out[1]·sy + out[2]; this term
  // moves the origin from the centre to screen zero. A face at constant z = 100 with K = 1000
  // gives 0, 0, 10.
  out[2] = float(n.z) * float(eyeDistance) * s - float(centre.x) * a - float(centre.y) * b;
  return out;
}

int Projection3D::ClipEdge(const Point3& p, const Point3& q, int32_t nearZ, int32_t farZ,
                           POINT* out) const {
  Point3 e[2];
  int n = 0;
  // A start in range is not emitted, only the end or the exit crossing. A start out of range emits
  // its entry crossing too, so an edge from z = 5 to 200 with limits 10 and 100 yields two
  // crossings, in walking order.
  if (p.z >= nearZ && p.z <= farZ) {
    if (q.z >= nearZ && q.z <= farZ)
      e[n++] = q;
    else
      e[n++] = Crossing(p, q, q.z > farZ ? farZ : nearZ);
  } else if (p.z < nearZ) {
    if (q.z < nearZ) return 0;
    e[n++] = Crossing(p, q, nearZ);
    e[n++] = q.z <= farZ ? q : Crossing(p, q, farZ);
  } else {
    if (q.z > farZ) return 0;
    e[n++] = Crossing(p, q, farZ);
    e[n++] = q.z >= nearZ ? q : Crossing(p, q, nearZ);
  }
  // Each kept point is counted whether or not it projects, so nearZ must be at least 1 for every
  // slot to be filled.
  for (int i = 0; i < n; ++i) ProjectPoint(&e[i], &out[i]);
  return n;
}

Point3 Projection3D::Lift(const FixedMatrix3* m, const POINT& p, int32_t z0) const {
  if (!m) return Point3{p.x, p.y, z0};
  auto row = [&](int32_t a, int32_t b, int32_t c) {
    uint32_t s = uint32_t(a) * uint32_t(p.x) + uint32_t(b) * uint32_t(p.y) +
                 uint32_t(c) * uint32_t(z0);
    // Matrix entries carry 10 fractional bits, 1024 being one: an entry of 512 turns 100 into 50.
    return int32_t(s) >> 10;
  };
  return Point3{row(m->m00, m->m01, m->m02), row(m->m10, m->m11, m->m12),
                row(m->m20, m->m21, m->m22)};
}

int Projection3D::ProjectPolyline(const FixedMatrix3* m, const POINT* points, POINT* out,
                                  int count, int32_t height, int32_t nearZ, int32_t farZ,
                                  int* outCount) const {
  if (!points || !out) return 0;
  // Height brings a point closer to the eye: with reference.z = -500, height 0 lifts to depth 500
  // and height 20 to 480.
  const int32_t z0 = int32_t(0u - (uint32_t(reference.z) + uint32_t(height)));
  if (count == 1) {
    Point3 q = Lift(m, points[0], z0);
    if (q.z < nearZ || q.z > farZ) return 0;
    return ProjectPoint(&q, out);
  }
  if (outCount) *outCount = 0;
  if (count <= 0) return 0;
  int n = 0;
  POINT emitted[2];
  Point3 prev = Lift(m, points[0], z0);
  // The edges (0,1) … (count−1,0): the ring's start comes last as the end of the closing edge.
  for (int i = 0; i < count; ++i) {
    Point3 to = Lift(m, points[i + 1 == count ? 0 : i + 1], z0);
    int k = ClipEdge(prev, to, nearZ, farZ, emitted);
    for (int j = 0; j < k; ++j) {
      // Neighbours that land on the same pixel are stored once. An edge can still add two points,
      // so out needs room for 2 · count.
      if (n > 0 && out[n - 1] == emitted[j]) continue;
      out[n++] = emitted[j];
    }
    prev = to;
  }
  if (outCount) *outCount = n;
  return n > 1 ? 1 : 0;
}

int Projection3D::ProjectPolygon(const Point3* points, int count, int32_t nearZ, int32_t farZ,
                                 POINT* out, int* outCount) const {
  if (!points || !out) return 0;
  // A lone point is not tested against nearZ and farZ, and outCount is left as it was.
  if (count == 1) return ProjectPoint(&points[0], out);
  if (outCount) *outCount = 0;
  int n = 0;
  for (int i = 0; i < count; ++i)
    n += ClipEdge(points[i], points[i + 1 == count ? 0 : i + 1], nearZ, farZ, out + n);
  if (outCount) *outCount = n;
  return n >= 3 ? 1 : 0;
}

int Projection3D::ProjectPolylineMatrix(const FixedMatrix3* m, const POINT* points, POINT* out,
                                        int count, int32_t nearZ, int32_t farZ,
                                        int* outCount) const {
  if (!points || !out || !m) return 0;
  if (outCount) *outCount = 0;
  if (count <= 0) return 0;
  const int32_t z0 = int32_t(0u - uint32_t(reference.z));
  int n = 0;
  Point3 prev = Lift(m, points[0], z0);
  // The path is open, so no closing edge will deliver the first point; without this line a start
  // in range would be lost.
  if (prev.z >= nearZ && prev.z <= farZ) n += ProjectPoint(&prev, out);
  for (int i = 1; i < count; ++i) {
    Point3 q = Lift(m, points[i], z0);
    n += ClipEdge(prev, q, nearZ, farZ, out + n);
    prev = q;
  }
  if (outCount) *outCount = n;
  return n > 1 ? 1 : 0;
}

int Projection3D::ProjectPolyline3D(const Point3* points, int count, int32_t nearZ, int32_t farZ,
                                    POINT* out, int* outCount) const {
  if (!points || !out) return 0;
  if (outCount) *outCount = 0;
  if (count <= 0) return 0;
  int n = 0;
  // Same open walk as ProjectPolylineMatrix, on points that already have their depth.
  if (points[0].z >= nearZ && points[0].z <= farZ) n += ProjectPoint(&points[0], out);
  for (int i = 1; i < count; ++i) n += ClipEdge(points[i - 1], points[i], nearZ, farZ, out + n);
  if (outCount) *outCount = n;
  return n > 1 ? 1 : 0;
}

}  // namespace nivalo
