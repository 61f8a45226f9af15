/*
 * Makes surfaces and describes them as PixelView values that carry the owning pointer. The makers
 * share one path: create or load the surface, lock it to read its layout, unlock it and hand it
 * over to the view. ReleaseImageBitmap ends that ownership.
 */
#include "display/image_bitmap.h"

#include <functional>
#include <memory>

#include "display/resources.h"
#include "display/surface.h"

namespace nivalo {

namespace {

// The common tail of the three makers: run `make` on a new surface and describe the result.
void MakeImageBitmap(PixelView* out, GraphicsDevice* device, const COLORREF* key,
                     const std::function<HRESULT(Surface&)>& make) {
  *out = PixelView{};
  if (!device) return;
  auto surface = std::make_unique<Surface>(device);
  if (make(*surface) != GFX_OK) {
    surface->Release();
    return;
  }
  if (MeasureImage(out, surface.get(), key) != GFX_OK) {
    surface->Release();
    return;
  }
  // MeasureImage left the surface locked. After the unlock the view's owner pointer is the only
  // handle to the surface, so the view must go to ReleaseImageBitmap.
  surface->Unlock();
  surface.release();
}

}  // namespace

HRESULT MeasureImage(PixelView* out, Surface* surface, const COLORREF* key) {
  *out = PixelView{};
  if (!surface) return GFX_OK;
  // Set before colourKey() is read below, so the view carries the key as the surface stores it.
  if (key) surface->SetColourKey(*key);
  PixelView view;
  if (HRESULT hr = surface->Lock(&view); hr != GFX_OK) return hr;
  view.colorKey = surface->colourKey();
  view.owner = surface;
  *out = view;
  return GFX_OK;
}

void DescribeSurface(PixelView* out, Surface* surface) {
  *out = PixelView{};
  if (!surface) return;
  PixelView view;
  if (surface->Lock(&view) != GFX_OK) return;
  surface->Unlock();
  // Any other format is reported as 0; the rest of the layout is still filled in.
  if (view.format != PIXEL_FORMAT_444 && view.format != PIXEL_FORMAT_555 &&
      view.format != PIXEL_FORMAT_565) {
    view.format = 0;
  }
  view.colorKey = 0;
  view.owner = surface;
  *out = view;
}

void CreateImageBitmap(PixelView* out, GraphicsDevice* device, int32_t width, int32_t height,
                       const COLORREF* key) {
  MakeImageBitmap(out, device, key, [&](Surface& s) { return s.Create(SURFACE_SYSTEM_MEMORY, width, height); });
}

void LoadImageBitmap(PixelView* out, GraphicsDevice* device, const char16_t* path,
                     const COLORREF* key) {
  if (!path) {
    *out = PixelView{};
    return;
  }
  MakeImageBitmap(out, device, key, [&](Surface& s) { return s.LoadFile(SURFACE_SYSTEM_MEMORY, path); });
}

void LoadResourceImageBitmap(PixelView* out, GraphicsDevice* device, uint32_t id,
                             const COLORREF* key) {
  MakeImageBitmap(out, device, key, [&](Surface& s) {
    return s.LoadResource(SURFACE_SYSTEM_MEMORY, const_cast<ResourceModule*>(ProgramModule()), id, 0);
  });
}

// Copies of the view keep a dangling owner afterwards, since only the view passed in is zeroed.
void ReleaseImageBitmap(PixelView* view) {
  if (!view || !view->owner) return;
  view->owner->Release();
  delete view->owner;
  *view = PixelView{};
}

// The fresh layout is discarded and the caller's view stays as it was. Pair each success with
// UnlockImageBitmap.
bool LockImageBitmap(PixelView* view) {
  if (!view || !view->owner) return false;
  PixelView lock;
  return view->owner->Lock(&lock) == GFX_OK;
}

bool UnlockImageBitmap(PixelView* view) {
  return view && view->owner && view->owner->Unlock() == GFX_OK;
}

}  // namespace nivalo
