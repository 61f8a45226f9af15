/*
 * Draws UTF-16 text into 16-bit 565 pixel views, either glyph by glyph straight from the face or
 * from an atlas of ready-made cells. RebuildGlyphCache sorts the character set, renders one cell
 * per character and copies the cells side by side into the atlas; the measuring and drawing of
 * cached text then only look entries up, so a build must succeed first. Uncached text passes
 * through RenderGlyph on each call. Both paths share the text colour, key colour and highlight
 * state, so whatever changes one of these for a while has to put it back.
 */
#include "draw/glyph_cache_font.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "draw/bitmap_blit.h"
#include "draw/canvas.h"
#include "draw/trig.h"

namespace nivalo {

namespace {
using Pixel = uint16_t __attribute__((may_alias));

// Does no bounds check, so callers clip x and y first. The 64-bit coordinates keep the offset
// arithmetic from overflowing.
inline Pixel* At(const PixelView& v, int64_t x, int64_t y) {
  return reinterpret_cast<Pixel*>(v.bits + y * v.yStep + x * v.xStep);
}

uint16_t Convert565(COLORREF c) { return ColorToRgb565(c); }

// Counts UTF-16 units up to the terminator. A maxChars of 0 or less means no limit: for "abc", 2
// gives 2 and 0 gives 3.
size_t TextLength(const char16_t* text, int maxChars) {
  size_t n = 0;
  while (text[n] && (maxChars <= 0 || n < size_t(maxChars))) ++n;
  return n;
}

const char16_t kRussian[] =
    u"АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

// A glyph image released whatever path the render takes.
struct ScopedGlyph {
  GlyphImage image;
  // The walks leave an iteration by continue or return from several places; releasing here covers
  // them all.
  ~ScopedGlyph() { Font::FreeGlyphImage(&image); }
};
}  // namespace

GlyphCacheFont::GlyphCacheFont() { InitPixelFormat(); }

GlyphCacheFont::~GlyphCacheFont() {
  // A plain-memory atlas is the font's own; a surface atlas is released by DeviceFont.
  if (!atlas_.owner) PixelView::Free(&atlas_);
}

// convert_ has to be set before nativeColor_ is computed through it. Clearing cacheMode_ means
// that size and colour changes do not build an atlas until a mode is set.
void GlyphCacheFont::InitPixelFormat() {
  blend_ = BlendRgb565;
  convert_ = Convert565;
  pixelFormat_ = 2;
  nativeColor_ = convert_(textColor_);
  cacheMode_ = 0;
  rawCoverage_ = 0;
}

// Cells differ by style (raw coverage, halo or plain colour), so a new style rebuilds the atlas
// whatever cacheMode_ says. The result of the rebuild is not reported.
void GlyphCacheFont::SetStyle(uint32_t style) {
  if (style == renderStyle_) return;
  Font::SetStyle(style);
  RebuildGlyphCache();
}

// Frees what view held before allocating, so view must be empty or hold a valid bitmap.
// RebuildGlyphCache passes the same object as out and view, which makes the final copy a
// self-assignment.
PixelView* GlyphCacheFont::CreateBitmap(PixelView* out, PixelView* view, int32_t width,
                                        int32_t height, const COLORREF* key) {
  PixelView::Free(view);
  PixelView::Allocate(view, width, height, 2, PIXEL_FORMAT_565, key);
  *out = *view;
  return out;
}

int GlyphCacheFont::FreeBitmap(PixelView* view) {
  PixelView::Free(view);
  return 1;
}

// Plain memory needs no locking, so both calls simply report success; RebuildGlyphCache still
// brackets its cell rendering with them.
int GlyphCacheFont::LockBitmap(PixelView*) { return 1; }
int GlyphCacheFont::UnlockBitmap(PixelView*) { return 1; }

void GlyphCacheFont::FillView(const PixelView& view, const RECT& rect, uint16_t value) {
  FillViewNative(view, rect, value);
}

// An unchanged size after the merge means no character was added, so the present atlas is kept and
// only the mode changes. The mode is stored before the rebuild because a failed build resets it to
// 0.
int GlyphCacheFont::SetCharset(const char16_t* text, int32_t mode) {
  if (!text) return 0;
  cacheMode_ = mode;
  const size_t before = charset_.size();
  MergeCharset(charset_, text);
  if (charset_.size() != before) return RebuildGlyphCache();
  return 1;
}

// Appends the 95 printable ASCII characters and 66 Russian letters directly, without MergeCharset.
// Order does not matter here, since the rebuild sorts the set.
int GlyphCacheFont::SetDefaultCharset() {
  for (char16_t c = 0x20; c <= 0x7E; ++c) charset_.push_back(c);
  charset_ += kRussian;
  return RebuildGlyphCache();
}

int GlyphCacheFont::SetSize(int32_t pixelHeight) {
  if (!SetPixelSize(pixelHeight)) return 0;
  return cacheMode_ > 0 ? RebuildGlyphCache() : 1;
}

// With noRebuild the atlas keeps the colour it was built in, while nativeColor_ already holds the
// new one. The cached drawing code tells the two apart through cachedColor_ and nativeFill_.
int GlyphCacheFont::SetTextColor(COLORREF color, int noRebuild) {
  if (color == textColor_) return 1;
  textColor_ = color;
  nativeColor_ = convert_(color);
  if (!noRebuild && cacheMode_ != 0) return RebuildGlyphCache();
  return 1;
}

// The face is replaced before the atlas is rebuilt, since the cells are measured and rendered from
// it. If loading fails, the atlas is left alone too.
int GlyphCacheFont::LoadFontFile(const char* path, int32_t pixelHeight) {
  if (!LoadFile(path, 0, pixelHeight, 0)) return 0;
  return cacheMode_ > 0 ? RebuildGlyphCache() : 1;
}

// ---- Renderers -----------------------------------------------------------------------------

// The glyph walk of the bitmap renderers: each glyph's pixels at (pen + left + c, topOffset + r)
// that lie inside the view, with their byte, go to `write`. A grey glyph without pixels (a space)
// only advances the pen: no kerning, no bold extra, and it is not the previous glyph.
template <class Write>
int GlyphCacheFont::WalkBitmapText(const PixelView& view, const char16_t* text, int maxChars,
                                   bool grey, uint16_t hlColor, Write write) {
  if (!text || !view.bits || !face_) return 0;
  const uint16_t hlBack = uint16_t(ColorToNativeFormat(highlightBackground_, view.format));
  int64_t pen = 0;
  uint32_t previous = 0;
  for (uint32_t i = 0; text[i] && (maxChars <= 0 || i < uint32_t(maxChars)); ++i) {
    const bool hl = InHighlight(i);
    const uint16_t color = hl ? hlColor : uint16_t(nativeColor_);
    ScopedGlyph g;
    if (!RenderGlyph(text[i], &g.image, GLYPH_METRICS | (grey ? GLYPH_GREY : GLYPH_MONO))) return 0;
    const GlyphImage& im = g.image;
    const GlyphBitmap& bitmap = grey ? im.grey : im.mono;
    if (grey && (bitmap.rows <= 0 || !bitmap.buffer)) {
      pen += im.advance;
      continue;
    }
    // previous is 0 until a glyph with pixels has been placed, and Kerning gives 0 for that, so
    // the first glyph is not shifted.
    pen += Kerning(previous, im.glyphIndex);
    previous = im.glyphIndex;
    // A first glyph that reaches left of its origin would lose columns at the view's edge. With
    // left = -2 the pen moves from 0 to 2, and column 0 lands on x = 0.
    if (i == 0 && im.left < 0) pen -= im.left;
    if (hl)
      FillViewNative(view, RECT{int32_t(pen), 0, int32_t(pen + im.advance), lineHeight_}, hlBack);
    // The smaller of the two widths keeps the column loop inside both the bitmap row and the
    // glyph's pixel box.
    const int32_t cols = std::min(bitmap.width, im.right - im.left);
    for (int32_t r = 0; r < bitmap.rows && bitmap.buffer; ++r) {
      const int64_t vy = int64_t(im.topOffset) + r;
      if (vy < 0 || vy >= view.height) continue;
      const uint8_t* src = bitmap.buffer + int64_t(r) * bitmap.pitch;
      for (int32_t c = 0; c < cols; ++c) {
        const int64_t vx = pen + im.left + c;
        // Columns only move right, so the first one past the view ends the row; those left of the
        // view are skipped singly, because later ones may still be visible.
        if (vx >= view.width) break;
        if (vx >= 0 && src[c]) write(At(view, vx, vy), color, src[c]);
      }
    }
    pen += im.advance + ((styleFlags_ & FONT_BOLD) ? boldExtra_ : 0);
  }
  return 1;
}

int GlyphCacheFont::RenderMono(const PixelView& view, const char16_t* text, int maxChars) {
  const uint16_t hlColor = uint16_t(ColorToNativeFormat(highlightColor_, view.format));
  if (!WalkBitmapText(view, text, maxChars, false, hlColor,
                      [](Pixel* p, uint16_t color, uint8_t) { *p = color; }))
    return 0;
  if (styleFlags_ & FONT_UNDERLINE) {
    // The face's thickness rounds down to 0 at interface sizes: an underline is at least a row.
    const int32_t thickness = std::max<int32_t>(1, underlineThickness_);
    // Counts up from the baseline row: ascent 12 with position -2 gives row 13. If that row is
    // outside the view, the line moves near the bottom: height 16 and thickness 1 give row 14.
    int32_t row = ascent_ - underlinePosition_ - 1;
    if (row < 0 || row >= view.height) row = view.height - thickness - 1;
    for (int32_t k = 0; k < thickness; ++k)
      if (row + k >= 0 && row + k < view.height)
        FillViewNative(view, RECT{0, row + k, view.width - 1, row + k}, uint16_t(nativeColor_));
  }
  return 1;
}

int GlyphCacheFont::RenderGrey(const PixelView& view, const char16_t* text, int maxChars,
                               bool raw) {
  const uint16_t key = uint16_t(nativeKey_);
  // raw (atlas building): full coverage writes the colour, partial coverage its value into
  // the low byte under the key's high byte; otherwise the colour is blended over the key.
  return WalkBitmapText(view, text, maxChars, true, convert_(highlightColor_),
                        [raw, key](Pixel* p, uint16_t color, uint8_t a) {
                          // In raw mode a cell pixel still holding the key 0x1200 becomes 0x1280
                          // for coverage 128. The cell must therefore be filled with the key
                          // beforehand, as the high byte is taken from what is there.
                          if (!raw)
                            *p = BlendRgb565(color, key, a);
                          else if (a == 255)
                            *p = color;
                          else
                            *p = uint16_t((*p & 0xFF00) | a);
                        });
}

// Blends each glyph over the pixels already in the view, so no key colour is involved. Blank
// glyphs and those ending left of the area only advance the pen and are not remembered for
// kerning. Returns 0 when the clip rectangle and the view do not meet.
int GlyphCacheFont::DrawTextDirect(const PixelView& view, int32_t x, int32_t y,
                                   const char16_t* text, int maxChars) {
  if (!text || !view.bits || !face_) return 0;
  RECT area{0, 0, view.width - 1, view.height - 1};
  if (clipEnabled_ && !IntersectRects(clip_, area, &area)) return 0;
  const uint16_t hlColor = convert_(highlightColor_);
  const uint16_t hlBack = uint16_t(ColorToNativeFormat(highlightBackground_, view.format));
  int64_t pen = x;
  uint32_t previous = 0;
  for (uint32_t i = 0; text[i] && (maxChars <= 0 || i < uint32_t(maxChars)); ++i) {
    if (pen > area.right) break;
    // The glyph is rendered even if it turns out to lie left of the area, because its advance is
    // needed to move the pen.
    ScopedGlyph g;
    if (!RenderGlyph(text[i], &g.image, GLYPH_METRICS | GLYPH_GREY)) return 0;
    const GlyphImage& im = g.image;
    if (im.grey.rows <= 0 || !im.grey.buffer || pen + im.advance < area.left) {
      pen += im.advance;
      continue;
    }
    pen += Kerning(previous, im.glyphIndex);
    previous = im.glyphIndex;
    if (i == 0 && im.left < 0) pen -= im.left;
    const bool hl = InHighlight(i);
    const uint16_t color = hl ? hlColor : uint16_t(nativeColor_);
    if (hl) {
      RECT cell;
      if (IntersectRects(RECT{int32_t(pen), y, int32_t(pen + im.advance), y + lineHeight_}, area,
                         &cell))
        FillViewNative(view, cell, hlBack);
    }
    //   glyph row r lands on y + topOffset + r, column c on pen + left + c; only the pixels
    //   inside the area (all four bounds inclusive) are blended.
    const int32_t cols = std::min(im.grey.width, im.right - im.left);
    // First and last visible columns of the bitmap. If pen + left is -2 and the area starts at 0,
    // c0 is 2; if pen + left is 5 and the area ends at 9, c1 is at most 4. When c0 exceeds c1 the
    // column loop does nothing.
    const int64_t c0 = std::max<int64_t>(0, area.left - (pen + im.left));
    const int64_t c1 = std::min<int64_t>(cols - 1, area.right - (pen + im.left));
    for (int32_t r = 0; r < im.grey.rows; ++r) {
      const int64_t vy = int64_t(y) + im.topOffset + r;
      if (vy < area.top) continue;
      if (vy > area.bottom) break;
      const uint8_t* src = im.grey.buffer + int64_t(r) * im.grey.pitch;
      for (int64_t c = c0; c <= c1; ++c) {
        if (src[c] == 0) continue;
        Pixel* p = At(view, pen + im.left + c, vy);
        *p = BlendRgb565(color, *p, src[c]);
      }
    }
    pen += im.advance + ((styleFlags_ & FONT_BOLD) ? boldExtra_ : 0);
  }
  return 1;
}

// Mixes text and key colour per channel; the weights add up to 256, so the result stays within 0
// to 255. Text 255 over key 0 gives 7650 / 256 = 29. It reads keyColor_, so the key must be
// settled before the call.
uint16_t GlyphCacheFont::ComputeOutlineColor() {
  COLORREF out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const uint32_t t = (textColor_ >> shift) & 0xFF, k = (keyColor_ >> shift) & 0xFF;
    out |= ((30 * t + 226 * k) / 256) << shift;
  }
  outlineColor_ = out;
  return convert_(out);
}

void GlyphCacheFont::SoftenTextEdges(const PixelView& view) {
  // A run of text pixels rises from its left edge toward the full text colour.
  const uint16_t text = uint16_t(nativeColor_);
  // The left-to-right order matters: each pixel is blended with a neighbour that has already been
  // softened, which makes the gradual rise. Column 0 has no left neighbour and stays as it is.
  for (int32_t y = 0; y < view.height; ++y)
    for (int32_t x = 1; x < view.width; ++x) {
      Pixel* p = At(view, x, y);
      if (*p == text) *p = BlendRgb565K(text, *At(view, x - 1, y), 45);
    }
}

// Expects a view already filled with the key, since blank pixels are recognised by that value. The
// outline takes up key pixels beside the text and is cut off at the view's edge.
int GlyphCacheFont::RenderOutlined(const PixelView& view, const char16_t* text, int maxChars) {
  if (!RenderMono(view, text, maxChars)) return 0;
  const uint16_t key = uint16_t(nativeKey_), outline = ComputeOutlineColor();
  // Excluding the outline colour keeps the outline one pixel thick. A row of key, key, text, key,
  // key becomes key, outline, text, outline, key, because a fresh outline pixel does not count as
  // text for the next pair.
  auto isText = [&](uint16_t v) { return v != key && v != outline; };
  for (int32_t y = 0; y < view.height; ++y)
    for (int32_t x = 0; x + 1 < view.width; ++x) {
      Pixel *a = At(view, x, y), *b = At(view, x + 1, y);
      if (*a == key && isText(*b)) *a = outline;
      else if (*b == key && isText(*a)) *b = outline;
    }
  for (int32_t x = 0; x < view.width; ++x)
    for (int32_t y = 0; y + 1 < view.height; ++y) {
      Pixel *a = At(view, x, y), *b = At(view, x, y + 1);
      if (*a == key && isText(*b)) *a = outline;
      else if (*b == key && isText(*a)) *b = outline;
    }
  // Comes last so that the left edge of the text blends with the outline beside it and not with
  // the key colour.
  SoftenTextEdges(view);
  return 1;
}

// Like RenderOutlined, but with an outline of adjustable width: a disc is stamped into a separate
// mask at each key pixel that borders a glyph. The view must be filled with the key before the
// call.
int GlyphCacheFont::RenderHalo(const PixelView& view, int32_t radius, const char16_t* text,
                               int maxChars) {
  if (!RenderMono(view, text, maxChars)) return 0;
  const uint16_t key = uint16_t(nativeKey_), outline = ComputeOutlineColor();
  const int32_t w = view.width, h = view.height, side = 2 * radius + 1;
  // The disc: row d has half-width ApproxIntSqrt(ρ² − d²) (a bar of three pixels for ρ = 1).
  std::vector<uint8_t> disc(size_t(side) * side, 0);
  for (int32_t d = -radius; d <= radius; ++d) {
    const int32_t half = ApproxIntSqrt(radius * radius - d * d);
    for (int32_t c = -half; c <= half; ++c)
      if (c >= -radius && c <= radius) disc[size_t(d + radius) * side + (c + radius)] = 255;
  }
  // Marking in a mask leaves the view unchanged during both scans, so halo pixels are not mistaken
  // for glyph edges and the halo does not grow from itself.
  std::vector<uint8_t> mask(size_t(w) * h, 0);
  auto stamp = [&](int32_t cx, int32_t cy) {
    for (int32_t dy = 0; dy < side; ++dy)
      for (int32_t dx = 0; dx < side; ++dx) {
        // Centres the disc on the given pixel: radius 1 and cx 5 cover columns 4 to 6. Parts
        // outside the view are dropped, so at cx 0 column -1 is skipped.
        const int32_t mx = cx - radius + dx, my = cy - radius + dy;
        if (disc[size_t(dy) * side + dx] && mx >= 0 && my >= 0 && mx < w && my < h)
          mask[size_t(my) * w + mx] = 255;
      }
  };
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x + 1 < w; ++x) {
      // A change between key and non-key marks an edge, and the stamp goes on the key side of it.
      // This scan finds edges along rows, the next one along columns.
      const bool a = *At(view, x, y) == key, b = *At(view, x + 1, y) == key;
      if (a && !b) stamp(x, y);
      else if (b && !a) stamp(x + 1, y);
    }
  for (int32_t x = 0; x < w; ++x)
    for (int32_t y = 0; y + 1 < h; ++y) {
      const bool a = *At(view, x, y) == key, b = *At(view, x, y + 1) == key;
      if (a && !b) stamp(x, y);
      else if (b && !a) stamp(x, y + 1);
    }
  // Outline where the mask is set and the glyph left the key.
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      Pixel* p = At(view, x, y);
      if (*p == key && mask[size_t(y) * w + x]) *p = outline;
    }
  SoftenTextEdges(view);
  return 1;
}

// ---- Atlas ---------------------------------------------------------------------------------

int GlyphCacheFont::RebuildGlyphCache() {
  // Without a face or characters nothing is touched: the old atlas, entries and cacheMode_ remain.
  if (!face_ || charset_.empty()) return 0;
  // SearchGlyph does a binary search over the entries, which take their order from this set.
  std::sort(charset_.begin(), charset_.end());
  glyphs_.assign(charset_.size(), GlyphEntry{});
  for (size_t i = 0; i < charset_.size(); ++i) glyphs_[i].character = charset_[i];
  // From the back, so that the first of equal characters wins as in the search. A set too big
  // for 16-bit indices is only searched.
  directGlyph_.clear();
  if (glyphs_.size() < 0xFFFF) {
    // Stores index + 1, so 0 is left to mean that a character has no entry. The size limit keeps
    // the largest stored value, 0xFFFE, within 16 bits.
    directGlyph_.assign(kDirectGlyphs, 0);
    for (size_t i = glyphs_.size(); i-- > 0;)
      if (glyphs_[i].character < kDirectGlyphs)
        directGlyph_[glyphs_[i].character] = static_cast<uint16_t>(i + 1);
  }
  // Each cell is drawn as a one-character string whose index is 0, so a highlighted run starting
  // at 0 would colour every cell. The count is put back after the cells are copied.
  const uint32_t savedHighlight = highlightCount_;
  highlightCount_ = 0;
  rawCoverage_ = renderStyle_ == RENDER_SMOOTH;
  keyColor_ = InverseColor(textColor_);
  // A coverage atlas keeps a partly covered pixel as the key's high byte over its coverage
  // (1 to 254): a key whose low byte is 0 (no low green bits, no blue) is never one of them.
  if (rawCoverage_) keyColor_ &= ~COLORREF(0xFF1C00);
  // For a coverage atlas, a key of 0xFFFFFF was masked to 0x00E3FF above and packs to 0xFF00, with
  // a low byte of 0.
  nativeKey_ = convert_(keyColor_);
  cachedColor_ = textColor_;
  // nativeFill_ records the colour written into the atlas. nativeColor_ may change later without a
  // rebuild, and DrawAtlasGlyphs still has to recognise fully covered pixels.
  nativeFill_ = nativeColor_ = convert_(textColor_);

  std::vector<PixelView> cells(glyphs_.size());
  int32_t x = 0;
  for (size_t i = 0; i < glyphs_.size(); ++i) {
    GlyphEntry& e = glyphs_[i];
    // Cells are placed end to end, and a cell that fails has width 0 and takes no columns. Widths
    // 5, 0 and 7 give x = 0, 5 and 5 and an atlas 12 wide.
    e.x = x;
    const char16_t one[2] = {e.character, 0};
    int32_t w = 0, h = 0;
    if (!MeasureTextExtent(one, 1, &w, &h)) w = h = 0;
    PixelView& cell = cells[i];
    CreateBitmap(&cell, &cell, w + extraWidth_, lineHeight_, &keyColor_);
    int ok = 0;
    if (cell.bits) {
      // The key has to be in place before rendering: RenderHalo finds glyph edges by comparing
      // with it, and raw coverage keeps its high byte.
      FillViewNative(cell, RECT{0, 0, cell.width - 1, cell.height - 1}, uint16_t(nativeKey_));
      LockBitmap(&cell);
      if (renderStyle_ == RENDER_SMOOTH) ok = RenderGrey(cell, one, 1, true);
      else if (renderStyle_ == RENDER_OUTLINED) ok = RenderHalo(cell, 1, one, 1);
      else ok = RenderMono(cell, one, 1);
      UnlockBitmap(&cell);
    }
    e.width = ok ? cell.width : 0;
    e.height = ok ? cell.height : 0;
    x += e.width;
  }
  bool built = false;
  CreateBitmap(&atlas_, &atlas_, x, glyphs_.empty() ? 0 : glyphs_[0].height, &keyColor_);
  if (atlas_.bits) {
    FillViewNative(atlas_, RECT{0, 0, atlas_.width - 1, atlas_.height - 1}, uint16_t(nativeKey_));
    built = true;
    for (size_t i = 0; i < glyphs_.size() && built; ++i) {
      if (glyphs_[i].width <= 0) continue;
      const PixelView& c = cells[i];
      // A negative status is a failure and gives up the whole build; the cells are freed either
      // way.
      if (BlitViewAt(atlas_, glyphs_[i].x, 0, c, RECT{0, 0, c.width - 1, c.height - 1},
                   BLIT_COLOUR_KEY) < 0)
        built = false;
    }
  }
  for (PixelView& c : cells)
    if (c.bits || c.owner) FreeBitmap(&c);
  highlightCount_ = savedHighlight;
  // After a failed build, size and colour changes do not try again until SetCharset sets a mode.
  if (!built) cacheMode_ = 0;
  return built ? 1 : 0;
}

// Gives nullptr for a character outside the set and the first entry when several are equal. The
// pointer holds only until the next rebuild, which refills glyphs_.
const GlyphEntry* GlyphCacheFont::SearchGlyph(char16_t ch) const {
  auto it = std::lower_bound(glyphs_.begin(), glyphs_.end(), ch,
                             [](const GlyphEntry& e, char16_t c) { return e.character < c; });
  return it != glyphs_.end() && it->character == ch ? &*it : nullptr;
}

// Characters without an entry count for nothing. When none is found it returns 0 and leaves both
// outputs untouched.
int GlyphCacheFont::MeasureCachedText(const char16_t* text, int32_t* outWidth,
                                      int32_t* outHeight) const {
  if (!text || !text[0] || (!outWidth && !outHeight)) return 0;
  int32_t count = 0, sum = 0, height = 0;
  for (size_t i = 0; text[i]; ++i) {
    const GlyphEntry* e = FindGlyph(text[i]);
    if (!e) continue;
    ++count;
    sum += e->width;
    height = std::max(height, e->height);
  }
  if (count == 0) return 0;
  // Cell widths include extraWidth_. Outside the mono style one column per glyph is taken off:
  // three cells of 8 measure 24 in mono and 21 otherwise.
  if (outWidth) *outWidth = renderStyle_ == RENDER_MONO ? sum : std::max(0, sum - count);
  if (outHeight) *outHeight = height;
  return 1;
}

// Copies part of a coverage atlas in a colour chosen at draw time, so one atlas serves different
// text colours without a rebuild.
void GlyphCacheFont::DrawAtlasGlyphs(const PixelView& view, int32_t x, int32_t y,
                                     const RECT& source, uint16_t color) {
  if (!blend_) return;
  RECT dst;
  const RECT moved{x, y, x + (source.right - source.left), y + (source.bottom - source.top)};
  if (!IntersectRects(moved, RECT{0, 0, view.width - 1, view.height - 1}, &dst)) return;
  for (int32_t vy = dst.top; vy <= dst.bottom; ++vy)
    for (int32_t vx = dst.left; vx <= dst.right; ++vx) {
      // The offset from x keeps source and target aligned after clipping: with x = -3 the first
      // visible pixel reads source column 3. The key is tested first, then full coverage; what
      // remains carries its coverage in the low byte.
      const uint16_t a = *At(atlas_, source.left + (vx - x), source.top + (vy - y));
      if (a == nativeKey_) continue;
      Pixel* p = At(view, vx, vy);
      *p = a == nativeFill_ ? color : blend_(color, *p, a & 0xFF);
    }
}

int GlyphCacheFont::DrawCachedText(const PixelView& view, int32_t x, int32_t y,
                                   const char16_t* text, int maxChars) {
  if (!view.bits || !text || !atlas_.bits || glyphs_.empty()) return 0;
  const size_t n = TextLength(text, maxChars);
  // The width is summed before drawing because the start depends on it: a sum of 40 centred on x =
  // 100 starts at 80. A sum of 0 means there is nothing to draw.
  if (drawFlags_ & DRAW_CENTRED) {
    int32_t sum = 0;
    for (size_t i = 0; i < n; ++i)
      if (const GlyphEntry* e = FindGlyph(text[i])) sum += e->width;
    if (sum == 0) return 0;
    y -= lineHeight_ / 2;
    x -= sum / 2;
  }
  // The rows to draw, from where the text really lies.
  int32_t srcTop = 0, srcBottom = atlas_.height - 1;
  if (clipEnabled_) {
    RECT band;
    if (!IntersectRects(RECT{0, y, view.width - 1, y + atlas_.height - 1}, clip_, &band)) return 0;
    // Converts the visible band into atlas rows. With y = 10, an atlas 16 high and a clip from 14
    // to 40, the band is 14 to 25 and the source rows are 4 to 15.
    srcTop = band.top - y;
    srcBottom = band.bottom - y;
  }
  const uint16_t hlColor = convert_(highlightColor_);
  const uint16_t hlBack = uint16_t(ColorToNativeFormat(highlightBackground_, view.format));
  int64_t pen = x;
  for (size_t i = 0; i < n; ++i) {
    const GlyphEntry* e = FindGlyph(text[i]);
    if (!e) continue;
    int32_t c0 = 0, c1 = e->width - 1;
    bool draw = e->width > 0;
    if (clipEnabled_) {
      if (pen >= clip_.right) break;
      if (pen + e->width - 1 <= clip_.left) draw = false;
      // Crops the cell's columns to the clip: pen 5, width 10 and a clip from 8 to 20 give c0 = 3
      // and c1 = 9. The target x is moved by c0 as well, so the glyph does not shift.
      c0 = int32_t(std::max<int64_t>(0, clip_.left - pen));
      c1 = int32_t(std::min<int64_t>(c1, clip_.right - pen));
      if (c0 > c1) draw = false;
    }
    if (draw) {
      const RECT src{e->x + c0, srcTop, e->x + c1, srcBottom};
      const int32_t dx = int32_t(pen + c0), dy = y + srcTop;
      if (InHighlight(uint32_t(i))) {
        RECT cell{int32_t(pen), y, int32_t(pen + e->width - extraWidth_ - 1), y + lineHeight_};
        if (clipEnabled_) IntersectRects(cell, clip_, &cell);
        FillViewNative(view, cell, hlBack);
        DrawAtlasGlyphs(view, dx, dy, src, hlColor);
      } else if (rawCoverage_) {
        DrawAtlasGlyphs(view, dx, dy, src, uint16_t(nativeColor_));
      } else {
        // Mono and outlined atlases hold finished colours, not coverage, so a keyed copy is
        // enough.
        BlitViewAt(view, dx, dy, atlas_, src, BLIT_COLOUR_KEY);
      }
    }
    // The step is shorter than the cell, so neighbouring cells overlap: width 10 with extraWidth_
    // 2 moves the pen by 7. Key pixels are skipped in drawing, which keeps the previous glyph
    // visible under the overlap.
    pen += e->width - extraWidth_ - 1;
  }
  return 1;
}

// Composes the text from atlas cells into a new bitmap that carries the atlas's key. The result
// stays empty when there is no atlas, no text or no known character.
PixelView* GlyphCacheFont::RenderCachedTextBitmap(PixelView* out, const char16_t* text,
                                                  int maxChars) {
  *out = PixelView{};
  if (!atlas_.bits || glyphs_.empty() || !text) return out;
  const size_t n = TextLength(text, maxChars);
  int32_t sum = 0;
  for (size_t i = 0; i < n; ++i)
    if (const GlyphEntry* e = FindGlyph(text[i])) sum += e->width;
  if (sum == 0) return out;
  // Rounds down to a multiple of 4 and adds 8, leaving 5 to 8 columns beyond the summed widths: a
  // sum of 21 gives 28. This leaves room for the pen's start at 1.
  PixelView::Allocate(out, (sum / 4) * 4 + 8, atlas_.height, 2, atlas_.format, &atlas_.colorKey);
  if (!out->bits) return out;
  FillViewNative(*out, RECT{0, 0, out->width - 1, out->height - 1}, uint16_t(nativeKey_));
  int32_t pen = 1;
  for (size_t i = 0; i < n; ++i) {
    const GlyphEntry* e = FindGlyph(text[i]);
    if (!e) continue;
    const RECT src{e->x, 0, e->x + e->width - 1, atlas_.height - 1};
    if (InHighlight(uint32_t(i))) {
      FillViewNative(*out, RECT{pen, 0, pen + e->width - extraWidth_ - 1, atlas_.height - 1}, uint16_t(ColorToNativeFormat(highlightBackground_, out->format)));
      BlitViewAt(*out, pen, 0, atlas_, src, BLIT_COLOUR_KEY | BLIT_SOLID_COLOUR, highlightColor_);
    } else if (textColor_ == cachedColor_) {
      BlitViewAt(*out, pen, 0, atlas_, src, BLIT_COLOUR_KEY);
    } else {
      // The text colour was changed without a rebuild, so the atlas still shows cachedColor_ and
      // the glyph is painted in the current colour instead.
      BlitViewAt(*out, pen, 0, atlas_, src, BLIT_COLOUR_KEY | BLIT_SOLID_COLOUR, textColor_);
    }
    pen += e->width - extraWidth_ - 1;
  }
  return out;
}

PixelView* GlyphCacheFont::RenderTextBitmap(PixelView* out, const char16_t* text, int maxChars) {
  *out = PixelView{};
  int32_t w = 0, h = 0;
  if (!MeasureTextExtent(text, maxChars, &w, &h) || w < 0) return out;
  // The key of a text bitmap follows the current text colour, so text never equals the key
  // (the atlas key of the last build may be the colour now chosen).
  const COLORREF savedKey = keyColor_;
  const uint32_t savedNativeKey = nativeKey_;
  keyColor_ = InverseColor(textColor_);
  nativeKey_ = convert_(keyColor_);
  PixelView::Allocate(out, w + extraWidth_, lineHeight_, 2, PIXEL_FORMAT_565, &keyColor_);
  if (out->bits) {
    // The renderers write only glyph, highlight, underline and outline pixels; the rest must
    // already equal the key so that a keyed blit leaves it out.
    FillViewNative(*out, RECT{0, 0, out->width - 1, out->height - 1}, uint16_t(nativeKey_));
    int ok = renderStyle_ == RENDER_SMOOTH     ? RenderGrey(*out, text, maxChars, false)
             : renderStyle_ == RENDER_OUTLINED ? RenderOutlined(*out, text, maxChars)
                                               : RenderMono(*out, text, maxChars);
    // A failed render leaves no bitmap, so callers need only test bits.
    if (!ok) PixelView::Free(out);
  }
  // DrawAtlasGlyphs compares atlas pixels with nativeKey_, so the key of the last build must be
  // back before cached text is drawn again.
  keyColor_ = savedKey;
  nativeKey_ = savedNativeKey;
  return out;
}

int GlyphCacheFont::DrawText(const PixelView& view, int32_t x, int32_t y, const char16_t* text,
                             int maxChars) {
  // Smooth text needs the real background to blend its partly covered pixels with, so it is drawn
  // straight into the view. The other styles go through a keyed bitmap.
  if (renderStyle_ == RENDER_SMOOTH) return DrawTextDirect(view, x, y, text, maxChars);
  PixelView bitmap;
  RenderTextBitmap(&bitmap, text, maxChars);
  if (!bitmap.bits) return 0;
  RECT src{0, 0, bitmap.width - 1, bitmap.height - 1};
  int32_t dx = x, dy = y;
  bool meets = true;
  if (clipEnabled_) {
    RECT target;
    meets = IntersectRects(RECT{x, y, x + bitmap.width - 1, y + bitmap.height - 1}, clip_, &target);
    if (meets) {
      // Shifts the clipped target back into bitmap coordinates: text at x = 10 clipped from 14
      // starts at bitmap column 4 and is drawn at 14.
      src = RECT{target.left - x, target.top - y, target.right - x, target.bottom - y};
      dx = target.left;
      dy = target.top;
    }
  }
  // Text wholly outside the clip gets status 1 and so returns 0, matching DrawTextDirect. The
  // bitmap is freed on both paths.
  const int status = meets ? BlitViewAt(view, dx, dy, bitmap, src, BLIT_COLOUR_KEY) : 1;
  FreeBitmap(&bitmap);
  return status == 0 ? 1 : 0;
}

int GlyphCacheFont::DrawTextAligned(const PixelView& view, int32_t x, int32_t y,
                                    const char16_t* text, int alignment, int maxChars) {
  // Stays 0 if measuring fails, in which case the text simply starts at x.
  int32_t width = 0;
  MeasureText(text, 0, &width, nullptr);
  // For alignment 2, x is the right edge, and for 4 the middle; other values leave it as the left
  // edge. A width of 40 at x = 100 starts at 60 or 80.
  if (alignment == 2) x -= width;
  else if (alignment == 4) x -= width / 2;
  return DrawText(view, x, y, text, maxChars);
}

}  // namespace nivalo
