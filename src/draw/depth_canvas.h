// DepthCanvas: the canvas of the tilted map. It keeps a 16-bit depth cell per pixel of the
// attached view and draws lines and areas with a per-pixel depth test, so nearer geometry hides
// farther geometry whatever the drawing order. Depths grow toward the eye; a cleared cell (0)
// is infinitely far.
#pragma once
#include <cstdint>

#include "display/pixel_view.h"
#include "draw/canvas.h"

namespace nivalo {

// What the shared line and fill cores need to depth-test a pixel.
struct DepthTarget {
  uint8_t* cells;
  int32_t rowBytes;
  uint32_t maxDepth;
  float a, b, c;   // depth(x, y) = a·x + b·y + c, for lines
  int32_t A, B;    // per-pixel steps in 1/1024
  // Fills: the start row and its depth split into integer and 1/1024 parts.
  int64_t y0, I, F;
};

class DepthCanvas : public Canvas {
 public:
  DepthCanvas();
  ~DepthCanvas() override;

  bool Attach(const PixelView& view) override;

  void SetDepthPlane(const float* plane);
  const float* GetDepthPlane() const { return plane_; }
  // One unsigned 16-bit cell per pixel of the attached view; cleared by the caller (Clear)
  // before each tilted frame.
  PixelBuffer& GetDepthBuffer() { return depthBuffer_; }

  int DrawThinPolylineDepth(const POINT* points, int count, POINT* outPoints, int* outCount);
  int DrawSegmentDepth(POINT p1, POINT p2, CanvasSegment* outSegment, int* outCount);
  int DrawPolylineDepth(const POINT* points, int count);
  int DrawThickPolylineDepth(const POINT* points, int count, int32_t innerWidth,
                             int32_t outlineWidth, uint32_t innerStipple, uint32_t outlineStipple,
                             COLORREF innerColor, COLORREF outlineColor, POINT* outPoints,
                             int* outCount);
  int FillPolygonDepth(const POINT* points, int count, const float* plane);
  // -1 for top or bottom computes both.
  int FillMonotonePolygonDepth(const POINT* points, int count, int top, int bottom,
                               const float* plane);

  // True when pixels are attached and the depth buffer has cells of the view's size.
  bool DepthReady() const;

 protected:
  // Makes the depth buffer match a view of the given size (new cells only on a size change).
  void FitDepthBuffer(int32_t width, int32_t height);
  DepthTarget LineTarget() const;
  DepthTarget FillTarget(const float* plane, int64_t y0) const;

  PixelBuffer depthBuffer_;
  float plane_[3] = {0, 0, 0};

 private:
  friend int DrawBitmapRotatedFast(DepthCanvas& canvas, const POINT& point,
                                   const PixelView* bitmap, const POINT& pivot, float degrees,
                                   uint16_t depth, COLORREF key);
};

// Sets one of the canvas's hooks for the length of one operation.
template <class T>
struct HookScope {
  const T*& slot;
  HookScope(const T*& s, const T* value) : slot(s) { slot = value; }
  ~HookScope() { slot = nullptr; }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;
};

// Splits a single-precision depth into I = trunc(z) and F = trunc((z − I) × 1024), with z
// held to the range where both fit (far beyond any depth cell).
void SplitDepth(float z, int64_t* I, int64_t* F);

}  // namespace nivalo
