// A dense street scene on a 480x640 RGB565 canvas, drawn here and by Cairo's image backend in
// the same run: 400 random-walk roads of 5 to 30 vertices (many partly outside the surface),
// half of them thin (one pixel, antialiased) and half outlined (a 9-pixel casing under a
// 7-pixel inner line), and 150 filled star-shaped polygons of 4 to 12 vertices; every frame
// starts with a background clear. The scene is seeded, so both draw the same geometry.
//
// The fills are compared with Cairo's non-antialiased fill of the same polygons on the same
// pixel format before they are timed: a fill that drifts from it fails the benchmark. At the
// end a table sets each figure beside its Cairo reference and tells whether the clear and fill
// meet their goal (1.5 times Cairo's speed). Without Cairo the program says so and fails.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "draw/canvas.h"
#include "support/time_table.h"

#ifdef NIVALO_BENCH_CAIRO
#include <cairo.h>
#endif

namespace nivalo {

namespace {
constexpr int kWidth = 480, kHeight = 640;
constexpr int kRoads = 400, kPolygons = 150;
constexpr COLORREF kBackground = 0xE8ECEE;  // 0x00BBGGRR
constexpr COLORREF kArea = 0x60A060, kThinRoad = 0x304060, kCasing = 0x204080, kInner = 0x40D0FF;

using Shape = std::vector<POINT>;

struct Scene {
  std::vector<Shape> roads;     // even: thin, odd: outlined
  std::vector<Shape> polygons;  // star-shaped around a centre
};

const Scene& TheScene() {
  static const Scene scene = [] {
    Scene s;
    std::mt19937 rng(20261217);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    for (int i = 0; i < kRoads; ++i) {
      // Starts up to 120 pixels beyond the surface; steps of 10 to 60 pixels.
      Shape road;
      double x = -120 + u(rng) * (kWidth + 240), y = -120 + u(rng) * (kHeight + 240);
      double dir = u(rng) * 6.283185;
      const int n = 5 + int(rng() % 26);
      for (int k = 0; k < n; ++k) {
        road.push_back(POINT{int32_t(std::lround(x)), int32_t(std::lround(y))});
        dir += (u(rng) - 0.5) * 1.2;
        const double step = 10 + u(rng) * 50;
        x += std::cos(dir) * step;
        y += std::sin(dir) * step;
      }
      s.roads.push_back(std::move(road));
    }
    for (int i = 0; i < kPolygons; ++i) {
      // Vertices at increasing angles around the centre, each at its own radius.
      Shape poly;
      const double cx = -40 + u(rng) * (kWidth + 80), cy = -40 + u(rng) * (kHeight + 80);
      const double r = 10 + u(rng) * 30;
      const int n = 4 + int(rng() % 9);
      for (int k = 0; k < n; ++k) {
        const double a = 6.283185 * (k + 0.8 * u(rng)) / n, rr = r * (0.35 + u(rng) * 0.65);
        poly.push_back(POINT{int32_t(std::lround(cx + std::cos(a) * rr)),
                             int32_t(std::lround(cy + std::sin(a) * rr))});
      }
      s.polygons.push_back(std::move(poly));
    }
    return s;
  }();
  return scene;
}

struct Target {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(kWidth) * kHeight, 0);
  PixelView view{kWidth, kHeight, 2, 2 * kWidth, reinterpret_cast<uint8_t*>(pixels.data()),
                 PIXEL_FORMAT_565, 0, nullptr};
  Canvas canvas;
  Target() { canvas.Attach(view); }

  void Clear() { canvas.Clear(kBackground); }
  void Polygons() {
    canvas.SetBrushColor(kArea);
    for (const Shape& s : TheScene().polygons) canvas.FillPolygon(s.data(), int(s.size()));
  }
  void ThinRoads() {
    canvas.SetAntialias(1);
    canvas.SetPenWidth(1);
    canvas.SetPenColor(kThinRoad);
    const auto& roads = TheScene().roads;
    for (size_t i = 0; i < roads.size(); i += 2)
      for (size_t k = 0; k + 1 < roads[i].size(); ++k)
        canvas.DrawSegment(roads[i][k], roads[i][k + 1], nullptr, nullptr);
  }
  void OutlinedRoads() {
    canvas.SetAntialias(1);
    const auto& roads = TheScene().roads;
    for (size_t i = 1; i < roads.size(); i += 2)
      canvas.DrawThickPolylineAA(roads[i].data(), int(roads[i].size()), 7, 1, 0xFFFF, 0xFFFF,
                                 kInner, kCasing, 3, nullptr, nullptr);
  }
};

template <void (Target::*... Steps)()>
void NivaloFrame(benchmark::State& state) {
  Target t;
  for (auto _ : state) {
    (..., (t.*Steps)());
    benchmark::DoNotOptimize(t.pixels.data());
  }
}

void BM_Nivalo_Clear(benchmark::State& s) { NivaloFrame<&Target::Clear>(s); }
void BM_Nivalo_Fill(benchmark::State& s) { NivaloFrame<&Target::Polygons>(s); }
void BM_Nivalo_ClearAndFill(benchmark::State& s) {
  NivaloFrame<&Target::Clear, &Target::Polygons>(s);
}
void BM_Nivalo_ThinRoads(benchmark::State& s) { NivaloFrame<&Target::ThinRoads>(s); }
void BM_Nivalo_OutlinedRoads(benchmark::State& s) { NivaloFrame<&Target::OutlinedRoads>(s); }
void BM_Nivalo_Frame(benchmark::State& s) {
  NivaloFrame<&Target::Clear, &Target::Polygons, &Target::OutlinedRoads, &Target::ThinRoads>(s);
}
BENCHMARK(BM_Nivalo_Clear);
BENCHMARK(BM_Nivalo_Fill);
BENCHMARK(BM_Nivalo_ClearAndFill);
BENCHMARK(BM_Nivalo_ThinRoads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nivalo_OutlinedRoads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Nivalo_Frame)->Unit(benchmark::kMillisecond);

#ifdef NIVALO_BENCH_CAIRO
void SetSource(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
}

// The same RGB565 pixels as the canvas.
struct CairoTarget {
  CairoTarget()
      : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, kWidth, kHeight)),
        cr(cairo_create(surface)) {}
  ~CairoTarget() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  CairoTarget(const CairoTarget&) = delete;
  CairoTarget& operator=(const CairoTarget&) = delete;
  cairo_surface_t* surface;
  cairo_t* cr;

  void Path(const Shape& s, double offset) {
    cairo_move_to(cr, s[0].x + offset, s[0].y + offset);
    for (size_t k = 1; k < s.size(); ++k) cairo_line_to(cr, s[k].x + offset, s[k].y + offset);
  }
  void Clear() {
    SetSource(cr, kBackground);
    cairo_paint(cr);
  }
  // Without antialiasing, like the fills here. Cairo samples pixel centres; the canvas takes
  // row y at the polygon's own y, so the path moves down half a pixel to sample the same rows.
  void Polygons() {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    SetSource(cr, kArea);
    for (const Shape& s : TheScene().polygons) {
      cairo_move_to(cr, s[0].x + 0.5, s[0].y + 0.5);
      for (size_t k = 1; k < s.size(); ++k) cairo_line_to(cr, s[k].x + 0.5, s[k].y + 0.5);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  }
  void ThinRoads() {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_width(cr, 1.0);
    SetSource(cr, kThinRoad);
    const auto& roads = TheScene().roads;
    for (size_t i = 0; i < roads.size(); i += 2) {
      Path(roads[i], 0.5);
      cairo_stroke(cr);
    }
  }
  void OutlinedRoads() {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    const auto& roads = TheScene().roads;
    for (size_t i = 1; i < roads.size(); i += 2) {
      Path(roads[i], 0.5);
      cairo_set_line_width(cr, 9.0);
      SetSource(cr, kCasing);
      cairo_stroke_preserve(cr);
      cairo_set_line_width(cr, 7.0);
      SetSource(cr, kInner);
      cairo_stroke(cr);
    }
  }
};

template <void (CairoTarget::*... Steps)()>
void CairoFrame(benchmark::State& state) {
  CairoTarget t;
  for (auto _ : state) {
    (..., (t.*Steps)());
    cairo_surface_flush(t.surface);
  }
}

void BM_Cairo_Clear(benchmark::State& s) { CairoFrame<&CairoTarget::Clear>(s); }
void BM_Cairo_Fill(benchmark::State& s) { CairoFrame<&CairoTarget::Polygons>(s); }
void BM_Cairo_ClearAndFill(benchmark::State& s) {
  CairoFrame<&CairoTarget::Clear, &CairoTarget::Polygons>(s);
}
void BM_Cairo_ThinRoads(benchmark::State& s) { CairoFrame<&CairoTarget::ThinRoads>(s); }
void BM_Cairo_OutlinedRoads(benchmark::State& s) { CairoFrame<&CairoTarget::OutlinedRoads>(s); }
void BM_Cairo_Frame(benchmark::State& s) {
  CairoFrame<&CairoTarget::Clear, &CairoTarget::Polygons, &CairoTarget::OutlinedRoads,
             &CairoTarget::ThinRoads>(s);
}
BENCHMARK(BM_Cairo_Clear);
BENCHMARK(BM_Cairo_Fill);
BENCHMARK(BM_Cairo_ClearAndFill);
BENCHMARK(BM_Cairo_ThinRoads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_OutlinedRoads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Cairo_Frame)->Unit(benchmark::kMillisecond);

// Cairo covers a pixel whose centre lies inside; the canvas rounds each row's crossings down
// and paints both ends. So the two may disagree only on a polygon's outline: every pixel that
// differs must have, in Cairo's picture, a neighbour (8-connected) of the other colour, or lie
// on the surface's border, where the outline may run just outside. Also at most 5% of the area
// pixels may differ. Returns an empty string when the fills agree.
std::string CompareFills() {
  Target t;
  t.Clear();
  t.Polygons();
  CairoTarget c;
  c.Clear();
  c.Polygons();
  cairo_surface_flush(c.surface);
  const uint8_t* data = cairo_image_surface_get_data(c.surface);
  const int stride = cairo_image_surface_get_stride(c.surface);
  auto cairoAt = [&](int x, int y) {
    return *reinterpret_cast<const uint16_t*>(data + size_t(y) * stride + size_t(x) * 2);
  };
  const uint16_t area = ColorToRgb565(kArea);
  // Both must agree on the background and area colours themselves.
  if (cairoAt(0, 0) != t.pixels[0] && cairoAt(0, 0) != area && t.pixels[0] != area)
    return "background colours differ";
  long differ = 0, inked = 0;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const uint16_t mine = t.pixels[size_t(y) * kWidth + x], theirs = cairoAt(x, y);
      inked += theirs == area;
      if (mine == theirs) continue;
      ++differ;
      if (mine != area && theirs != area)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has neither colour";
      bool edge = false;
      for (int dy = -1; dy <= 1 && !edge; ++dy)
        for (int dx = -1; dx <= 1 && !edge; ++dx) {
          const int nx = x + dx, ny = y + dy;
          edge = nx < 0 || ny < 0 || nx >= kWidth || ny >= kHeight || cairoAt(nx, ny) != theirs;
        }
      if (!edge)
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) +
               ") differs away from an outline";
    }
  if (differ * 20 > inked)
    return std::to_string(differ) + " of " + std::to_string(inked) + " area pixels differ";
  std::printf("Fills: %ld of %ld area pixels differ from Cairo's, all on outlines.\n", differ,
              inked);
  return {};
}
#endif

}  // namespace

}  // namespace nivalo

int main(int argc, char** argv) {
  using namespace nivalo;
  benchmark::Initialize(&argc, argv);
  int status = 0;
#ifdef NIVALO_BENCH_CAIRO
  const std::string mismatch = CompareFills();
  if (!mismatch.empty()) {
    std::fprintf(stderr, "ERROR: the polygon fill does not match Cairo's: %s\n", mismatch.c_str());
    status = 1;
  }
#else
  std::fprintf(stderr,
               "ERROR: Cairo was not found when this build was configured, so nothing is compared."
               " Install libcairo2-dev (scripts/install-deps.sh) and configure again.\n");
  status = 1;
#endif
  bench::TimeTable table;
  benchmark::RunSpecifiedBenchmarks(&table);
  std::printf("\n%-16s %13s %13s %8s\n", "scene part", "nivalo CPU ms", "Cairo CPU ms", "speed-up");
  for (const char* part : {"Clear", "Fill", "ClearAndFill", "ThinRoads", "OutlinedRoads", "Frame"}) {
    const double mine = table.Ms(std::string("BM_Nivalo_") + part);
    const double theirs = table.Ms(std::string("BM_Cairo_") + part);
    if (mine < 0) continue;
    if (theirs < 0) std::printf("%-16s %13.3f %13s %8s\n", part, mine, "missing", "-");
    else std::printf("%-16s %13.3f %13.3f %7.2fx\n", part, mine, theirs, theirs / mine);
  }
  std::printf("(Cairo fills without antialiasing; its roads are antialiased.)\n");
  const double mine = table.Ms("BM_Nivalo_ClearAndFill"), theirs = table.Ms("BM_Cairo_ClearAndFill");
  if (mine > 0 && theirs > 0)
    std::printf("Goal, clear and fill at least 1.5x Cairo's speed: %s\n",
                theirs >= 1.5 * mine ? "met" : "NOT MET");
  for (const std::string& e : table.Errors()) std::fprintf(stderr, "ERROR: %s\n", e.c_str());
  if (!table.Errors().empty()) status = 1;
  benchmark::Shutdown();
  return status;
}
