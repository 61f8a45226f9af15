// A map view painting into a headless display, with the town square loaded, and the golden
// comparison of what it painted.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/image_bitmap.h"
#include "display/picture.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "mapview/map_view.h"
#include "paint_scene.h"
#include "platform/headless_display.h"
#include "support/fake_clock.h"
#include "support/temp_folder.h"

namespace nivalo::paintfix {

// The system's DejaVu fonts, which the label tests draw with when they are installed.
inline const std::string kFontFolder = "/usr/share/fonts/truetype/dejavu/";

inline bool FontAvailable() {
  FILE* f = std::fopen((kFontFolder + "DejaVuSans.ttf").c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// A picture over pixels of its own.
class MemoryPicture : public Picture {
 public:
  explicit MemoryPicture(const PixelView& v) { image_ = v; }
  ~MemoryPicture() override { PixelView::Free(&image_); }
};

// A 5 x 9 pointer pointing up, as the skin's: a body with a differently coloured tip, so that
// a turn shows; the corners keyed.
std::unique_ptr<Picture> Pointer(GraphicsDevice* device, COLORREF body, COLORREF tip);

// A strip of `frames` square icons of `size` pixels, frame i filled with colours[i] inside a
// one-pixel magenta (keyed) border.
std::unique_ptr<Picture> IconStrip(int32_t size, const std::vector<COLORREF>& colours);

struct ViewParams {
  const char* name;
  MapSkin::Which skin;
  bool tilted;
  float heading;         // 0: north up; otherwise the map turned to this heading
};

// The views a driver can pick, as the frame goldens name them: day and night skins, flat and
// tilted, north up and turned to a heading.
const std::vector<ViewParams>& DriverViews();

class PaintView {
 public:
  // With a font path the view draws text with that font (the path's folder is its data path).
  PaintView(int32_t width, int32_t height, const std::string& fontFolder = {});
  ~PaintView();

  void Load(MapSet* set);
  void Apply(const ViewParams& p, float scale = 0.5f);
  // One frame as the frame tick paints it: the view brought up to date, then painted.
  void Frame();
  uint16_t Pixel(int32_t x, int32_t y) const;
  // All pixels, row by row.
  std::vector<uint16_t> Pixels() const;
  int32_t Count(COLORREF colour) const;

  testing_support::FakeClock clock{3000};
  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
  std::unique_ptr<MapView> view;
  testing_support::TempFolder dir;
  int32_t width, height;
};

// Degrees clockwise from the screen's up of the way from (fromX, fromY) to (toX, toY).
float ScreenBearing(float fromX, float fromY, float toX, float toY);
// Whether `angle` lies within `tolerance` degrees of `expected`, both clockwise from the
// screen's up.
::testing::AssertionResult PointsAlong(float angle, float expected, float tolerance = 20.0f);

// The screen bearing of a pointer image in the body and tip colours drawn within `reach`
// pixels of `at`: from the middle of its body to the middle of its tip. False when either part
// shows fewer than four pixels there.
bool PointerBearing(const PaintView& v, POINT at, int32_t reach, COLORREF body, COLORREF tip,
                    float* bearing);

// Compares the view's pixels with tests/golden/<name>.png.
::testing::AssertionResult MatchesGolden(const PaintView& v, const std::string& name);

}  // namespace nivalo::paintfix
