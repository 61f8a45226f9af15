// SurfaceCanvas: the concrete canvas of the program. A DepthCanvas whose target is a Surface of
// the graphics layer (normally the display's back buffer): kept locked while the canvas draws,
// unlocked around every operation that the graphics layer performs on it (blits, fills,
// rotated blits, clip changes). Its bitmaps are Surfaces of the same device.
//
// States: detached (no pixels) → attached and locked ⇄ suspended (count > 0, unlocked, no
// pixels) → detached by Detach. Suspensions nest.
#pragma once
#include "draw/depth_canvas.h"

namespace nivalo {

class GraphicsDevice;
class DisplaySurface;

class SurfaceCanvas : public DepthCanvas {
 public:
  SurfaceCanvas(GraphicsDevice* device, DisplaySurface* display);
  ~SurfaceCanvas() override;

  GraphicsDevice* GetDevice() override;
  PixelView* CreateBitmap(PixelView* out, int32_t width, int32_t height, int32_t bytesPerPixel,
                          const COLORREF* colorKey) override;
  int FreeBitmap(PixelView* bitmap) override;
  bool Attach(const PixelView& view) override;
  void Detach() override;
  bool SuspendDrawing() override;
  bool ResumeDrawing() override;
  bool SetClipRect(const RECT* rect) override;
  int SetFillPattern(int32_t number) override;
  // 1 when the surface fill happened, 0 otherwise.
  int FillRect(const RECT& rect, COLORREF color) override;
  // 1 when the surface blit happened, 0 otherwise. A bitmap without a surface is drawn by the
  // canvas's own copy.
  int DrawBitmapKeyed(int32_t x, int32_t y, const PixelView& bitmap, const RECT* source) override;
  int DrawBitmapFlags(int32_t x, int32_t y, const PixelView& bitmap, uint32_t flags,
                      const RECT* source) override;
  PixelView* CreateGreyCopy(PixelView* out, const PixelView& source) override;
  int DrawBitmapRotatedAlpha(const POINT& point, const PixelView& bitmap, float degrees,
                             int32_t alpha) override;
  int DrawBitmapRotatedKeyed(const POINT& point, const PixelView& bitmap, float degrees) override;
  bool ClearBitmap(PixelView& bitmap, COLORREF color) override;
  int DrawBitmapRotatedDeg(const POINT& point, const PixelView& bitmap, const POINT& pivot,
                           float degrees, COLORREF key) override;
  int DrawBitmapRotated(const POINT& point, const PixelView& bitmap, const POINT& pivot,
                        float cosine, float sine, COLORREF key) override;
  bool CopyTo(PixelView& destination, const POINT& point, const RECT& source,
              RECT* outWritten) override;

  const PixelView& LockRecord() const { return lock_; }
  uint32_t SuspendCount() const { return suspendCount_; }

 private:
  // Locks the target into the lock record and takes its pixels; false (no pixels) on failure.
  bool LockTarget();
  // A rotated stretch blit of the whole bitmap about `point`, with the given extra flags.
  int StretchRotated(const POINT& point, const PixelView& bitmap, float degrees, uint32_t flags,
                     uint32_t alpha);

  GraphicsDevice* device_;
  PixelView lock_{};
};

}  // namespace nivalo
