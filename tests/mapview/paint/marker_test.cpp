// Waypoint and speed-camera layers over a collection of geo points: icons at their points, the
// current item in red, the camera image by type, nothing outside the visible squares.
#include <gtest/gtest.h>

#include "mapdata/waypoint_set.h"
#include "paint_fixture.h"

namespace nivalo::paintfix {
namespace {

std::unique_ptr<Picture> Solid(int32_t w, int32_t h, COLORREF colour) {
  PixelView v;
  const COLORREF key = 0xFF00FF;
  PixelView::Allocate(&v, w, h, 2, PIXEL_FORMAT_565, &key);
  const RECT all{0, 0, w - 1, h - 1};
  PixelView::FillRect(&v, &all, colour);
  return std::make_unique<MemoryPicture>(v);
}

std::unique_ptr<GeoPoint> Item(MapPoint p, int32_t kind) {
  auto g = std::make_unique<GeoPoint>();
  g->x = p.x;
  g->y = p.y;
  g->kind = kind;
  return g;
}

struct Markers : ::testing::Test {
  Markers() {
    set = LoadTown(v.dir);
    v.Load(set.get());
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
    v.Frame();
    items.SetGridSizes({kSquareSize});
  }
  POINT Screen(MapPoint p) {
    POINT s{};
    EXPECT_TRUE(v.view->Camera().WorldToScreen(p, &s));
    return s;
  }
  PaintView v{120, 160};
  std::unique_ptr<MapSet> set;
  GeoObjectSet items;
};

TEST_F(Markers, CurrentWaypointGetsARing) {
  v.view->SetWaypointImage(Solid(5, 5, 0x00FF00));
  items.AddItem(Item(At(-100, -100), 0));
  items.AddItem(Item(At(100, 100), 0));
  items.AddItem(Item(At(0, 5000), 0));  // outside the view
  items.SelectIndex(1);
  v.view->DrawWaypointItems(items);
  EXPECT_EQ(v.Count(0x00FF00), 2 * 25);
  const POINT cur = Screen(At(100, 100)), other = Screen(At(-100, -100));
  EXPECT_EQ(v.Pixel(cur.x + 8, cur.y), ColorToRgb565(0x0000FF));
  EXPECT_NE(v.Pixel(other.x + 8, other.y), ColorToRgb565(0x0000FF));
}

TEST_F(Markers, CameraImageByTypeAndTheCurrentCameraSquare) {
  v.view->SetCameraImage(Solid(6, 6, 0x00FF00));
  v.view->SetRedLightCameraImage(Solid(6, 6, 0xFF0000));
  items.AddItem(Item(At(-100, -100), 7));  // unknown type: the ordinary camera
  items.AddItem(Item(At(100, 100), 3));
  items.SelectIndex(0);
  v.view->DrawSpeedCameraItems(items);
  EXPECT_EQ(v.Count(0x00FF00), 36);
  EXPECT_EQ(v.Count(0xFF0000), 36);
  const POINT p = Screen(At(-100, -100));
  EXPECT_EQ(v.Pixel(p.x - 5, p.y - 5), ColorToRgb565(0x0000FF));
}

TEST_F(Markers, CameraAtTheViewEdgeIsDrawnClipped) {
  v.view->SetCameraImage(Solid(8, 8, 0x00FF00));
  // Its point a column inside the left edge: half of the image lies outside the view.
  const float metresPerUnitX = 0.5971f * 0.5628f;
  const int32_t edge = int32_t(-59.0f / (0.5f * metresPerUnitX));
  items.AddItem(Item(At(edge, 0), 1));
  const POINT p = Screen(At(edge, 0));
  ASSERT_GE(p.x, 0);
  ASSERT_LT(p.x, 4);
  v.view->DrawSpeedCameraItems(items);
  // The inside part: columns 0 .. p.x + 3 of the image's rows.
  EXPECT_EQ(v.Count(0x00FF00), (p.x + 4) * 8);
  EXPECT_EQ(v.Pixel(0, p.y), ColorToRgb565(0x00FF00));
}

TEST_F(Markers, NothingWithoutACurrentLayerOrGridLevel) {
  v.view->SetWaypointImage(Solid(5, 5, 0x00FF00));
  GeoObjectSet other;
  other.SetGridSizes({36});
  other.AddItem(Item(At(0, 0), 0));
  v.view->DrawWaypointItems(other);
  EXPECT_EQ(v.Count(0x00FF00), 0);
}

// The view's own waypoint layer: waypoints loaded before the maps get their grid when drawn,
// and later ones join it.
TEST_F(Markers, TheViewsWaypointsAreDrawnWhateverTheOrderOfLoading) {
  v.view->SetWaypointImage(Solid(5, 5, 0x00FF00));
  WaypointSet waypoints;
  auto first = Item(At(-100, -100), 0);
  waypoints.AddItem(std::move(first));
  v.view->LendWaypoints(&waypoints);
  v.view->DrawWaypoints();
  EXPECT_EQ(v.Count(0x00FF00), 25);
  waypoints.AddItem(Item(At(100, 100), 0));
  v.view->DrawWaypoints();
  EXPECT_EQ(v.Count(0x00FF00), 50);
  v.view->LendWaypoints(nullptr);
}

}  // namespace
}  // namespace nivalo::paintfix
