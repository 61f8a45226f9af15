#include "draw/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

namespace {
FontFileBuffer gFontFile;
// Never unmapped at exit: a font destroyed after the process's statics may still hold a face.
platform::FileMapping& FontFileMapping() {
  static auto* mapping = new platform::FileMapping;
  return *mapping;
}

// 26.6 to whole pixels.
inline int32_t Ceil26(FT_Pos v) { return int32_t(((v + 63) & ~FT_Pos(63)) >> 6); }
inline int32_t Floor26(FT_Pos v) { return int32_t((v & ~FT_Pos(63)) >> 6); }

// Maps the whole font file; the face is made from its real length. Mapped, a file costs only
// the pages FreeType reads, however long it is.
bool LoadFontFileBytes(const char* path) {
  if (!path) return false;
  platform::FileMapping& mapping = FontFileMapping();
  if (!mapping.Open(platform::Utf8ToUtf16(path)) || mapping.size() == 0) {
    mapping.Close();
    return false;
  }
  gFontFile.bytes = mapping.data();
  gFontFile.size = mapping.size();
  gFontFile.loaded = true;
  return true;
}
}  // namespace

FontFileBuffer& FontFileBufferOfProcess() { return gFontFile; }

void ResetFontFileBufferForTests() {
  FontFileMapping().Close();
  gFontFile = FontFileBuffer{};
}

Font::Font() {
  if (FT_Init_FreeType(&library_) == 0) libraryReady_ = 1;
  else library_ = nullptr;
}

Font::~Font() {
  delete[] fileName_;
  if (libraryReady_) FT_Done_FreeType(library_);
}

void Font::SetColor(COLORREF color) { textColor_ = color; }

void Font::SetStyle(uint32_t style) {
  renderStyle_ = style;
  extraWidth_ = (style == RENDER_MONO || style == RENDER_OUTLINED) ? 1 : 0;
}

bool Font::HasKerning() const { return face_ && FT_HAS_KERNING(face_); }

int32_t Font::Kerning(uint32_t previous, uint32_t current) const {
  if (!face_ || !FT_HAS_KERNING(face_) || previous == 0 || current == 0) return 0;
  FT_Vector delta{0, 0};
  if (FT_Get_Kerning(face_, previous, current, FT_KERNING_DEFAULT, &delta) != 0) return 0;
  return int32_t(delta.x >> 6);
}

int32_t Font::SlantPixels() const {
  float s = italicSlant_;
  int32_t i = int32_t(s);
  return float(i) < s ? i + 1 : i;
}

int Font::LoadFile(const char* path, int32_t width, int32_t height, uint32_t sizeFlag) {
  if (!gFontFile.loaded && !LoadFontFileBytes(path)) return 0;
  if (!libraryReady_) return 0;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library_, gFontFile.bytes, FT_Long(gFontFile.size), 0, &face) != 0)
    return 0;
  int32_t ascent, descent, lineHeight, faceHeight, ulPos, ulThick, fixedIndex = fixedSizeIndex_;
  if (FT_IS_SCALABLE(face)) {
    if (width < 0 || height <= 0 ||
        FT_Set_Char_Size(face, FT_F26Dot6(width) * 64, FT_F26Dot6(height) * 64, 0, 0) != 0) {
      FT_Done_Face(face);
      return 0;
    }
    const FT_Fixed ys = face->size->metrics.y_scale;
    ascent = Ceil26(FT_MulFix(face->ascender, ys));
    descent = Ceil26(FT_MulFix(face->descender, ys));
    lineHeight = ascent - descent + 1;
    faceHeight = Ceil26(FT_MulFix(face->height, ys));
    ulPos = Floor26(FT_MulFix(face->underline_position, ys));
    ulThick = Floor26(FT_MulFix(face->underline_thickness, ys));
  } else {
    if (face->num_fixed_sizes <= 0) {
      FT_Done_Face(face);
      return 0;
    }
    fixedIndex = std::clamp<int32_t>(height, 0, face->num_fixed_sizes - 1);
    const FT_Bitmap_Size& strike = face->available_sizes[fixedIndex];
    if (FT_Set_Pixel_Sizes(face, FT_UInt(strike.width), FT_UInt(strike.height)) != 0) {
      FT_Done_Face(face);
      return 0;
    }
    ascent = lineHeight = strike.height;
    descent = 0;
    faceHeight = Ceil26(strike.height);
    ulPos = Floor26(face->underline_position);
    ulThick = Floor26(face->underline_thickness);
  }
  if (face_) FT_Done_Face(face_);
  face_ = face;
  ascent_ = ascent;
  descent_ = descent;
  lineHeight_ = lineHeight;
  faceHeight_ = faceHeight;
  underlinePosition_ = ulPos;
  underlineThickness_ = ulThick;
  fixedSizeIndex_ = fixedIndex;
  boldExtra_ = face->size->metrics.y_ppem / 10;
  italicSlant_ = float(lineHeight) * 0.207f;
  sizeFlag_ = sizeFlag;
  requestedWidth_ = width;
  if (path) {
    const size_t n = std::strlen(path);
    char* copy = new char[n + 1];
    std::memcpy(copy, path, n + 1);
    delete[] fileName_;
    fileName_ = copy;
  }
  return 1;
}

int Font::SetPixelSize(int32_t height) {
  if (!fileName_) return 0;
  return LoadFile(nullptr, 0, height, sizeFlag_);
}

void Font::FreeGlyphImage(GlyphImage* image) {
  delete[] image->mono.buffer;
  delete[] image->grey.buffer;
  *image = GlyphImage{};
}

int Font::RenderGlyph(char16_t character, GlyphImage* image, uint32_t request) {
  if (!face_) return 0;
  image->mono.buffer = nullptr;
  image->grey.buffer = nullptr;
  image->ready &= ~(GLYPH_MONO | GLYPH_GREY);
  const FT_UInt index = FT_Get_Char_Index(face_, FT_ULong(character));
  image->glyphIndex = index;
  if (FT_Load_Glyph(face_, index, FT_LOAD_DEFAULT) != 0) return 0;
  FT_GlyphSlot slot = face_->glyph;
  const bool scalable = FT_IS_SCALABLE(face_);
  const bool bold = styleFlags_ & FONT_BOLD, italic = styleFlags_ & FONT_ITALIC;
  if ((request & GLYPH_METRICS) && !(image->ready & GLYPH_METRICS)) {
    const FT_Glyph_Metrics& m = slot->metrics;
    image->left = Floor26(m.horiBearingX);
    image->top = Floor26(m.horiBearingY);
    if (scalable) {
      image->right = image->left + Ceil26(m.width);
      image->bottom = image->top - Ceil26(m.height);
      image->topOffset = ascent_ - image->top;
    } else {
      image->right = image->left + Ceil26(m.horiAdvance);
      image->bottom = image->top - Ceil26(face_->available_sizes[fixedSizeIndex_].height);
      image->topOffset = 0;
    }
    image->advance = Ceil26(slot->advance.x);
    if (bold) image->right += boldExtra_;
    if (italic) image->right += SlantPixels();
    image->ready |= GLYPH_METRICS;
  }
  bool mono;
  if ((request & GLYPH_MONO) && !(image->ready & GLYPH_MONO))
    mono = true;
  else if ((request & GLYPH_GREY) && !(image->ready & GLYPH_GREY))
    mono = false;
  else
    return 1;

  if (italic && slot->format == FT_GLYPH_FORMAT_OUTLINE && lineHeight_ > 0) {
    FT_Matrix shear{65536, FT_Fixed(int32_t(italicSlant_ * 65536.0f) / lineHeight_), 0, 65536};
    FT_Outline_Transform(&slot->outline, &shear);
  }
  if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0) return 0;
  const FT_Bitmap& src = slot->bitmap;
  GlyphBitmap& dst = mono ? image->mono : image->grey;
  const bool bits = mono || !scalable || src.pixel_mode == FT_PIXEL_MODE_MONO;
  const int32_t srcPitch = src.pitch < 0 ? -src.pitch : src.pitch;
  dst.rows = int32_t(src.rows);
  dst.width = int32_t(src.width);
  dst.pitch = bits ? srcPitch * 8 : srcPitch;
  dst.grays = src.num_grays;
  dst.pixelMode = src.pixel_mode;
  const int32_t extra = (bold ? boldExtra_ : 0) + (italic ? SlantPixels() : 0);
  dst.width += extra;
  dst.pitch += extra;
  if (dst.rows > 0 && dst.pitch > 0) {
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(dst.rows) * size_t(dst.pitch)]();
    if (!buffer) return 0;
    for (int32_t r = 0; r < dst.rows; ++r) {
      const uint8_t* s = src.buffer + int64_t(r) * src.pitch;
      uint8_t* d = buffer + int64_t(r) * dst.pitch;
      if (bits) {
        const uint8_t on = mono ? 1 : 255;
        for (int32_t c = 0; c < srcPitch * 8; ++c) d[c] = (s[c >> 3] >> (7 - (c & 7))) & 1 ? on : 0;
      } else {
        std::memcpy(d, s, size_t(srcPitch));
      }
      // Bold: each pass smears the glyph one pixel to the right, saturating at 255.
      if (bold) {
        for (int32_t pass = 0; pass < boldExtra_; ++pass)
          for (int32_t x = dst.width - 1; x >= 1; --x)
            d[x] = uint8_t(std::min(255, d[x] + d[x - 1]));
      }
    }
    dst.buffer = buffer;
  }
  image->ready |= mono ? GLYPH_MONO : GLYPH_GREY;
  return 1;
}

int Font::MeasureTextExtent(const char16_t* text, int maxChars, int32_t* outWidth,
                            int32_t* outHeight) {
  if (!text || !face_ || !libraryReady_) return 0;
  int64_t pen = 0, minLeft = 0, maxRight = 0;
  uint32_t previous = 0;
  const bool bold = styleFlags_ & FONT_BOLD;
  for (int i = 0; text[i] && (maxChars <= 0 || i < maxChars); ++i) {
    GlyphImage g;
    if (!RenderGlyph(text[i], &g, GLYPH_METRICS)) {
      FreeGlyphImage(&g);
      return 0;
    }
    pen += Kerning(previous, g.glyphIndex);
    previous = g.glyphIndex;
    minLeft = std::min<int64_t>(minLeft, pen + g.left);
    if (bold) pen += boldExtra_;
    maxRight = std::max<int64_t>(maxRight, pen + std::max(g.advance, g.right));
    pen += g.advance;
    FreeGlyphImage(&g);
  }
  if (outWidth) *outWidth = int32_t(maxRight - minLeft);
  if (outHeight) *outHeight = lineHeight_;
  return 1;
}

int Font::MeasureText(const char16_t* text, int maxChars, int32_t* outWidth, int32_t* outHeight) {
  if (!text) return 0;
  return MeasureTextExtent(text, maxChars, outWidth, outHeight);
}

}  // namespace nivalo
