// Canvas: the drawing target of the map and the user interface. It holds the drawing state
// (pen, brush, pen width, stipple, alpha, antialias, clip, fill pattern, coverage mask) and
// rasterises into one attached 16-bit RGB565 pixel view with integer arithmetic only.
//
// The concrete canvas of the program is SurfaceCanvas, which derives from DepthCanvas, which
// derives from Canvas; the 26 virtual operations below keep their order in all three, followed
// by the virtual destructor.
#pragma once
#include <cstdint>

#include "display/pixel_view.h"
#include "draw/clipping.h"
#include "draw/draw_types.h"

namespace nivalo {

class GraphicsDevice;

// ---- Colours -------------------------------------------------------------------------------

// 0x00BBGGRR to RGB565; BlendRgb565 and BlendRgb565K come with the pixel view.
inline uint16_t ColorToRgb565(COLORREF c) { return ColourTo565(c); }

// ---- Fill patterns -------------------------------------------------------------------------

inline constexpr int FILL_PATTERN_COUNT = 12;
// 8 × 8 byte masks, row by row from the top, 1 = paint; anchored to the canvas origin.
extern const uint8_t* const FILL_PATTERNS[FILL_PATTERN_COUNT];

struct FillPattern {
  int32_t number = 0;
  int32_t maskWidth = 8;
  int32_t maskHeight = 8;
  uint8_t bytesPerElement = 1;
  uint8_t widthShift = 3;
  int32_t rowStride = 8;
  const uint8_t* mask = nullptr;
};

// One byte per view pixel; translucent solid lines blend a pixel only while its byte is 0.
struct CoverageMask {
  uint8_t* bytes = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  int32_t stride = 0;
  int32_t size = 0;
};

// Second form of the clip rectangle, read by the polygon fills and the rotated blit.
struct ClipSpans {
  int32_t left = 0, right = 0, top = 0, bottom = 0;
};

// A point of wide intermediate geometry (pen offsets of far-off end points).
struct WidePoint {
  int64_t x = 0;
  int64_t y = 0;
};

// ---- Polygon helpers -----------------------------------------------------------------------

enum PolygonClass : int {
  POLYGON_EMPTY = 0,
  POLYGON_GENERAL = 1,
  POLYGON_MONOTONE = 2,
  POLYGON_TRIANGLE = 3,  // fewer than four vertices
};
int ClassifyPolygon(const POINT* points, int count, int* outTop, int* outBottom);
int PolygonTopBottom(const POINT* points, int count, int* outTop, int* outBottom);
void SortInts(int32_t* values, int first, int last);
POINT* PolylineMeanPoint(POINT* out, const POINT* points, int count, int step);

// ---- Span and depth hooks --------------------------------------------------------------------
// While a depth canvas draws, its solid one-pixel lines and its polygon spans go through these
// (defined with the depth canvas and the bitmap blits); everything else of the line and fill
// cores is shared.

// A clipped one-pixel walk as the line core runs it: the first pixel (x, y), n further steps,
// the Bresenham error eps against major/minor, and the direction of each axis.
struct DepthLineWalk {
  uint8_t* pixel;
  int64_t majorStep, minorStep;  // bytes
  int64_t x, y;
  int64_t n, eps, major, minor;
  bool xMajor;
  int32_t sx, sy;  // +1 or -1
  uint16_t pen;
};
struct DepthTarget;
void WalkDepthLine(const DepthTarget& target, const DepthLineWalk& walk);

// Paints the polygon fills' spans instead of the brush (depth-tested fills, the rotated blit):
// row y, columns x0..x1 already inside the clip rectangle.
struct SpanHook {
  void (*paint)(const void* context, int64_t y, int64_t x0, int64_t x1);
  const void* context;
};

// Widths of pens and strokes come from style files; wider ones are drawn at this width, so a
// damaged style cannot make one segment walk billions of lines.
inline constexpr int32_t kMaxStrokeWidth = 4096;

// ---- Canvas --------------------------------------------------------------------------------

class Canvas {
 public:
  Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Virtual operations, in slot order.
  virtual GraphicsDevice* GetDevice();                                             // 0
  virtual PixelView* CreateBitmap(PixelView* out, int32_t width, int32_t height,
                                  int32_t bytesPerPixel, const COLORREF* colorKey);  // 1
  virtual int FreeBitmap(PixelView* bitmap);                                       // 2
  virtual bool Attach(const PixelView& view);                                      // 3
  virtual void Detach();                                                           // 4
  virtual bool SuspendDrawing();                                                   // 5
  virtual bool ResumeDrawing();                                                    // 6
  virtual bool IsAttached();                                                       // 7
  virtual bool SetClipRect(const RECT* rect);                                      // 8
  virtual uint32_t ColorToNative(COLORREF color, int32_t format);                  // 9
  virtual COLORREF NativeToColor(uint32_t native, int32_t format);                 // 10
  virtual int SetFillPattern(int32_t number);                                      // 11
  virtual int FillRect(const RECT& rect, COLORREF color);                          // 12
  virtual int DrawBitmapAt(const POINT* point, const PixelView& bitmap, const RECT* source);  // 13
  virtual int DrawBitmapKeyed(int32_t x, int32_t y, const PixelView& bitmap,
                              const RECT* source);                                 // 14
  virtual int DrawBitmapFlags(int32_t x, int32_t y, const PixelView& bitmap, uint32_t flags,
                              const RECT* source);                                 // 15
  virtual int DrawBitmapOpaque(int32_t x, int32_t y, const PixelView& bitmap,
                               const RECT* source);                                // 16
  virtual PixelView* CreateGreyCopy(PixelView* out, const PixelView& source);      // 17
  virtual int DrawBitmapRotatedAlpha(const POINT& point, const PixelView& bitmap, float degrees,
                                     int32_t alpha);                               // 18
  virtual int DrawBitmapRotatedKeyed(const POINT& point, const PixelView& bitmap,
                                     float degrees);                               // 19
  virtual bool ClearBitmap(PixelView& bitmap, COLORREF color);                     // 20
  virtual int DrawBitmapRotatedCosSinKeyed(const POINT& point, const PixelView& bitmap,
                                           const POINT& pivot, float cosine, float sine);  // 21
  virtual int DrawBitmapRotatedDegKeyed(const POINT& point, const PixelView& bitmap,
                                        const POINT& pivot, float degrees);        // 22
  virtual int DrawBitmapRotatedDeg(const POINT& point, const PixelView& bitmap,
                                   const POINT& pivot, float degrees, COLORREF key);  // 23
  virtual int DrawBitmapRotated(const POINT& point, const PixelView& bitmap, const POINT& pivot,
                                float cosine, float sine, COLORREF key);           // 24
  virtual bool CopyTo(PixelView& destination, const POINT& point, const RECT& source,
                      RECT* outWritten);                                           // 25
  virtual ~Canvas();

  // Pen, brush and state.
  int SetPenColor(COLORREF color);
  uint32_t GetPenColor() const { return penColor_; }
  bool SetBrushColor(COLORREF color);
  uint32_t GetBrushColor() const { return brushColor_; }
  void SetPenWidth(int32_t width) { penWidth_ = width; }
  int32_t GetPenWidth() const { return penWidth_; }
  void SetLineStipple(uint32_t mask) { stippleMask_ = mask; }
  uint32_t GetLineStipple() const { return stippleMask_; }
  int32_t GetStippleIndex() const { return stippleIndex_; }
  void SetAlpha(uint32_t alpha) { alpha_ = uint8_t(alpha); }
  uint8_t GetAlpha() const { return alpha_; }
  void SetAntialias(int on);
  void SetOptionBit1(int on);
  uint8_t GetOptions() const { return options_; }
  const RECT& GetClipRect() const { return clip_; }
  const ClipSpans& GetClipSpans() const { return clipSpans_; }
  const RECT& GetViewRect() const { return viewRect_; }
  const PixelView& GetView() const { return view_; }
  uint8_t* GetBitsInUse() const { return bits_; }
  const FillPattern& GetFillPattern() const { return pattern_; }
  void SetView(const PixelView& view);

  // Fills the whole attached view; 1 when filled or nothing to fill, 0 without pixels.
  int Clear(COLORREF color);

  // Rectangle fills, gradient, coverage mask.
  int FillBrushRect(const RECT& rect);
  void FillGradientRect(const RECT& rect, COLORREF color, int32_t alphaTop, int32_t alphaBottom);
  uint8_t* AllocCoverageMask();
  void ClearCoverageMask();
  const CoverageMask& GetCoverageMask() const { return mask_; }

  // Lines.
  int DrawThinPolyline(const POINT* points, int count, POINT* outPoints, int* outCount);
  int DrawSegment(POINT p1, POINT p2, CanvasSegment* outSegment, int* outCount);
  int DrawPolyline(const POINT* points, int count);
  int DrawPolylineCollect(const POINT* points, int count, POINT* outPoints, int* outCount);
  void DrawFrameRect(const RECT& rect);
  static int PerpendicularOffset(const POINT& p1, const POINT& p2, int32_t length, int32_t* outDx,
                                 int32_t* outDy);
  static void OffsetSegmentSideways(POINT* p1, POINT* p2, int32_t distance);

  // Outlined thick polylines: bands outline | inner | outline across the stroke.
  int DrawThickPolylineAA(const POINT* points, int count, int32_t innerWidth, int32_t outlineWidth,
                          uint32_t innerStipple, uint32_t outlineStipple, COLORREF innerColor,
                          COLORREF outlineColor, uint32_t flags, POINT* outPoints, int* outCount);
  int DrawThickPolylineAA16(const CanvasPoint16* points, int count, int32_t innerWidth,
                            int32_t outlineWidth, uint32_t innerStipple, uint32_t outlineStipple,
                            COLORREF innerColor, COLORREF outlineColor, uint32_t flags,
                            POINT* outPoints, int* outCount);

  // Area fills in the brush colour.
  int FillPolygon(const POINT* points, int count);
  int FillMonotonePolygon(const POINT* points, int count, int top, int bottom);
  int FillCircle(const POINT& centre, int32_t radius);
  int FillRing(const POINT& centre, int32_t innerRadius, int32_t outerRadius);

 protected:
  // How a line core writes its pixels: every write of the canvas state, or the opaque pen
  // writes only (thin polylines ignore alpha, coverage mask and antialias).
  enum class LineWrites { All, OpaqueOnly };
  // The one-pixel line from (x1, y1) to (x2, y2), (x1, y1) != (x2, y2), starting the stipple at
  // the current index; 1 when something was drawn. 64-bit end points let wide strokes offset
  // far-off points without overflow.
  int DrawLineCore(int64_t x1, int64_t y1, int64_t x2, int64_t y2, CanvasSegment* out,
                   LineWrites writes);
  // The parallel lines of an antialiased pen of width 2 to kMaxAntialiasedPen from the shifted
  // end points Q1, Q2 and the perpendicular offset: solid inside, blended at the outer edges.
  static constexpr int kMaxAntialiasedPen = 7;
  int DrawWideSegmentAntialiased(const POINT& p1, const POINT& p2, int64_t q1x, int64_t q1y,
                                 int64_t q2x, int64_t q2y, int32_t ox, int32_t oy);
  bool UsableCoverageMask() const;
  template <class P>
  int DrawThickPolylineT(const P* points, int count, int32_t innerWidth, int32_t outlineWidth,
                         uint32_t innerStipple, uint32_t outlineStipple, COLORREF innerColor,
                         COLORREF outlineColor, uint32_t flags, POINT* outPoints, int* outCount);
  template <class P>
  int FillMonotoneT(const P* points, int count, int top, int bottom);
  // Rows of the disc of outerRadius minus the disc of innerRadius (none when it is negative).
  int FillDiscRows(const POINT& centre, int32_t innerRadius, int32_t outerRadius);

  int32_t canvasFormat_ = PIXEL_FORMAT_565;
  uint8_t* bits_ = nullptr;      // the attached view's pixels while drawing is possible
  uint8_t* endOfBits_ = nullptr;
  uint8_t bytesPerPixel_ = 2;
  PixelView view_{};
  RECT clip_{};
  RECT viewRect_{};
  CoverageMask mask_{};
  uint8_t attached_ = 0;
  uint32_t suspendCount_ = 0;
  int32_t xStep_ = 0;
  int32_t yStep_ = 0;
  ClipSpans clipSpans_{};
  uint8_t alpha_ = 255;
  uint8_t options_ = 0;  // bit 0: antialias lines; bit 1: read by no drawing operation
  uint32_t brushColor_ = 0xFFFFFF;
  FillPattern pattern_{};
  uint32_t penColor_ = 0;
  uint32_t stippleMask_ = 0xFFFF;
  int32_t penWidth_ = 1;
  int32_t stippleIndex_ = 0;
  uint8_t insidePolyline_ = 0;
  // Set by the depth canvas around its operations: solid lines and fill spans are depth-tested.
  const DepthTarget* depth_ = nullptr;
  const SpanHook* spanHook_ = nullptr;
};

}  // namespace nivalo
