/*
 * Supplies the glyph font's bitmaps as Surface objects by overriding the base class's create, lock
 * and free operations. A view with an owner is backed by a Surface, and FreeBitmap hands one
 * without an owner to PixelView::Free instead.
 */
#include "draw/device_font.h"

#include "display/image_bitmap.h"
#include "display/surface.h"

namespace nivalo {

DeviceFont::DeviceFont(GraphicsDevice* device, int32_t defaultCharset) : device_(device) {
  InitPixelFormat();
  if (defaultCharset) SetDefaultCharset();
  cacheMode_ = defaultCharset;
}

DeviceFont::~DeviceFont() {
  if (atlas_.owner) {
    atlas_.owner->Release();
    delete atlas_.owner;
    // Clearing the view keeps the base destructor, which runs next, from meeting the deleted
    // Surface.
    atlas_ = PixelView{};
  }
}

int DeviceFont::DrawTextDirect(const PixelView& view, int32_t x, int32_t y, const char16_t* text,
                               int maxChars) {
  if (!text || !view.owner || !face_) return 0;
  PixelView target = view;
  if (!LockImageBitmap(&target)) return 0;
  const int result = GlyphCacheFont::DrawTextDirect(view, x, y, text, maxChars);
  UnlockImageBitmap(&target);
  return result;
}

PixelView* DeviceFont::CreateBitmap(PixelView* out, PixelView* view, int32_t width,
                                    int32_t height, const COLORREF* key) {
  if (view->owner) {
    Surface* surface = view->owner;
    // The existing Surface object is released and rebuilt in place; if that fails it is deleted,
    // and both view and out come back empty.
    surface->Release();
    if (surface->Create(SURFACE_SYSTEM_MEMORY, width, height) != GFX_OK) {
      delete surface;
      *view = PixelView{};
    } else {
      if (key) surface->SetColourKey(*key);
      if (MeasureImage(view, surface, nullptr) == GFX_OK && view->owner) surface->Unlock();
    }
  } else {
    CreateImageBitmap(view, device_, width, height, key);
  }
  *out = *view;
  return out;
}

int DeviceFont::FreeBitmap(PixelView* view) {
  if (view->owner)
    ReleaseImageBitmap(view);
  else
    PixelView::Free(view);
  return 1;
}

int DeviceFont::LockBitmap(PixelView* view) { return LockImageBitmap(view) ? 1 : 0; }
int DeviceFont::UnlockBitmap(PixelView* view) { return UnlockImageBitmap(view) ? 1 : 0; }

}  // namespace nivalo
