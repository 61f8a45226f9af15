// The text a label of a snapshot shows, read back: each text the label may show is drawn with
// the program's font at the label's size and colour, and the one whose fully inked pixels are
// the snapshot's is the text shown. Anti-aliased edges depend on what lies under the text, so
// only the pixels in the text's own colour are compared.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "draw/device_font.h"
#include "platform/headless_display.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "ui/screen_variable.h"
#include "ui/text_control.h"

namespace nivalo {

namespace program_test {

// Every text the screen shows for a distance (up to 200 km).
inline std::vector<std::u16string> DistanceTexts() {
  std::vector<std::u16string> texts;
  auto add = [&](int32_t metres) {
    char16_t text[32];
    FormatScreenDistance(metres, text, 32);
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  };
  for (int32_t m = 0; m < 1000; ++m) add(m);
  for (int32_t m = 1000; m < 10000; m += 50) add(m);
  for (int32_t km = 10; km <= 200; ++km) add(km * 1000);
  return texts;
}

class LabelReader {
 public:
  // A label of the skin's font of `pixelSize` in the colour `rgb` (0xRRGGBB) that shows one of
  // `texts`.
  LabelReader(const std::string& fontFile, int32_t pixelSize, uint32_t rgb,
              std::vector<std::u16string> texts)
      : fontFile_(fontFile), size_(pixelSize), texts_(std::move(texts)),
        wanted_(uint16_t((rgb >> 19 & 0x1F) << 11 | (rgb >> 10 & 0x3F) << 5 | (rgb >> 3 & 0x1F))),
        colour_((rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF)) {}

  // The text shown in the rectangle (left, top, right, bottom) of a snapshot: "" for none, "?"
  // for a text that is none of the label's.
  std::string Read(const platform::RgbImage& shot, const std::vector<int>& r) const {
    const int left = std::max(r[0], 0), top = std::max(r[1], 0);
    const int right = std::min(r[2], shot.width - 1), bottom = std::min(r[3], shot.height - 1);
    if (right < left || bottom < top) return "?";
    // The ground: the commonest colour of the rectangle; the ink: the commonest near the text's.
    std::map<uint16_t, int> colours;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const uint8_t* p = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
        ++colours[uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3)];
      }
    const uint16_t ground = Commonest(colours, [](uint16_t) { return true; });
    const uint16_t ink = Commonest(colours, [&](uint16_t c) { return c != ground && Near(c); });
    Mask shown;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x) {
        const uint8_t* p = &shot.rgb[(size_t(y) * size_t(shot.width) + size_t(x)) * 3];
        if (uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3) == ink)
          shown.push_back({x, y});
      }
    if (ink == ground || shown.empty()) return "";
    const std::vector<Mask>& drawn = Drawn(ground, right - left + 1, bottom - top + 1);
    Normalise(shown);
    size_t best = 0, bestScore = SIZE_MAX;
    for (size_t i = 0; i < drawn.size(); ++i) {
      const size_t score = Difference(shown, drawn[i]);
      if (score < bestScore) bestScore = score, best = i;
    }
    // A few edge pixels may fall either side of full coverage on another ground.
    if (bestScore > std::max<size_t>(4, shown.size() / 12)) return "?";
    std::string text = platform::Utf16ToUtf8(texts_[best]);
    text.erase(0, text.find_first_not_of(' '));
    return text;
  }

 private:
  struct Pixel {
    int x, y;
    bool operator<(const Pixel& o) const { return y != o.y ? y < o.y : x < o.x; }
    bool operator==(const Pixel& o) const { return x == o.x && y == o.y; }
  };
  using Mask = std::vector<Pixel>;

  // The colour of `counts` that `take` accepts and that is there most often; 0 for none.
  template <typename Take>
  static uint16_t Commonest(const std::map<uint16_t, int>& counts, Take take) {
    uint16_t best = 0;
    int most = 0;
    for (const auto& [colour, n] : counts)
      if (n > most && take(colour)) best = colour, most = n;
    return best;
  }
  // Within a few steps of the text's colour: the display may give it a shade off.
  bool Near(uint16_t c) const {
    auto step = [](int a, int b) { return std::abs(a - b); };
    return step(c >> 11, wanted_ >> 11) <= 2 && step(c >> 5 & 0x3F, wanted_ >> 5 & 0x3F) <= 4 &&
           step(c & 0x1F, wanted_ & 0x1F) <= 2;
  }

  // Pixels relative to the top left of their box, sorted.
  static void Normalise(Mask& m) {
    int x0 = m[0].x, y0 = m[0].y;
    for (const Pixel& p : m) x0 = std::min(x0, p.x), y0 = std::min(y0, p.y);
    for (Pixel& p : m) p.x -= x0, p.y -= y0;
    std::sort(m.begin(), m.end());
  }
  // The pixels in one mask and not the other, the boxes laid on each other within a pixel.
  static size_t Difference(const Mask& a, const Mask& b) {
    if (b.empty()) return a.size();
    size_t best = SIZE_MAX;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        Mask moved = b;
        for (Pixel& p : moved) p.x += dx, p.y += dy;
        std::sort(moved.begin(), moved.end());
        Mask common;
        std::set_intersection(a.begin(), a.end(), moved.begin(), moved.end(),
                              std::back_inserter(common));
        best = std::min(best, a.size() + b.size() - 2 * common.size());
      }
    return best;
  }
  // The masks of every text drawn on `ground` in a label of w x h, made once a ground.
  const std::vector<Mask>& Drawn(uint16_t ground, int w, int h) const {
    auto found = drawn_.find(ground);
    if (found != drawn_.end()) return found->second;
    std::vector<Mask>& masks = drawn_[ground];
    const int32_t width = std::max(w + 16, 64), height = std::max(h + 16, 64);
    platform::HeadlessDisplay backend(platform::HeadlessConfig::Portrait565(width, height));
    GraphicsDevice device;
    DisplaySurface display(&device);
    EXPECT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
    {
      DeviceFont font(&device, 0);
      EXPECT_EQ(font.LoadFontFile(fontFile_.c_str(), size_), 1) << fontFile_;
      font.SetTextColor(0, 1);
      font.SetStyle(1);
      const COLORREF groundColour = COLORREF((ground & 0x1F) << 19 | (ground >> 5 & 0x3F) << 10 |
                                             (ground >> 11) << 3);
      uint16_t ink = 0;
      for (const std::u16string& text : texts_) {
        display.GetBackBuffer()->FillRect(nullptr, groundColour, 0, nullptr);
        LabelControl label(&device, RECT{8, 8, 8 + w - 1, 8 + h - 1}, &display);
        label.SetFontRef(&font);
        label.SetTextColor(colour_);
        label.SetText(text.c_str());
        label.Draw();
        Surface& back = *display.GetBackBuffer();
        if (ink == 0) {
          std::map<uint16_t, int> colours;
          for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) ++colours[back.PixelAt(x, y)];
          const uint16_t drawnGround = back.PixelAt(0, 0);
          ink = Commonest(colours, [&](uint16_t c) { return c != drawnGround && Near(c); });
        }
        Mask m;
        for (int32_t y = 0; y < height; ++y)
          for (int32_t x = 0; x < width; ++x)
            if (back.PixelAt(x, y) == ink) m.push_back({x, y});
        if (!m.empty()) Normalise(m);
        masks.push_back(std::move(m));
      }
    }
    display.Close();
    return masks;
  }

  std::string fontFile_;
  int32_t size_;
  std::vector<std::u16string> texts_;
  uint16_t wanted_;
  COLORREF colour_;
  mutable std::map<uint16_t, std::vector<Mask>> drawn_;
};

}  // namespace program_test

}  // namespace nivalo
