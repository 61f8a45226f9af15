// Geometry on the sphere: angles, distances from points to polylines, simplification.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"

namespace nivalo {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
Vec3 Vec3Cross(const Vec3& a, const Vec3& b);
double Vec3Dot(const Vec3& a, const Vec3& b);
bool Vec3Normalize(Vec3& v);
// A cosine that rounding took past +-1, brought back into acos's domain.
inline double ClampCos(double c) { return c > 1.0 ? 1.0 : (c < -1.0 ? -1.0 : c); }

// Central angle between two points given by their sines and cosines (clamped acos).
double CentralAngle(const GeoReference& a, MapPoint b);
bool PolylineAngularLength(const ValuePoint* pts, size_t n, float* angle);

// Angular distance from P to a polyline. With a direction, candidates of segments running along
// it compete for a forward best; when one exists the outputs (and the returned angle) describe it.
float PointToPolylineDistance(const GeoReference& p, size_t n, const MapPoint* pts,
                              const int32_t* values, const MapPoint* direction,
                              ValuePoint* nearest, SegmentRecord* segment);

}  // namespace nivalo
