/*
 * Carries out canvas operations on a surface that is either locked for direct pixel access or
 * handed to the graphics layer. LockTarget refreshes bits_, the steps and endOfBits_ on each lock,
 * so pixel pointers must not be kept across a suspension. Fills, placed blits, rotated stretches
 * and clip changes run inside a Suspended guard, which unlocks the target and locks it again on
 * scope exit. Bitmaps without an owner surface take the inherited or pixel-copy path instead,
 * which needs the target to stay locked.
 */
#include "draw/surface_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "display/display_surface.h"
#include "display/image_bitmap.h"
#include "display/surface.h"

namespace nivalo {

namespace {
// Saturates instead of wrapping, so a right edge of INT32_MAX stays there when Exclusive adds one.
int32_t Bound(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Canvas rectangles are inclusive, Surface rectangles exclusive on the right and bottom.
RECT Exclusive(const RECT& r) {
  // Ten pixels, 0..9, become 0..10.
  return RECT{r.left, r.top, Bound(int64_t(r.right) + 1), Bound(int64_t(r.bottom) + 1)};
}

// The part of an inclusive rectangle inside the clip; false when none is. Far coordinates stay
// exact: the graphics layer is handed only what lies on the surface.
bool ClipToCanvas(const RECT& clip, const RECT& r, RECT* out) {
  *out = RECT{std::max(r.left, clip.left), std::max(r.top, clip.top), std::min(r.right, clip.right),
              std::min(r.bottom, clip.bottom)};
  // Equal edges still count as visible, because an inclusive rectangle with left == right is one
  // pixel wide.
  return out->left <= out->right && out->top <= out->bottom;
}

// A bitmap's source rectangle (inclusive) placed with its top-left at (x, y), cut to the clip:
// the graphics layer refuses a blit that leaves the surface unless a clip of its own is set.
bool ClipPlacement(const RECT& clip, int32_t& x, int32_t& y, RECT& source) {
  // Works in 64 bits, since a position plus a size can leave the 32-bit range. With a clip of
  // 0..99, x = -5 and source columns 0..19, the placement covers -5..14; the result is x = 0 and
  // source columns 5..19. When nothing is visible, x, y and source are left unchanged.
  const int64_t right = int64_t(x) + (int64_t(source.right) - source.left);
  const int64_t bottom = int64_t(y) + (int64_t(source.bottom) - source.top);
  const int64_t l = std::max<int64_t>(x, clip.left), t = std::max<int64_t>(y, clip.top);
  const int64_t r = std::min<int64_t>(right, clip.right), b = std::min<int64_t>(bottom, clip.bottom);
  if (l > r || t > b) return false;
  source = RECT{int32_t(source.left + (l - x)), int32_t(source.top + (t - y)),
                int32_t(source.right - (right - r)), int32_t(source.bottom - (bottom - b))};
  x = int32_t(l);
  y = int32_t(t);
  return true;
}

// Suspends the canvas for one graphics-layer call.
class Suspended {
 public:
  // The guard is a local in each caller, so the graphics call in the return statement finishes
  // before the destructor resumes drawing, on every return path.
  explicit Suspended(Canvas& c) : canvas_(c) { canvas_.SuspendDrawing(); }
  ~Suspended() { canvas_.ResumeDrawing(); }
  Suspended(const Suspended&) = delete;
  Suspended& operator=(const Suspended&) = delete;

 private:
  Canvas& canvas_;
};
}  // namespace

SurfaceCanvas::SurfaceCanvas(GraphicsDevice* device, DisplaySurface* display) : device_(device) {
  PixelView back;
  DescribeSurface(&back, display ? display->GetBackBuffer() : nullptr);
  SetView(back);
}

SurfaceCanvas::~SurfaceCanvas() {
  // While suspended, bits_ is null and the surface is already unlocked; testing it prevents a
  // second Unlock.
  if (attached_ && bits_ && view_.owner) view_.owner->Unlock();
}

GraphicsDevice* SurfaceCanvas::GetDevice() { return device_; }

bool SurfaceCanvas::LockTarget() {
  // Cleared first so that a failed lock leaves no stale pointer from an earlier one.
  bits_ = nullptr;
  if (!view_.owner || view_.owner->Lock(&lock_) != GFX_OK) return false;
  bits_ = lock_.bits;
  xStep_ = lock_.xStep;
  yStep_ = lock_.yStep;
  // One past the last row; the product is widened because step times height may exceed 32 bits.
  endOfBits_ = lock_.bits + int64_t(lock_.yStep) * lock_.height;
  return true;
}

bool SurfaceCanvas::Attach(const PixelView& view) {
  if (!view.owner) {
    // Drawing goes to the view given to SetView; the depth buffer follows its size.
    bits_ = view_.bits;
    // This path takes no lock and leaves attached_ as it was.
    xStep_ = view_.xStep;
    yStep_ = view_.yStep;
    endOfBits_ = view_.bits ? view_.bits + int64_t(view_.yStep) * view_.height : nullptr;
    if (view_.bits) FitDepthBuffer(view_.width, view_.height);
    return true;
  }
  // LockTarget reads view_ rather than the argument, so the base class has to take the view first.
  if (!DepthCanvas::Attach(view)) return false;
  return LockTarget();
}

void SurfaceCanvas::Detach() {
  // Unlocks only a target that is locked now. With attached_ cleared, a Suspended guard that is
  // still alive will not lock the surface again when it ends.
  if (bits_ && view_.owner && attached_) view_.owner->Unlock();
  bits_ = nullptr;
  attached_ = 0;
}

bool SurfaceCanvas::SuspendDrawing() {
  // Counted even when detached, so that each suspend pairs with a resume. Only the change from 0
  // to 1 unlocks; inner calls return false, which here means that nothing changed, not that
  // something failed.
  ++suspendCount_;
  if (!attached_ || suspendCount_ != 1) return false;
  if (bits_ && view_.owner) view_.owner->Unlock();
  bits_ = nullptr;
  return true;
}

bool SurfaceCanvas::ResumeDrawing() {
  // The count never drops below zero. After two suspensions the first resume leaves 1 and returns
  // false; the second reaches 0 and locks again.
  if (suspendCount_ > 0) --suspendCount_;
  if (!attached_ || suspendCount_ > 0) return false;
  return LockTarget();
}

PixelView* SurfaceCanvas::CreateBitmap(PixelView* out, int32_t width, int32_t height, int32_t,
                                       const COLORREF* colorKey) {
  PixelView made;
  CreateImageBitmap(&made, device_, width, height, colorKey);
  // The caller's view is described from the new surface, whose owner pointer it now carries;
  // FreeBitmap deletes that surface.
  DescribeSurface(out, made.owner);
  return out;
}

int SurfaceCanvas::FreeBitmap(PixelView* bitmap) {
  if (bitmap->owner) {
    bitmap->owner->Release();
    delete bitmap->owner;
    // Clearing the pointers makes a second call on the same view harmless. Copies of the view
    // still hold the old owner, so a bitmap must be freed through one view only.
    bitmap->owner = nullptr;
    bitmap->bits = nullptr;
  }
  return 1;
}

bool SurfaceCanvas::SetClipRect(const RECT* rect) {
  // The base class goes first: if it refuses, the surface keeps its old clip, and clip_ is read
  // below to build the surface's version.
  if (!DepthCanvas::SetClipRect(rect)) return false;
  if (view_.owner) {
    Suspended s(*this);
    const RECT exclusive = Exclusive(clip_);
    view_.owner->SetClipRect(rect ? &exclusive : nullptr);
  }
  return true;
}

int SurfaceCanvas::SetFillPattern(int32_t number) { return DepthCanvas::SetFillPattern(number); }

int SurfaceCanvas::FillRect(const RECT& rect, COLORREF color) {
  if (!view_.owner) return 0;
  RECT inside;
  // A rectangle wholly outside the clip counts as success and costs no unlock.
  if (!ClipToCanvas(clip_, rect, &inside)) return 1;  // nothing of it on the canvas
  Suspended s(*this);
  const RECT exclusive = Exclusive(inside);
  return view_.owner->FillRect(&exclusive, color, 0, nullptr) == GFX_OK ? 1 : 0;
}

int SurfaceCanvas::DrawBitmapKeyed(int32_t x, int32_t y, const PixelView& bitmap,
                                   const RECT* source) {
  return DrawBitmapFlags(x, y, bitmap, BLIT_COLOUR_KEY, source);
}

int SurfaceCanvas::DrawBitmapFlags(int32_t x, int32_t y, const PixelView& bitmap, uint32_t flags,
                                   const RECT* source) {
  if (!bitmap.owner) {
    const RECT whole{0, 0, bitmap.width - 1, bitmap.height - 1};
    const POINT at{x, y};
    PixelView target = view_;
    // The copy writes to the pixels of the current lock, so bits_ replaces the pointer stored in
    // the view. No guard is used here, since suspending would take those pixels away. Blit reports
    // success as 0, which is turned into 1.
    target.bits = bits_;
    return PixelView::Blit(&target, &at, &bitmap, source ? source : &whole, flags, nullptr,
                           nullptr) == 0 ? 1 : 0;
  }
  if (!view_.owner) return 0;
  RECT part = source ? *source : RECT{0, 0, bitmap.owner->GetWidth() - 1, bitmap.owner->GetHeight() - 1};
  // Moves x and y and trims part together, so the visible pixels keep their place on the canvas.
  if (!ClipPlacement(clip_, x, y, part)) return 1;  // nothing of it on the canvas
  Suspended s(*this);
  const RECT exclusive = Exclusive(part);
  return view_.owner->Blit(x, y, bitmap.owner, &exclusive, flags, nullptr) == GFX_OK ? 1 : 0;
}

PixelView* SurfaceCanvas::CreateGreyCopy(PixelView* out, const PixelView& source) {
  if (!source.owner) return DepthCanvas::CreateGreyCopy(out, source);
  PixelView locked;
  if (source.owner->Lock(&locked) != GFX_OK) {
    *out = PixelView{};
    return out;
  }
  // The key and owner are added to the lock record before the base class sees it, and the same key
  // is then set on the copy's surface so that both treat the same colour as transparent.
  locked.colorKey = source.owner->colourKey();
  locked.owner = source.owner;
  DepthCanvas::CreateGreyCopy(out, locked);
  if (out->owner) out->owner->SetColourKey(locked.colorKey);
  source.owner->Unlock();
  return out;
}

int SurfaceCanvas::StretchRotated(const POINT& point, const PixelView& bitmap, float degrees,
                                  uint32_t flags, uint32_t alpha) {
  if (!view_.owner || !bitmap.owner) return 0;
  BlitParams p;
  p.word[1] = alpha;
  // The angle is passed in hundredths of a degree with its sign reversed: 30.5 becomes -3050. The
  // cast through int32_t matters, as converting a negative float directly to unsigned is
  // undefined.
  p.word[2] = uint32_t(int32_t(std::trunc(degrees * -100.0f)));
  p.word[4] = uint32_t(point.x);
  p.word[5] = uint32_t(point.y);
  Suspended s(*this);
  return view_.owner->StretchBlit(nullptr, bitmap.owner, nullptr, flags, &p) == GFX_OK ? 1 : 0;
}

int SurfaceCanvas::DrawBitmapRotatedKeyed(const POINT& point, const PixelView& bitmap,
                                          float degrees) {
  return StretchRotated(point, bitmap, degrees, BLIT_COLOUR_KEY | BLIT_ROTATE | BLIT_CENTRE, 0);
}

int SurfaceCanvas::DrawBitmapRotatedAlpha(const POINT& point, const PixelView& bitmap,
                                          float degrees, int32_t alpha) {
  return StretchRotated(point, bitmap, degrees,
                        BLIT_COLOUR_KEY | BLIT_ROTATE | BLIT_CENTRE | BLIT_ALPHA, uint32_t(alpha));
}

bool SurfaceCanvas::ClearBitmap(PixelView& bitmap, COLORREF color) {
  if (!bitmap.owner) return DepthCanvas::ClearBitmap(bitmap, color);
  return bitmap.owner->FillRect(nullptr, color, 0, nullptr) == GFX_OK;
}

int SurfaceCanvas::DrawBitmapRotatedDeg(const POINT& point, const PixelView& bitmap,
                                        const POINT& pivot, float degrees, COLORREF key) {
  return DepthCanvas::DrawBitmapRotatedDeg(point, bitmap, pivot, degrees, key);
}

int SurfaceCanvas::DrawBitmapRotated(const POINT& point, const PixelView& bitmap,
                                     const POINT& pivot, float cosine, float sine, COLORREF key) {
  if (!bitmap.owner) return DepthCanvas::DrawBitmapRotated(point, bitmap, pivot, cosine, sine, key);
  PixelView locked;
  // The base class rotates by reading pixels, so the bitmap is locked for the call while the
  // canvas keeps its own lock. The key here comes from the caller's view, not from the surface as
  // in CreateGreyCopy.
  if (bitmap.owner->Lock(&locked) != GFX_OK) return 0;
  locked.colorKey = bitmap.colorKey;
  locked.owner = bitmap.owner;
  const int result = DepthCanvas::DrawBitmapRotated(point, locked, pivot, cosine, sine, key);
  bitmap.owner->Unlock();
  return result;
}

bool SurfaceCanvas::CopyTo(PixelView& destination, const POINT& point, const RECT& source,
                           RECT* outWritten) {
  // Worked out before the owner test, so the caller gets the rectangle even when no copy is made.
  if (outWritten) ClipBlitRects(destination, point, view_, source, outWritten);
  if (!destination.owner || !view_.owner) return false;
  const RECT exclusive = Exclusive(source);
  return destination.owner->Blit(point.x, point.y, view_.owner, &exclusive, 0, nullptr) == GFX_OK;
}

}  // namespace nivalo
