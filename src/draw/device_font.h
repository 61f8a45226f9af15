// DeviceFont: the GlyphCacheFont whose glyph atlas and temporary bitmaps are Surfaces of the
// graphics layer. The only font class the program creates.
#pragma once
#include "draw/glyph_cache_font.h"

namespace nivalo {

class GraphicsDevice;

class DeviceFont : public GlyphCacheFont {
 public:
  // With the flag set the default character set is filled (the atlas is built when a font
  // file is loaded) and the cache is on.
  DeviceFont(GraphicsDevice* device, int32_t defaultCharset);
  ~DeviceFont() override;

  int DrawTextDirect(const PixelView& view, int32_t x, int32_t y, const char16_t* text,
                     int maxChars) override;
  PixelView* CreateBitmap(PixelView* out, PixelView* view, int32_t width, int32_t height,
                          const COLORREF* key) override;
  int FreeBitmap(PixelView* view) override;
  int LockBitmap(PixelView* view) override;
  int UnlockBitmap(PixelView* view) override;

  GraphicsDevice* Device() const { return device_; }

 private:
  GraphicsDevice* device_;
};

}  // namespace nivalo
