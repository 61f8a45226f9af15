// Blits and fills on raw pixel views in 16-bit 444, 555 or 565 memory, and the plain pixel
// buffer. Steps are bytes and may be negative; every pixel is read and written through them.
#include "display/pixel_view.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace nivalo {

namespace {

// Red and blue share one lane and green has the other, so the gaps between them take up the spill
// of the products. A difference may wrap below zero; the final masks keep the right bits. The
// weight is alpha >> 4 in sixteenths: alpha 128 gives 8, so a channel of 15 over 0 becomes 7.
uint16_t BlendRgb444(uint32_t source, uint32_t under, uint32_t alpha) {
  const uint32_t k = (alpha & 0xFF) >> 4;
  const uint32_t ua = under & 0x0F0F, ub = under & 0x00F0;
  const uint32_t a = (ua + ((((source & 0x0F0F) - ua) * k) >> 4)) & 0x0F0F;
  const uint32_t b = (ub + ((((source & 0x00F0) - ub) * k) >> 4)) & 0x00F0;
  return static_cast<uint16_t>(a | b);
}
using BlendFunction = uint16_t (*)(uint32_t, uint32_t, uint32_t);

// The 64-bit coordinates keep the products with the steps from overflowing 32 bits.
uint8_t* PixelAt(const PixelView& v, int64_t x, int64_t y) {
  return v.bits + y * v.yStep + x * v.xStep;
}
// memcpy needs no alignment and keeps within the aliasing rules, which a cast of the byte pointer
// would not.
uint16_t Load(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}
void Store(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }

// Inclusive intersection; false when empty.
bool Intersect(const RECT& a, const RECT& b, RECT* out) {
  const RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
               std::min(a.bottom, b.bottom)};
  // Bounds are inclusive: left == right is still one column, so only crossed edges mean empty.
  if (r.left > r.right || r.top > r.bottom) return false;
  *out = r;
  return true;
}

// Keeps coordinates far from overflow: views and rectangles never come near this.
int32_t Bound(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -(1 << 30), 1 << 30)); }

}  // namespace

void PixelView::Allocate(PixelView* view, int32_t width, int32_t height, int32_t bytesPerPixel,
                         int32_t format, const COLORREF* colorKey) {
  if (!view) return;
  *view = PixelView{};
  view->width = width;
  view->height = height;
  view->xStep = bytesPerPixel;
  // Rows are padded to a multiple of 4 pixels: width 5 at 2 bytes gives a step of 16.
  view->yStep = ((width + 3) & ~3) * bytesPerPixel;
  view->format = format;
  view->colorKey = colorKey ? *colorKey : 0;
  // A refused size leaves the other fields filled in, so null bits are the sign of failure.
  if (width < 0 || height < 0 || bytesPerPixel <= 0) return;
  const uint64_t bytes = uint64_t((width + 3) & ~3) * uint64_t(bytesPerPixel) * uint64_t(height);
  if (bytes > 0x7FFFFFFF) return;
  // An empty view still gets one byte, which keeps null bits meaning failure.
  view->bits = new (std::nothrow) uint8_t[std::max<uint64_t>(bytes, 1)];
}

void PixelView::Free(PixelView* view) {
  if (!view) return;
  // Memory of a view with an owner belongs to that surface; here the view is just reset.
  if (!view->owner) delete[] view->bits;
  *view = PixelView{};
}

int PixelView::FillRect(const PixelView* view, const RECT* rect, COLORREF colour) {
  if (!view || !view->bits) return -1;
  RECT r;
  // A null rectangle counts as a miss, not as the whole view.
  if (!rect || !Intersect(*rect, RECT{0, 0, view->width - 1, view->height - 1}, &r)) return 1;
  const uint16_t value = static_cast<uint16_t>(ColorToNativeFormat(colour, view->format));
  for (int32_t y = r.top; y <= r.bottom; ++y) {
    for (int32_t x = r.left; x <= r.right; ++x) Store(PixelAt(*view, x, y), value);
  }
  return 0;
}

// Clips the source rectangle to its view and the placed rectangle to the destination, then
// intersects the two relative to a common origin. Source columns 0..9 drawn at x -3 into a view 5
// wide are placed at -3..6, clipped to 0..4, which is 3..7 relative to the source, and come back
// as 0..4.
bool ClipBlitRects(const PixelView& dst, const POINT& point, const PixelView& src,
                   const RECT& srcRect, RECT* out) {
  *out = RECT{};
  RECT s;
  if (!Intersect(srcRect, RECT{0, 0, src.width - 1, src.height - 1}, &s)) return false;
  // Placed from the unclipped srcRect, so columns cut off at the source's left edge leave a gap
  // instead of shifting the picture.
  const RECT placed{point.x, point.y, Bound(int64_t(point.x) + srcRect.right - srcRect.left),
                    Bound(int64_t(point.y) + srcRect.bottom - srcRect.top)};
  RECT d;
  if (!Intersect(placed, RECT{0, 0, dst.width - 1, dst.height - 1}, &d)) return false;
  // Both to the source rectangle's origin, intersected, back to the destination.
  const RECT sRel{Bound(int64_t(s.left) - srcRect.left), Bound(int64_t(s.top) - srcRect.top),
                  Bound(int64_t(s.right) - srcRect.left), Bound(int64_t(s.bottom) - srcRect.top)};
  const RECT dRel{d.left - point.x, d.top - point.y, d.right - point.x, d.bottom - point.y};
  RECT both;
  if (!Intersect(sRel, dRel, &both)) return false;
  *out = RECT{both.left + point.x, both.top + point.y, both.right + point.x, both.bottom + point.y};
  return true;
}

int PixelView::Blit(const PixelView* dst, const POINT* point, const PixelView* src,
                    const RECT* srcRect, uint32_t flags, const BlitParams* params,
                    RECT* outRect) {
  if (outRect) *outRect = RECT{};
  if (!dst || !src || !point || !srcRect || !dst->bits || !src->bits) return -1;
  BlendFunction blend = nullptr;
  if (params && (flags & BLIT_ALPHA)) {
    switch (src->format) {
      case PIXEL_FORMAT_565:
      case PIXEL_FORMAT_555: blend = BlendRgb565; break;
      case PIXEL_FORMAT_444: blend = BlendRgb444; break;
      default: return -1;
    }
  }
  RECT d;
  if (!ClipBlitRects(*dst, *point, *src, *srcRect, &d)) return 1;
  const bool keyed = flags & BLIT_COLOUR_KEY;
  // Key and solid colour take the source's format and pixels are stored unconverted, so both views
  // must hold the same format.
  const uint16_t key = static_cast<uint16_t>(ColorToNativeFormat(src->colorKey, src->format));
  const bool solid = params && (flags & BLIT_SOLID_COLOUR);
  const uint16_t colour =
      solid ? static_cast<uint16_t>(ColorToNativeFormat(params->word[0], src->format)) : 0;
  const uint32_t alpha = params ? params->word[1] : 0;
  // Set once something will be drawn; failures and misses leave the zero rectangle from the top.
  if (outRect) *outRect = d;

  // Missing params drop a solid colour or alpha that the flags ask for, leaving a copy that still
  // honours the key.
  const bool plainCopy = !params || flags == 0 || flags == BLIT_COLOUR_KEY;
  // Source pixel of destination (x, y).
  const int64_t dx = int64_t(srcRect->left) - point->x, dy = int64_t(srcRect->top) - point->y;
  for (int32_t y = d.top; y <= d.bottom; ++y) {
    // dx and dy turn destination into source coordinates: srcRect left 4 drawn at x 10 gives dx
    // -6, so column 10 reads source column 4.
    const uint8_t* sp = PixelAt(*src, d.left + dx, y + dy);
    uint8_t* dp = PixelAt(*dst, d.left, y);
    for (int32_t x = d.left; x <= d.right; ++x, sp += src->xStep, dp += dst->xStep) {
      const uint16_t s = Load(sp);
      if (keyed && s == key) continue;
      if (plainCopy) {
        Store(dp, s);
      } else if (blend) {
        Store(dp, blend(s, solid ? colour : Load(dp), alpha));
      } else {
        Store(dp, solid ? colour : s);
      }
    }
  }
  return 0;
}

PixelBuffer::~PixelBuffer() { delete[] bits; }

bool PixelBuffer::CreateWithDepth(int32_t w, int32_t h, int32_t bytes) {
  if (bytes == 0) return false;
  // The old cells go first, so a refused size or failed allocation below leaves bits null.
  delete[] bits;
  bits = nullptr;
  uint8_t shift = 0;
  // Counts halvings down to 1, which rounds down to a power of two: 3 bytes give shift 1, a 2-byte
  // cell.
  for (uint32_t v = static_cast<uint16_t>(bytes); v > 1; v >>= 1) ++shift;
  log2Bytes = shift;
  // The cap keeps the value within its 8-bit field: 1 << 7 is 128, while 1 << 8 would become 0.
  bytesPerCell = static_cast<uint8_t>(1u << std::min<uint8_t>(shift, 7));
  const uint32_t cell = 1u << shift;
  width = w;
  height = h;
  rowBytes = static_cast<int32_t>(cell * uint32_t(std::max(w, 0)));
  // Shifting a 32-bit value by 32 is undefined, so cells of 4 bytes and up take the full mask
  // directly; 2-byte cells get 0xFFFF.
  valueMask = cell >= 4 ? 0xFFFFFFFFu : (1u << (8 * cell)) - 1;
  const uint64_t total = uint64_t(cell) * uint64_t(std::max(w, 0)) * uint64_t(std::max(h, 0));
  size = 0;
  if (w < 0 || h < 0 || total > 0x7FFFFFFF) return false;
  size = static_cast<uint32_t>(total);
  bits = new (std::nothrow) uint8_t[std::max<uint64_t>(total, 1)];
  return bits != nullptr;
}

void PixelBuffer::Clear() {
  // After a failed allocation size may be set while bits is null, so bits is what is tested.
  if (bits) std::memset(bits, 0, size);
}

}  // namespace nivalo
