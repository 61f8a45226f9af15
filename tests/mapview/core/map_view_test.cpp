// The map view object: settings, skin colours, owned images, type values, work buffers and
// the route-work state it shares with the worker.
#include <gtest/gtest.h>

#include <memory>

#include "counted_images.h"
#include "mapview/map_view.h"
#include "mapset/cached_map_list.h"
#include "mapset/map_set.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace {

// Builds map views without a folder or data and checks what their setters and calls leave behind,
// read back through State(), Camera(), Planner() and Guidance(). The settings tests use one view
// from construction to destruction, so a later check often rests on an earlier call, such as a
// toggle undone or a skin released. Counting images report their deletion through a counter, which
// makes ownership visible. The last test needs real files and writes a small cache folder before
// it constructs the view, whose cached map list must exist before the maps are opened.
TEST(MapViewObject, ImagesAreOwnedAndFreed) {
  // Declared outside the inner block because the view's destructor still adds to it at the closing
  // brace.
  int deleted = 0;
  {
    MapView view(nullptr, nullptr, "", u"");
    view.SetPointerImage(std::make_unique<CountedPicture>(&deleted));
    view.SetWaypointImage(std::make_unique<CountedPicture>(&deleted));
    view.SetPointerImage(std::make_unique<CountedPicture>(&deleted));
    EXPECT_EQ(deleted, 1);  // the replaced pointer image
    view.SetRouteFlagImage(std::make_unique<CountedSprite>(&deleted), POINT{3, 20});
    view.SetRouteFlagImage(std::make_unique<CountedSprite>(&deleted), POINT{4, 21});
    EXPECT_EQ(deleted, 2);  // the old flag is freed, not leaked
    EXPECT_EQ(view.State().routeFlagHotSpot, (POINT{4, 21}));
    // A null image is accepted and frees nothing countable, so the total at the end is 2 replaced
    // plus 3 still owned, 5.
    view.SetCompassImage(nullptr);
  }
  EXPECT_EQ(deleted, 5);  // pointer, waypoint and flag images go with the view
}

TEST(MapViewObject, CameraImagesByType) {
  int deleted = 0;  // outlives the view, which frees the images
  MapView view(nullptr, nullptr, "", u"");
  auto plain = std::make_unique<CountedPicture>(&deleted);
  auto red = std::make_unique<CountedPicture>(&deleted);
  // The raw pointers are taken before the moves, since a moved-from unique_ptr is null and could
  // not be compared later.
  Picture* plainPtr = plain.get();
  Picture* redPtr = red.get();
  view.SetCameraImage(std::move(plain));
  view.SetRedLightCameraImage(std::move(red));
  EXPECT_EQ(view.CameraImageForType(3), redPtr);
  EXPECT_EQ(view.CameraImageForType(1), plainPtr);
  EXPECT_EQ(view.CameraImageForType(9), plainPtr);
  // Type 2 gets no image even though both pictures are set, so callers must be ready for null.
  EXPECT_EQ(view.CameraImageForType(2), nullptr);
}

TEST(MapViewObject, InitialState) {
  MapView view(nullptr, nullptr, "", u"");
  EXPECT_EQ(view.Camera().GetFollowMode(), FollowMode::kBrowse);
  EXPECT_EQ(view.Camera().GetOrientationMode(), OrientationMode::kMovement);
  // Compares addresses, not coordinates: the camera follows its own centre point, so moving the
  // centre moves the followed point too.
  EXPECT_EQ(view.Camera().State().followedPoint, &view.Camera().Centre());
  EXPECT_TRUE(view.Tracker().IsBusy());
  EXPECT_EQ(view.State().compassPos, (POINT{32, 32}));
  // 215 on the 480 wide screen, which leaves equal margins beside a width of 50.
  EXPECT_EQ(view.State().scaleBarBox[0], (480 - 50) / 2);
  EXPECT_EQ(view.State().scaleBarBox[1], 640 - 8);
  EXPECT_EQ(view.Camera().State().areaBoundsDeg, (RectF{25, 55, 35, 65}));
  // The sum is taken in 64 bits because two int32_t bounds can overflow when added; only the
  // halved result is narrowed again.
  EXPECT_EQ(view.Camera().Centre().x,
            static_cast<int32_t>((int64_t(view.Camera().State().areaBounds.x0) +
                                  view.Camera().State().areaBounds.x1) /
                                 2));
  EXPECT_GT(view.Camera().AutoScale(), 0);
  EXPECT_EQ(view.State().refreshTimer.interval(), 10000u);
  EXPECT_EQ(view.State().dayNightTimer.interval(), 120000u);
  EXPECT_NE(view.State().labelGrids[0], nullptr);
  EXPECT_EQ(view.State().iconGrid->maxPerCell, 10);
  EXPECT_GE(view.State().screenPoints.capacity(), 128u);
  EXPECT_GE(view.State().projectedPoints.capacity(), 256u);
  EXPECT_LE(view.Camera().State().maxTilt, 89.0f);
  float lon, lat;
  view.GetOwnPosition(&lon, &lat);
  EXPECT_EQ(lon, 30.0f);
  EXPECT_EQ(lat, 60.0f);
}

TEST(MapViewObject, Settings) {
  MapView view(nullptr, nullptr, "", u"");
  // Text height and dpi keep the magnitude of a negative argument: -2 is stored as 2 and -192 as
  // 192.
  view.SetTextHeightMm(-2.0f);
  EXPECT_FLOAT_EQ(view.State().textHeightMm, 2.0f);
  view.SetScreenDpi(-192);
  EXPECT_EQ(view.State().screenDpi, 192);
  EXPECT_EQ(view.ToggleGeoNet(), 1);
  EXPECT_EQ(view.State().displayFlags & 1, 1);
  view.ToggleGeoNet();
  EXPECT_EQ(view.State().displayFlags & 1, 0);
  // A rectangle off the screen is ignored; an overlapping one is cut to the screen.
  view.SetViewRect(RECT{600, 0, 700, 10});
  // The rectangle's edges are inclusive, 0 to 479 and 0 to 639, so one starting at x 600 misses
  // the screen and the full rectangle stays.
  EXPECT_EQ(view.Camera().ViewRect(), (RECT{0, 0, 479, 639}));
  view.SetViewRect(RECT{-10, 100, 300, 900});
  EXPECT_EQ(view.Camera().ViewRect(), (RECT{0, 100, 300, 639}));
  view.Camera().SetCursorScreenPoint(POINT{100, 400});
  EXPECT_EQ(view.Camera().State().zoomAnchor.screen, (POINT{100, 400}));
}

TEST(MapViewObject, SkinColoursAndShades) {
  MapView view(nullptr, nullptr, "", u"");
  // The background colour comes from the polygon style of type 4b, read as hex, and not from a key
  // in the common section.
  view.State().skin->LoadText("[COMMON]\nskycolor=123456\nroutecolor=00ff00\n[POLYGONS]\n4b 0 f0f0f0\n");
  view.ApplySkinColours();
  EXPECT_EQ(view.State().skyColour, 0x123456u);
  EXPECT_EQ(view.State().routeColour, 0x00FF00u);
  EXPECT_EQ(view.State().backgroundColour, 0xF0F0F0u);
  EXPECT_EQ(view.State().sideShades[0], 0xA4A0A0u);
  EXPECT_EQ(view.IsDaySkin(), 1);  // nothing selected yet
  view.ReleaseResources();  // the skin goes with the view's resources
  // The skin pointer is null by now, so this call must fall back to built-in colours instead of
  // reading the skin.
  view.ApplySkinColours();
  EXPECT_EQ(view.State().skyColour, 0xDAA353u);
  EXPECT_EQ(view.State().backgroundColour, 0xFFFFFFu);
  EXPECT_EQ(view.IsDaySkin(), 1);
  view.SetSideShades(0x6432FF);
  // Each channel is scaled by itself and the fraction dropped: 0x64 is 100 and gives 90 (0x5A),
  // 0x32 is 50 and gives 45 (0x2D), 0xFF is 255 and gives 229.5, kept as 229 (0xE5).
  EXPECT_EQ(view.State().sideShades[0], 0x5A2DE5u);  // 90 %
  EXPECT_EQ(view.State().sideShades[1], 0x5028CCu);  // 80 %
}

TEST(MapViewObject, TypeValuesAnswerTheFirstTypeNotBelow) {
  MapView view(nullptr, nullptr, "", u"");
  view.SetTypeInfo(10, 100);
  view.SetTypeInfo(20, 200);
  // 15 has no entry of its own and takes that of 20, the next type up; 21 lies above the last
  // entry and gets -1.
  EXPECT_EQ(view.GetTypeValue(15), 200);
  EXPECT_EQ(view.GetTypeValue(10), 100);
  EXPECT_EQ(view.GetTypeValue(21), -1);
}

TEST(MapViewObject, WorkBuffersFailCleanly) {
  WorkBuffer<POINT> buffer;
  ASSERT_TRUE(buffer.Ensure(10, 32, false));
  EXPECT_EQ(buffer.capacity(), 32u);  // max(n, capacity + 32)
  buffer.data()[3] = POINT{7, 8};
  // Asking for 50 with 32 held gives max(50, 32 + 32) = 64, and the true argument carries the old
  // elements over, which the point at index 3 proves.
  ASSERT_TRUE(buffer.Ensure(50, 32, true));
  EXPECT_EQ(buffer.capacity(), 64u);
  EXPECT_EQ(buffer.data()[3], (POINT{7, 8}));
  // A failed request also gives up the 64 elements held before, so pointers taken earlier from
  // data() are dead after it.
  EXPECT_FALSE(buffer.Ensure(size_t(1) << 40, 32, true));
  EXPECT_EQ(buffer.capacity(), 0u);
  EXPECT_EQ(buffer.data(), nullptr);
  EXPECT_TRUE(buffer.Ensure(4, 0, false));  // usable again afterwards

  MapView view(nullptr, nullptr, "", u"");
  EXPECT_EQ(view.EnsureScreenPoints(size_t(1) << 40, true), nullptr);
  ProjectionRecord r;
  // Starts at -1 so that the 0 checked below can only come from the call, which sets the count
  // even when it returns null.
  int n = -1;
  EXPECT_EQ(view.ProjectPointsFixed(nullptr, 0, r, 0, &n), nullptr);
  EXPECT_EQ(n, 0);
}

TEST(MapViewObject, RouteWorkState) {
  MapView view(nullptr, nullptr, "", u"");
  EXPECT_FALSE(view.Planner().IsRouteHeldByWorker());
  view.Planner().BeginRouteWork();
  EXPECT_TRUE(view.Planner().IsRouteHeldByWorker());
  // While the worker holds the route the paint scope converts to false, and a painter has to test
  // it before touching the route.
  EXPECT_FALSE(RoutePaintScope(view.Planner().HandOver()));
  view.Planner().EndRouteWork();
  // Ending the work leaves it marked as done; it takes ClearRouteWork to bring the hand-over back
  // to idle.
  EXPECT_TRUE(view.Planner().IsRouteWorkDone());
  view.Planner().ClearRouteWork();
  EXPECT_EQ(view.Planner().HandOver().State(), RouteHandOver::kIdle);
  // Ready only while guided: no guide, no ready route; detached, nothing is followed.
  ASSERT_NE(view.SelectFollowedRoute(RouteSource::kManual), nullptr);
  EXPECT_FALSE(view.IsRouteReady());
  view.DetachRoute();
  EXPECT_EQ(view.Guidance().Followed(), nullptr);
}

// The program folder's map cache files are read and checked when the maps are opened (once,
// however often they are opened); their layers are not drawn.
TEST(MapViewObject, OpeningTheMapsScansTheCacheFolder) {
  testing_support::TempFolder dir;
  dir.MakeDir("Cash");
  dir.MakeDir("Maps");
  std::string cache = "CNDM";
  // Four letters and six words of four bytes, lowest byte first, make 28 bytes, so both offsets of
  // 28 point to the end of the file.
  for (uint32_t word : {8u, 900u, 28u, 0u, 28u, 0u})  // version, square size, empty tables
    for (int i = 0; i < 4; ++i) cache.push_back(char(word >> (8 * i)));
  dir.WriteFile("Cash/town.cash", cache);
  const std::string narrow = dir.Path("");
  MapView view(nullptr, nullptr, narrow, dir.device());
  ASSERT_NE(view.State().cachedMaps, nullptr);
  // The second pass would find two layers if opening again appended the folder's files to the
  // list.
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_TRUE(view.OpenMaps(dir.device() + u"Maps\\", 6, nullptr, nullptr));  // cached maps found
    ASSERT_EQ(view.State().cachedMaps->Layers().size(), 1u);
    EXPECT_EQ(view.State().cachedMaps->Layers()[0]->squareSize, 900u);
    EXPECT_EQ(view.State().cachedMaps->Layers()[0]->maps.size(), 1u);
    EXPECT_TRUE(view.State().layerTable.empty());
  }
}

}  // namespace
}  // namespace nivalo
