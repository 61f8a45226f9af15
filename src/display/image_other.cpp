// Formats other than PNG and BMP (JPEG and GIF) through stb_image, in place of the device's
// image decompression library. Transparent pixels take the surface's colour key, as the
// device library's transparent-colour override does.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

#include <climits>
#include <memory>

#include "display/image_loader.h"
#include "display/surface.h"

static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide);

HRESULT DecompressOtherImage(uint32_t flags, Surface* surface, const uint8_t* data,
                             size_t size) {
  if (!data || size == 0 || size > size_t(INT_MAX)) return GFX_E_BAD_IMAGE;
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4),
      stbi_image_free);
  if (!pixels) return GFX_E_BAD_IMAGE;
  COLORREF key = 0;
  surface->GetColourKey(&key);
  const uint16_t keyPixel = ColourTo565(key);
  DecodeTarget target;
  if (HRESULT hr = target.Begin(surface, flags, width, height); hr != GFX_OK) return hr;
  const stbi_uc* p = pixels.get();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += 4) {
      target.Put(x, y, p[3] < 128 ? keyPixel : PackRgb565(p[0], p[1], p[2]));
    }
  }
  return target.End();
}
