/*
 * Allocates a surface's 16-bit pixels, lays them out to follow the display's pitch signs and
 * orientation, and controls access to them. Create computes the layout and stamps it with the
 * current orientation; Lock, GetDC and SetClipRect compare that stamp, so after a rotation they
 * answer GFX_E_WRONG_MODE until Create runs again. Lock and GetDC share the SURFACE_LOCKED flag,
 * which is why each must be paired with its own release before the other can succeed.
 */
#include "display/surface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "display/graphics_device.h"
#include "display/pixel_ops.h"

namespace nivalo {

// Each row lists the layouts for 0, 90, 270 and 180 degrees, with the origin chosen so that the
// lowest pixel of the buffer is at offset 0. For W = 4, H = 3, a = 1, b = 4 the 90 degree layout
// is {-4, 1, 8}: the logical 3 x 4 surface starts at the last native row, x steps back a row and y
// steps along it, covering offsets 0 to 11.
SurfaceLayout LayoutFromPitches(uint32_t o, int32_t W, int32_t H, int32_t a, int32_t b) {
  if (a == 0 || b == 0) return {};
  const int32_t wa = (W - 1) * a, hb = (H - 1) * b;
  struct Row {
    SurfaceLayout o1, o2, o4, o8;
  };
  Row row;
  // The origins write the span of the contiguous axis as H - 1 here and W - 1 where the signs
  // agree, so they rely on that axis having step 1 or -1, as SystemSurfaceSteps gives it.
  if (a > 0 && b < 0) {
    row = {{a, b, H - 1}, {-b, a, 0}, {b, -a, H - 1 + wa}, {-a, -b, wa}};
  } else if (a < 0 && b > 0) {
    row = {{a, b, -wa}, {-b, a, H - 1 - wa}, {b, -a, 0}, {-a, -b, H - 1}};
  } else if (a > 0 && b > 0) {
    row = {{a, b, 0}, {-b, a, hb}, {b, -a, W - 1}, {-a, -b, W - 1 + hb}};
  } else {
    row = {{a, b, W - 1 - hb}, {-b, a, W - 1}, {b, -a, -hb}, {-a, -b, 0}};
  }
  switch (o) {
    case ORIENT_0: return row.o1;
    case ORIENT_90: return row.o2;
    case ORIENT_270: return row.o4;
    case ORIENT_180: return row.o8;
    default: return {};
  }
}

// Only the signs of the pitches matter. One axis gets a step of one pixel, the other a line length
// rounded up to even: a 5 x 3 surface gets a = 1, b = 6 when both are positive, and a = 4, b = -1
// when only yPitch is negative. A zero pitch leaves both steps zero, and with them the layout.
void SystemSurfaceSteps(int32_t xPitch, int32_t yPitch, int32_t W, int32_t H, int32_t& a,
                        int32_t& b) {
  a = b = 0;
  if (xPitch > 0 && yPitch < 0) {
    a = EvenUp(H);
    b = -1;
  } else if (xPitch < 0 && yPitch > 0) {
    a = -EvenUp(H);
    b = 1;
  } else if (xPitch > 0 && yPitch > 0) {
    a = 1;
    b = EvenUp(W);
  } else if (xPitch < 0 && yPitch < 0) {
    a = -1;
    b = -EvenUp(W);
  }
}

Surface::Surface(GraphicsDevice* device) : device_(device) {}

Surface::~Surface() { CleanUp(); }

DeviceState* Surface::state() const { return device_ ? device_->state() : nullptr; }

void Surface::CleanUp() {
  dc_.reset();
  storage_.reset();
  // Points into storage_, so it goes with it; null is what the other methods read as not
  // initialised.
  pixels_ = nullptr;
  kind_ = SURFACE_KIND_ORDINARY;
  flags_ = 0;
  width_ = height_ = 0;
  layout_ = {};
  bufferSize_ = 0;
  stamp_ = ORIENT_0;
  clip_ = {};
}

void Surface::LayoutSystemSurface() {
  const DeviceState* s = state();
  const uint32_t o = s->currentOrientation;
  // The steps need the native size: when the axes are swapped, a logical 320 x 240 surface is 240
  // x 320 in memory.
  const int32_t W = SwapsAxes(o) ? height_ : width_;
  const int32_t H = SwapsAxes(o) ? width_ : height_;
  int32_t a, b;
  SystemSurfaceSteps(s->xPitch, s->yPitch, W, H, a, b);
  layout_ = LayoutFromPitches(o, W, H, a, b);
  stamp_ = o;
}

HRESULT Surface::CheckUsable() const {
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  const DeviceState* s = state();
  if (!s || !s->open || stamp_ != s->currentOrientation) return GFX_E_WRONG_MODE;
  return GFX_OK;
}

HRESULT Surface::CheckTarget() const {
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  if (flags_ & SURFACE_NATIVE_ORIENTATION) return GFX_E_NATIVE_ORIENTATION;
  const DeviceState* s = state();
  if (!s || !s->open || stamp_ != s->currentOrientation) return GFX_E_WRONG_MODE;
  return GFX_OK;
}

bool Surface::FrameBufferHasPadding() const {
  if (kind_ != SURFACE_KIND_DISPLAY) return false;
  const DeviceState* s = state();
  // Pitches are in bytes at two per pixel: for a height of 320 an xPitch of 640 is tight, while
  // 1024 leaves gaps. The whole-buffer fill and copy are skipped then, as they would run through
  // the gaps.
  return std::abs(s->xPitch) > 2 * s->height || std::abs(s->yPitch) > 2 * s->width;
}

HRESULT Surface::Create(uint32_t flags, int32_t width, int32_t height) {
  DeviceState* s = state();
  if (!s || !s->open) return GFX_E_WRONG_MODE;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  if (kind_ == SURFACE_KIND_DISPLAY) return GFX_E_DISPLAY_SURFACE;
  if (flags & ~0xF0Fu) return GFX_E_INVALIDARG;
  if (!(flags & SURFACE_MEMORY_KINDS)) flags |= SURFACE_SYSTEM_MEMORY;
  // Of 0x400 and 0x800 at most one may be set, and only along with 0x200, which in turn excludes
  // 0x100 and 0x8.
  if ((flags & 0x100) && (flags & 0x200)) return GFX_E_INVALIDARG;
  if ((flags & 0x400) && (flags & 0x800)) return GFX_E_INVALIDARG;
  if ((flags & 0xC00) && !(flags & 0x200)) return GFX_E_INVALIDARG;
  if ((flags & 0x8) && (flags & 0x200)) return GFX_E_INVALIDARG;
  // Sizes may come from image headers: negative ones are refused before any arithmetic.
  if (width < 0 || height < 0) return GFX_E_INVALIDARG;

  const bool sameKind = (flags & SURFACE_MEMORY_KINDS) == (flags_ & SURFACE_MEMORY_KINDS) &&
                        (flags & SURFACE_SYSTEM_MEMORY) && storage_;
  if (sameKind && width != 0 && height != 0 && width == width_ && height == height_) {
    flags_ = flags;
  } else if (sameKind && width != 0 && height != 0 && width == height_ && height == width_) {
    // The rounded area is the same either way round, so a 240 x 320 buffer serves 320 x 240. The
    // clip was made for the old shape and is dropped.
    clip_ = {};
    width_ = width;
    height_ = height;
    flags_ = flags;
  } else {
    // From here on a failure leaves the surface empty, not as it was. Release also ends here,
    // through the 0 x 0 size.
    CleanUp();
    if (width == 0 && height == 0) return GFX_OK;
    if (flags & SURFACE_DISPLAY_MEMORY) return GFX_E_UNSUPPORTED;
    auto even = [](int32_t n) { return (uint64_t(n) + 1) & ~uint64_t(1); };
    // A 3 x 5 surface takes 4 * 6 * 2 = 48 bytes. Even two sizes of INT32_MAX give 2^63, which 64
    // bits still hold, so the limit check below sees the true value.
    const uint64_t bytes = even(width) * even(height) * 2;
    if (bytes > 0xFFFFFFFFu) return GFX_E_OUTOFMEMORY;
    // If just one side is zero the byte count is 0, yet one pixel is allocated so that pixels_ is
    // not null.
    const size_t count = std::max<size_t>(bytes / 2, 1);
    storage_.reset(new (std::nothrow) uint16_t[count]);
    if (!storage_) return GFX_E_OUTOFMEMORY;
    pixels_ = storage_.get();
    bufferSize_ = static_cast<uint32_t>(bytes);
    width_ = width;
    height_ = height;
    flags_ = flags;
  }
  // Needed for a reused buffer too, since the orientation may have changed since its last stamp.
  // Without SURFACE_CLEAR a new buffer has indeterminate contents and a reused one keeps its old
  // values.
  LayoutSystemSurface();
  if (flags & SURFACE_CLEAR) std::memset(pixels_, 0, bufferSize_);
  return GFX_OK;
}

HRESULT Surface::GetColourKey(COLORREF* out) const {
  if (!out) return GFX_E_INVALIDARG;
  *out = colourKey_;
  return GFX_OK;
}

HRESULT Surface::SetClipRect(const RECT* rect) {
  if (HRESULT hr = CheckUsable(); hr != GFX_OK) return hr;
  const RECT r = rect ? *rect : RECT{0, 0, width_, height_};
  // Reversed edges are sorted before limiting: {50, 10, 20, 40} becomes {20, 10, 50, 40}.
  clip_.left = std::max(std::min(r.left, r.right), 0);
  clip_.top = std::max(std::min(r.top, r.bottom), 0);
  clip_.right = std::min(std::max(r.left, r.right), width_);
  clip_.bottom = std::min(std::max(r.top, r.bottom), height_);
  return GFX_OK;
}

HRESULT Surface::Lock(PixelView* out) {
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  if (!out) return GFX_E_INVALIDARG;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  const DeviceState* s = state();
  if (!s || !s->open || stamp_ != s->currentOrientation) return GFX_E_WRONG_MODE;
  out->width = width_;
  out->height = height_;
  // The layout counts pixels, a view counts bytes. Its `bits` is the logical pixel (0, 0), which
  // need not be the lowest address.
  out->xStep = layout_.xStep * 2;
  out->yStep = layout_.yStep * 2;
  out->bits = reinterpret_cast<uint8_t*>(pixels_ + layout_.origin);
  if (s->format & FORMAT_555) {
    out->format = PIXEL_FORMAT_555;
  } else if (s->format & FORMAT_565) {
    out->format = PIXEL_FORMAT_565;
  } else if (s->format & FORMAT_444) {
    out->format = PIXEL_FORMAT_444;
  }
  flags_ |= SURFACE_LOCKED;
  return GFX_OK;
}

HRESULT Surface::Unlock() {
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  if (!(flags_ & SURFACE_LOCKED)) return GFX_E_WRONG_STATE;
  // The pixels lent through GetDC are copied back only by ReleaseDC, so the lock must hold until
  // then.
  if (dc_) return GFX_E_DC_OUT;
  flags_ &= ~SURFACE_LOCKED;
  return GFX_OK;
}

HRESULT Surface::GetDC(HDC* out) {
  if (!out) return GFX_E_INVALIDARG;
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  const DeviceState* s = state();
  if (!s || !s->open || stamp_ != s->currentOrientation) return GFX_E_WRONG_MODE;
  std::unique_ptr<DeviceContext> dc(new (std::nothrow) DeviceContext);
  if (!dc) return GFX_E_OUTOFMEMORY;
  // DIB rows end on four bytes, which is an even number of 16-bit pixels.
  dc->width = EvenUp(width_);
  dc->height = height_;
  if (s->format & FORMAT_555) {
    dc->masks[0] = 0x7C00, dc->masks[1] = 0x03E0, dc->masks[2] = 0x001F;
  } else {
    dc->masks[0] = 0xF800, dc->masks[1] = 0x07E0, dc->masks[2] = 0x001F;
  }
  dc->bits.assign(size_t(dc->width) * size_t(dc->height), 0);
  // The context works on a copy in plain top-down order, whatever the layout; nothing drawn there
  // reaches the surface before ReleaseDC. The surface keeps ownership, so the handle ends with
  // ReleaseDC or CleanUp.
  CopyPixels16(dc->bits.data(), 1, dc->width, PixelAddress(0, 0), layout_.xStep, layout_.yStep,
               width_, height_);
  *out = dc.get();
  dc_ = std::move(dc);
  flags_ |= SURFACE_LOCKED;
  return GFX_OK;
}

HRESULT Surface::ReleaseDC(HDC dc) {
  if (!dc) return GFX_E_INVALIDARG;
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  // Without dc_ the lock came from Lock and must be ended by Unlock.
  if (!(flags_ & SURFACE_LOCKED) || !dc_) return GFX_E_WRONG_STATE;
  CopyPixels16(PixelAddress(0, 0), layout_.xStep, layout_.yStep, dc_->bits.data(), 1, dc_->width,
               width_, height_);
  dc_.reset();
  flags_ &= ~SURFACE_LOCKED;
  return GFX_OK;
}

HRESULT Surface::ColourToNative(COLORREF colour, uint32_t* out) const {
  if (!out) return GFX_E_INVALIDARG;
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  const DeviceState* s = state();
  if (!s || !s->open || !s->Is565()) return GFX_E_WRONG_MODE;
  *out = ColourTo565(colour);
  return GFX_OK;
}

HRESULT Surface::IsDisplayMemory() const {
  return (flags_ & SURFACE_DISPLAY_MEMORY) ? GFX_OK : GFX_E_NOT_DISPLAY_MEMORY;
}

HRESULT Surface::CheckDisplayMemory() const {
  if (HRESULT hr = IsDisplayMemory(); hr != GFX_OK) return hr;
  return CheckUsable();
}

}  // namespace nivalo
