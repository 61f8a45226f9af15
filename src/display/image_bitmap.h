// Image bitmaps: a Surface described as a PixelView that names it. The pictures, sprites and
// the drawing engine create, load and release their images through these.
#pragma once
#include <cstdint>

#include "display/graphics.h"
#include "display/pixel_view.h"

namespace nivalo {

class GraphicsDevice;
class Surface;

// Describes `surface` (locking it; the caller unlocks right after) with its colour key, which
// becomes *key first when given. A null surface or a failed lock gives an all-zero view.
HRESULT MeasureImage(PixelView* out, Surface* surface, const COLORREF* key);
// Locks, copies the layout (formats 1, 2 and 4 only), names the surface and unlocks; key 0.
void DescribeSurface(PixelView* out, Surface* surface);

// A new system-memory surface of the device, created, loaded from a file or from the
// program's bitmap resources; an all-zero view on failure.
void CreateImageBitmap(PixelView* out, GraphicsDevice* device, int32_t width, int32_t height,
                       const COLORREF* key);
void LoadImageBitmap(PixelView* out, GraphicsDevice* device, const char16_t* path,
                     const COLORREF* key);
void LoadResourceImageBitmap(PixelView* out, GraphicsDevice* device, uint32_t id,
                             const COLORREF* key);
// Releases and deletes the surface the view names and zeroes the view.
void ReleaseImageBitmap(PixelView* view);
bool LockImageBitmap(PixelView* view);
bool UnlockImageBitmap(PixelView* view);

}  // namespace nivalo
