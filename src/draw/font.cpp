/*
 * Keeps one font file in memory for the whole process, opens FreeType faces on those bytes and
 * turns characters into metrics and bitmaps of one byte per pixel. LoadFile has to succeed before
 * a glyph can be rendered or measured. RenderGlyph fills a GlyphImage whose buffers the caller
 * releases with FreeGlyphImage; MeasureTextExtent asks it for metrics alone and adds the kerning.
 * An open face reads the shared bytes, so they must stay in place while one exists.
 */
#include "draw/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

namespace {
FontFileBuffer gFontFile;
// Never freed at exit: a font destroyed after the process's statics may still hold a face.
std::vector<uint8_t>& FontFileBytes() {
  static auto* bytes = new std::vector<uint8_t>;
  return *bytes;
}

// 26.6 to whole pixels.
inline int32_t Ceil26(FT_Pos v) { return int32_t(((v + 63) & ~FT_Pos(63)) >> 6); }
// The mask rounds toward minus infinity: −1 gives −1 here and 0 in Ceil26, while 65 gives 1 here
// and 2 there.
inline int32_t Floor26(FT_Pos v) { return int32_t((v & ~FT_Pos(63)) >> 6); }

uint32_t Big32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
constexpr uint32_t Tag(const char (&t)[5]) {
  return uint32_t(uint8_t(t[0])) << 24 | uint8_t(t[1]) << 16 | uint8_t(t[2]) << 8 | uint8_t(t[3]);
}

// Where the tables of the font whose table directory lies at `at` end; 0 when the directory does
// not lie in the file.
uint64_t TablesEnd(const FontFileReader& read, uint64_t fileSize, uint64_t at) {
  uint8_t head[12];
  if (at > fileSize || fileSize - at < sizeof head || !read(at, head, sizeof head)) return 0;
  // A directory is 12 bytes plus 16 for each table, so with 9 tables at offset 0 it ends at 156.
  const uint64_t directoryEnd = at + sizeof head + uint64_t(Big16(head + 4)) * 16;
  if (directoryEnd > fileSize) return 0;
  std::vector<uint8_t> records(size_t(directoryEnd - at - sizeof head));
  if (!records.empty() && !read(at + sizeof head, records.data(), records.size())) return 0;
  uint64_t end = directoryEnd;
  for (size_t r = 0; r < records.size(); r += 16)
    end = std::max<uint64_t>(end, uint64_t(Big32(&records[r + 8])) + Big32(&records[r + 12]));
  // May lie beyond the end of the file when a record says so; FontBytesExtent caps it.
  return end;
}

// Reads the font's own bytes once: FreeType reads a face's tables again for every new glyph,
// and the file may be rewritten or cut under the running program (a copy over it in place, an
// update of the program folder), where bytes read once cannot change.
bool LoadFontFileBytes(const char* path) {
  if (!path) return false;
  FILE* file = platform::OpenFile(platform::Utf8ToUtf16(path), platform::bound::kFont);
  if (!file) return false;
  uint64_t fileSize = 0;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long end = std::ftell(file);
    fileSize = end > 0 ? uint64_t(end) : 0;
  }
  const FontFileReader read = [file](uint64_t at, uint8_t* out, size_t n) {
    return std::fseek(file, long(at), SEEK_SET) == 0 && std::fread(out, 1, n, file) == n;
  };
  const uint64_t extent = FontBytesExtent(read, fileSize);
  std::vector<uint8_t>& bytes = FontFileBytes();
  bytes.assign(size_t(extent), 0);
  const bool whole = extent > 0 && read(0, bytes.data(), bytes.size());
  std::fclose(file);
  if (!whole) {
    // The swap gives the memory back, and loaded stays false, so the next LoadFile tries again.
    std::vector<uint8_t>().swap(bytes);
    return false;
  }
  // From here the buffer points into the vector, so a resize would leave it and the open faces
  // dangling.
  gFontFile.bytes = bytes.data();
  gFontFile.size = bytes.size();
  gFontFile.loaded = true;
  return true;
}
}  // namespace

FontFileBuffer& FontFileBufferOfProcess() { return gFontFile; }

void ResetFontFileBufferForTests() {
  std::vector<uint8_t>().swap(FontFileBytes());
  gFontFile = FontFileBuffer{};
}

uint64_t FontBytesExtent(const FontFileReader& read, uint64_t fileSize) {
  uint8_t head[12];
  if (fileSize < sizeof head || !read(0, head, sizeof head)) return 0;
  const uint32_t kind = Big32(head);
  if (kind == Tag("ttcf")) {
    // A collection: its header, the offset of each font's table directory, in version 2 the
    // place of its signature; then each font's tables.
    const uint64_t fonts = Big32(head + 8), offsetsEnd = 12 + fonts * 4;
    // Checked before the allocation, so a count the file cannot hold is refused early. Three fonts
    // give 12 + 3 * 4 = 24.
    if (offsetsEnd > fileSize) return 0;
    std::vector<uint8_t> offsets(size_t(fonts * 4));
    if (!offsets.empty() && !read(12, offsets.data(), offsets.size())) return 0;
    uint64_t end = offsetsEnd;
    if (Big16(head + 4) >= 2 && offsetsEnd + 12 <= fileSize && read(offsetsEnd, head, 12) &&
        Big32(head) == Tag("DSIG"))
      end = std::max<uint64_t>(offsetsEnd + 12, uint64_t(Big32(head + 8)) + Big32(head + 4));
    for (size_t f = 0; f < offsets.size(); f += 4) {
      const uint64_t tables = TablesEnd(read, fileSize, Big32(&offsets[f]));
      if (tables == 0) return 0;
      end = std::max(end, tables);
    }
    return std::min(end, fileSize);
  }
  if (kind == 0x00010000 || kind == Tag("true") || kind == Tag("OTTO") || kind == Tag("typ1"))
    return std::min(TablesEnd(read, fileSize, 0), fileSize);
  // No table directory to go by: FreeType decides what the whole file is.
  return fileSize;
}

Font::Font() {
  if (FT_Init_FreeType(&library_) == 0) libraryReady_ = 1;
  else library_ = nullptr;
}

Font::~Font() {
  delete[] fileName_;
  // Closing the library also closes the faces opened from it, so face_ needs no call of its own.
  if (libraryReady_) FT_Done_FreeType(library_);
}

void Font::SetColor(COLORREF color) { textColor_ = color; }

void Font::SetStyle(uint32_t style) {
  renderStyle_ = style;
  extraWidth_ = (style == RENDER_MONO || style == RENDER_OUTLINED) ? 1 : 0;
}

bool Font::HasKerning() const { return face_ && FT_HAS_KERNING(face_); }

int32_t Font::Kerning(uint32_t previous, uint32_t current) const {
  // Index 0 stands for the start of the text as well as for a character the font lacks; neither is
  // kerned.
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
  // The file is read just for the first successful load in the process; afterwards the bytes in
  // memory serve, and path merely updates fileName_.
  if (!gFontFile.loaded && !LoadFontFileBytes(path)) return 0;
  if (!libraryReady_) return 0;
  // The new face is built and measured in locals, so a failure on the way leaves the current face
  // and its sizes untouched.
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library_, gFontFile.bytes, FT_Long(gFontFile.size), 0, &face) != 0)
    return 0;
  int32_t ascent, descent, lineHeight, faceHeight, ulPos, ulThick, fixedIndex = fixedSizeIndex_;
  if (FT_IS_SCALABLE(face)) {
    // Zero for both resolutions means 72 dpi, where a point is a pixel, and the sizes go in as
    // 26.6 fixed point. A width of 0 takes the height.
    if (width < 0 || height <= 0 ||
        FT_Set_Char_Size(face, FT_F26Dot6(width) * 64, FT_F26Dot6(height) * 64, 0, 0) != 0) {
      FT_Done_Face(face);
      return 0;
    }
    const FT_Fixed ys = face->size->metrics.y_scale;
    ascent = Ceil26(FT_MulFix(face->ascender, ys));
    descent = Ceil26(FT_MulFix(face->descender, ys));
    // The descender is normally negative, so ascent 15 and descent −4 give 15 + 4 + 1 = 20.
    lineHeight = ascent - descent + 1;
    faceHeight = Ceil26(FT_MulFix(face->height, ys));
    ulPos = Floor26(FT_MulFix(face->underline_position, ys));
    ulThick = Floor26(FT_MulFix(face->underline_thickness, ys));
  } else {
    if (face->num_fixed_sizes <= 0) {
      FT_Done_Face(face);
      return 0;
    }
    // For a bitmap font height is an index into the available sizes, not a pixel size, and is held
    // to the valid range.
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
  // Integer division: below 10 pixels per em bold adds nothing, at 24 it adds 2.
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
  // The old pointers are dropped without being freed, so an image used before must go through
  // FreeGlyphImage first.
  image->mono.buffer = nullptr;
  image->grey.buffer = nullptr;
  // The metrics flag is kept, so an image measured earlier is not measured again.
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
      // Glyph heights grow upward from the baseline: with ascent 15 and top 11 the bitmap starts 4
      // rows below the top of the line.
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
  // One call renders at most one bitmap. Both flags were cleared above, so a request for both gets
  // the mono one.
  bool mono;
  if ((request & GLYPH_MONO) && !(image->ready & GLYPH_MONO))
    mono = true;
  else if ((request & GLYPH_GREY) && !(image->ready & GLYPH_GREY))
    mono = false;
  else
    return 1;

  if (italic && slot->format == FT_GLYPH_FORMAT_OUTLINE && lineHeight_ > 0) {
    // The slant is spread over the line height: 4.14 * 65536 / 20 is 13565, a sideways shift of
    // about 0.207 per unit of height.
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
  // A packed row is unpacked in full, so 2 source bytes make 16 pixels even when the glyph is 11
  // wide; readers must step by pitch, not width.
  dst.pitch = bits ? srcPitch * 8 : srcPitch;
  dst.grays = src.num_grays;
  dst.pixelMode = src.pixel_mode;
  const int32_t extra = (bold ? boldExtra_ : 0) + (italic ? SlantPixels() : 0);
  dst.width += extra;
  dst.pitch += extra;
  // A blank glyph such as a space has no rows: the buffer stays null and the call still succeeds.
  if (dst.rows > 0 && dst.pitch > 0) {
    uint8_t* buffer = new (std::nothrow) uint8_t[size_t(dst.rows) * size_t(dst.pitch)]();
    if (!buffer) return 0;
    for (int32_t r = 0; r < dst.rows; ++r) {
      const uint8_t* s = src.buffer + int64_t(r) * src.pitch;
      uint8_t* d = buffer + int64_t(r) * dst.pitch;
      if (bits) {
        const uint8_t on = mono ? 1 : 255;
        // The top bit is the leftmost pixel: c = 10 reads byte 1, bit 5.
        for (int32_t c = 0; c < srcPitch * 8; ++c) d[c] = (s[c >> 3] >> (7 - (c & 7))) & 1 ? on : 0;
      } else {
        std::memcpy(d, s, size_t(srcPitch));
      }
      // Bold: each pass smears the glyph one pixel to the right, saturating at 255.
      if (bold) {
        // Working from right to left makes a pixel add its neighbour's value from before the pass:
        // 0, 200, 100, 0 becomes 0, 200, 255, 100.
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
    // Starting at 0, minLeft moves just for a glyph that reaches left of the origin, and that
    // overhang adds to the width.
    minLeft = std::min<int64_t>(minLeft, pen + g.left);
    if (bold) pen += boldExtra_;
    // A glyph's right edge can exceed its advance, so the larger one counts: with advances of 10,
    // kerning −1 and a second glyph whose right is 12, the width is 9 + 12 = 21.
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
