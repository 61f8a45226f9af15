// Spherical and locally scaled planar geometry on map positions: small float vectors, unit
// vectors back to map units, point-to-polyline squared distances, the cap test for polygons,
// merging of close polyline points, and the per-polyline step of the nearest-road search.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "mapdata/growable_array.h"
#include "mapdata/map_types.h"

namespace nivalo {

class MapFile;

// Scales an x difference to the y unit: (mult * dx) >> shift (shift >= 32 gives the sign).
struct DistanceScale {
  int32_t mult = 1024;
  uint8_t shift = 10;
};

// Optional direction filter of PointToPolylineSquaredDistance.
struct DirectionFilter {
  int32_t dx = 0, dy = 0;
  int32_t maxDistance = 0x7FFFFFFF;
  uint8_t oneWay = 0;
};

// The polyline a nearest-road step works on.
struct PolylineRecord {
  const char16_t* name = nullptr;
  uint32_t roadId = 0;
  int32_t type = -1;
  MapFile* map = nullptr;
  uint32_t extra = 0;
  uint8_t oneWay = 0;
};

enum RoadCandidateFlags : uint16_t {
  kCandidateEndPoint = 1,
  kCandidateOneWay = 2,
  kCandidateScored = 4,
  kCandidateAlongMovement = 16,
};

struct RoadCandidate {
  MapPoint nearest;
  int32_t value = 0;
  int32_t sx = 0, sy = 0;  // segment direction, sx scaled
  std::vector<MapPoint> points;
  uint16_t flags = 0;
  std::u16string name;
  uint32_t roadId = 0;
  int32_t type = -1;
  MapFile* map = nullptr;
  uint32_t extra = 0;
  int32_t segmentIndex = 0;
  int32_t squaredDistance = 0x7FFFFFFF;
  float score = 0;
};
// Kept sorted by squared distance, ascending.
using RoadCandidateList = std::vector<RoadCandidate>;

bool Vec3fNormalize(float v[3]);
void Vec3fCross(const float a[3], float out[3], const float b[3]);
MapPoint UnitVectorToAngles(double x, double y, double z, int zoom);

// Foot (and its value) of the nearest point; value 0 without values.
struct PolylineFoot {
  MapPoint point;
  int32_t value = 0;
};
int32_t PointToPolylineSquaredDistance(const MapPoint* pts, size_t n, const int32_t* values,
                                       MapPoint p, DistanceScale scale,
                                       const DirectionFilter* filter, PolylineFoot* foot);

// Query record of the cap test.
struct CapQuery {
  double sinLon = 0, cosLon = 1, sinLat = 0, cosLat = 1;
  double radiansPerUnit = kRadiansPerUnit;
  static CapQuery FromPoint(MapPoint p, double radiansPerUnit = kRadiansPerUnit);
};
bool BoundingCapContains(const MapPoint* pts, size_t n, const CapQuery& q, MapPoint* centre,
                         double* angle);

bool SimplifyPolylineSpherical(PointArray* pts, int zoom, double minMetres);

namespace MapQuery {
bool NearestSegment(const MapPoint* pts, size_t n, const int32_t* values, MapPoint p,
                    DistanceScale scale, int32_t limit, const PolylineRecord& road,
                    RoadCandidateList& list);
}  // namespace MapQuery

}  // namespace nivalo
