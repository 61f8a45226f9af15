// The point highlight: its lifetime, holding, the closed callback, the pulse and the restored
// background under the ring.
#include <gtest/gtest.h>

#include <vector>

#include "display/pixel_view.h"
#include "draw/canvas.h"
#include "mapview/map_view.h"
#include "mapview/point_highlight.h"
#include "support/fake_clock.h"

namespace nivalo {
namespace {

using testing_support::FakeClock;

// The fake clock moves only through Advance, so the times are exact: the first check at 61000
// starts the lifetime, 67000 is still within it and 67001 is past it. CheckTimeout tells whether
// the highlight was shown on entry, so the call that closes it still returns true.
TEST(Highlight, LifetimeStartsAtTheFirstCheck) {
  FakeClock clock(1000);
  PointHighlight h;
  std::vector<PointHighlight::CloseReason> reasons;
  h.closedCallback = [&](void*, PointHighlight::CloseReason reason) { reasons.push_back(reason); };
  EXPECT_FALSE(h.CheckTimeout());  // hidden
  h.ShowAt(POINT{10, 10}, Point3{1, 2, 0});
  EXPECT_TRUE(h.IsShown());
  clock.Advance(60000);  // no check yet: stays shown however long
  EXPECT_TRUE(h.IsShown());
  EXPECT_TRUE(h.CheckTimeout());  // the lifetime starts now
  clock.Advance(6000);
  EXPECT_TRUE(h.CheckTimeout());
  EXPECT_TRUE(h.IsShown());
  // Set before the clock passes the limit, as the check at 67001 would otherwise close the
  // highlight. Holding only postpones this: the first check after release closes it, with no fresh
  // lifetime.
  h.held = 1;
  clock.Advance(1);
  EXPECT_TRUE(h.CheckTimeout());
  EXPECT_TRUE(h.IsShown());
  EXPECT_TRUE(reasons.empty());
  h.held = 0;
  EXPECT_TRUE(h.CheckTimeout());
  EXPECT_FALSE(h.IsShown());
  EXPECT_EQ(reasons, std::vector{PointHighlight::CloseReason::kTimedOut});
  EXPECT_EQ(h.redrawPending, 1);
}

TEST(Highlight, CloseWithoutReasonAndReshowDoNotCallBack) {
  FakeClock clock(1000);
  PointHighlight h;
  int calls = 0;
  h.closedCallback = [&](void*, PointHighlight::CloseReason) { ++calls; };
  h.ShowAt(POINT{10, 10}, Point3{});
  h.ShowAt(POINT{20, 20}, Point3{});  // closes the first one quietly
  EXPECT_EQ(h.screenPoint, (POINT{20, 20}));
  // A quiet close hides the highlight but must not lose the callback, which the later close with
  // kCompleted still has to reach.
  h.Close(PointHighlight::CloseReason::kQuiet);
  EXPECT_EQ(calls, 0);
  EXPECT_FALSE(h.IsShown());
  ASSERT_TRUE(static_cast<bool>(h.closedCallback));  // put back
  h.ShowAt(POINT{20, 20}, Point3{});
  h.Close(PointHighlight::CloseReason::kCompleted);
  EXPECT_EQ(calls, 1);
  h.Close(PointHighlight::CloseReason::kCompleted);  // hidden: nothing
  EXPECT_EQ(calls, 1);
}

TEST(Highlight, TheRingPulsesAndItsBackgroundComesBack) {
  FakeClock clock(5000);
  PixelView view;
  PixelView::Allocate(&view, 120, 120, 2, PIXEL_FORMAT_565, nullptr);
  ASSERT_NE(view.bits, nullptr);
  Canvas canvas;
  ASSERT_TRUE(canvas.Attach(view));
  canvas.Clear(0x00FF00);
  // Copies whole rows of yStep bytes, so the comparisons below cover any row padding too.
  const std::vector<uint8_t> before(view.bits, view.bits + view.yStep * view.height);

  PointHighlight h;
  h.SetCanvas(&canvas);
  ASSERT_NE(h.savedBackground.bits, nullptr);
  h.ShowAt(POINT{60, 60}, Point3{});
  h.Draw();  // the first frame of a pulse draws nothing
  EXPECT_EQ(std::vector<uint8_t>(view.bits, view.bits + view.yStep * view.height), before);
  // The pulse follows the clock: at 5000 the first Draw leaves the pixels alone, at 5500 the
  // second has a ring to show.
  clock.Advance(500);
  h.Draw();
  const uint16_t ring = ColorToRgb565(h.color);
  auto pixel = [&](int x, int y) {
    return *reinterpret_cast<const uint16_t*>(view.bits + y * view.yStep + x * 2);
  };
  EXPECT_EQ(pixel(60, 60), ring);  // the centre disc
  int ringPixels = 0;
  // Each comparison adds 0 or 1. The count along row 60 includes the pixels of the centre disc.
  for (int x = 0; x < 120; ++x) ringPixels += pixel(x, 60) == ring;
  EXPECT_GT(ringPixels, 10);
  EXPECT_FALSE(h.HasNoSize());
  h.Close(PointHighlight::CloseReason::kCompleted);  // puts the saved square back
  EXPECT_EQ(std::vector<uint8_t>(view.bits, view.bits + view.yStep * view.height), before);
  // Released from the user down to the owner: highlight, canvas, then pixels, so that neither
  // keeps pointing at freed memory.
  h.SetCanvas(nullptr);
  canvas.Detach();
  PixelView::Free(&view);
}

TEST(Highlight, MapViewShowsItAtDegrees) {
  InitFastTrig();
  MapView view(nullptr, nullptr, "", u"");
  // Longitude comes first, so 91 is a latitude beyond the pole.
  EXPECT_FALSE(view.ShowHighlightAt(30, 91));
  EXPECT_FALSE(view.IsHighlightShown());
  view.Camera().SetCentreDegrees(30, 60);
  view.Camera().UpdateProjection();
  ASSERT_TRUE(view.ShowHighlightAt(30, 60));
  EXPECT_EQ(view.State().highlight.screenPoint, view.Camera().CursorPoint());
  EXPECT_EQ(view.State().highlight.mapPoint.x, view.Camera().Centre().x);
}

TEST(Highlight, ItFollowsItsMapPoint) {
  InitFastTrig();
  MapView view(nullptr, nullptr, "", u"");
  view.Camera().SetCentreDegrees(30, 60);
  view.Camera().UpdateProjection();
  ASSERT_TRUE(view.ShowHighlightAt(30, 60));
  const POINT before = view.State().highlight.screenPoint;
  // The centre moves 40 pixels right, so the fixed map point appears 40 further left. The
  // projection must be updated before UpdateHighlight, which recomputes the stored screenPoint
  // from it.
  view.Camera().PanByScreenOffset(40, 0);
  view.Camera().UpdateProjection();
  view.UpdateHighlight();
  const POINT moved = view.State().highlight.screenPoint;
  EXPECT_NEAR(moved.x, before.x - 40, 1);  // the pan rounds to whole map units
  EXPECT_EQ(moved.y, before.y);
}

}  // namespace
}  // namespace nivalo
