// The manual route's own layer: computed legs in the route colour, dashed connectors to the
// road and to the next node, straight legs in dark green, the flags by position in the route,
// the ring of the selected node and the node texts; flat and tilted.
#include <gtest/gtest.h>

#include <cstdio>

#include "display/sprite.h"
#include "paint_fixture.h"
#include "routing/manual_route.h"
#include "support/view_fixes.h"

namespace nivalo::paintfix {
namespace {

// The route colour of a skin that names none.
constexpr COLORREF kRoute = 0xFF00FF, kDarkGreen = 0x008000, kRing = 0x0000FF;
constexpr COLORREF kFlagColours[3] = {0x00FFFF, 0xFFFF00, 0x800080};

RouteNode Node(MapPoint given, uint32_t legState, uint32_t pointIndex, uint32_t legCount,
               MapPoint onRoad) {
  RouteNode n;
  n.position = ValuePoint{given.x, given.y, 0};
  n.legState = legState;
  n.pointIndex = pointIndex;
  n.legCount = legCount;
  n.attached = legState;
  n.endpointWords[0] = uint32_t(onRoad.x);
  n.endpointWords[1] = uint32_t(onRoad.y);
  return n;
}

// Three nodes: a computed leg along "Main" from the first, then a leg not yet computed from
// the second (given off the road) to the third. The second is selected.
void LayOut(ManualRoute& route) {
  route.Clear();
  route.progressMode = 1;  // as every manual route: followed along its own points
  for (MapPoint p : {At(-300, 6), At(-100, 10), At(200, 7), At(-150, 220)}) {
    RoutePoint rp;
    rp.x = p.x;
    rp.y = p.y;
    route.points.Append(rp);
  }
  route.nodes = {Node(At(-300, -60), 1, 0, 3, At(-300, 6)),
                 Node(At(200, -100), 0, 2, 2, At(200, 7)),
                 Node(At(-150, 220), 0, 3, 0, At(-150, 220))};
  route.selectedNode = 1;
  route.InitCellIndex({kSquareSize});
  route.BuildCellIndex();
}

// A sprite over a strip of its own.
struct OwnedSprite : Sprite {
  ~OwnedSprite() override { ReleaseImageBitmap(&image_); }
};

// Three frames of 7 x 7 pixels in the flag colours; the hot spot is the middle of the bottom.
std::unique_ptr<Sprite> Flags(GraphicsDevice* device) {
  PixelView v;
  const COLORREF key = 0xFF00FF;
  CreateImageBitmap(&v, device, 21, 7, &key);
  EXPECT_TRUE(LockImageBitmap(&v));
  for (int i = 0; i < 3; ++i) {
    const RECT frame{7 * i, 0, 7 * i + 6, 6};
    PixelView::FillRect(&v, &frame, kFlagColours[i]);
  }
  EXPECT_TRUE(UnlockImageBitmap(&v));
  auto sprite = std::make_unique<OwnedSprite>();
  EXPECT_TRUE(sprite->SetImageFrames(v, 7, 7));
  return sprite;
}

struct RouteNodes : ::testing::Test {
  void Prepare(PaintView& v, const ndm::FileSpec& spec) {
    sets.push_back(LoadTown(v.dir, spec));
    v.Load(sets.back().get());
    v.view->SetRouteFlagImage(Flags(&v.device), POINT{3, 6});
    LayOut(*v.view->Planner().GetManualRoute());
  }
  std::vector<std::unique_ptr<MapSet>> sets;  // one for each view
};

class RouteNodeGoldens : public RouteNodes, public ::testing::WithParamInterface<ViewParams> {};

TEST_P(RouteNodeGoldens, LegsConnectorsFlagsAndRing) {
  PaintView v(120, 160);
  Prepare(v, TownSquare());
  v.Apply(GetParam());
  v.Frame();
  EXPECT_TRUE(MatchesGolden(v, std::string("mapview_route_nodes_") + GetParam().name));
  EXPECT_GT(v.Count(kRoute), 40);
  EXPECT_GT(v.Count(kDarkGreen), 20);
  for (COLORREF c : kFlagColours) EXPECT_GT(v.Count(c), 0);
  EXPECT_GT(v.Count(kRing), 20);
}

INSTANTIATE_TEST_SUITE_P(
    Views, RouteNodeGoldens,
    ::testing::Values(ViewParams{"day_flat_north", MapSkin::kDay, false, 0},
                      ViewParams{"night_tilted_heading", MapSkin::kNight, true, 30}),
    [](const ::testing::TestParamInfo<ViewParams>& i) { return std::string(i.param.name); });

TEST_F(RouteNodes, EachNodeItsFlagTheSelectedOneItsRing) {
  PaintView v(120, 160);
  Prepare(v, TownSquare());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.Frame();
  const ManualRoute& route = *v.view->Planner().GetManualRoute();
  for (size_t k = 0; k < 3; ++k) {
    POINT p;
    ASSERT_TRUE(v.view->Camera().WorldToScreen(MapPoint{route.nodes[k].position.x,
                                               route.nodes[k].position.y},
                                      &p));
    // The flag's hot spot (3, 6) sits on the node: its body is above the point.
    EXPECT_EQ(v.Pixel(p.x, p.y - 3), ColorToRgb565(kFlagColours[k])) << k;
    const bool ring = v.Pixel(p.x + 9, p.y) == ColorToRgb565(kRing) &&
                      v.Pixel(p.x - 9, p.y) == ColorToRgb565(kRing);
    EXPECT_EQ(ring, k == 1) << k;
  }
  // The computed leg is drawn along its points in the route colour; the leg not yet computed
  // is a dark green line between the two given points.
  POINT a;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(-200, 8), &a));
  EXPECT_EQ(v.Pixel(a.x, a.y), ColorToRgb565(kRoute));
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(25, 60), &a));
  EXPECT_EQ(v.Pixel(a.x, a.y), ColorToRgb565(kDarkGreen));
}

TEST_F(RouteNodes, ConnectorsAreDashed) {
  PaintView v(120, 160);
  Prepare(v, TownSquare());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.view->SetRouteFlagImage(nullptr, POINT{});
  v.Frame();
  // A tap away from every node takes the selection away.
  EXPECT_FALSE(v.view->PickManualRouteNode(POINT{2, 2}, 5));
  ASSERT_EQ(v.view->Planner().GetManualRoute()->selectedNode, -1);
  v.Frame();
  // The connector from the last point of the computed leg to the next node's given point runs
  // straight down from (200, 7) to (200, -100): some of its pixels are gaps.
  POINT top, bottom;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(200, -10), &top));
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(200, -95), &bottom));
  int on = 0, off = 0;
  for (int32_t y = top.y; y <= bottom.y; ++y) {
    const bool route = v.Pixel(top.x, y) == ColorToRgb565(kRoute);
    on += route;
    off += !route;
  }
  EXPECT_GT(on, 5);
  EXPECT_GT(off, 3);
}

TEST_F(RouteNodes, NothingWhileRouteWorkRunsAndFlagsOnlyInModeFour) {
  PaintView v(120, 160);
  Prepare(v, TownSquare());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.view->Planner().BeginRouteWork();
  v.Frame();
  EXPECT_EQ(v.Count(kRoute), 0);
  EXPECT_EQ(v.Count(kFlagColours[0]), 0);
  v.view->Planner().EndRouteWork();
  v.view->Planner().ClearRouteWork();
  // The frame's background again, then the flags alone over it.
  v.Frame();
  const int32_t routePixels = v.Count(kRoute);
  ASSERT_GT(routePixels, 0);
  v.view->State().canvas->FillRect(v.view->Camera().ViewRect(), 0xFFFFFF);
  v.view->DrawRouteNodes(v.view->State().projection, nullptr, 4);
  EXPECT_EQ(v.Count(kRoute), 0);
  EXPECT_EQ(v.Count(kDarkGreen), 0);
  EXPECT_EQ(v.Count(kFlagColours[0]), 49);
  // The event is set again on the way out: a worker may begin.
  EXPECT_TRUE(v.view->Planner().HandOver().Event().IsSet());
}

TEST_F(RouteNodes, FollowedManualRouteEndsWithItsFlags) {
  PaintView v(120, 160);
  Prepare(v, TownSquare());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  testing_support::SimulateFix(*v.view, At(0, 0), 0, 0);
  ASSERT_TRUE(v.view->FollowReadyRoute(RouteSource::kManual));
  v.Frame();
  for (COLORREF c : kFlagColours) EXPECT_GT(v.Count(c), 0);
  // The followed route does not draw the legs of its nodes: no dark green.
  EXPECT_EQ(v.Count(kDarkGreen), 0);
}

TEST(RouteNodeText, IndexThenNameCutAt32) {
  EXPECT_EQ(MapView::NodeText(0, u"Start"), u"0");
  EXPECT_EQ(MapView::NodeText(1, u""), u"1");
  EXPECT_EQ(MapView::NodeText(2, u"Depot"), u"2, Depot");
  const std::u16string longName(40, u'ж');
  EXPECT_EQ(MapView::NodeText(12, longName), u"12, " + longName.substr(0, 32));
}

TEST_F(RouteNodes, NodeTextsSitInTheirMeasuredBoxesAboveTheNodes) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  // Solid legs only (a dash runs on from whatever was drawn before) and the scale bar with
  // its text out of the view: the texts are all that the font adds.
  auto paint = [&](PaintView& view) {
    Prepare(view, UnnamedTownSquare());
    for (RouteNode& n : view.view->Planner().GetManualRoute()->nodes) n.legState = 0;
    view.view->SetScaleBar(POINT{-1000, -1000}, 50);
    view.Apply(ViewParams{"", MapSkin::kDay, false, 0});
    view.Frame();
  };
  // The same frame in a view without a font shows everything but the texts.
  PaintView bare(120, 160);
  paint(bare);
  const std::vector<uint16_t> plain = bare.Pixels();
  PaintView v(120, 160, kFontFolder);
  paint(v);
  DeviceFont* font = v.view->State().font;

  std::vector<RECT> boxes;
  for (size_t k = 0; k < 3; ++k) {
    const ValuePoint& n = v.view->Planner().GetManualRoute()->nodes[k].position;
    POINT p;
    ASSERT_TRUE(
        v.view->Camera().ProjectPointFixed(Vector3i{n.x, n.y, 0}, v.view->State().projection, &p));
    int32_t w = 0, h = 0;
    font->MeasureCachedText(MapView::NodeText(k, {}).c_str(), &w, &h);
    ASSERT_GT(w, 0);
    boxes.push_back(RECT{p.x, p.y - h, p.x + w - 1, p.y - 1});
  }
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(boxes[i].left <= boxes[j].right && boxes[j].left <= boxes[i].right &&
                   boxes[i].top <= boxes[j].bottom && boxes[j].top <= boxes[i].bottom);
  std::vector<int> inBox(boxes.size(), 0);
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) {
      if (v.Pixel(x, y) == plain[size_t(y) * v.width + x]) continue;
      bool inside = false;
      for (size_t k = 0; k < boxes.size(); ++k)
        if (RectContains(boxes[k], x, y)) inside = true, ++inBox[k];
      EXPECT_TRUE(inside) << "text pixel outside every node box at " << x << "," << y;
    }
  for (size_t k = 0; k < boxes.size(); ++k) EXPECT_GT(inBox[k], 0) << k;
}

}  // namespace
}  // namespace nivalo::paintfix
