// The bounds test that lets short lines skip projection: whatever it turns away leaves no
// pixel in the view when drawn anyway, flat and tilted, north up and turned.
#include <gtest/gtest.h>

#include <cstdint>

#include "paint_fixture.h"

namespace nivalo::paintfix {
namespace {

// Short roads (2 to 8 points) strewn over a field several views wide, the view's edges
// included, from a fixed sequence.
ndm::FileSpec StrewnRoads() {
  ndm::FileSpec spec = TownSquare();
  auto& square = spec.maps[0].squares.begin()->second;
  uint32_t state = 12345;
  auto next = [&](int32_t range) {
    state = state * 1664525u + 1013904223u;
    return int32_t((state >> 8) % uint32_t(2 * range + 1)) - range;
  };
  for (int i = 0; i < 800; ++i) {
    const int32_t x = next(1800), y = next(1800);
    const int n = 2 + (i % 7);
    std::vector<MapPoint> points;
    for (int k = 0; k < n; ++k) points.push_back(At(x + next(60), y + next(60)));
    square.polylines.push_back(Line(0x04, points));
  }
  return spec;
}

class BoundsCull : public ::testing::TestWithParam<ViewParams> {};

TEST_P(BoundsCull, WhatItTurnsAwayDrawsNothingInTheView) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir, StrewnRoads());
  v.Load(set.get());
  v.Apply(GetParam());
  v.Frame();
  MapView& view = *v.view;
  // The widest pen of the fixture's skins is 9 pixels.
  const int32_t reach = 9 / 2 + 4;
  ProjectionRecord r = view.State().projection;
  int culled = 0, kept = 0;
  for (MapFile* m : view.State().drawnMaps)
    for (Square* s : m->loadedSquares) {
      view.ChooseSquareOrigin(*s, &r);
      for (MapPolyline* line : s->polylines) {
        if (!line->values.empty() || line->points.count() > 8) continue;
        if (view.BoundsMayShow(line->bounds, r, reach)) {
          ++kept;
          continue;
        }
        ++culled;
        view.State().canvas->FillRect(view.Camera().ViewRect(), 0xFFFFFF);
        int n = 0;
        POINT* pts = view.ProjectMapPoints(line->points.data(), int(line->points.count()), r,
                                           false, &n);
        if (!pts || n < 2) continue;
        view.State().canvas->SetLineStipple(0xFFFF);
        view.State().canvas->SetPenColor(0);
        view.State().canvas->SetPenWidth(9);
        view.State().canvas->DrawPolyline(pts, n);
        view.State().canvas->DrawThickPolylineAA(pts, n, 5, 2, 0xFFFF, 0xFFFF, 0x0000FF, 0x00FF00, 3,
                                         nullptr, nullptr);
        ASSERT_EQ(v.Count(0xFFFFFF), v.width * v.height)
            << "a turned-away line drew in the view, bounds " << line->bounds.x0 << ","
            << line->bounds.y0 << " " << line->bounds.x1 << "," << line->bounds.y1;
      }
    }
  // Most of the field lies outside the view, and the view's own roads are kept.
  EXPECT_GT(culled, 100);
  EXPECT_GT(kept, 10);
}

// Small areas of 3 to 8 corners strewn the same way: the tilted area painter turns away those
// whose bounds, one pixel wider, miss the view, so filling one of them must leave the view as
// it was.
ndm::FileSpec StrewnAreas() {
  ndm::FileSpec spec = TownSquare();
  auto& square = spec.maps[0].squares.begin()->second;
  uint32_t state = 777;
  auto next = [&](int32_t range) {
    state = state * 1664525u + 1013904223u;
    return int32_t((state >> 8) % uint32_t(2 * range + 1)) - range;
  };
  for (int i = 0; i < 800; ++i) {
    const int32_t x = next(1800), y = next(1800);
    const int n = 3 + (i % 6);
    ndm::Polygon area;
    area.type = 0x13;
    for (int k = 0; k < n; ++k) area.points.push_back(At(x + next(50), y + next(50)));
    square.polygons.push_back(area);
  }
  return spec;
}

TEST_P(BoundsCull, AnAreaItTurnsAwayFillsNothingInTheView) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir, StrewnAreas());
  v.Load(set.get());
  v.Apply(GetParam());
  v.Frame();
  MapView& view = *v.view;
  ProjectionRecord r = view.State().projection;
  int culled = 0, kept = 0;
  for (MapFile* m : view.State().drawnMaps)
    for (Square* s : m->loadedSquares) {
      view.ChooseSquareOrigin(*s, &r);
      for (MapPolygon* area : s->polygons) {
        if (area->points.count() > 8) continue;
        if (view.BoundsMayShow(area->bounds, r, 1)) {
          ++kept;
          continue;
        }
        ++culled;
        view.State().canvas->FillRect(view.Camera().ViewRect(), 0xFFFFFF);
        int n = 0;
        POINT* pts = view.ProjectMapPoints(area->points.data(), int(area->points.count()), r,
                                           true, &n);
        if (!pts || n < 3) continue;
        view.State().canvas->SetBrushColor(0);
        EXPECT_EQ(view.State().canvas->FillPolygon(pts, n), 0);
        ASSERT_EQ(v.Count(0xFFFFFF), v.width * v.height)
            << "a turned-away area filled in the view, bounds " << area->bounds.x0 << ","
            << area->bounds.y0 << " " << area->bounds.x1 << "," << area->bounds.y1;
      }
    }
  EXPECT_GT(culled, 100);
  EXPECT_GT(kept, 10);
}

INSTANTIATE_TEST_SUITE_P(
    Views, BoundsCull,
    ::testing::Values(ViewParams{"flat_north", MapSkin::kDay, false, 0},
                      ViewParams{"flat_heading", MapSkin::kDay, false, 30},
                      ViewParams{"tilted_north", MapSkin::kDay, true, 0},
                      ViewParams{"tilted_heading", MapSkin::kNight, true, 130}),
    [](const ::testing::TestParamInfo<ViewParams>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace nivalo::paintfix
