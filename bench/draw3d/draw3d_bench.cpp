// Glyphs per second from the glyph atlas against FreeType each time, and the cost of one
// tilted 3-D frame: projecting a street block grid through the camera and filling it with the
// depth test.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "draw/depth_canvas.h"
#include "draw/glyph_cache_font.h"
#include "draw/projection3d.h"

namespace nivalo {

namespace {
constexpr int kWidth = 480, kHeight = 640;

struct Screen {
  Screen() : pixels(size_t(kWidth) * kHeight, 0xFFFF) {
    view.width = kWidth;
    view.height = kHeight;
    view.xStep = 2;
    view.yStep = 2 * kWidth;
    view.bits = reinterpret_cast<uint8_t*>(pixels.data());
    view.format = PIXEL_FORMAT_565;
  }
  std::vector<uint16_t> pixels;
  PixelView view{};
};

std::string FontPath() {
  const std::string local = std::string(NIVALO_BENCH_PROGRAM_DIR) + "/DejaVuSans.ttf";
  return std::filesystem::exists(local) ? local : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

const char16_t kLabel[] = u"Улица Ленина 42 Main St";
constexpr int kLabelLength = sizeof kLabel / sizeof kLabel[0] - 1;

void BM_GlyphsFromCache(benchmark::State& state) {
  Screen screen;
  GlyphCacheFont font;
  font.SetStyle(uint32_t(state.range(0)));
  if (!font.LoadFontFile(FontPath().c_str(), 16)) {
    state.SkipWithError("no font");
    return;
  }
  font.SetCacheEnabled(1);
  font.SetDefaultCharset();
  int y = 0;
  for (auto _ : state) {
    font.DrawCachedText(screen.view, 10, y, kLabel, 0);
    y = (y + 17) % (kHeight - 20);
  }
  state.SetItemsProcessed(state.iterations() * kLabelLength);
}
BENCHMARK(BM_GlyphsFromCache)->Arg(0)->Arg(1)->ArgName("style");

void BM_GlyphsThroughFreeType(benchmark::State& state) {
  Screen screen;
  GlyphCacheFont font;
  font.SetStyle(RENDER_SMOOTH);
  if (!font.LoadFontFile(FontPath().c_str(), 16)) {
    state.SkipWithError("no font");
    return;
  }
  int y = 0;
  for (auto _ : state) {
    font.DrawTextDirect(screen.view, 10, y, kLabel, 0);
    y = (y + 17) % (kHeight - 20);
  }
  state.SetItemsProcessed(state.iterations() * kLabelLength);
}
BENCHMARK(BM_GlyphsThroughFreeType);

// A grid of raised blocks (roof and one front face each) seen through the map view's camera:
// eye distance 500, tilt 65 degrees; per frame the depth buffer is cleared, every face is
// projected, its plane computed and it is filled with the depth test.
void BM_TiltedFrame(benchmark::State& state) {
  const int n = int(state.range(0));  // blocks per side
  Screen screen;
  DepthCanvas canvas;
  canvas.Attach(screen.view);
  const POINT centre{kWidth / 2, kHeight * 3 / 4};
  Projection3D camera(500, &centre, 0, 0, -500, 0, 65);
  FixedMatrix3 m{};
  m.m00 = 1024;
  m.m11 = 432;
  m.m12 = -928;
  m.m21 = 928;
  m.m22 = 432;
  auto toCamera = [&](int32_t x, int32_t y, int32_t z) {
    const int32_t zz = 500 - z;
    return Point3{(m.m00 * x) >> 10, (m.m11 * y + m.m12 * zz) >> 10, (m.m21 * y + m.m22 * zz) >> 10};
  };
  std::vector<std::vector<Point3>> faces;
  const int32_t span = 900 / n;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int32_t x0 = -450 + i * span, y0 = -200 + j * span, s = span * 2 / 3, h = 20 + (i * 7 + j * 13) % 60;
      faces.push_back({toCamera(x0, y0, h), toCamera(x0 + s, y0, h), toCamera(x0 + s, y0 + s, h),
                       toCamera(x0, y0 + s, h)});
      faces.push_back({toCamera(x0, y0 + s, 0), toCamera(x0 + s, y0 + s, 0),
                       toCamera(x0 + s, y0 + s, h), toCamera(x0, y0 + s, h)});
    }
  std::vector<POINT> projected(16);
  int64_t filled = 0;
  for (auto _ : state) {
    canvas.GetDepthBuffer().Clear();
    for (size_t k = 0; k < faces.size(); ++k) {
      int count = 0;
      if (!camera.ProjectPolygon(faces[k].data(), 4, 10, 5000, projected.data(), &count)) continue;
      float plane[3];
      camera.FacePlane(plane, faces[k].data(), 4, 1u << 22);
      canvas.SetBrushColor(k & 1 ? 0x808080 : 0xC0C0C0);
      filled += canvas.FillPolygonDepth(projected.data(), count, plane);
    }
  }
  benchmark::DoNotOptimize(filled);
  state.SetItemsProcessed(state.iterations() * int64_t(faces.size()));
  state.counters["faces"] = double(faces.size());
  state.counters["drawn"] = double(filled) / double(state.iterations());
}
BENCHMARK(BM_TiltedFrame)->Arg(10)->Arg(30)->ArgName("blocks");
}  // namespace

}  // namespace nivalo
