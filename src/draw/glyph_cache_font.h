// GlyphCacheFont: the Font that draws. Text is rendered in one of three styles (mono, smooth,
// outlined) into RGB565 pixels; a character set can be pre-rendered once into a glyph atlas —
// one single-row bitmap with a sorted table of cells — so that texts drawn every frame are
// copied from the atlas instead of being rasterised by FreeType each time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "app/text_util.h"
#include "display/pixel_view.h"
#include "draw/font.h"

namespace nivalo {

struct GlyphEntry {
  int32_t width = 0;   // measured width plus the font's extra width
  int32_t height = 0;  // the line height
  int32_t x = 0;       // of the cell in the atlas
  char16_t character = 0;
};


class GlyphCacheFont : public Font {
 public:
  GlyphCacheFont();
  ~GlyphCacheFont() override;

  void SetStyle(uint32_t style) override;                                           // 2
  virtual int DrawTextDirect(const PixelView& view, int32_t x, int32_t y, const char16_t* text,
                             int maxChars);                                         // 3
  virtual PixelView* CreateBitmap(PixelView* out, PixelView* view, int32_t width,
                                  int32_t height, const COLORREF* key);             // 4
  virtual int FreeBitmap(PixelView* view);                                          // 5
  virtual int LockBitmap(PixelView* view);                                          // 6
  virtual int UnlockBitmap(PixelView* view);                                        // 7

  void InitPixelFormat();
  int32_t IsCacheEnabled() const { return cacheMode_; }
  void SetCacheEnabled(int32_t mode) { cacheMode_ = mode; }
  int SetCharset(const char16_t* text, int32_t mode);
  int SetDefaultCharset();
  int SetSize(int32_t pixelHeight);
  int SetTextColor(COLORREF color, int noRebuild);
  int LoadFontFile(const char* path, int32_t pixelHeight);
  int RebuildGlyphCache();
  const GlyphEntry* FindGlyph(char16_t character) const {
    if (character < kDirectGlyphs && directGlyph_.size() == kDirectGlyphs) {
      const uint16_t k = directGlyph_[character];
      return k ? &glyphs_[k - 1] : nullptr;
    }
    return SearchGlyph(character);
  }
  int MeasureCachedText(const char16_t* text, int32_t* outWidth, int32_t* outHeight) const;
  int DrawCachedText(const PixelView& view, int32_t x, int32_t y, const char16_t* text,
                     int maxChars);
  PixelView* RenderCachedTextBitmap(PixelView* out, const char16_t* text, int maxChars);
  PixelView* RenderTextBitmap(PixelView* out, const char16_t* text, int maxChars);
  int DrawText(const PixelView& view, int32_t x, int32_t y, const char16_t* text, int maxChars);
  // Alignment 2: right-aligned on x; 4: centred on x; else left-aligned.
  int DrawTextAligned(const PixelView& view, int32_t x, int32_t y, const char16_t* text,
                      int alignment, int maxChars);
  static void FillView(const PixelView& view, const RECT& rect, uint16_t value);

  const std::u16string& Charset() const { return charset_; }
  const std::vector<GlyphEntry>& Glyphs() const { return glyphs_; }
  const PixelView& Atlas() const { return atlas_; }
  uint32_t NativeKey() const { return nativeKey_; }
  uint32_t NativeColor() const { return nativeColor_; }
  COLORREF KeyColor() const { return keyColor_; }

  // The renderers, into a bitmap already filled with the key colour.
  int RenderMono(const PixelView& view, const char16_t* text, int maxChars);
  int RenderGrey(const PixelView& view, const char16_t* text, int maxChars, bool raw);
  int RenderOutlined(const PixelView& view, const char16_t* text, int maxChars);
  int RenderHalo(const PixelView& view, int32_t radius, const char16_t* text, int maxChars);

 protected:
  // Pixels of the atlas cell in `source` drawn at (x, y): key skipped, fill written as
  // `color`, coverage blended against the destination.
  void DrawAtlasGlyphs(const PixelView& view, int32_t x, int32_t y, const RECT& source,
                       uint16_t color);
  // The outline colour between text and key, stored and returned native.
  uint16_t ComputeOutlineColor();
  void SoftenTextEdges(const PixelView& view);

  using Pixel = uint16_t __attribute__((may_alias));
  template <class Write>
  int WalkBitmapText(const PixelView& view, const char16_t* text, int maxChars, bool grey,
                     uint16_t highlightColor, Write write);

  int32_t cacheMode_ = 0;
  std::u16string charset_;
  COLORREF cachedColor_ = 0;
  COLORREF keyColor_ = 0xFFFFFF;
  uint32_t nativeKey_ = 0xFFFF;
  uint32_t nativeFill_ = 0;
  uint32_t nativeColor_ = 0;
  uint16_t (*blend_)(uint32_t source, uint32_t under, uint32_t alpha) = nullptr;
  uint16_t (*convert_)(COLORREF color) = nullptr;
  uint8_t rawCoverage_ = 0;
  uint8_t pixelFormat_ = 2;
  const GlyphEntry* SearchGlyph(char16_t character) const;

  std::vector<GlyphEntry> glyphs_;
  // For the code units below kDirectGlyphs (Latin to Cyrillic), 1 + the index of their glyph,
  // 0 when there is none: labels are measured thousands of times a frame.
  static constexpr char16_t kDirectGlyphs = 0x500;
  std::vector<uint16_t> directGlyph_;
  PixelView atlas_{};
};

// Stored colour-key of the text bitmaps for the current text colour: the key must never equal
// the text, so it is the text colour's inverse.
inline COLORREF InverseColor(COLORREF c) {
  return (255 - (c & 0xFF)) | (255 - ((c >> 8) & 0xFF)) << 8 | (255 - ((c >> 16) & 0xFF)) << 16;
}

}  // namespace nivalo
