/*
 * Builds what the paint tests share: small pointer and icon images, a map view drawing into a
 * 16-bit headless display, and checks on the pixels it leaves. The constructor opens the display
 * and begins drawing on its back buffer, and that drawing stays open until the destructor. In
 * between a test calls Load, then Apply to choose skin and camera, then Frame to paint. Pixel
 * reads the canvas back, and Pixels, Count, PointerBearing and MatchesGolden all go through it.
 */
#include "paint_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/png_file.h"
#include "support/golden.h"

namespace nivalo::paintfix {

namespace {

// A picture over an image surface of its own, as the skin's images are.
class SurfacePicture : public Picture {
 public:
  explicit SurfacePicture(const PixelView& v) { image_ = v; }
  // The picture holds the surface its constructor was handed, so Pointer must not release its own
  // local view of it.
  ~SurfacePicture() override { ReleaseImageBitmap(&image_); }
};

}  // namespace

std::unique_ptr<Picture> Pointer(GraphicsDevice* device, COLORREF body, COLORREF tip) {
  PixelView v;
  const COLORREF key = 0xFF00FF;
  CreateImageBitmap(&v, device, 5, 9, &key);
  EXPECT_TRUE(LockImageBitmap(&v));
  // RECT edges are inclusive here: the tip fills rows 0 and 1 across all five columns, the body
  // columns 1 to 3 of rows 2 to 8. Columns 0 and 4 beside the body keep the key colour.
  const RECT all{0, 0, 4, 8}, head{0, 0, 4, 1}, shaft{1, 2, 3, 8};
  PixelView::FillRect(&v, &all, key);
  PixelView::FillRect(&v, &head, tip);
  PixelView::FillRect(&v, &shaft, body);
  EXPECT_TRUE(UnlockImageBitmap(&v));
  return std::make_unique<SurfacePicture>(v);
}

std::unique_ptr<Picture> IconStrip(int32_t size, const std::vector<COLORREF>& colours) {
  PixelView v;
  const COLORREF key = 0xFF00FF;
  PixelView::Allocate(&v, size * int32_t(colours.size()), size, 2, PIXEL_FORMAT_565, &key);
  const RECT all{0, 0, v.width - 1, v.height - 1};
  PixelView::FillRect(&v, &all, key);
  for (size_t i = 0; i < colours.size(); ++i) {
    const int32_t x = int32_t(i) * size;
    // With size 6, frame 1 starts at x = 6 and its colour fills columns 7 to 10 and rows 1 to 4,
    // leaving the keyed border.
    const RECT inner{x + 1, 1, x + size - 2, size - 2};
    PixelView::FillRect(&v, &inner, colours[i]);
  }
  return std::make_unique<MemoryPicture>(v);
}

const std::vector<ViewParams>& DriverViews() {
  static const std::vector<ViewParams> views = {
      {"day_flat_north", MapSkin::kDay, false, 0},
      {"night_flat_north", MapSkin::kNight, false, 0},
      {"day_flat_heading", MapSkin::kDay, false, 30},
      {"day_tilted_north", MapSkin::kDay, true, 0},
      {"night_tilted_heading", MapSkin::kNight, true, 30}};
  return views;
}

PaintView::PaintView(int32_t w, int32_t h, const std::string& fontFolder)
    : backend(platform::HeadlessConfig::Portrait565(w, h)), display(&device), width(w), height(h) {
  InitFastTrig();
  EXPECT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
  DeviceFont* font = fontFolder.empty() ? nullptr : new DeviceFont(&device, 0);
  view = std::make_unique<MapView>(font, new SurfaceCanvas(&device, &display), fontFolder,
                                   std::u16string(fontFolder.begin(), fontFolder.end()));
  PixelView back;
  DescribeSurface(&back, display.GetBackBuffer());
  EXPECT_TRUE(view->BeginSurfaceDraw(back));
}

PaintView::~PaintView() {
  // Drawing ends while the view still exists, and the view goes before Close because its canvas
  // was built on this display. Left to member destruction, the view would outlive the closing.
  view->EndSurfaceDraw();
  view.reset();
  display.Close();
}

void PaintView::Load(MapSet* set) {
  view->LendMapSet(set);
  view->BuildLayerTable();
  // Without a font folder the view has a null font, so the charset is set only when both font and
  // map set exist.
  if (view->State().font && set) view->State().font->SetCharset(set->Charset().c_str(), 255);
  view->SetSkinFile(MapSkin::kDay, dir.device() + u"day.skn");
  view->SetSkinFile(MapSkin::kNight, dir.device() + u"night.skn");
}

// Changes settings only; Frame must follow before the pixels show them. A heading of exactly 0
// selects north up. The flat branch leaves the tilt angle as it was.
void PaintView::Apply(const ViewParams& p, float scale) {
  view->SelectSkin(p.skin);
  view->Camera().SetCentreDegrees(kLongitude, kLatitude);
  view->Camera().SetScale(scale);
  view->Camera().SetOrientationMode(p.heading == 0 ? OrientationMode::kNorthUp
                                                   : OrientationMode::kMovement);
  view->Camera().SetRotationAngle(p.heading);
  if (p.tilted) {
    view->Camera().SetProjectionMode(ProjectionMode::kTilted);
    view->Camera().SetTiltAngle(50);
  } else {
    view->Camera().SetProjectionMode(ProjectionMode::kFlat);
  }
}

void PaintView::Frame() {
  view->UpdateView(1, nullptr);
  view->Paint();
}

// Does no bounds check, so callers keep x and y inside the view. The 16-bit read relies on the
// display's 16-bit depth.
uint16_t PaintView::Pixel(int32_t x, int32_t y) const {
  const PixelView& v = view->State().canvas->GetView();
  return *reinterpret_cast<const uint16_t*>(view->State().canvas->GetBitsInUse() + y * v.yStep +
                                            x * v.xStep);
}

std::vector<uint16_t> PaintView::Pixels() const {
  std::vector<uint16_t> out;
  out.reserve(size_t(width) * size_t(height));
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) out.push_back(Pixel(x, y));
  return out;
}

int32_t PaintView::Count(COLORREF colour) const {
  // Compared after conversion to 565, so colours that differ only in the bits lost there count as
  // the same.
  const uint16_t want = ColorToRgb565(colour);
  int32_t n = 0;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) n += Pixel(x, y) == want;
  return n;
}

float ScreenBearing(float fromX, float fromY, float toX, float toY) {
  // Screen y grows downwards, hence fromY - toY. From (10, 10) to (15, 10) gives 90, to (5, 10)
  // gives -90.
  return std::atan2(toX - fromX, fromY - toY) * 180.0f / 3.14159265f;
}

::testing::AssertionResult PointsAlong(float angle, float expected, float tolerance) {
  // Wraps the difference into -180 to 180: for -170 against 170, -340 + 540 = 200, less 180 is 20.
  // An offset equal to the tolerance fails.
  const float off = std::fmod(angle - expected + 540.0f, 360.0f) - 180.0f;
  if (std::fabs(off) < tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "points " << angle << " degrees, not " << expected;
}

bool PointerBearing(const PaintView& v, POINT at, int32_t reach, COLORREF body, COLORREF tip,
                    float* bearing) {
  float sum[2][3] = {};  // body, tip: x, y, count
  const uint16_t colours[2] = {ColorToRgb565(body), ColorToRgb565(tip)};
  for (int32_t y = std::max(0, at.y - reach); y <= std::min(v.height - 1, at.y + reach); ++y)
    for (int32_t x = std::max(0, at.x - reach); x <= std::min(v.width - 1, at.x + reach); ++x)
      for (int k = 0; k < 2; ++k)
        if (v.Pixel(x, y) == colours[k]) sum[k][0] += float(x), sum[k][1] += float(y), sum[k][2] += 1;
  // Also keeps the divisions below from a zero count; *bearing is left untouched on failure.
  if (sum[0][2] < 4 || sum[1][2] < 4) return false;
  *bearing = ScreenBearing(sum[0][0] / sum[0][2], sum[0][1] / sum[0][2], sum[1][0] / sum[1][2],
                           sum[1][1] / sum[1][2]);
  return true;
}

::testing::AssertionResult MatchesGolden(const PaintView& v, const std::string& name) {
  platform::RgbImage actual;
  actual.width = v.width;
  actual.height = v.height;
  // Three bytes per pixel, row by row: in a view 120 wide, pixel (1, 2) starts at (2 * 120 + 1) *
  // 3 = 723.
  actual.rgb.resize(size_t(v.width) * size_t(v.height) * 3);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x)
      platform::Rgb565ToRgb(v.Pixel(x, y), &actual.rgb[(size_t(y) * v.width + x) * 3]);
  return testing_support::MatchesGolden(name, actual);
}

}  // namespace nivalo::paintfix
