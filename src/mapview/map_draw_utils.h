// Small operations shared by the map view's painters: cell and angle arithmetic, degree and
// unit conversions, the distance text, the placement of a name along a line, a filled arrow
// with a turned text, the freshness window of markers and the per-frame peer icon test.
#pragma once
#include <cstddef>
#include <cstdint>

#include "display/graphics.h"
#include "display/pixel_view.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"
#include "mapdata/square_raster.h"

namespace nivalo {

class Canvas;
class GlyphCacheFont;

// Cached text onto the canvas's pixels, with the canvas's own drawing suspended around it; the
// font's clip applies.
void DrawCanvasText(Canvas* canvas, GlyphCacheFont* font, int32_t x, int32_t y,
                    const char16_t* text);
// Each coordinate times the factor, truncated.
MapPoint ScalePoint(MapPoint p, float factor);
// The bounding rectangle of the points; false for none.
bool BoundsOfPoints(RectI* out, const MapPoint* points, size_t n);
// The four values of a float rectangle as cell indices of the given size (floor rule).
RectI RectToCells(const RectF& r, float cellSize);
// a brought into [0, period).
float WrapAngle(float a, float period);
// An x offset in map units folded into half a turn either way.
inline int64_t WrapDx(int64_t dx, int32_t halfTurn, int32_t unitsPerTurn) {
  if (dx >= halfTurn) return dx - unitsPerTurn;
  if (dx <= -halfTurn) return dx + unitsPerTurn;
  return dx;
}
inline int32_t Clamp32(int64_t v) {
  return static_cast<int32_t>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
float AbsFloat(float v);
// The angle equal to target modulo period that lies within half a period of the reference.
float NearestEquivalentAngle(float period, float reference, float target);
// Map points to degrees (360 / 2^zoom per unit).
void UnitsToDegreesArray(const MapPoint* points, size_t n, int zoom, PointF* out);
RectI DegreeRectToUnits(const RectF& degrees, int zoom);
// Centre of square `id` of a raster of `size` arc-seconds, in units of `factor` per square.
MapPoint SquareIdToCentre(int32_t id, uint32_t size, float factor);
// The words little-endian into the bytes; returns the end of what was written.
uint8_t* PackWords(const uint32_t* begin, const uint32_t* end, uint8_t* out);
// Longitude <= -360 or > 360, or latitude outside -90..90.
bool IsOutsideDegreeRange(float longitude, float latitude);

// Order of the icon list: by name, unit by unit as unsigned 16-bit values; records without a
// name come after the named ones; equal names (and unnamed records) go by their addresses.
bool CompareWideNames(const char16_t* nameA, const void* a, const char16_t* nameB, const void* b);

struct Vec3F {
  float x = 0, y = 0, z = 0;
};
float DotProduct3(const Vec3F& a, const Vec3F& b);

// Step of the coordinate grid: the first line and the step in degrees, and which parts of the
// degree labels to show.
struct GridStep {
  float first = 0;
  float step = 0;
  uint8_t showMinutes = 0;
  uint8_t showSeconds = 0;
};
GridStep ChooseGridStep(float start, float span, int32_t lines);

// "40 м", "900 м", " 1.5 км", "13 км" into the buffer (capacity in characters).
char16_t* FormatDistance(float metres, char16_t* buffer, size_t capacity);

// A name placed along a line: its start point and direction (cosine and negative sine).
struct LineLabel {
  int32_t x = 0, y = 0;
  float cosine = 1, negSine = 0;
  const char16_t* text = nullptr;
};
// Places the text centred on the line's longest suitable segment, reading left to right;
// false when no segment is long enough.
bool PlaceLineLabel(GlyphCacheFont* font, const POINT* points, int n, const char16_t* text,
                    LineLabel* out);

struct ArrowStyle {
  COLORREF color = 0;
  int32_t halfWidth = 0;
  int32_t sideOffset = 0;
  int32_t kind = 0;  // 0 and 1: half arrows to either side; 2: whole arrow
  const char16_t* text = nullptr;
};
// A filled arrow along p1 -> p2 with the text turned along the segment; with a text whose
// bitmap is empty nothing is drawn at all.
void DrawArrowLabel(Canvas* canvas, GlyphCacheFont* font, POINT p1, POINT p2,
                    const ArrowStyle& style, const PixelView* textBitmap);

// A marker is fresh for `length` ms after `start`, whatever the wrap of the tick counter.
inline bool IsMarkerFresh(uint32_t now, uint32_t start, uint32_t length) {
  return static_cast<uint32_t>(now - start) <= length;
}

}  // namespace nivalo
