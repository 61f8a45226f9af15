// Paint time of a street-level frame of a dense synthetic city: a grid of named streets 40 m
// apart cut at every crossing, a building and a park in the blocks, POIs with names, at
// 0.5 pixels a metre (thousands of roads, areas and POIs in view). Frames of 480 x 640 and
// 800 x 480, flat and tilted, and the frame's layers timed one by one.
//
// The reference is Cairo drawing the same projected areas and roads onto a surface of the same
// size; the run checks that both cover the same share of the frame with map content.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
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
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "ndmwrite/ndm_writer.h"
#include "platform/headless_display.h"
#include "support/loaded_view.h"
#include "support/temp_folder.h"

#ifdef NIVALO_BENCH_CAIRO
#include <cairo.h>
#endif

namespace nivalo {
namespace {

constexpr float kLongitude = 37.655f, kLatitude = 55.755f;
constexpr uint32_t kSquareSize = 36;
constexpr int32_t kBlockX = 119, kBlockY = 67;  // about 40 m each way at 55.75 N
constexpr int kHalfBlocksX = 70, kHalfBlocksY = 50;

MapPoint CityCentre() {
  const float units = float(int64_t(1) << 26) / 360.0f;
  return MapPoint{int32_t(kLongitude * units), int32_t(kLatitude * units)};
}

std::pair<int32_t, int32_t> CellOf(MapPoint p) {
  const double u = double(1u << 26) / double(1296000 / kSquareSize);
  return {int32_t(p.x / u), int32_t(p.y / u)};
}

ndm::FileSpec City() {
  ndm::FileSpec spec;
  spec.fileId = 41;
  spec.maps.emplace_back();
  ndm::MapSpec& m = spec.maps.back();
  m.squareSize = kSquareSize;
  const MapPoint c = CityCentre();
  auto node = [&](int i, int j) { return MapPoint{c.x + i * kBlockX, c.y + j * kBlockY}; };
  auto name = [](const char* kind, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %d", kind, n);
    return std::u16string(buf, buf + std::char_traits<char>::length(buf));
  };
  for (int j = -kHalfBlocksY; j < kHalfBlocksY; ++j) {
    for (int i = -kHalfBlocksX; i < kHalfBlocksX; ++i) {
      const MapPoint a = node(i, j);
      ndm::SquareData& s = m.Square(CellOf(a).first, CellOf(a).second);
      // Streets east and north from every crossing; every fifth a main road.
      ndm::Polyline east;
      east.type = j % 5 == 0 ? 0x04 : 0x05;
      east.points = {a, node(i + 1, j)};
      east.name = name("Street", j + 100);
      s.polylines.push_back(east);
      ndm::Polyline north;
      north.type = i % 5 == 0 ? 0x04 : 0x05;
      north.points = {a, node(i, j + 1)};
      north.name = name("Avenue", i + 100);
      s.polylines.push_back(north);
      // A building or a park in the block, and two shops.
      ndm::Polygon block;
      const bool park = (i + j) % 7 == 0;
      block.type = park ? 0x14 : 0x13;
      block.points = {MapPoint{a.x + 15, a.y + 10}, MapPoint{a.x + kBlockX - 15, a.y + 10},
                      MapPoint{a.x + kBlockX - 15, a.y + kBlockY - 10},
                      MapPoint{a.x + 15, a.y + kBlockY - 10}};
      if (park) block.name = name("Park", i * 1000 + j);
      s.polygons.push_back(block);
      s.pois.push_back({uint16_t(0x12C + (i & 1)), MapPoint{a.x + 30, a.y + 20}, name("Shop", i + j * 7)});
      s.pois.push_back({0x12E, MapPoint{a.x + 80, a.y + 40}, name("Cafe", i * 3 + j)});
    }
  }
  return spec;
}

constexpr const char* kSkin =
    "[COMMON]\nSkyColor=DAA353\nTextColor=000000\n"
    "[POLYLINES]\n4 0 9 404040 0 5 00C0FF\n5 0 7 505050 0 3 FFFFFF\n"
    "[POLYGONS]\n4b 0 E8F0F0\n14 0 80C080\n13 0 A0A0B0\n";

class MemoryPicture : public Picture {
 public:
  explicit MemoryPicture(const PixelView& v) { image_ = v; }
  ~MemoryPicture() override { PixelView::Free(&image_); }
};

// The city is written and loaded once for the whole run.
struct CityData {
  CityData() {
    std::string error;
    if (!ndm::WriteFile(City(), dir.Path("city.ndm"), &error)) {
      std::fprintf(stderr, "city map: %s\n", error.c_str());
      std::abort();
    }
    dir.WriteFile("day.skn", kSkin);
    set = std::make_unique<MapSet>();
    if (!testing_support::LoadMapSet(*set, dir.device())) std::abort();
  }
  testing_support::TempFolder dir;
  std::unique_ptr<MapSet> set;
};

CityData& Data() {
  static CityData data;
  return data;
}

struct Frame {
  Frame(int32_t w, int32_t h, bool tilted)
      : backend(platform::HeadlessConfig::Portrait565(w, h)), display(&device) {
    InitFastTrig();
    display.Open(0x8010, &backend, 0, 0, 0, 0, 16);
    // Labels are drawn with the system's DejaVu Sans when it is there.
    const std::string fonts = "/usr/share/fonts/truetype/dejavu/";
    view = std::make_unique<MapView>(new DeviceFont(&device, 0), new SurfaceCanvas(&device, &display),
                                     fonts, std::u16string(fonts.begin(), fonts.end()));
    PixelView back;
    DescribeSurface(&back, display.GetBackBuffer());
    view->BeginSurfaceDraw(back);
    view->LendMapSet(Data().set.get());
    view->BuildLayerTable();
    view->State().font->SetCharset(Data().set->Charset().c_str(), 255);
    view->SetSkinFile(MapSkin::kDay, Data().dir.device() + u"day.skn");
    view->SelectSkin(MapSkin::kDay);
    PixelView icons;
    const COLORREF key = 0xFF00FF;
    PixelView::Allocate(&icons, 27, 9, 2, PIXEL_FORMAT_565, &key);
    const RECT all{0, 0, 26, 8};
    PixelView::FillRect(&icons, &all, 0x0000FF);
    view->SetObjectIconImage(std::make_unique<MemoryPicture>(icons));
    for (int t = 0x12C; t <= 0x12E; ++t) view->SetTypeInfo(t, t - 0x12C);
    view->Camera().SetCentreDegrees(kLongitude, kLatitude);
    view->Camera().SetScale(0.5f);
    view->Camera().SetRotationAngle(20);
    if (tilted) {
      view->Camera().SetProjectionMode(ProjectionMode::kTilted);
      view->Camera().SetTiltAngle(50);
    }
    view->Paint();  // loads the squares of the view
  }
  ~Frame() {
    view->EndSurfaceDraw();
    view.reset();
    display.Close();
  }
  // What the squares in view hold.
  void Count(benchmark::State& state) const {
    int64_t lines = 0, areas = 0, pois = 0;
    for (MapFile* m : view->State().drawnMaps)
      for (Square* s : m->loadedSquares) {
        lines += s->polylines.count();
        areas += s->polygons.count();
        pois += s->pois.count();
      }
    state.counters["lines"] = double(lines);
    state.counters["areas"] = double(areas);
    state.counters["pois"] = double(pois);
  }
  platform::HeadlessDisplay backend;
  GraphicsDevice device;
  DisplaySurface display;
  std::unique_ptr<MapView> view;
};

// Arguments: width, height, tilted.
void BM_Frame(benchmark::State& state) {
  Frame f(int32_t(state.range(0)), int32_t(state.range(1)), state.range(2) != 0);
  for (auto _ : state) {
    f.view->Paint();
    benchmark::ClobberMemory();
  }
  f.Count(state);
  state.SetLabel(state.range(2) ? "tilted" : "2-D");
}
BENCHMARK(BM_Frame)->Args({480, 640, 0})->Args({800, 480, 0})->Args({480, 640, 1})->Args({800, 480, 1})
    ->Unit(benchmark::kMillisecond);

// One layer of the frame at a time, in the frame's order; argument 3 names the layer.
enum Layer { kAreas, kRoads, kLines, kPois, kNames, kOverlays };
const char* const kLayerNames[] = {"areas", "roads", "lines", "POI icons", "labels", "overlays"};

void BM_Layer(benchmark::State& state) {
  Frame f(int32_t(state.range(0)), int32_t(state.range(1)), state.range(2) != 0);
  MapView& v = *f.view;
  const Layer layer = Layer(state.range(3));
  ProjectionRecord r = v.State().projection;
  const CameraState& cam = v.Camera().State();
  r.wrappedOriginX = cam.origin.x >= cam.halfTurn ? cam.origin.x - cam.unitsPerTurn
                                                  : cam.origin.x + cam.unitsPerTurn;
  auto each = [&](auto&& paint) {
    for (MapFile* m : v.State().drawnMaps)
      for (Square* s : m->loadedSquares) {
        v.ChooseSquareOrigin(*s, &r);
        paint(s);
      }
  };
  for (auto _ : state) {
    switch (layer) {
      case kAreas: each([&](Square* s) { v.DrawAreas(s->polygons, r, 0); }); break;
      case kRoads:
        each([&](Square* s) {
          v.DrawPolylines(s, r, 1);
          v.DrawRoadInnerPass();
        });
        break;
      case kLines: each([&](Square* s) { v.DrawPolylines(s, r, 12); }); break;
      case kPois:
        state.PauseTiming();
        v.ClearLabels();
        state.ResumeTiming();
        each([&](Square* s) { v.PlacePoiIcons(s, r); });
        v.DrawIcons();
        break;
      case kNames:
        // Names along lines come from the road pass; the label grids from the POI pass.
        state.PauseTiming();
        v.ClearLabels();
        each([&](Square* s) { v.DrawPolylines(s, r, 1); });
        state.ResumeTiming();
        v.DrawLineNames();
        for (auto& g : v.State().labelGrids) v.DrawLabelGrid(*g);
        break;
      case kOverlays:
        v.DrawBatteryBar();
        v.DrawScaleBar();
        break;
    }
    benchmark::ClobberMemory();
  }
  state.SetLabel(std::string(kLayerNames[layer]) + (state.range(2) ? ", tilted" : ", 2-D"));
}
void LayerArgs(benchmark::internal::Benchmark* b) {
  for (int tilted = 0; tilted < 2; ++tilted)
    for (int layer = kAreas; layer <= kOverlays; ++layer) b->Args({480, 640, tilted, layer});
}
BENCHMARK(BM_Layer)->Apply(LayerArgs)->Unit(benchmark::kMicrosecond);

#ifdef NIVALO_BENCH_CAIRO
// Cairo filling the frame's projected blocks and stroking its projected streets with the same
// widths; the map-covered share of both frames must agree.
void BM_CairoReference(benchmark::State& state) {
  Frame f(int32_t(state.range(0)), int32_t(state.range(1)), false);
  MapView& v = *f.view;
  const int32_t w = int32_t(state.range(0)), h = int32_t(state.range(1));
  // Collect the frame's geometry in screen points once.
  std::vector<std::vector<POINT>> areas, roads;
  std::vector<double> widths;
  ProjectionRecord r = v.State().projection;
  r.wrappedOriginX = r.originX;
  for (MapFile* m : v.State().drawnMaps)
    for (Square* s : m->loadedSquares) {
      for (MapPolygon* p : s->polygons) {
        int n = 0;
        POINT* pts = v.ProjectMapPoints(p->points.data(), int(p->points.count()), r, true, &n);
        if (pts && n > 2) areas.emplace_back(pts, pts + n);
      }
      for (MapPolyline* l : s->polylines) {
        int n = 0;
        POINT* pts = v.ProjectMapPoints(l->points.data(), int(l->points.count()), r, false, &n);
        if (pts && n > 1) {
          roads.emplace_back(pts, pts + n);
          widths.push_back(l->type == 0x04 ? 9.0 : 7.0);
        }
      }
    }
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB16_565, w, h);
  cairo_t* cr = cairo_create(surface);
  auto draw = [&] {
    cairo_set_source_rgb(cr, 0.94, 0.94, 0.91);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.69, 0.63, 0.63);
    for (const auto& a : areas) {
      cairo_move_to(cr, a[0].x, a[0].y);
      for (size_t k = 1; k < a.size(); ++k) cairo_line_to(cr, a[k].x, a[k].y);
      cairo_close_path(cr);
      cairo_fill(cr);
    }
    for (int pass = 0; pass < 2; ++pass) {
      cairo_set_source_rgb(cr, pass == 0 ? 0.31 : 1.0, pass == 0 ? 0.31 : 1.0, pass == 0 ? 0.31 : 1.0);
      for (size_t i = 0; i < roads.size(); ++i) {
        const auto& l = roads[i];
        cairo_set_line_width(cr, pass == 0 ? widths[i] : widths[i] - 4.0);
        cairo_move_to(cr, l[0].x + 0.5, l[0].y + 0.5);
        for (size_t k = 1; k < l.size(); ++k) cairo_line_to(cr, l[k].x + 0.5, l[k].y + 0.5);
        cairo_stroke(cr);
      }
    }
    cairo_surface_flush(surface);
  };
  for (auto _ : state) draw();
  // Share of the frame not left as background, in both.
  const uint8_t* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  const uint16_t cairoBack = *reinterpret_cast<const uint16_t*>(data + (h - 1) * stride + 0);
  int64_t cairoCovered = 0, ours = 0;
  // Without icons and texts, which the reference does not draw.
  v.SetObjectIconImage(nullptr);
  v.SetTextShown(false);
  v.Paint();
  const PixelView& pv = v.State().canvas->GetView();
  const uint16_t ourBack = ColorToRgb565(v.State().backgroundColour);
  for (int y = 0; y < h - 20; ++y)
    for (int x = 0; x < w; ++x) {
      cairoCovered += *reinterpret_cast<const uint16_t*>(data + y * stride + x * 2) != cairoBack;
      ours += *reinterpret_cast<const uint16_t*>(v.State().canvas->GetBitsInUse() + y * pv.yStep + x * pv.xStep) != ourBack;
    }
  (void)cairoBack;
  const double a = double(cairoCovered) / double(w * (h - 20)), b = double(ours) / double(w * (h - 20));
  state.counters["cairo_covered"] = a;
  state.counters["nivalo_covered"] = b;
  if (a - b > 0.1 || b - a > 0.1) state.SkipWithError("the two frames cover different shares of the view");
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
}
BENCHMARK(BM_CairoReference)->Args({480, 640})->Args({800, 480})->Unit(benchmark::kMillisecond);
#else
void BM_CairoReference(benchmark::State& state) {
  for (auto _ : state) {
  }
  state.SkipWithError("built without Cairo: no reference");
}
BENCHMARK(BM_CairoReference);
#endif

}  // namespace
}  // namespace nivalo
