// Map-like drawing on a 480x640 RGB565 canvas: antialiased road polylines (one pixel, and
// outlined thick roads) and filled polygons, and the same geometry through Cairo's image
// backend when it is available. Items are polylines or polygons.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "draw/canvas.h"

#ifdef NIVALO_BENCH_CAIRO
#include <cairo.h>
#endif

namespace nivalo {

namespace {
constexpr int kWidth = 480, kHeight = 640;
constexpr int kRoads = 1000, kPolygons = 500;

using Shape = std::vector<POINT>;

// Roads: random walks of 12 points with steps of 10 to 60 pixels, some leaving the canvas.
const std::vector<Shape>& Roads() {
  static const std::vector<Shape> roads = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Shape> out;
    for (int i = 0; i < kRoads; ++i) {
      Shape s;
      double x = u(rng) * kWidth, y = u(rng) * kHeight, dir = u(rng) * 6.283;
      for (int k = 0; k < 12; ++k) {
        s.push_back(POINT{int32_t(x), int32_t(y)});
        dir += (u(rng) - 0.5) * 1.2;
        double step = 10 + u(rng) * 50;
        x += std::cos(dir) * step;
        y += std::sin(dir) * step;
      }
      out.push_back(s);
    }
    return out;
  }();
  return roads;
}

// Areas: star-shaped polygons of 8 to 20 vertices, 20 to 80 pixels across.
const std::vector<Shape>& Polygons() {
  static const std::vector<Shape> polys = [] {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Shape> out;
    for (int i = 0; i < kPolygons; ++i) {
      Shape s;
      double cx = u(rng) * kWidth, cy = u(rng) * kHeight, r = 10 + u(rng) * 30;
      int n = 8 + int(u(rng) * 13);
      for (int k = 0; k < n; ++k) {
        double a = 6.283 * k / n, rr = r * (0.5 + u(rng) * 0.5);
        s.push_back(POINT{int32_t(cx + std::cos(a) * rr), int32_t(cy + std::sin(a) * rr)});
      }
      out.push_back(s);
    }
    return out;
  }();
  return polys;
}

struct Target {
  std::vector<uint16_t> pixels = std::vector<uint16_t>(size_t(kWidth) * kHeight, 0xEF5D);
  PixelView view{kWidth, kHeight, 2, 2 * kWidth, reinterpret_cast<uint8_t*>(pixels.data()),
                 PIXEL_FORMAT_565, 0, nullptr};
  Canvas canvas;
  Target() { canvas.Attach(view); }
};

void BM_Nivalo_ThinAARoads(benchmark::State& state) {
  Target t;
  t.canvas.SetAntialias(1);
  t.canvas.SetPenColor(0x304060);
  for (auto _ : state) {
    for (const Shape& s : Roads())
      for (size_t k = 0; k + 1 < s.size(); ++k) t.canvas.DrawSegment(s[k], s[k + 1], nullptr, nullptr);
    benchmark::DoNotOptimize(t.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kRoads);
}
BENCHMARK(BM_Nivalo_ThinAARoads);

void BM_Nivalo_ThickOutlinedRoads(benchmark::State& state) {
  Target t;
  t.canvas.SetAntialias(1);
  for (auto _ : state) {
    for (const Shape& s : Roads())
      t.canvas.DrawThickPolylineAA(s.data(), int(s.size()), 4, 1, 0xFFFF, 0xFFFF, 0x40D0FF, 0x204080,
                                   3, nullptr, nullptr);
    benchmark::DoNotOptimize(t.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kRoads);
}
BENCHMARK(BM_Nivalo_ThickOutlinedRoads);

void BM_Nivalo_FilledPolygons(benchmark::State& state) {
  Target t;
  t.canvas.SetBrushColor(0x60A060);
  for (auto _ : state) {
    for (const Shape& s : Polygons()) t.canvas.FillPolygon(s.data(), int(s.size()));
    benchmark::DoNotOptimize(t.pixels.data());
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}
BENCHMARK(BM_Nivalo_FilledPolygons);

#ifdef NIVALO_BENCH_CAIRO
// Argument 0: the same RGB565 pixels as the canvas; 1: Cairo's native 32-bit RGB24, its
// fastest image format.
struct CairoTarget {
  explicit CairoTarget(const benchmark::State& state)
      : surface(cairo_image_surface_create(state.range(0) ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_RGB16_565,
                                           kWidth, kHeight)),
        cr(cairo_create(surface)) {
    cairo_set_source_rgb(cr, 0.93, 0.91, 0.91);
    cairo_paint(cr);
  }
  ~CairoTarget() {
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
  }
  cairo_surface_t* surface;
  cairo_t* cr;
  void Path(const Shape& s, double offset) {
    cairo_move_to(cr, s[0].x + offset, s[0].y + offset);
    for (size_t k = 1; k < s.size(); ++k) cairo_line_to(cr, s[k].x + offset, s[k].y + offset);
  }
};

void BM_Cairo_ThinAARoads(benchmark::State& state) {
  CairoTarget t(state);
  cairo_set_line_width(t.cr, 1.0);
  cairo_set_source_rgb(t.cr, 0.38, 0.25, 0.19);
  for (auto _ : state) {
    for (const Shape& s : Roads()) {
      t.Path(s, 0.5);
      cairo_stroke(t.cr);
    }
    cairo_surface_flush(t.surface);
  }
  state.SetItemsProcessed(state.iterations() * kRoads);
}
BENCHMARK(BM_Cairo_ThinAARoads)->Arg(0)->Arg(1);

void BM_Cairo_ThickOutlinedRoads(benchmark::State& state) {
  // The outline as a 6-pixel stroke under a 4-pixel inner stroke, as the road is drawn here.
  CairoTarget t(state);
  for (auto _ : state) {
    for (const Shape& s : Roads()) {
      t.Path(s, 0.0);
      cairo_set_line_width(t.cr, 6.0);
      cairo_set_source_rgb(t.cr, 0.5, 0.25, 0.125);
      cairo_stroke_preserve(t.cr);
      cairo_set_line_width(t.cr, 4.0);
      cairo_set_source_rgb(t.cr, 1.0, 0.82, 0.25);
      cairo_stroke(t.cr);
    }
    cairo_surface_flush(t.surface);
  }
  state.SetItemsProcessed(state.iterations() * kRoads);
}
BENCHMARK(BM_Cairo_ThickOutlinedRoads)->Arg(0)->Arg(1);

void CairoPolygons(benchmark::State& state, cairo_antialias_t antialias) {
  CairoTarget t(state);
  cairo_set_fill_rule(t.cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_antialias(t.cr, antialias);
  cairo_set_source_rgb(t.cr, 0.38, 0.63, 0.38);
  for (auto _ : state) {
    for (const Shape& s : Polygons()) {
      t.Path(s, 0.0);
      cairo_close_path(t.cr);
      cairo_fill(t.cr);
    }
    cairo_surface_flush(t.surface);
  }
  state.SetItemsProcessed(state.iterations() * kPolygons);
}
// Without antialiasing, like the fills here; and with Cairo's default antialiasing.
void BM_Cairo_FilledPolygons(benchmark::State& state) { CairoPolygons(state, CAIRO_ANTIALIAS_NONE); }
BENCHMARK(BM_Cairo_FilledPolygons)->Arg(0)->Arg(1);
void BM_Cairo_FilledPolygonsAA(benchmark::State& state) { CairoPolygons(state, CAIRO_ANTIALIAS_DEFAULT); }
BENCHMARK(BM_Cairo_FilledPolygonsAA)->Arg(0)->Arg(1);
#endif
}  // namespace

}  // namespace nivalo
