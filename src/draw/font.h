// Font: the program's TrueType font. A FreeType face made from the font file held in memory,
// sized in pixels, with the text colour, render style, bold/italic/underline flags, a
// highlighted run of characters and a clip rectangle that the drawing fonts use. It renders
// single glyphs into byte bitmaps and measures text; drawing is done by GlyphCacheFont and
// DeviceFont.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "display/graphics.h"

// Opaque FreeType handles, so that users of the font need not see FreeType's headers.
typedef struct FT_LibraryRec_* FT_Library;
typedef struct FT_FaceRec_* FT_Face;

namespace nivalo {

inline constexpr uint32_t FONT_BOLD = 1;
inline constexpr uint32_t FONT_ITALIC = 2;
inline constexpr uint32_t FONT_UNDERLINE = 4;

inline constexpr uint32_t RENDER_MONO = 0;
inline constexpr uint32_t RENDER_SMOOTH = 1;
inline constexpr uint32_t RENDER_OUTLINED = 2;

inline constexpr uint32_t DRAW_CENTRED = 4;  // cached text is centred on its point

inline constexpr uint32_t GLYPH_MONO = 1;
inline constexpr uint32_t GLYPH_GREY = 2;
inline constexpr uint32_t GLYPH_METRICS = 16;

// One byte per pixel, rows of pitch bytes; mono bitmaps hold 0 or 1, grey ones coverage 0..255.
struct GlyphBitmap {
  int32_t rows = 0;
  int32_t width = 0;
  int32_t pitch = 0;
  uint8_t* buffer = nullptr;
  int32_t grays = 0;      // as FreeType reports them
  int32_t pixelMode = 0;
};

struct GlyphImage {
  uint32_t ready = 0;     // GLYPH_MONO | GLYPH_GREY | GLYPH_METRICS
  uint32_t glyphIndex = 0;
  GlyphBitmap mono;
  GlyphBitmap grey;
  // Pixel box, y up from the baseline.
  int32_t left = 0, right = 0, bottom = 0, top = 0;
  int32_t topOffset = 0;  // rows from the top of the line to the glyph's top row
  int32_t advance = 0;
};

class Font {
 public:
  Font();
  virtual ~Font();                                  // 0
  virtual void SetColor(COLORREF color);            // 1
  virtual void SetStyle(uint32_t style);            // 2
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // 1 when the face is made and sized; on failure the previous face and metrics stay.
  int LoadFile(const char* path, int32_t width, int32_t height, uint32_t sizeFlag);
  int SetPixelSize(int32_t height);
  int RenderGlyph(char16_t character, GlyphImage* image, uint32_t request);
  static void FreeGlyphImage(GlyphImage* image);
  int MeasureTextExtent(const char16_t* text, int maxChars, int32_t* outWidth,
                        int32_t* outHeight);
  int MeasureText(const char16_t* text, int maxChars, int32_t* outWidth, int32_t* outHeight);

  void SetHighlight(uint32_t first, uint32_t count, COLORREF color, COLORREF background) {
    highlightFirst_ = first;
    highlightCount_ = count;
    highlightColor_ = color;
    highlightBackground_ = background;
  }
  void SetHighlightLength(uint32_t count) { highlightCount_ = count; }
  void ClearHighlight() { highlightCount_ = 0; }
  void SetClipRect(const RECT& rect) {
    clip_ = rect;
    clipEnabled_ = 1;
  }
  void GetClipRect(RECT* out) const { *out = clip_; }
  void ClearClipRect() { clipEnabled_ = 0; }

  void SetStyleFlags(uint32_t flags) { styleFlags_ = flags; }
  uint32_t GetStyleFlags() const { return styleFlags_; }
  void SetDrawFlags(uint32_t flags) { drawFlags_ = flags; }
  uint32_t GetDrawFlags() const { return drawFlags_; }
  COLORREF GetColor() const { return textColor_; }
  uint32_t GetStyle() const { return renderStyle_; }
  COLORREF GetOutlineColor() const { return outlineColor_; }
  int32_t LineHeight() const { return lineHeight_; }
  int32_t Ascent() const { return ascent_; }
  int32_t Descent() const { return descent_; }
  int32_t FaceHeight() const { return faceHeight_; }
  int32_t BoldExtra() const { return boldExtra_; }
  int32_t ExtraWidth() const { return extraWidth_; }
  bool HasFace() const { return face_ != nullptr; }
  bool HasKerning() const;
  const char* FileName() const { return fileName_; }

 protected:
  bool InHighlight(uint32_t index) const {
    return index >= highlightFirst_ && index - highlightFirst_ < highlightCount_;
  }
  // Kerning between two glyph indices in whole pixels (0 when either is 0 or no kerning).
  int32_t Kerning(uint32_t previous, uint32_t current) const;
  int32_t SlantPixels() const;  // ceil(italic slant)

  FT_Library library_ = nullptr;
  uint8_t libraryReady_ = 0;
  char* fileName_ = nullptr;
  FT_Face face_ = nullptr;
  int32_t lineHeight_ = 0;
  int32_t ascent_ = 0;
  int32_t descent_ = 0;
  int32_t faceHeight_ = 0;
  uint32_t styleFlags_ = 0;
  int32_t boldExtra_ = 0;
  float italicSlant_ = 0;
  int32_t underlinePosition_ = 0;
  int32_t underlineThickness_ = 0;
  int32_t fixedSizeIndex_ = 0;
  COLORREF textColor_ = 0;
  COLORREF outlineColor_ = 0;
  uint32_t renderStyle_ = RENDER_MONO;
  uint32_t sizeFlag_ = 0;
  uint32_t drawFlags_ = 0;
  int32_t requestedWidth_ = 0;
  int32_t extraWidth_ = 0;
  uint32_t highlightFirst_ = 0;
  uint32_t highlightCount_ = 0;
  COLORREF highlightColor_ = 0xFF0000;
  COLORREF highlightBackground_ = 0;
  RECT clip_{};
  uint8_t clipEnabled_ = 0;
};

// The font file bytes shared by every font of the run: read once, on the first LoadFile that
// can open its file, as far as the font's tables reach. Exposed for tests, which may reset it
// between cases.
struct FontFileBuffer {
  const uint8_t* bytes = nullptr;
  size_t size = 0;
  bool loaded = false;
};
FontFileBuffer& FontFileBufferOfProcess();
// Forgets the shared bytes. Only while no font holds a face made from them.
void ResetFontFileBufferForTests();

// Reads n bytes of a file at byte `at`; false when they are not all there.
using FontFileReader = std::function<bool(uint64_t at, uint8_t* out, size_t n)>;
// How many bytes from its start a font file of `fileSize` bytes needs: as far as the tables of
// its font (of every font, for a collection) reach, cut at the file's end, or the whole file
// when it has no table directory to go by; 0 when its table directory does not lie in the file.
uint64_t FontBytesExtent(const FontFileReader& read, uint64_t fileSize);

}  // namespace nivalo
