// The peers' pointers over the town: every frame's view update marks which markers are on
// screen, the followed marker is drawn as the own position, the others at their own positions
// turned by their headings (faded when stale) with their labels beside them.
#include <gtest/gtest.h>

#include <cstdio>

#include "draw/device_font.h"
#include "mapdata/peer_marker.h"
#include "paint_fixture.h"
#include "support/view_fixes.h"

namespace nivalo::paintfix {
namespace {

// Whether a pixel of the colour lies in the window x + dx0 .. x + dx1, y + dy0 .. y + dy1.
bool Within(const PaintView& v, POINT p, int32_t dx0, int32_t dx1, int32_t dy0, int32_t dy1,
            COLORREF colour) {
  for (int32_t y = p.y + dy0; y <= p.y + dy1; ++y)
    for (int32_t x = p.x + dx0; x <= p.x + dx1; ++x)
      if (x >= 0 && y >= 0 && x < v.width && y < v.height && v.Pixel(x, y) == ColorToRgb565(colour))
        return true;
  return false;
}

struct Peers : ::testing::Test {
  explicit Peers(const std::string& fontFolder = {}) : v(120, 160, fontFolder) {}
  void SetUp() override {
    set = LoadTown(v.dir, UnnamedTownSquare());
    v.Load(set.get());
    v.view->LendPeers(&peers);
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
    own = peers.AddMarker(true);
    Place(own, At(-200, -100), 90.0f, 0);
    anna = peers.AddMarker(false);
    Place(anna, At(150, 120), 0.0f, v.clock.TickCount() - 1000);  // heading east, fresh
    anna->label = u"Anna";
    boris = peers.AddMarker(false);
    Place(boris, At(-100, 150), 90.0f, v.clock.TickCount() - 60000);  // north, stale
    boris->label = u"Boris";
    far = peers.AddMarker(false);
    Place(far, At(40000, 0), 0.0f, v.clock.TickCount());  // well outside the view
    peers.SelectPrime();
    // The own position, exactly where its marker is.
    if (HasOwnFix()) testing_support::SimulateFix(*v.view, MapPoint{own->x, own->y}, 0, 0);
  }
  virtual bool HasOwnFix() const { return true; }
  void TearDown() override { v.view->LendPeers(nullptr); }
  static void Place(PeerMarker* m, MapPoint p, float heading, uint32_t tick) {
    m->x = p.x;
    m->y = p.y;
    m->heading = heading;
    m->fixTick = tick;
  }
  // A peer's next fix as the peer directory applies it: the marker moves there, its heading
  // kept.
  void Move(PeerMarker* m, MapPoint p) {
    using testing_support::FixAt;
    const GpsFix fix = FixAt::Point(p).Speed(10).Course(90.0f - m->heading).FixType(3).At(2026, 6, 21, 12);
    Peer::ApplyFix(*m, fix, v.view->Camera().ZoomExponent(), v.clock.TickCount());
  }
  POINT Screen(MapPoint p) {
    POINT s{};
    EXPECT_TRUE(v.view->Camera().WorldToScreen(p, &s));
    return s;
  }
  std::vector<uint16_t> Pixels() const {
    std::vector<uint16_t> out;
    for (int32_t y = 0; y < v.height; ++y)
      for (int32_t x = 0; x < v.width; ++x) out.push_back(v.Pixel(x, y));
    return out;
  }

  PaintView v;
  std::unique_ptr<MapSet> set;
  PeerMarkerSet peers;
  PeerMarker *own = nullptr, *anna = nullptr, *boris = nullptr, *far = nullptr;
};

TEST_F(Peers, EachFrameMarksTheMarkersOnScreen) {
  v.Frame();
  EXPECT_NE(own->flags & PeerMarker::kShown, 0);
  EXPECT_NE(anna->flags & PeerMarker::kShown, 0);
  EXPECT_NE(boris->flags & PeerMarker::kShown, 0);
  EXPECT_EQ(far->flags & PeerMarker::kShown, 0);
  EXPECT_TRUE(v.view->ArePeerIconsChanged());

  // A marker that walks out of the view is unmarked by the next frame.
  Move(anna, At(40000, 0));
  v.Frame();
  EXPECT_EQ(anna->flags & PeerMarker::kShown, 0);
  EXPECT_TRUE(v.view->ArePeerIconsChanged());
}

// The icons change when a marker appears, leaves or moves on the screen, and only then: the
// own position drawn a little ahead of its marker's fix, or peers at rest, ask for nothing.
TEST_F(Peers, IconsChangeOnlyWhenAMarkerMovesOnTheScreen) {
  testing_support::SimulateFix(*v.view, MapPoint{own->x + 40, own->y}, 0, 0);
  auto frame = [&] {
    v.Frame();
    return v.view->ArePeerIconsChanged();
  };
  EXPECT_TRUE(frame());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(frame()) << i;
  EXPECT_EQ(own->lastDrawnX, own->x + 40);

  // Anna moves; Boris after her in the list stays where he was.
  Move(anna, MapPoint{anna->x, anna->y + 30});
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  testing_support::SimulateFix(*v.view, MapPoint{own->x + 40, own->y - 30}, 0, 0);
  EXPECT_TRUE(frame());
  EXPECT_FALSE(frame());
  // Far away, nothing is seen of a move.
  Move(far, MapPoint{far->x, far->y + 30});
  EXPECT_FALSE(frame());
}

TEST_F(Peers, PointersOfTheOwnPositionAndTwoPeers) {
  v.view->SetPointerImage(Pointer(&v.device, 0x00C000, 0x0000FF));
  v.view->SetPointerCache(Pointer(&v.device, 0x808080, 0x404040));
  v.Frame();
  EXPECT_TRUE(MatchesGolden(v, "mapview_peers_day_flat_north"));

  // The fresh peer heads east: its tip lies right of its point. The stale one is drawn faded
  // from the second image.
  const POINT a = Screen(MapPoint{anna->x, anna->y});
  EXPECT_TRUE(Within(v, a, 2, 5, -1, 1, 0x0000FF));
  EXPECT_FALSE(Within(v, a, -1, 1, -5, -2, 0x0000FF));
  EXPECT_TRUE(Within(v, a, -4, -2, -1, 1, 0x00C000));
  const POINT b = Screen(MapPoint{boris->x, boris->y});
  const uint16_t faded = v.Pixel(b.x, b.y);
  EXPECT_NE(faded, ColorToRgb565(0x808080));
  Move(boris, At(40000, 0));
  v.Frame();
  EXPECT_NE(v.Pixel(b.x, b.y), faded);
}

// Whatever way the map is shown, a peer's pointer points where its heading lies on the
// screen: Anna heads east.
TEST_F(Peers, APeersPointerPointsAlongItsHeadingInEveryView) {
  v.view->SetPointerImage(Pointer(&v.device, 0x00C000, 0x0000FF));
  for (const ViewParams& view : DriverViews()) {
    SCOPED_TRACE(view.name);
    v.Apply(view);
    v.Frame();
    POINT a, east;
    ASSERT_TRUE(v.view->Camera().WorldToScreen(MapPoint{anna->x, anna->y}, &a));
    ASSERT_TRUE(v.view->Camera().WorldToScreen(MapPoint{anna->x + 100, anna->y}, &east));
    float bearing = 0;
    ASSERT_TRUE(PointerBearing(v, a, 8, 0x00C000, 0x0000FF, &bearing));
    EXPECT_TRUE(PointsAlong(bearing, ScreenBearing(float(a.x), float(a.y), float(east.x),
                                                   float(east.y))));
  }
}

// Before the first fix there is no own position to draw.
struct PeersBeforeAFix : Peers {
  bool HasOwnFix() const override { return false; }
};

TEST_F(PeersBeforeAFix, WithoutAPositionTheFollowedMarkerIsNotDrawn) {
  v.view->SetPointerImage(Pointer(&v.device, 0x00C000, 0x0000FF));
  v.Frame();
  // Anna's pointer is there; the own one is not.
  const int32_t before = v.Count(0x00C000);
  const POINT a = Screen(MapPoint{anna->x, anna->y});
  EXPECT_TRUE(Within(v, a, -4, -2, -1, 1, 0x00C000));
  const POINT o = Screen(MapPoint{own->x, own->y});
  EXPECT_NE(v.Pixel(o.x, o.y), 0);  // no black dot at the own position
  // The first fix brings it.
  testing_support::SimulateFix(*v.view, MapPoint{own->x, own->y}, 0, 0);
  v.Frame();
  EXPECT_GT(v.Count(0x00C000), before);
  EXPECT_EQ(v.Pixel(o.x, o.y), 0);
}

struct PeerLabels : Peers {
  PeerLabels() : Peers(kFontFolder) {}
  void SetUp() override {
    if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
    Peers::SetUp();
  }
};

// What differs between a frame with a marker's label and one without lies in the box of the
// measured label, with its top-left corner at the marker's point.
TEST_F(PeerLabels, LabelsBesideThePointersButNotForTheOwnPosition) {
  const std::u16string names[] = {anna->label, boris->label};
  anna->label.clear();
  boris->label.clear();
  own->label = u"Me";
  v.Frame();
  const std::vector<uint16_t> bare = Pixels();
  EXPECT_NE(own->flags & PeerMarker::kLabelChanged, 0);  // the own label was never drawn

  anna->label = names[0];
  boris->label = names[1];
  v.Frame();
  EXPECT_EQ(anna->flags & PeerMarker::kLabelChanged, 0);
  EXPECT_EQ(boris->flags & PeerMarker::kLabelChanged, 0);
  const std::vector<uint16_t> labelled = Pixels();

  RECT boxes[2];
  const PeerMarker* markers[2] = {anna, boris};
  for (int i = 0; i < 2; ++i) {
    const POINT p = Screen(MapPoint{markers[i]->x, markers[i]->y});
    int32_t w = 0, h = 0;
    v.view->State().font->MeasureCachedText(names[i].c_str(), &w, &h);
    ASSERT_GT(w, 0);
    boxes[i] = RECT{p.x, p.y, p.x + w - 1, p.y + h - 1};
  }
  int32_t inside[2] = {0, 0};
  for (int32_t y = 0; y < v.height; ++y) {
    for (int32_t x = 0; x < v.width; ++x) {
      const size_t k = size_t(y) * v.width + x;
      if (bare[k] == labelled[k]) continue;
      bool in = false;
      for (int i = 0; i < 2; ++i) {
        if (x >= boxes[i].left && x <= boxes[i].right && y >= boxes[i].top &&
            y <= boxes[i].bottom) {
          ++inside[i];
          in = true;
        }
      }
      EXPECT_TRUE(in) << x << "," << y;
    }
  }
  EXPECT_GT(inside[0], 10);
  EXPECT_GT(inside[1], 10);
}

// With the cursor on a peer, that peer goes with the own position and keeps its label there;
// the prime marker is drawn at its own place without one.
TEST_F(PeerLabels, TheFollowedPeerIsDrawnAtTheOwnPosition) {
  v.view->SetPointerImage(Pointer(&v.device, 0x00C000, 0x0000FF));
  ASSERT_TRUE(peers.SelectAdjacent(true));
  ASSERT_EQ(peers.CurrentItem(), anna);
  testing_support::SimulateFix(*v.view, At(0, -200), 0, 0);
  v.Frame();
  // Anna goes with the own position: pointing up as the own pointer does here, with the
  // black dot; nothing is left at her own place. The prime marker heads north at its place.
  const POINT at = Screen(At(0, -200));
  EXPECT_TRUE(Within(v, at, -1, 1, -5, -2, 0x0000FF));
  EXPECT_EQ(v.Pixel(at.x, at.y), 0);
  const POINT a = Screen(MapPoint{anna->x, anna->y});
  EXPECT_FALSE(Within(v, a, -6, 6, -6, 6, 0x0000FF));
  const POINT o = Screen(MapPoint{own->x, own->y});
  EXPECT_TRUE(Within(v, o, -1, 1, -5, -2, 0x0000FF));
  EXPECT_FALSE(Within(v, o, 2, 6, -1, 1, 0x0000FF));
  EXPECT_NE(v.Pixel(o.x, o.y), 0);
  // Her label is drawn where she is drawn.
  EXPECT_EQ(anna->flags & PeerMarker::kLabelChanged, 0);
}

}  // namespace
}  // namespace nivalo::paintfix
