// Projection3D: the pinhole camera of the tilted map. The eye sits at the origin of camera
// space looking along +z; the screen lies at the eye distance E. Points are projected to
// screen pixels, polylines and polygons are clipped to a near and a far depth first, and a
// face's depth plane for the depth canvas is derived from its camera-space points.
#pragma once
#include <cstdint>

#include "display/graphics.h"
#include "draw/trig.h"

namespace nivalo {

struct Point3 {
  int32_t x = 0;
  int32_t y = 0;
  int32_t z = 0;
  bool operator==(const Point3&) const = default;
};

class Projection3D {
 public:
  Projection3D() { Reset(); }
  Projection3D(int32_t eyeDistance, const POINT* centre, int32_t refX, int32_t refY,
               int32_t refZ, int32_t rotationDegrees, int32_t tiltDegrees);

  void Reset();
  void SetRotation(float degrees);
  void SetTilt(float degrees);
  void RotateByInt(int32_t degrees) { SetRotation(rotation + float(degrees)); }
  void RotateBy(float degrees) { SetRotation(rotation + degrees); }
  void SetCentre(const POINT* point);
  void SetReferencePoint(const POINT* point);

  // 1 with the screen point; 0 (out untouched) when z < 1.
  int ProjectPoint(const Point3* point, POINT* out) const;
  // value / (E − z); 65535 when E − z < 1.
  float DepthScale(int32_t z, uint32_t value) const;
  // 1 when the face (three points) turns its front to the eye; its plane n / (n · P0) to out.
  static int PlaneGradients(const Point3* points, float* outPlane);
  // The depth-canvas plane of a face: depth = K / z at every screen pixel of the face.
  float* FacePlane(float* out, const Point3* polygon, int count, uint32_t depthScale) const;

  // Closed ring of 2-D points lifted to −(reference z + height), transformed by the matrix
  // (or not), clipped and projected; repeated points dropped. out needs room for 2 × count.
  int ProjectPolyline(const FixedMatrix3* matrix, const POINT* points, POINT* out, int count,
                      int32_t height, int32_t nearZ, int32_t farZ, int* outCount) const;
  int ProjectPolygon(const Point3* points, int count, int32_t nearZ, int32_t farZ, POINT* out,
                     int* outCount) const;
  int ProjectPolylineMatrix(const FixedMatrix3* matrix, const POINT* points, POINT* out,
                            int count, int32_t nearZ, int32_t farZ, int* outCount) const;
  int ProjectPolyline3D(const Point3* points, int count, int32_t nearZ, int32_t farZ, POINT* out,
                        int* outCount) const;

  POINT centre{};
  POINT centreCopy{};
  int32_t eyeDistanceCopy = 500;
  int32_t eyeDistance = 500;
  Point3 reference{0, 0, -500};
  POINT screenAnchor{};
  float rotation = 0;
  float tilt = 0;

 private:
  // Clips the edge P → Q to near ≤ z ≤ far and projects the emitted points (one or two) into
  // out; returns how many. The next edge starts from the unclipped Q.
  int ClipEdge(const Point3& p, const Point3& q, int32_t nearZ, int32_t farZ, POINT* out) const;
  Point3 Lift(const FixedMatrix3* matrix, const POINT& p, int32_t z0) const;
};

}  // namespace nivalo
