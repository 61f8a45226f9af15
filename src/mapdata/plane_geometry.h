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
// Out may be null, and is left alone when the answer is false.
bool RectIntersect(const RectI& a, const RectI& b, RectI* out);
bool BoundsOfPointsF(const PointF* pts, size_t n, RectF* out);
bool PointInPolygon(const MapPoint* poly, size_t n, MapPoint p);
bool PointInPolygonF(const PointF* poly, size_t n, PointF p);
bool PolygonMeetsRect(const MapPoint* poly, size_t n, const RectI& r);
bool PolygonMeetsRectF(const PointF* poly, size_t n, const RectF& r);
// Tells whether the segment meets the rectangle; the endpoints are not cut.
bool ClipMapSegmentToRect(const RectI& r, MapPoint a, MapPoint b);
bool ClipMapSegmentToRectF(const RectF& r, PointF a, PointF b);
float PolygonAreaF(const PointF* poly, size_t n);
double AbsD(double v);
// Both bounds are inclusive: pass count - 1 as last. An empty array gives last = -1, which does
// nothing.
void SortPairsByKey(KeyValuePair* pairs, int32_t first, int32_t last);
bool LessByFirstWord(const void* a, const void* b);
// Compares bytes 4 to 7 as an unsigned number, so records need at least 8 bytes.
bool LessBySecondWord(const void* a, const void* b);

}  // namespace nivalo
