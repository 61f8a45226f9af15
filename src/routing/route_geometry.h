// Geometry on route polylines: bearings, the nearest point of a route to a position (optionally
// only along the travel direction), polyline lengths, and the least-squares thinning that turns a
// recorded track into route points. Everything here is pure or works on the arrays passed in.
#pragma once
#include <cstdint>

#include "app/geo_format.h"
#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"
#include "routing/route_point.h"
#include "mapdata/spherical_geometry.h"

namespace nivalo {

constexpr double kEarthCircumference = 40023890.40673397;

// The point of the given level on the unit sphere, z towards the north pole.
Vec3 UnitVectorAtLevel(MapPoint p, int level = kUnitLevel);

// A travel direction {dx, dy} in map units as the searches below take it: null for {0, 0}.
inline const MapPoint* AsDirection(const MapPoint& d) { return d.x || d.y ? &d : nullptr; }

// Central angle in radians between two points of the given level (clamped acos).
double CentralAngleAt(MapPoint a, MapPoint b, int level = kUnitLevel);

// Bearing from A to B in degrees clockwise from north, [0, 360); 0 for equal points.
double SphericalBearing(MapPoint a, MapPoint b, int level = kUnitLevel);

// Angle in radians from P to the nearest point of the polyline. With a direction (non-null and
// not {0, 0}) only segments running along it count; when none does the result is pi with the
// segment record (0, 0, 1). Values are interpolated when withValues is set, else 0.
float DistanceToRoutePolyline(const RoutePoint* points, uint32_t count, bool withValues,
                              const GeoReference& p, const MapPoint* direction,
                              ValuePoint* nearest, SegmentRecord* segment);
float DistanceToRoutePoints(const RoutePoint* points, uint32_t count, bool withValues, MapPoint p,
                            const MapPoint* direction, ValuePoint* nearest,
                            SegmentRecord* segment);
float DistanceToPointPolyline(const MapPoint* points, uint32_t count, MapPoint p,
                              const MapPoint* direction, ValuePoint* nearest,
                              SegmentRecord* segment);

// Sum of the central angles between consecutive points (single precision), level 26.
bool RoutePolylineAngle(const RoutePoint* points, uint32_t count, float* angle);
// Metres; false for an empty array.
bool RoutePolylineLength(const RoutePointArray& points, float* metres);

// Least-squares line through points first..last: y = k·x + b, or x = k·y + b for steep runs.
// Outputs the line at the first and last point, the largest residual and the mean squared
// perpendicular distance. False when first >= last or no line fits (all points equal).
bool FitLineLeastSquares(const MapPoint* points, uint32_t first, uint32_t last, RectI* ends,
                         double* maxDeviation, double* meanSquared);

// Thins a polyline by growing a window while one line fits it within `tolerance` map units.
void ThinPolyline(const PointArray& source, PointArray& target, double tolerance);
// The same with route points as output (only x and y are set).
void ThinPolylineToRoutePoints(const PointArray& source, RoutePointArray& target,
                               double tolerance);

// The first element of [first, last) at the point's position; last when none.
const ValuePoint* FindPointInRange(const ValuePoint* first, const ValuePoint* last, MapPoint p);

Vec3 Vec3Divide(const Vec3& v, double divisor);

// Parameters the map view hands to its 3-D projection for route hit tests.
struct RouteHitQuery {
  uint32_t words[3] = {};
  uint8_t level = kUnitLevel;
  uint8_t flag = 0;
  void Set(uint8_t level, uint32_t a, uint32_t b, uint32_t c, uint8_t flag);
};

}  // namespace nivalo
