// Fonts kept as a strip of glyphs in a surface, and the device's tiny built-in pixel font
// from which the two system fonts (plain and outlined) are rendered.
#pragma once
#include <array>
#include <memory>

#include "display/graphics_device.h"
#include "display/surface.h"

namespace nivalo {

// Fills the built-in 5-row font: glyphs for characters 32..122.
void FillBuiltinFont(BuiltinFont& font);

constexpr uint32_t BUILD_SPACING = 0x1;    // spacing is read from the pointer
constexpr uint32_t BUILD_NO_TAB_ROW = 0x2;  // the strip has no tab row
constexpr uint32_t TEXT_OUTLINE = 0x1;

class BitmapFont : public Surface {
 public:
  explicit BitmapFont(GraphicsDevice* device) : Surface(device) {}

  // Derives the character tables from the glyph strip in this surface. Null characters mean
  // the printable characters 32..126 followed by a second underscore.
  HRESULT Build(const char16_t* characters, COLORREF key, uint32_t flags, const int32_t* spacing);

  bool HasTables() const { return tables_ != nullptr; }
  bool tabMode() const { return tabMode_; }
  int32_t stripWidth() const { return stripWidth_; }
  int32_t glyphHeight() const { return glyphHeight_; }
  int32_t spacing() const { return spacing_; }
  bool proportional() const { return proportional_; }
  int32_t XStart(char16_t c) const { return Table(0, c); }
  int32_t Width(char16_t c) const { return Table(1, c); }
  int32_t LeftBearing(char16_t c) const { return Table(2, c); }
  int32_t RightBearing(char16_t c) const { return Table(3, c); }

 private:
  using Tables = std::array<std::array<int32_t, 256>, 4>;
  int32_t Table(int t, char16_t c) const { return tables_ ? (*tables_)[t][c & 0xFF] : 0; }
  bool BelowDiffers(int32_t x, int32_t fromRow, uint16_t key) const;

  bool tabMode_ = false;
  int32_t stripWidth_ = 0;
  int32_t glyphHeight_ = 0;
  int32_t spacing_ = 0;
  std::unique_ptr<Tables> tables_;
  bool proportional_ = false;
};

// Draws text with the built-in font into locked 565 memory at `pixels` (steps in pixels).
// Columns at or beyond *maxWidth from the text start are not drawn; flag 1 outlines in black.
HRESULT DrawBuiltinText(const DeviceState& state, uint16_t* pixels, int32_t xStep, int32_t yStep,
                        const char16_t* text, const int32_t* maxWidth, COLORREF colour,
                        uint32_t flags);
// Renders the plain or outlined system font strip and builds its tables.
HRESULT RenderSystemFont(DeviceState& state, bool outlined);
// Stores the system-font colour and renders both system fonts.
HRESULT BuildSystemFonts(DeviceState& state, COLORREF colour);

}  // namespace nivalo
