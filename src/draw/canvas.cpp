/*
 * Holds the canvas state and the fills that need nothing else. Attach copies a pixel view and
 * derives the steps, the inclusive view rectangle and a clip that starts out as the whole view.
 * bits_ is the drawing switch: Detach and SuspendDrawing null it, while view_ keeps its own
 * pointer, from which ResumeDrawing restores it. Pen and brush colours are converted to native
 * pixels when they are set, and the gradient fill converts each pixel to COLORREF and back to mix
 * it.
 */
#include "draw/canvas.h"

#include <cstring>
#include <new>

#include "draw/trig.h"

namespace nivalo {

namespace {
// Rows top to bottom, one byte per pixel.
#define ROW(b7, b6, b5, b4, b3, b2, b1, b0) b7, b6, b5, b4, b3, b2, b1, b0
const uint8_t kSolid[64] = {ROW(1, 1, 1, 1, 1, 1, 1, 1), ROW(1, 1, 1, 1, 1, 1, 1, 1),
                            ROW(1, 1, 1, 1, 1, 1, 1, 1), ROW(1, 1, 1, 1, 1, 1, 1, 1),
                            ROW(1, 1, 1, 1, 1, 1, 1, 1), ROW(1, 1, 1, 1, 1, 1, 1, 1),
                            ROW(1, 1, 1, 1, 1, 1, 1, 1), ROW(1, 1, 1, 1, 1, 1, 1, 1)};
const uint8_t kEmpty[64] = {};
// One row is given and the other 56 bytes are zero-initialised, so one row in eight is painted.
const uint8_t kHorizontal[64] = {ROW(1, 1, 1, 1, 1, 1, 1, 1)};
const uint8_t kVertical[64] = {ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0),
                               ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0),
                               ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0),
                               ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0)};
// The diagonal repeats every four pixels: row 0 paints columns 0 and 4, row 1 columns 3 and 7.
// kRising8 has one such line per eight pixels.
const uint8_t kRising4[64] = {ROW(1, 0, 0, 0, 1, 0, 0, 0), ROW(0, 0, 0, 1, 0, 0, 0, 1),
                              ROW(0, 0, 1, 0, 0, 0, 1, 0), ROW(0, 1, 0, 0, 0, 1, 0, 0),
                              ROW(1, 0, 0, 0, 1, 0, 0, 0), ROW(0, 0, 0, 1, 0, 0, 0, 1),
                              ROW(0, 0, 1, 0, 0, 0, 1, 0), ROW(0, 1, 0, 0, 0, 1, 0, 0)};
const uint8_t kRising8[64] = {ROW(0, 0, 0, 0, 0, 0, 0, 1), ROW(0, 0, 0, 0, 0, 0, 1, 0),
                              ROW(0, 0, 0, 0, 0, 1, 0, 0), ROW(0, 0, 0, 0, 1, 0, 0, 0),
                              ROW(0, 0, 0, 1, 0, 0, 0, 0), ROW(0, 0, 1, 0, 0, 0, 0, 0),
                              ROW(0, 1, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0)};
const uint8_t kFalling4[64] = {ROW(1, 0, 0, 0, 1, 0, 0, 0), ROW(0, 1, 0, 0, 0, 1, 0, 0),
                               ROW(0, 0, 1, 0, 0, 0, 1, 0), ROW(0, 0, 0, 1, 0, 0, 0, 1),
                               ROW(1, 0, 0, 0, 1, 0, 0, 0), ROW(0, 1, 0, 0, 0, 1, 0, 0),
                               ROW(0, 0, 1, 0, 0, 0, 1, 0), ROW(0, 0, 0, 1, 0, 0, 0, 1)};
const uint8_t kFalling8[64] = {ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(0, 1, 0, 0, 0, 0, 0, 0),
                               ROW(0, 0, 1, 0, 0, 0, 0, 0), ROW(0, 0, 0, 1, 0, 0, 0, 0),
                               ROW(0, 0, 0, 0, 1, 0, 0, 0), ROW(0, 0, 0, 0, 0, 1, 0, 0),
                               ROW(0, 0, 0, 0, 0, 0, 1, 0), ROW(0, 0, 0, 0, 0, 0, 0, 1)};
const uint8_t kCrossHatch[64] = {ROW(1, 0, 0, 0, 1, 0, 0, 0), ROW(0, 1, 0, 1, 0, 1, 0, 1),
                                 ROW(0, 0, 1, 0, 0, 0, 1, 0), ROW(0, 1, 0, 1, 0, 1, 0, 1),
                                 ROW(1, 0, 0, 0, 1, 0, 1, 0), ROW(0, 1, 0, 1, 0, 1, 0, 0),
                                 ROW(0, 0, 1, 0, 1, 0, 1, 0), ROW(0, 1, 0, 1, 0, 0, 0, 1)};
const uint8_t kDiagonalCross[64] = {ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(0, 1, 0, 0, 0, 0, 0, 1),
                                    ROW(0, 0, 1, 0, 0, 0, 1, 0), ROW(0, 0, 0, 1, 0, 1, 0, 0),
                                    ROW(0, 0, 0, 0, 1, 0, 0, 0), ROW(0, 0, 0, 1, 0, 1, 0, 0),
                                    ROW(0, 0, 1, 0, 0, 0, 1, 0), ROW(0, 1, 0, 0, 0, 0, 0, 1)};
const uint8_t kGrid[64] = {ROW(1, 1, 1, 1, 1, 1, 1, 1), ROW(1, 0, 0, 0, 0, 0, 0, 0),
                           ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0),
                           ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0),
                           ROW(1, 0, 0, 0, 0, 0, 0, 0), ROW(1, 0, 0, 0, 0, 0, 0, 0)};
const uint8_t kDots[64] = {ROW(0, 0, 0, 0, 0, 0, 0, 0), ROW(0, 0, 0, 0, 0, 0, 0, 0),
                           ROW(0, 0, 0, 1, 1, 0, 0, 0), ROW(0, 0, 1, 1, 1, 1, 0, 0),
                           ROW(0, 0, 1, 1, 1, 1, 0, 0), ROW(0, 0, 0, 1, 1, 0, 0, 0),
                           ROW(0, 0, 0, 0, 0, 0, 0, 0), ROW(0, 0, 0, 0, 0, 0, 0, 0)};
#undef ROW
}  // namespace

// The position is the pattern number that SetFillPattern takes, so reordering entries changes
// existing fills; 10, for example, is kGrid.
const uint8_t* const FILL_PATTERNS[FILL_PATTERN_COUNT] = {
    kSolid, kEmpty, kHorizontal, kVertical, kRising4, kRising8,
    kFalling4, kFalling8, kCrossHatch, kDiagonalCross, kGrid, kDots};

// pattern_.mask is null until SetFillPattern runs, so the constructor selects pattern 0. Virtual
// dispatch cannot reach a derived override from here, which the qualified call makes plain.
Canvas::Canvas() {
  EnsureSqrtTable();
  Canvas::SetFillPattern(0);
}

// The canvas owns its coverage mask; the attached pixels are not freed here.
Canvas::~Canvas() { delete[] mask_.bytes; }

GraphicsDevice* Canvas::GetDevice() { return nullptr; }

bool Canvas::IsAttached() { return attached_ != 0; }

// Resets the clip to the whole view, dropping any earlier clip rectangle. Rectangles are
// inclusive, so a 320 × 240 view gives 0, 0, 319, 239. bits_ and the steps are left to Attach.
void Canvas::SetView(const PixelView& view) {
  view_ = view;
  if (view.bits) {
    viewRect_ = RECT{0, 0, view.width - 1, view.height - 1};
    clip_ = viewRect_;
    clipSpans_ = ClipSpans{0, view.width - 1, 0, view.height - 1};
  } else {
    viewRect_ = RECT{};
    clip_ = RECT{};
    clipSpans_ = ClipSpans{};
  }
}

// Refuses a second view until Detach has been called, and a view without pixels never counts as
// attached.
bool Canvas::Attach(const PixelView& view) {
  if (attached_) return false;
  view_ = view;
  if (!view.bits) return false;
  attached_ = 1;
  SetView(view_);
  xStep_ = view_.xStep;
  yStep_ = view_.yStep;
  bits_ = view_.bits;
  // One past the last row; the product is formed in 64 bits so that large views do not overflow.
  endOfBits_ = view_.bits + int64_t(view_.yStep) * view_.height;
  return true;
}

void Canvas::Detach() {
  bits_ = nullptr;
  attached_ = 0;
}

// Calls nest, and the result is true only for the call that really switched drawing off. Two
// suspends return true then false, and the two matching resumes return false then true.
bool Canvas::SuspendDrawing() {
  ++suspendCount_;
  if (!attached_ || suspendCount_ > 1) return false;
  bits_ = nullptr;
  return true;
}

bool Canvas::ResumeDrawing() {
  // The guard keeps an unmatched resume from wrapping the unsigned count.
  if (suspendCount_ > 0) --suspendCount_;
  if (!attached_ || suspendCount_ > 0) return false;
  bits_ = view_.bits;
  return true;
}

// Null restores the whole view. A rectangle that misses the view returns false and leaves the old
// clip in force. clip_ and clipSpans_ must change together, because different drawing operations
// read them.
bool Canvas::SetClipRect(const RECT* rect) {
  RECT r = viewRect_;
  if (rect && !IntersectRects(*rect, viewRect_, &r)) return false;
  clip_ = r;
  clipSpans_ = ClipSpans{r.left, r.right, r.top, r.bottom};
  return true;
}

uint32_t Canvas::ColorToNative(COLORREF color, int32_t format) {
  return ColorToNativeFormat(color, format == 0 ? canvasFormat_ : format);
}

// Format 0 means the canvas format, and an unlisted format returns the value unchanged. The low
// bits of each channel stay zero, so RGB565 white 0xFFFF becomes 0xF8FCF8, not 0xFFFFFF.
COLORREF Canvas::NativeToColor(uint32_t native, int32_t format) {
  if (format == 0) format = canvasFormat_;
  uint32_t r, g, b;
  switch (format) {
    case PIXEL_FORMAT_555:
    case PIXEL_FORMAT_565:
      r = ((native >> 11) & 0x1F) << 3;
      g = ((native >> 5) & 0x3F) << 2;
      b = (native & 0x1F) << 3;
      break;
    case PIXEL_FORMAT_444:
      r = ((native >> 8) & 0xF) << 4;
      g = ((native >> 4) & 0xF) << 4;
      b = (native & 0xF) << 4;
      break;
    default: return native;
  }
  return r | g << 8 | b << 16;
}

int Canvas::SetFillPattern(int32_t number) {
  pattern_ = FillPattern{};
  pattern_.number = number;
  // Numbers outside 0..11 are a caller error; they fall back to the solid mask rather than
  // reading past the table.
  uint32_t index = uint32_t(number) & 0xFF;
  pattern_.mask = FILL_PATTERNS[index < FILL_PATTERN_COUNT ? index : 0];
  return 1;
}

int Canvas::SetPenColor(COLORREF color) {
  penColor_ = ColorToNative(color, 0);
  return 1;
}

// Unlike the pen, the brush keeps its old colour and reports false while the canvas is detached or
// suspended.
bool Canvas::SetBrushColor(COLORREF color) {
  if (!bits_) return false;
  brushColor_ = ColorToNative(color, 0);
  return true;
}

void Canvas::SetAntialias(int on) { options_ = on ? (options_ | 1) : (options_ & ~1); }
void Canvas::SetOptionBit1(int on) { options_ = on ? (options_ | 2) : (options_ & ~2); }

int Canvas::FillBrushRect(const RECT& rect) {
  // Slot 12 converts a COLORREF; the brush is native RGB565, so hand over its COLORREF form
  // with the low bits that the conversion drops restored from the high ones.
  uint32_t c = brushColor_;
  uint32_t r = (c >> 11) & 0x1F, g = (c >> 5) & 0x3F, b = c & 0x1F;
  // Red 16 becomes 128 | 4 = 132, and dropping the low three bits gives 16 again, so the fill
  // paints exactly the brush's pixel value.
  COLORREF ref = (r << 3 | r >> 2) | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2) << 16;
  return FillRect(rect, ref);
}

// Clips to the view, not to clip_. The alpha runs over the unclipped height, so a partly hidden
// band keeps its shading. The bottom row is inclusive and gets alphaBottom; a one-row rectangle
// draws nothing, as its height difference would be a zero divisor.
void Canvas::FillGradientRect(const RECT& rect, COLORREF color, int32_t alphaTop,
                              int32_t alphaBottom) {
  RECT c;
  if (!bits_ || !IntersectRects(rect, viewRect_, &c) || rect.bottom == rect.top) return;
  const int64_t h = int64_t(rect.bottom) - rect.top;
  const int64_t d = int64_t(alphaBottom) - alphaTop;
  const int64_t q = d / h, r = d % h;
  const int64_t skipped = int64_t(c.top) - rect.top;
  // a(y) = aT + (y − top)·D/H truncated, kept as a + running remainder (sign of D).
  int64_t a = alphaTop + skipped * q + (skipped * r) / h;
  int64_t rem = (skipped * r) % h;
  const int64_t stepSign = d < 0 ? -1 : 1;
  const uint32_t cr = color & 0xFF, cg = (color >> 8) & 0xFF, cb = (color >> 16) & 0xFF;
  for (int32_t y = c.top; y <= c.bottom; ++y) {
    uint8_t* row = bits_ + int64_t(y) * yStep_ + int64_t(c.left) * xStep_;
    const int64_t alpha = a;
    // Runs of one colour are the rule under a haze band: each is mixed once.
    bool known = false;
    uint16_t lastIn = 0, lastOut = 0;
    for (int32_t x = c.left; x <= c.right; ++x, row += xStep_) {
      uint16_t px;
      std::memcpy(&px, row, 2);
      if (known && px == lastIn) {
        std::memcpy(row, &lastOut, 2);
        continue;
      }
      known = true;
      lastIn = px;
      COLORREF old = NativeToColor(px, 0);
      auto mix = [&](uint32_t o, uint32_t n) {
        // Alpha 0 keeps the old channel and 256 replaces it; 128 mixes 0 and 200 to 100. The mask
        // stops a channel from spilling into its neighbour.
        return uint32_t(((int64_t(o) * (256 - alpha) + int64_t(n) * alpha) >> 8) & 0xFF);
      };
      COLORREF mixed = mix(old & 0xFF, cr) | mix((old >> 8) & 0xFF, cg) << 8 |
                       mix((old >> 16) & 0xFF, cb) << 16;
      lastOut = uint16_t(ColorToNative(mixed, 0));
      std::memcpy(row, &lastOut, 2);
    }
    a += q;
    rem += r;
    // stepSign lets one test serve rising and falling alpha, since the remainder has the sign of
    // d.
    if (rem * stepSign >= h) {
      rem -= stepSign * h;
      a += stepSign;
    }
  }
}

// The old mask goes first, so a failure leaves an empty one that UsableCoverageMask rejects. The
// new bytes are uninitialised until ClearCoverageMask runs, and the canvas keeps ownership of the
// returned pointer.
uint8_t* Canvas::AllocCoverageMask() {
  delete[] mask_.bytes;
  mask_ = CoverageMask{};
  int32_t w = viewRect_.right - viewRect_.left + 1;
  int32_t h = viewRect_.bottom - viewRect_.top + 1;
  // A view without pixels has an all-zero inclusive rectangle, which measures 1 × 1, so the pixel
  // pointer is tested too.
  if (w <= 0 || h <= 0 || !view_.bits) return nullptr;
  mask_.bytes = new (std::nothrow) uint8_t[size_t(w) * size_t(h)];
  if (!mask_.bytes) return nullptr;
  mask_.width = w;
  mask_.height = h;
  mask_.stride = w;
  mask_.size = w * h;
  return mask_.bytes;
}

void Canvas::ClearCoverageMask() {
  if (mask_.bytes) std::memset(mask_.bytes, 0, size_t(mask_.size));
}

bool Canvas::UsableCoverageMask() const {
  // A mask made for a smaller view is not used: no line may touch a byte outside it.
  return mask_.bytes && mask_.width >= view_.width && mask_.height >= view_.height;
}

}  // namespace nivalo
