/*
 * Turns a table of 5-row glyph shapes into bit masks, draws text from those masks, and measures
 * glyph strips so that a surface can serve as a font. FillBuiltinFont has to run on the device
 * state's font first, because both the drawing and the tab row take their widths from it.
 * BuildSystemFonts then renders two strips, plain and outlined: each is filled with the key
 * colour, given white tabs in row 0, drawn into while locked, and finally scanned by
 * BitmapFont::Build. Build fills four tables indexed by the low byte of a character: start column,
 * width, left bearing and right bearing.
 */
#include "display/bitmap_font.h"

#include <cstring>
#include <new>
#include <string>

namespace nivalo {

namespace {

// Glyph shapes of characters 32..96 (a..z repeat A..Z), one string per row, '#' set. The
// blank column every glyph starts with is not written here.
const char* const kShapes[65][5] = {
    {"....", "....", "....", "....", "...."},       // space
    {"#", "#", "#", ".", "#"},                      // !
    {"#.#", "#.#", "...", "...", "..."},            // "
    {".#.#.", "#####", ".#.#.", "#####", ".#.#."},  // #
    {".....", ".....", ".....", ".....", "#####"},  // $
    {".....", ".....", ".....", ".....", "#####"},  // %
    {".....", ".....", ".....", ".....", "#####"},  // &
    {".....", ".....", ".....", ".....", "#####"},  // '
    {".#", "#.", "#.", "#.", ".#"},                 // (
    {"#.", ".#", ".#", ".#", "#."},                 // )
    {"...", "#.#", ".#.", "#.#", "..."},            // *
    {"...", ".#.", "###", ".#.", "..."},            // +
    {"..", "..", "..", ".#", "#."},                 // ,
    {"...", "...", "###", "...", "..."},            // -
    {".", ".", ".", ".", "#"},                      // .
    {"....#", "...#.", "..#..", ".#...", "#...."},  // /
    {".##.", "#..#", "#..#", "#..#", ".##."},       // 0
    {".#", "##", ".#", ".#", ".#"},                 // 1
    {"###.", "...#", ".##.", "#...", "####"},       // 2
    {"###.", "...#", ".##.", "...#", "###."},       // 3
    {"#..#", "#..#", "####", "...#", "...#"},       // 4
    {"####", "#...", "###.", "...#", "###."},       // 5
    {".##.", "#...", "###.", "#..#", ".##."},       // 6
    {"####", "...#", "..#.", ".#..", ".#.."},       // 7
    {".##.", "#..#", ".##.", "#..#", ".##."},       // 8
    {".##.", "#..#", ".###", "...#", ".##."},       // 9
    {".", "#", ".", "#", "."},                      // :
    {"..", ".#", "..", ".#", "#."},                 // ;
    {"..#", ".#.", "#..", ".#.", "..#"},            // <
    {"...", "###", "...", "###", "..."},            // =
    {"#..", ".#.", "..#", ".#.", "#.."},            // >
    {"###.", "...#", ".##.", "....", ".#.."},       // ?
    {".##.", "#..#", "#.##", "#...", ".###"},       // @
    {".##.", "#..#", "####", "#..#", "#..#"},       // A
    {"###.", "#..#", "###.", "#..#", "###."},       // B
    {".###", "#...", "#...", "#...", ".###"},       // C
    {"###.", "#..#", "#..#", "#..#", "###."},       // D
    {"####", "#...", "###.", "#...", "####"},       // E
    {"####", "#...", "###.", "#...", "#..."},       // F
    {".###", "#...", "#.##", "#..#", ".###"},       // G
    {"#..#", "#..#", "####", "#..#", "#..#"},       // H
    {"#", "#", "#", "#", "#"},                      // I
    {"...#", "...#", "...#", "#..#", ".##."},       // J
    {"#..#", "#.#.", "##..", "#.#.", "#..#"},       // K
    {"#...", "#...", "#...", "#...", "####"},       // L
    {"####.", "#.#.#", "#.#.#", "#...#", "#...#"},  // M
    {"#..#", "##.#", "#.##", "#..#", "#..#"},       // N
    {".##.", "#..#", "#..#", "#..#", ".##."},       // O
    {"###.", "#..#", "###.", "#...", "#..."},       // P
    {".##.", "#..#", "#..#", "#.#.", ".#.#"},       // Q
    {"###.", "#..#", "###.", "#.#.", "#..#"},       // R
    {".###", "#...", ".##.", "...#", "###."},       // S
    {"###", ".#.", ".#.", ".#.", ".#."},            // T
    {"#..#", "#..#", "#..#", "#..#", ".##."},       // U
    {"#..#", "#..#", "#..#", ".##.", ".##."},       // V
    {"#...#", "#...#", "#.#.#", "#.#.#", ".#.#."},  // W
    {"#...#", ".#.#.", "..#..", ".#.#.", "#...#"},  // X
    {"#...#", ".#.#.", "..#..", "..#..", "..#.."},  // Y
    {"####", "...#", ".##.", "#...", "####"},       // Z
    {"##", "#.", "#.", "#.", "##"},                 // [
    {"#....", ".#...", "..#..", "...#.", "....#"},  // backslash
    {"##", ".#", ".#", ".#", "##"},                 // ]
    {".....", ".....", ".....", ".....", "#####"},  // ^
    {".....", ".....", ".....", ".....", "#####"},  // _
    {".....", ".....", ".....", ".....", "#####"},  // `
};

// Characters 32..122, the glyphs of the system font strips.
std::u16string SystemFontCharacters() {
  std::u16string s;
  for (char16_t c = 32; c <= 122; ++c) s.push_back(c);
  return s;
}

}  // namespace

// Packs each row into a byte, the last shape column in bit 0. The width counts one column more
// than the shape, and the bit for that extra column stays 0, which makes the blank column in front
// of the glyph: "#.#" gives width 4 and mask 0101.
void FillBuiltinFont(BuiltinFont& font) {
  for (int g = 0; g < BuiltinFont::kGlyphs; ++g) {
    // 'a' is g 65 and takes shape 33, the 'A'. The repeated widths matter to RenderSystemFont,
    // which sets its tabs by g while DrawBuiltinText folds small letters to capitals; unequal
    // widths would move the tabs off the glyphs.
    const int shape = g < 65 ? g : g - 32;  // 97..122 repeat 65..90
    const size_t cols = std::strlen(kShapes[shape][0]);
    font.widths[g] = static_cast<uint8_t>(cols + 1);
    for (int r = 0; r < 5; ++r) {
      uint8_t mask = 0;
      for (size_t c = 0; c < cols; ++c) {
        mask = static_cast<uint8_t>((mask << 1) | (kShapes[shape][r][c] == '#' ? 1 : 0));
      }
      font.rows[r][g] = mask;
    }
  }
  font.filled = BuiltinFont::kGlyphs;
}

// With the outline, each set pixel also writes its left, right, upper and lower neighbours without
// a bounds test, so the caller must leave a margin of one pixel around the text. Only columns are
// limited, by maxWidth, and null there means no limit. Pixels that belong to neither glyph nor
// outline keep their old value.
HRESULT DrawBuiltinText(const DeviceState& state, uint16_t* pixels, int32_t xStep, int32_t yStep,
                        const char16_t* text, const int32_t* maxWidth, COLORREF colour,
                        uint32_t flags) {
  if (!state.Is565()) return GFX_E_WRONG_MODE;
  if (!pixels || !text) return GFX_E_INVALIDARG;
  const uint16_t c565 = ColourTo565(colour);
  const bool outline = flags & TEXT_OUTLINE;
  const BuiltinFont& font = state.builtinFont;
  int32_t total = 0;
  for (; *text; ++text) {
    // Only the low byte counts, so U+0141 is drawn as 'A' (0x41). A code above 122 is skipped
    // without advancing, while one below 32 is treated as a space.
    uint32_t ch = *text & 0xFF;
    if (ch >= 'a' && ch <= 'z') ch -= 32;
    if (ch > 122) continue;
    const int g = ch < 32 ? 0 : int(ch) - 32;
    const int32_t w = font.widths[g];
    // Two passes with the outline: black around every set pixel, then the glyph over it.
    for (int pass = outline ? 0 : 1; pass < 2; ++pass) {
      for (int32_t col = 0; col < w; ++col) {
        // A column at or past the maximum width would lie outside the caller's strip.
        if (maxWidth && total + col >= *maxWidth) continue;
        for (int r = 0; r < 5; ++r) {
          // Column 0 tests bit w - 1, which FillBuiltinFont leaves clear; column 1 tests the
          // leftmost shape column.
          if (!((font.rows[r][g] >> (w - 1 - col)) & 1)) continue;
          uint16_t* p = pixels + int64_t(total + col) * xStep + int64_t(r) * yStep;
          if (pass == 1) {
            *p = c565;
          } else {
            p[-xStep] = p[xStep] = p[-yStep] = p[yStep] = 0;
          }
        }
      }
    }
    // The two extra columns keep outlines apart: a glyph's outline ends at total + w at the latest
    // and the next one starts at total + w + 2 at the earliest, so one column between them stays
    // untouched and the strip scan can separate the glyphs.
    total += w + (outline ? 2 : 0);
  }
  return GFX_OK;
}

// Tells whether column x holds ink, meaning a pixel other than the key, from fromRow down to the
// last row. Build passes 1 to leave out the tab row.
bool BitmapFont::BelowDiffers(int32_t x, int32_t fromRow, uint16_t key) const {
  for (int32_t y = fromRow; y < height_; ++y) {
    if (PixelAt(x, y) != key) return true;
  }
  return false;
}

// Needs an unlocked surface with pixels whose stamp matches the device's current orientation. Old
// tables are dropped once the checks pass, so a later failure leaves the font with none.
// Characters are matched to glyphs in strip order; those with the same low byte share a slot and
// the last one wins, as the second underscore of the default list does. A character beyond the
// last glyph found keeps zeros.
HRESULT BitmapFont::Build(const char16_t* characters, COLORREF key, uint32_t flags,
                          const int32_t* spacing) {
  if ((flags & BUILD_SPACING) && !spacing) return GFX_E_INVALIDARG;
  if (!pixels_) return GFX_E_NOT_INITIALISED;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  const DeviceState* s = state();
  if (!s || !s->open || stamp_ != s->currentOrientation) return GFX_E_WRONG_MODE;
  std::u16string chars;
  if (characters) {
    chars = characters;
  } else {
    for (char16_t c = 32; c <= 126; ++c) chars.push_back(c);
    chars.push_back(u'_');
  }
  if (chars.empty()) return GFX_E_INVALIDARG;
  colourKey_ = key;
  tables_.reset(new (std::nothrow) Tables{});
  if (!tables_) return GFX_E_OUTOFMEMORY;
  Tables& t = *tables_;
  const uint16_t key565 = ColourTo565(key), white = 0xFFFF;
  const int32_t given = (flags & BUILD_SPACING) ? *spacing : 0;
  auto slot = [&chars](size_t i) { return chars[i] & 0xFF; };

  if (flags & BUILD_NO_TAB_ROW) {
    size_t i = 0;
    bool inGlyph = false;
    int32_t start = 0;
    // Without tabs a glyph is a run of ink columns closed by a blank one, so a shape with a gap
    // inside counts as two glyphs, and one that touches the right edge is not recorded. The
    // bearings stay 0.
    for (int32_t x = 0; x < width_ && i < chars.size(); ++x) {
      const bool ink = BelowDiffers(x, 0, key565);
      if (!inGlyph && ink) {
        // A leading space has no ink, so it gets the blank columns before the first glyph: with
        // ink in columns 4 to 6, the space has start 0 and width 4, and the next character start 4
        // and width 3.
        if (i == 0 && chars[0] == u' ' && x > 0) {
          t[0][slot(0)] = 0;
          t[1][slot(0)] = x;
          if (++i == chars.size()) break;
        }
        inGlyph = true;
        start = x;
      } else if (inGlyph && !ink) {
        t[0][slot(i)] = start;
        t[1][slot(i)] = x - start;
        ++i;
        inGlyph = false;
      }
    }
    tabMode_ = false;
    glyphHeight_ = height_;
  } else {
    // First scan: glyphs by their ink below the tab row (a space by its white tab).
    size_t glyphs = 0;
    bool inGlyph = false;
    int32_t start = 0;
    for (int32_t x = 0; x < width_ && glyphs < chars.size(); ++x) {
      const bool ink = BelowDiffers(x, 1, key565);
      const bool whiteTop = PixelAt(x, 0) == white;
      if (!inGlyph) {
        // A glyph starts at its first ink column even where its tab began earlier; the second scan
        // turns that distance into the left bearing.
        if (ink || (whiteTop && chars[glyphs] == u' ')) {
          inGlyph = true;
          start = x;
        }
      } else if (!ink && !whiteTop) {
        // Reached only where ink and tab have both ended, so a tab holds together a shape with an
        // inner gap, such as the double quote.
        t[0][slot(glyphs)] = start;
        t[1][slot(glyphs)] = x - start;
        ++glyphs;
        inGlyph = false;
      }
    }
    // Second scan: the tab runs give the bearings.
    size_t runs = 0;
    bool inRun = false;
    for (int32_t x = 0; x < width_ && runs < chars.size(); ++x) {
      const bool whiteTop = PixelAt(x, 0) == white;
      const size_t c = slot(runs);
      if (!inRun && whiteTop) {
        inRun = true;
        // Left bearing, width and right bearing add up to the width of the tab. With a tab over
        // columns 10 to 15 and ink over 12 to 17, the start is 12, the width 6, the left bearing 2
        // and the right bearing 16 - 6 - 12 = -2, which makes 6.
        t[2][c] = t[0][c] - x;
      } else if (inRun && !whiteTop) {
        t[3][c] = x - t[1][c] - t[0][c];
        ++runs;
        inRun = false;
      }
    }
    // A tab without ink, or ink without a tab, would pair later characters with the wrong glyphs,
    // so unequal counts reject the strip.
    if (glyphs != runs) {
      tables_.reset();
      return GFX_E_BAD_IMAGE;
    }
    tabMode_ = true;
    glyphHeight_ = height_ - 1;
  }
  stripWidth_ = width_;
  spacing_ = given;
  proportional_ = false;
  return GFX_OK;
}

// The glyphs for 32..122 take 435 columns, or 617 with two more for each outline, which fits the
// 460 and 620 given here. The heights are one tab row and five glyph rows, plus an outline row
// above and below in the outlined strip.
HRESULT RenderSystemFont(DeviceState& state, bool outlined) {
  BitmapFont* font = outlined ? state.outlinedFont.get() : state.plainFont.get();
  if (!font) return GFX_E_NOT_INITIALISED;
  const int32_t width = outlined ? 620 : 460, height = outlined ? 8 : 6;
  if (HRESULT hr = font->Create(SURFACE_SYSTEM_MEMORY, width, height); hr != GFX_OK) return hr;
  // Build gets the same colour as its key, so pixels left untouched count as blank.
  if (HRESULT hr = font->FillRect(nullptr, 0xFF00FF, 0, nullptr); hr != GFX_OK) return hr;
  // Tab row. The plain strip's tabs lie over the glyph's ink columns (after the blank column
  // each glyph starts with), so that the tab scan can separate its glyphs; the outlined
  // strip's outline already fills that first column.
  const int32_t x0 = outlined ? 1 : 0;
  int32_t x = x0;
  for (int g = 0; g < BuiltinFont::kGlyphs; ++g) {
    const int32_t w = state.builtinFont.widths[g];
    const int32_t from = outlined ? x : x + 1;
    const int32_t to = outlined ? x + w - 2 : x + w - 1;
    if (HRESULT hr = font->DrawLine(from, 0, to, 0, 0xFFFFFF, 0, nullptr); hr != GFX_OK) {
      return hr;
    }
    // Has to advance exactly as DrawBuiltinText does, or tabs and glyphs drift apart.
    x += w + (outlined ? 2 : 0);
  }
  PixelView view;
  if (HRESULT hr = font->Lock(&view); hr != GFX_OK) return hr;
  const std::u16string chars = SystemFontCharacters();
  // The outline reaches one column past the last glyph column.
  const int32_t maxWidth = width - x0 - (outlined ? 1 : 0);
  // Row 1 lies just below the tabs. Outlined text starts at row 2 because its outline reaches one
  // row up and would otherwise blacken the tabs.
  uint16_t* origin = font->PixelAddress(x0, outlined ? 2 : 1);
  HRESULT hr = DrawBuiltinText(state, origin, view.xStep / 2, view.yStep / 2, chars.c_str(),
                               &maxWidth, state.systemFontColour, outlined ? TEXT_OUTLINE : 0);
  // Unlocking comes before the result is tested, so that a failed draw does not leave the surface
  // locked, and before Build, which refuses a locked one.
  font->Unlock();
  if (hr != GFX_OK) return hr;
  const int32_t one = 1;
  return font->Build(chars.c_str(), 0xFF00FF, BUILD_SPACING, &one);
}

// The colour is stored first because RenderSystemFont reads it from the state. If the plain strip
// fails, the outlined one is not attempted.
HRESULT BuildSystemFonts(DeviceState& state, COLORREF colour) {
  if (!state.open) return GFX_E_WRONG_MODE;
  state.systemFontColour = colour;
  if (HRESULT hr = RenderSystemFont(state, false); hr != GFX_OK) return hr;
  return RenderSystemFont(state, true);
}

}  // namespace nivalo
