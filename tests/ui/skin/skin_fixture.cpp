/*
 * Sets up a headless display and a font for a test, then lets the test judge a control by the
 * pixels left in the back buffer. Handlers attached to a control append to one shared list, which
 * the constructor empties, so a test sees only its own calls.
 */
#include "skin_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "platform/png_file.h"

namespace nivalo::testing_support {

// The list is a function-local static, built on first use and kept until the process ends.
std::vector<HandlerCall>& Calls() {
  static std::vector<HandlerCall> calls;
  return calls;
}

int32_t RecordA(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u) {
  Calls().push_back({s, a, h, x, y, u, 1});
  return 0;
}
int32_t RecordB(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u) {
  Calls().push_back({s, a, h, x, y, u, 2});
  return 0;
}
int32_t RecordC(UiElement* s, int32_t a, int32_t h, int32_t x, int32_t y, uint32_t u) {
  Calls().push_back({s, a, h, x, y, u, 3});
  return 0;
}

std::string DejaVuSansPath() {
  const std::string inProgram = std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf";
  if (std::filesystem::exists(inProgram)) return inProgram;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

// Failed setup is reported with EXPECT, since ASSERT returns from its function and cannot be used
// in a constructor.
SkinTest::SkinTest(int32_t width, int32_t height)
    : backend(platform::HeadlessConfig::Portrait565(width, height)), display(&device) {
  EXPECT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
  font = std::make_unique<DeviceFont>(&device, 0);
  EXPECT_EQ(font->LoadFontFile(DejaVuSansPath().c_str(), 14), 1);
  Calls().clear();
  ClearBack(0xFFFFFF);
}

SkinTest::~SkinTest() {
  // The font was made on the device and, as a member, would otherwise outlive the Close below.
  font.reset();
  display.Close();
}

void SkinTest::ClearBack(COLORREF colour) { Back()->FillRect(nullptr, colour, 0, nullptr); }

// Both edges count, so left 0 to right 40 covers 41 columns; a rectangle with right below left
// gives 0.
int SkinTest::CountNot(const RECT& r, uint16_t value) {
  int n = 0;
  for (int32_t y = r.top; y <= r.bottom; ++y)
    for (int32_t x = r.left; x <= r.right; ++x) n += Pixel(x, y) != value;
  return n;
}

std::unique_ptr<Surface> SkinTest::MakeStrip(int32_t w, int32_t h,
                                             const std::vector<COLORREF>& colours) {
  auto s = std::make_unique<Surface>(&device);
  EXPECT_EQ(s->Create(SURFACE_SYSTEM_MEMORY, w * int32_t(colours.size()), h), GFX_OK);
  for (size_t k = 0; k < colours.size(); ++k) {
    // With w = 20, frame 1 starts at x = 20 and its right edge is 40, where frame 2 would start.
    const RECT r{int32_t(k) * w, 0, int32_t(k + 1) * w, h};
    s->FillRect(&r, colours[k], 0, nullptr);
    // A magenta corner shows that the strip is drawn keyed.
    const RECT corner{int32_t(k) * w, 0, int32_t(k) * w + 2, 2};
    s->FillRect(&corner, 0xFF00FF, 0, nullptr);
  }
  return s;
}

::testing::AssertionResult SkinTest::RegionMatchesGolden(const std::string& name, const RECT& region) {
  std::vector<uint16_t> pixels;
  for (int32_t y = region.top; y <= region.bottom; ++y)
    for (int32_t x = region.left; x <= region.right; ++x) pixels.push_back(Pixel(x, y));
  // The +1 matches the inclusive loops: columns 20 to 99 make a width of 80.
  return MatchesGolden(name, region.right - region.left + 1, region.bottom - region.top + 1, pixels);
}

}  // namespace nivalo::testing_support
