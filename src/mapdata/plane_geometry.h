// Plane geometry on map units and degrees: rectangles, polygons, clipping, sorting.
#pragma once
#include <cstddef>
#include <cstdint>

#include "mapdata/map_types.h"

namespace nivalo {

bool PointEqual(MapPoint a, MapPoint b);
bool PointLess(MapPoint a, MapPoint b);
float SquaredLengthF(MapPoint v);
void RectExtend(RectI& r, MapPoint p);
void RectExtendF(RectF& r, PointF p);
void ExtendRectF(RectF& r, const RectF& other);
bool RectIntersect(const RectI& a, const RectI& b, RectI* out);
bool BoundsOfPointsF(const PointF* pts, size_t n, RectF* out);
bool PointInPolygon(const MapPoint* poly, size_t n, MapPoint p);
bool PointInPolygonF(const PointF* poly, size_t n, PointF p);
bool PolygonMeetsRect(const MapPoint* poly, size_t n, const RectI& r);
bool PolygonMeetsRectF(const PointF* poly, size_t n, const RectF& r);
bool ClipMapSegmentToRect(const RectI& r, MapPoint a, MapPoint b);
bool ClipMapSegmentToRectF(const RectF& r, PointF a, PointF b);
float PolygonAreaF(const PointF* poly, size_t n);
double AbsD(double v);
void SortPairsByKey(KeyValuePair* pairs, int32_t first, int32_t last);
bool LessByFirstWord(const void* a, const void* b);
bool LessBySecondWord(const void* a, const void* b);
// The drawing engine's approximate integer square root and quad clipping, kept here because
// the map data library does not link the drawing engine.
namespace mapdata_detail {
int32_t ApproxIntSqrt(int32_t v);
// Clips a 4-point outline to a rectangle (x >= x0, y >= y0, x <= x1, y <= y1 in turn); returns 2
// with the polygon when at least 3 points remain, else 1.
int ClipQuadToRect(const PointF quad[4], const RectF& r, PointF* out, int* outCount);
}  // namespace mapdata_detail

}  // namespace nivalo
