// What the map view draws itself on a real surface canvas (headless display): the highlight
// saving and restoring the back buffer through the graphics layer, the sun disc in the sky
// band, a polyline given in degrees and a raised area of the tilted view.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/image_bitmap.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "mapview/map_view.h"
#include "platform/headless_display.h"
#include "support/fake_clock.h"
#include "support/view_fixes.h"

namespace nivalo {
namespace {

using testing_support::FakeClock;

class Drawing : public ::testing::Test {
 protected:
  Drawing() : backend(platform::HeadlessConfig::Portrait565(120, 160)), display(&device) {
    InitFastTrig();
    EXPECT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
    view = std::make_unique<MapView>(nullptr, new SurfaceCanvas(&device, &display), "", u"");
    PixelView back;
    DescribeSurface(&back, display.GetBackBuffer());
    EXPECT_TRUE(view->BeginSurfaceDraw(back));
    view->State().canvas->Clear(0xFFFFFF);
  }
  ~Drawing() override {
    view->EndSurfaceDraw();
    view.reset();
    display.Close();
  }

  uint16_t Pixel(int x, int y) {
    const PixelView& v = view->State().canvas->GetView();
    return *reinterpret_cast<const uint16_t*>(view->State().canvas->GetBitsInUse() + y * v.yStep +
                                              x * v.xStep);
  }
  int CountPixels(uint16_t value) {
    int n = 0;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 120; ++x) n += Pixel(x, y) == value;
    return n;
  }
  std::vector<uint16_t> Snapshot() {
    std::vector<uint16_t> out;
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 120; ++x) out.push_back(Pixel(x, y));
    return out;
  }

  FakeClock clock{3000};
  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
  std::unique_ptr<MapView> view;
};

TEST_F(Drawing, TheViewTakesTheCanvasSize) {
  EXPECT_EQ(view->Camera().ViewRect(), (RECT{0, 0, 119, 159}));
  EXPECT_EQ(view->Camera().CursorPoint(), (POINT{59, 79}));
  EXPECT_EQ(view->State().canvas->GetDepthBuffer().width, 120);
}

TEST_F(Drawing, LabelFontSizeFollowsDpiAndTextHeight) {
  const std::string dir = std::string(NIVALO_PROGRAM_DIR) + "/";
  MapView withFont(new DeviceFont(&device, 1), nullptr, dir, u"");
  ASSERT_TRUE(withFont.State().font->HasFace());
  EXPECT_EQ(withFont.State().font->GetStyle(), 2u);  // outlined
  auto faceHeightAt = [&](int32_t pixels) {
    DeviceFont reference(&device, 1);
    reference.LoadFontFile((dir + "DejaVuSans.ttf").c_str(), pixels);
    return reference.FaceHeight();
  };
  // The mean of 192 and 96 dpi with 3.7 mm: int(144 * 3.7 * 0.0393701 + 0.5) = 21 pixels.
  withFont.SetScreenDpi(192);
  EXPECT_EQ(withFont.State().font->FaceHeight(), faceHeightAt(21));
  EXPECT_NE(faceHeightAt(21), faceHeightAt(40));
  withFont.SetTextHeightMm(-7.0f);  // 144 * 7 * 0.0393701 = 39.7: 40 pixels
  EXPECT_EQ(withFont.State().font->FaceHeight(), faceHeightAt(40));
}

TEST_F(Drawing, HighlightRestoresTheBackBuffer) {
  const std::vector<uint16_t> before = Snapshot();
  // A tap shows the ring; the frames draw it where its map point is.
  view->Camera().UpdateProjection();
  ASSERT_TRUE(view->ShowHighlightAtScreen(POINT{60, 80}));
  view->UpdateHighlight();
  clock.Advance(400);
  view->UpdateHighlight();
  const uint16_t ring = ColorToRgb565(view->State().highlight.color);
  EXPECT_EQ(Pixel(60, 80), ring);
  EXPECT_GT(CountPixels(ring), 50);
  view->CloseHighlight(PointHighlight::CloseReason::kQuiet);
  const std::vector<uint16_t> after = Snapshot();
  int differ = 0, first = -1;
  for (size_t i = 0; i < after.size(); ++i)
    if (after[i] != before[i]) differ += 1, first = first < 0 ? int(i) : first;
  EXPECT_EQ(differ, 0) << "first at " << first % 120 << "," << first / 120 << " saved rect "
                       << view->State().highlight.savedRect.left << "," << view->State().highlight.savedRect.top
                       << "," << view->State().highlight.savedRect.right << ","
                       << view->State().highlight.savedRect.bottom;
}

TEST_F(Drawing, SunDiscInTheSkyBand) {
  // Moscow just after a midsummer sunrise: the sun stands low in the north-east.
  const GpsFix fix = testing_support::FixAt(37.6f, 55.75f).At(2008, 6, 21, 1, 20);
  SunTimer probe;
  probe.ComputeSun(fix.longitude, fix.latitude, &fix, nullptr);
  ASSERT_GT(probe.sun.horizon.altitude, 1.0);
  ASSERT_LT(probe.sun.horizon.altitude, 5.0);
  view->OnGpsFix(fix, 1000);
  // The camera looks at it from the place of the fix.
  view->Camera().SetCentreDegrees(fix.longitude, fix.latitude);
  view->Camera().SetRotationAngle(float(probe.sun.horizon.azimuth));
  view->Camera().SetScale(1.0f);  // at small scales the tilt fades out
  view->Camera().SetProjectionMode(ProjectionMode::kTilted);
  view->Camera().SetTiltAngle(view->Camera().State().maxTilt);
  view->Camera().UpdateProjection();
  view->Camera().ComputeDepthRange(40 * view->Camera().State().effectiveScale);
  ASSERT_GT(view->Camera().State().farRow, view->Camera().ViewRect().top);
  // The refresh timer's check places the sun in the sky band, as the frame tick runs it.
  EXPECT_TRUE(view->OnTimer(100000));
  POINT at;
  ASSERT_TRUE(view->GetSunScreenPoint(&at, nullptr));
  EXPECT_NEAR(at.x, view->State().camera->centre.x, 2);
  view->DrawSun(view->Camera().State().fixedMatrix);
  EXPECT_FALSE(view->State().refreshTimer.fired());
  const uint16_t sun = ColorToRgb565(view->State().sunColour);
  const int drawn = CountPixels(sun);
  EXPECT_GT(drawn, 0);
  for (int y = view->Camera().State().farRow + 1; y < 160; ++y)
    for (int x = 0; x < 120; ++x) ASSERT_NE(Pixel(x, y), sun) << x << "," << y;
  // Flat: nothing.
  view->State().canvas->Clear(0xFFFFFF);
  view->Camera().SetProjectionMode(ProjectionMode::kFlat);
  view->DrawSun(view->Camera().State().fixedMatrix);
  EXPECT_EQ(CountPixels(sun), 0);
}

// Without a fix, before the first or after the receiver lost it, the tilted view's sun stands
// where the clock puts it at the place shown, not where an empty or the last fix's time would.
TEST_F(Drawing, WithoutAFixTheSunFollowsTheClock) {
  // Moscow: the clock says just after a midsummer sunrise (low in the north-east); the fix
  // that comes and goes says a winter evening (below the horizon).
  clock.SetUtc(platform::SystemTime{2008, 6, 6, 21, 1, 20, 0, 0});
  const float lon = 37.6f, lat = 55.75f;
  SunTimer byClock;
  byClock.ComputeSun(lon, lat, nullptr, nullptr);
  ASSERT_GT(byClock.sun.horizon.altitude, 1.0);
  ASSERT_LT(byClock.sun.horizon.altitude, 5.0);
  const GpsFix evening = testing_support::FixAt(lon, lat).At(2008, 12, 21, 18);
  SunTimer byFix;
  byFix.ComputeSun(lon, lat, &evening, nullptr);
  ASSERT_LT(byFix.sun.horizon.altitude, -30.0);

  view->Camera().SetCentreDegrees(lon, lat);
  view->Camera().SetRotationAngle(float(byClock.sun.horizon.azimuth));
  view->Camera().SetScale(1.0f);
  view->Camera().SetProjectionMode(ProjectionMode::kTilted);
  view->Camera().SetTiltAngle(view->Camera().State().maxTilt);
  view->Camera().UpdateProjection();
  view->Camera().ComputeDepthRange(40 * view->Camera().State().effectiveScale);
  ASSERT_GT(view->Camera().State().farRow, view->Camera().ViewRect().top);
  // (The place is the view's centre, a fraction of a unit off the fix's: hundredths of a degree.)
  auto sunAltitude = [&](uint32_t tick) {
    view->OnTimer(tick);
    return view->State().refreshTimer.sun.horizon.altitude;
  };
  // No fix yet.
  EXPECT_NEAR(sunAltitude(100000), byClock.sun.horizon.altitude, 0.1);
  POINT at;
  EXPECT_TRUE(view->GetSunScreenPoint(&at, nullptr)) << "in the sky band";
  // A fix: its time.
  view->OnGpsFix(evening, 1000);
  EXPECT_NEAR(sunAltitude(200000), byFix.sun.horizon.altitude, 0.1);
  // Lost: the clock again.
  testing_support::LoseFix(*view);
  EXPECT_NEAR(sunAltitude(300000), byClock.sun.horizon.altitude, 0.1);
}

TEST_F(Drawing, PolylineInDegrees) {
  view->Camera().SetCentreDegrees(30.0f, 60.0f);
  view->Camera().SetScale(0.001f);
  view->Camera().UpdateProjection();
  int32_t extra = 0;
  ProjectionRecord r;
  r.shift = view->Camera().ChooseFixedShift(view->Camera().State().scaleX, &extra);
  ASSERT_GT(r.shift, 0);
  r.matrix = view->Camera().State().fixedMatrix;
  r.originX = view->Camera().State().origin.x;
  r.originY = view->Camera().State().origin.y;
  r.scaleX = static_cast<int32_t>(std::ldexp(view->Camera().State().scaleX, r.shift));
  r.scaleY = static_cast<int32_t>(std::ldexp(view->Camera().State().scaleY, r.shift));
  view->State().canvas->SetPenColor(0x0000FF);
  const PointF meridian[] = {{30.0f, 59.0f}, {30.0f, 61.0f}};
  int n = 0;
  ASSERT_NE(view->ProjectDegreePoints(meridian, 2, r, &n), nullptr);
  EXPECT_EQ(n, 2);
  const uint16_t red = ColorToRgb565(0x0000FF);
  for (int y = 10; y < 150; y += 20) EXPECT_EQ(Pixel(view->Camera().CursorPoint().x, y), red) << y;
}

TEST_F(Drawing, RaisedAreaRoofAndWalls) {
  view->Camera().SetScale(1.0f);
  view->Camera().SetProjectionMode(ProjectionMode::kTilted);
  view->Camera().SetTiltAngle(45);
  view->Camera().UpdateProjection();
  view->Camera().ComputeDepthRange(40 * view->Camera().State().effectiveScale);
  view->State().canvas->GetDepthBuffer().Clear();
  view->State().canvas->SetBrushColor(0x00FF00);
  view->SetSideShades(0x808080);
  // A square of 30 pixels (in screen-scaled map offsets) around the ground point under the
  // middle of the view, raised by 20.
  Vector3i m;
  ASSERT_TRUE(view->Camera().ScreenToWorld(POINT{59, 79}, &m, nullptr));
  const int32_t cx =
      static_cast<int32_t>((m.x - view->Camera().State().origin.x) * view->Camera().State().scaleX);
  const int32_t cy =
      static_cast<int32_t>((m.y - view->Camera().State().origin.y) * view->Camera().State().scaleY);
  const POINT square[] = {{cx - 15, cy - 15}, {cx + 15, cy - 15}, {cx + 15, cy + 15},
                          {cx - 15, cy + 15}};
  // The height goes through the camera like the points: 20 units up from the ground.
  const FixedMatrix3& mx = view->Camera().State().fixedMatrix;
  const Point3 up{(mx.m02 * 20) >> 10, (mx.m12 * 20) >> 10, (mx.m22 * 20) >> 10};
  EXPECT_TRUE(view->DrawRoofFace(square, 4, &view->Camera().State().fixedMatrix, up));
  EXPECT_GT(CountPixels(ColorToRgb565(0x00FF00)), 100);
  // Of the walls only the near one faces the eye.
  EXPECT_GT(CountPixels(ColorToRgb565(view->State().sideShades[1])), 10);
  EXPECT_EQ(CountPixels(ColorToRgb565(view->State().sideShades[0])), 0);
}

}  // namespace
}  // namespace nivalo
