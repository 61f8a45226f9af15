// A 16-bit pixel buffer laid out like the display's memory, with colour key and clip.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "display/graphics.h"
#include "display/pixel_view.h"

namespace nivalo {

class GraphicsDevice;
struct DeviceState;

// The device context a surface lends its pixels through: a top-down 16-bit DIB with rows of
// even width and the display's channel masks.
struct DeviceContext {
  int32_t width = 0;   // even(surface width)
  int32_t height = 0;
  uint32_t masks[3] = {0, 0, 0};
  int32_t logPixelsY = 96;  // the vertical dots per inch the drawing engine asks for
  std::vector<uint16_t> bits;
};
using HDC = DeviceContext*;

// Layout of a surface in its buffer: pixel (x, y) is pixels[origin + x * xStep + y * yStep].
struct SurfaceLayout {
  int32_t xStep = 0;
  int32_t yStep = 0;
  int32_t origin = 0;
  bool operator==(const SurfaceLayout&) const = default;
};

// The layout table: orientation o, native size W x H, native steps a (along a row) and b
// (between rows), in pixels. A zero step gives the all-zero layout.
SurfaceLayout LayoutFromPitches(uint32_t o, int32_t W, int32_t H, int32_t a, int32_t b);
// The native steps of a system-memory surface of native size W x H whose memory follows a
// display with pitches of the given signs.
void SystemSurfaceSteps(int32_t xPitch, int32_t yPitch, int32_t W, int32_t H, int32_t& a,
                        int32_t& b);

// Clip of a line against an exclusive rectangle (Cohen-Sutherland); false when it is gone.
// An empty rectangle accepts every line.
bool ClipLine(const RECT& clip, int32_t& x0, int32_t& y0, int32_t& x1, int32_t& y1);

class Surface;
// The clip drawing applies: the surface's own, or on a surface that skips the bounds check at
// least the surface itself, so nothing is ever written outside the buffer.
RECT SurfaceEffectiveClip(const Surface& s);

class Surface {
 public:
  explicit Surface(GraphicsDevice* device);
  virtual ~Surface();
  Surface(const Surface&) = delete;
  Surface& operator=(const Surface&) = delete;

  HRESULT Create(uint32_t flags, int32_t width, int32_t height);
  HRESULT Release() { return Create(0, 0, 0); }
  int32_t GetWidth() const { return width_; }
  int32_t GetHeight() const { return height_; }
  HRESULT SetColourKey(COLORREF key) {
    colourKey_ = key;
    return GFX_OK;
  }
  HRESULT GetColourKey(COLORREF* out) const;
  HRESULT SetClipRect(const RECT* rect);
  HRESULT Lock(PixelView* out);
  HRESULT Unlock();
  HRESULT GetDC(HDC* out);
  HRESULT ReleaseDC(HDC dc);
  HRESULT ColourToNative(COLORREF colour, uint32_t* out) const;
  HRESULT IsDisplayMemory() const;
  HRESULT CheckDisplayMemory() const;

  // Image loading; defined with the image decoders.
  HRESULT LoadFile(uint32_t flags, const char16_t* path);
  HRESULT LoadResource(uint32_t flags, void* module, uint32_t id, uint32_t type);

  // Drawing (exclusive rectangles; null = the whole surface).
  HRESULT FillRect(const RECT* rect, COLORREF colour, uint32_t flags, const BlitParams* args);
  HRESULT DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, COLORREF colour,
                   uint32_t flags, const BlitParams* args);
  HRESULT DrawRect(const RECT* rect, COLORREF colour, uint32_t flags, const BlitParams* args);
  HRESULT Blit(int32_t x, int32_t y, Surface* src, const RECT* srcRect, uint32_t flags,
               const BlitParams* params);
  HRESULT StretchBlit(const RECT* dstRect, Surface* src, const RECT* srcRect, uint32_t flags,
                      const BlitParams* params);

  // Read access for the rest of the subsystem and for tests.
  GraphicsDevice* device() const { return device_; }
  uint32_t kind() const { return kind_; }
  uint32_t flags() const { return flags_; }
  const SurfaceLayout& layout() const { return layout_; }
  uint32_t bufferSize() const { return bufferSize_; }
  uint32_t stamp() const { return stamp_; }
  const RECT& clipRect() const { return clip_; }
  COLORREF colourKey() const { return colourKey_; }
  uint16_t* pixels() const { return pixels_; }
  bool HasPixels() const { return pixels_ != nullptr; }
  // Pixel (x, y) in logical coordinates; the caller keeps x, y inside the surface.
  uint16_t* PixelAddress(int32_t x, int32_t y) const {
    return pixels_ + (layout_.origin + int64_t(x) * layout_.xStep + int64_t(y) * layout_.yStep);
  }
  uint16_t PixelAt(int32_t x, int32_t y) const { return *PixelAddress(x, y); }

 protected:
  DeviceState* state() const;
  // Frees pixels, DC and DIB and resets every field but the colour key.
  void CleanUp();
  // Recomputes the system-memory layout for the current orientation.
  void LayoutSystemSurface();
  // Pixels, not locked, display open, stamp current (the common checks without orientation).
  HRESULT CheckUsable() const;
  // The common checks of a drawing target.
  HRESULT CheckTarget() const;
  bool FrameBufferHasPadding() const;

  GraphicsDevice* device_;
  uint32_t kind_ = SURFACE_KIND_ORDINARY;
  uint32_t flags_ = 0;
  int32_t width_ = 0;
  int32_t height_ = 0;
  SurfaceLayout layout_;
  uint32_t bufferSize_ = 0;
  uint32_t stamp_ = 0;
  COLORREF colourKey_ = 0;
  RECT clip_;
  uint16_t* pixels_ = nullptr;
  std::unique_ptr<uint16_t[]> storage_;  // owned pixels of an ordinary surface
  std::unique_ptr<DeviceContext> dc_;

  friend class DisplaySurface;
};

}  // namespace nivalo
