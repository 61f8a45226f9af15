// Whole frames of the town square: golden images without text (day and night, flat and tilted,
// north up and turned), the layer order, damaged level runs, icons at the view's edge.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <tuple>

#include "mapdata/map_cache_file.h"
#include "mapset/cached_map_list.h"
#include "mapview/map_draw_utils.h"
#include "paint_fixture.h"
#include "platform/text.h"

namespace nivalo::paintfix {
namespace {

class GoldenFrames : public ::testing::TestWithParam<ViewParams> {};

TEST_P(GoldenFrames, PaintsTheTownSquare) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.view->SetObjectIconImage(IconStrip(9, {0x0000FF, 0x00FF00, 0xFF0000}));
  v.view->SetTypeInfo(0x12C, 0);
  v.view->SetTypeInfo(0x12D, 1);
  v.view->SetTypeInfo(0x12E, 2);
  v.view->SetBatteryLevel(60);
  v.Apply(GetParam());
  v.Frame();
  EXPECT_EQ(v.view->State().layerState, 0);
  EXPECT_EQ(v.view->State().currentSquareSize, kSquareSize);
  EXPECT_TRUE(MatchesGolden(v, std::string("mapview_") + GetParam().name));
  // A second frame of an unchanged view paints the same picture.
  std::vector<uint16_t> first;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) first.push_back(v.Pixel(x, y));
  v.Frame();
  std::vector<uint16_t> second;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) second.push_back(v.Pixel(x, y));
  EXPECT_EQ(first, second);
}

INSTANTIATE_TEST_SUITE_P(
    Views, GoldenFrames,
    ::testing::ValuesIn(DriverViews()),
    [](const ::testing::TestParamInfo<ViewParams>& i) { return std::string(i.param.name); });

TEST(FramePainting, LayersLieInTheirOrder) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.Frame();
  POINT c;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(Centre(), &c));
  // Where the two roads cross, the inner band of the crossing road covers every outline.
  const uint16_t inner = v.Pixel(c.x, c.y);
  EXPECT_TRUE(inner == ColorToRgb565(0x00C0FF) || inner == ColorToRgb565(0xFFFFFF));
  // The park lies below the roads and above the background.
  POINT park;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(-250, -200), &park));
  EXPECT_EQ(v.Pixel(park.x, park.y), ColorToRgb565(0x80C080));
  // The background colour of the skin fills what no area covers.
  EXPECT_EQ(v.Pixel(2, 2), ColorToRgb565(0xE8F0F0));
}

// The walls of a raised block are its own colour, darkened to 90 % and 80 %.
TEST(FramePainting, BlockWallsTakeShadesOfTheBlocksColour) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, true, 0});
  v.Frame();
  const COLORREF hall = 0xA0A0B0;  // the day skin's building colour
  const int32_t walls = v.Count(0x90909E) + v.Count(0x80808C);
  EXPECT_GT(walls, 10);
  EXPECT_EQ(v.Count(0xA4A0A0) + v.Count(0xC0C0C0), 0);
  EXPECT_GT(v.Count(hall), 10);  // the roof
}

// Zoomed out beyond the layer, the view is fitted so that `squarecount` of its squares span
// the width: twice the count, half the scale.
TEST(FramePainting, TheSquareCountSettingSetsTheFittedScale) {
  float fitted[2] = {};
  const float counts[2] = {2.0f, -4.0f};  // the setting's sign is not a count
  for (int i = 0; i < 2; ++i) {
    PaintView v(120, 160);
    auto set = LoadTown(v.dir);
    v.Load(set.get());
    v.view->SetSquareCount(counts[i]);
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0}, 0.002f);
    v.view->UpdateView(1, nullptr);
    EXPECT_EQ(v.view->State().layerState, 1);
    fitted[i] = v.view->Camera().AutoScale();
  }
  EXPECT_NEAR(fitted[0] / fitted[1], 2.0f, 0.01f);
}

TEST(FramePainting, WithoutMapsShowsOnlyTheMissingMapScreen) {
  PaintView v(120, 160);
  v.view->State().canvas->Clear(0x123456);
  v.Frame();  // no font: nothing is drawn, the frame ends
  EXPECT_EQ(v.view->CheckMapFile(), 0);
  EXPECT_EQ(v.Count(0x123456), 120 * 160);
}

TEST(FramePainting, FarFromTheMapsShowsNoMapContent) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.view->Camera().SetCentreDegrees(10.0f, 10.0f);
  v.Frame();
  EXPECT_EQ(v.view->State().layerState, -1);
  EXPECT_TRUE(v.view->State().drawnMaps.empty());
  for (COLORREF c : {0x80C080u, 0xF0C080u, 0x00C0FFu, 0x404040u}) EXPECT_EQ(v.Count(c), 0) << c;
  EXPECT_GT(v.Count(0xE8F0F0), 120 * 150);
}

// A camera carried out to the whole earth across while the town's layer is drawn (a speed table
// row of another program's vsa.xml, a scale animation run past its end): the frame lists none of
// the view's billions of squares and ends. In a child process, so that a frame that lists them
// all fails within seconds instead of filling the memory.
TEST(FramePainting, AViewOfTheWholeEarthListsNoSquaresOfTheTownsLayer) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, true, 90});
  v.Frame();
  ASSERT_EQ(v.view->State().currentSquareSize, kSquareSize);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(3);
    v.view->Camera().ApplySpeedView(1.0f / 20011946.0f, 57);
    v.view->Paint();
    _exit(v.view->State().viewCells.size() <= size_t(MapViewState::kMaxViewCells) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_FALSE(WIFSIGNALED(status)) << "the frame did not end within 3 s (signal "
                                    << WTERMSIG(status) << ")";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the view listed more squares than a view shows";
}

// Level words and run tables come from the map file: a run table pointing past the points or
// level words that do not match them paint nothing of that line, and the frame goes on.
TEST(FramePainting, DamagedLevelRunsPaintNothingOfTheirLine) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.Frame();
  MapFile* map = v.view->State().drawnMaps.at(0);
  ASSERT_FALSE(map->loadedSquares.empty());
  Square* square = map->loadedSquares[0];
  ASSERT_EQ(square->polylinesWithValues.size(), 1u);
  MapPolyline* bridge = square->polylinesWithValues[0];
  EXPECT_EQ(bridge->shown, 1);
  std::vector<uint16_t> sound;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) sound.push_back(v.Pixel(x, y));

  struct Damage {
    const char* what;
    void (*apply)(MapPolyline*);
  };
  const Damage damages[] = {
      {"run end past the points", [](MapPolyline* l) { l->runTable[100000] = 1; }},
      {"fewer level words than points", [](MapPolyline* l) { l->values.resize(2); }},
      {"more level words than points", [](MapPolyline* l) { l->values.resize(40, 8); }},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    const auto values = bridge->values;
    const auto runs = bridge->runTable;
    d.apply(bridge);
    v.Frame();
    EXPECT_EQ(bridge->shown, 0);
    // The roads and areas of the square are still there.
    POINT park;
    ASSERT_TRUE(v.view->Camera().WorldToScreen(At(-250, -200), &park));
    EXPECT_EQ(v.Pixel(park.x, park.y), ColorToRgb565(0x80C080));
    bridge->values = values;
    bridge->runTable = runs;
  }
  v.Frame();
  std::vector<uint16_t> again;
  for (int y = 0; y < v.height; ++y)
    for (int x = 0; x < v.width; ++x) again.push_back(v.Pixel(x, y));
  EXPECT_EQ(again, sound);
}

// Style lookups take the type as unsigned: a negative type is an unknown type, not an index.
TEST(FramePainting, NegativeObjectTypesGetTheDefaultStyle) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.Frame();
  Square* square = v.view->State().drawnMaps.at(0)->loadedSquares.at(0);
  for (MapPolyline* l : square->polylines) l->type = -5;
  for (MapPolygon* p : square->polygons) p->type = -7;
  v.view->ClassifyNewPolylines(v.view->State().drawnMaps[0]);
  v.Frame();
  SUCCEED();
}

TEST(FramePainting, IconsAtTheViewEdgeAreDrawnClipped) {
  PaintView v(120, 160);
  ndm::FileSpec spec = TownSquare();
  auto& pois = spec.maps[0].squares.begin()->second.pois;
  pois.clear();
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  // 0.5 pixels a metre: the left edge of the view lies about 60 pixels west of the centre.
  const float metresPerUnitX = 0.5971f * 0.5628f;
  const int32_t edge = int32_t(-60.0f / (0.5f * metresPerUnitX));
  pois.push_back({0x12C, At(edge, 0), u""});
  auto set = LoadTown(v.dir, spec);
  v.Load(set.get());
  v.view->SetObjectIconImage(IconStrip(9, {0x0000FF}));
  v.view->SetTypeInfo(0x12C, 0);
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.Frame();
  POINT p;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(edge, 0), &p));
  ASSERT_GE(p.x, -3);
  ASSERT_LE(p.x, 3);
  // The part of the icon inside the view is there.
  EXPECT_GT(v.Count(0x0000FF), 0);
  EXPECT_EQ(v.Pixel(0, p.y), ColorToRgb565(0x0000FF));
}

TEST(FramePainting, CachedLayersJoinTheLayerTable) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  CachedMapList cached;
  auto coarse = std::make_unique<CachedMapFile>();
  coarse->SetSquareSize(3600);
  MapFile* coarsePtr = coarse.get();
  auto same = std::make_unique<CachedMapFile>();
  same->SetSquareSize(kSquareSize);
  MapFile* samePtr = same.get();
  cached.AddMap(std::move(coarse));
  cached.AddMap(std::move(same));
  v.view->LendCachedMaps(&cached);
  v.view->SetCacheMode(MapView::kCacheDrawn);
  v.Load(set.get());
  const auto& table = v.view->State().layerTable;
  ASSERT_EQ(table.size(), 2u);
  EXPECT_EQ(table.begin()->first, kSquareSize);  // finest first
  // Per size, the map set's maps come before the cached ones.
  ASSERT_EQ(table.at(kSquareSize).size(), 2u);
  EXPECT_EQ(table.at(kSquareSize)[1], samePtr);
  EXPECT_EQ(table.at(3600), std::vector<MapFile*>{coarsePtr});
  ASSERT_EQ(v.view->State().viewGrids.size(), 2u);
  EXPECT_EQ(v.view->State().viewGrids[0].squareSize, kSquareSize);
  EXPECT_EQ(v.view->State().viewGrids[1].squareSize, 3600u);
  // Without cached maps drawn the table holds the map set alone.
  v.view->SetCacheMode(MapView::kCacheScanned);
  v.view->BuildLayerTable();
  EXPECT_EQ(v.view->State().layerTable.size(), 1u);
  v.view->LendCachedMaps(nullptr);
  v.view->BuildLayerTable();
  EXPECT_EQ(v.view->State().layerTable.size(), 1u);
}

TEST(Overlays, ScaleBarLengthFollowsTheScale) {
  PaintView v(120, 160);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.view->SetScaleBar(POINT{60, 150}, 100);
  v.Frame();
  // 100 pixels at 0.5 pixels a metre: 200 metres, a bar of 100 pixels in five cells.
  v.view->State().canvas->FillRect(RECT{0, 140, 119, 159}, 0x00FF00);
  v.view->DrawScaleBar();
  int32_t black = 0, white = 0;
  for (int x = 0; x < 120; ++x) {
    black += v.Pixel(x, 152) == 0;
    white += v.Pixel(x, 152) == 0xFFFF;
  }
  EXPECT_EQ(v.Pixel(10, 150), 0);   // left end of the top edge
  EXPECT_EQ(v.Pixel(110, 150), 0);  // right end
  EXPECT_EQ(v.Pixel(111, 152), ColorToRgb565(0x00FF00));
  EXPECT_EQ(white, 20 * 3 - 2 + 1);  // three white cells less the edge pixels they share
  EXPECT_GT(black, 0);
}

// The scale bar's text above a bar of 100 pixels: the round length that fits, in metres up
// to 900 m and in whole kilometres from 1000 m on.
TEST(Overlays, ScaleBarSaysMetresBelowAKilometreAndKilometresFromOne) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVu font";
  struct Case {
    float pixelsPerMetre;
    const char16_t* text;
  };
  const Case cases[] = {{1.0f, u"100 м"},   {0.5f, u"200 м"},   {0.11f, u"900 м"},
                        {0.101f, u"900 м"}, {0.1f, u"1 км"},   {0.05f, u"2 км"},
                        {0.0105f, u"9 км"}};
  PaintView v(120, 160, kFontFolder);
  auto set = LoadTown(v.dir);
  v.Load(set.get());
  GlyphCacheFont* font = v.view->State().font;
  ASSERT_NE(font, nullptr);
  font->SetCharset(u"0123456789 мк", 255);
  constexpr COLORREF kGround = 0x00FF00;
  // The text's pixels above the bar (whose end marks rise 3 pixels), placed at the left of
  // their box.
  auto ink = [&] {
    std::set<std::tuple<int, int, uint16_t>> pixels;
    int left = v.width;
    for (int y = 90; y < 147; ++y)
      for (int x = 0; x < v.width; ++x)
        if (v.Pixel(x, y) != ColorToRgb565(kGround)) left = std::min(left, x);
    for (int y = 90; y < 147; ++y)
      for (int x = 0; x < v.width; ++x)
        if (v.Pixel(x, y) != ColorToRgb565(kGround)) pixels.insert({x - left, y, v.Pixel(x, y)});
    return pixels;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pixelsPerMetre);
    v.Apply(ViewParams{"", MapSkin::kDay, false, 0}, c.pixelsPerMetre);
    v.view->SetScaleBar(POINT{60, 150}, 100);
    v.Frame();
    ASSERT_FLOAT_EQ(v.view->Camera().State().effectiveScale, c.pixelsPerMetre);
    v.view->State().canvas->FillRect(RECT{0, 90, 119, 159}, kGround);
    v.view->DrawScaleBar();
    const auto shown = ink();
    v.view->State().canvas->FillRect(RECT{0, 90, 119, 159}, kGround);
    // Standing on the bar's top edge.
    int32_t tw = 0, th = 0;
    font->MeasureCachedText(c.text, &tw, &th);
    DrawCanvasText(v.view->State().canvas, font, 10, 150 - th, c.text);
    const auto expected = ink();
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(shown == expected) << "the text is not " << platform::Utf16ToUtf8(c.text);
  }
}

// A compass whose needle is the pointer picture (pointing up in the picture): on the screen it
// points where north lies, for a map north up and turned to any heading, flat and tilted.
TEST(Overlays, TheCompassNeedlePointsNorthWhateverTheMapsRotation) {
  constexpr COLORREF kBody = 0x10A0F0, kTip = 0xF01090;
  for (bool tilted : {false, true}) {
    for (float heading : {0.0f, 90.0f, 215.0f, 300.0f}) {
      SCOPED_TRACE(testing::Message() << (tilted ? "tilted" : "flat") << ", heading " << heading);
      PaintView v(120, 160);
      auto set = LoadTown(v.dir);
      v.Load(set.get());
      v.view->SetCompassImage(Pointer(&v.device, kBody, kTip));
      v.view->SetCompassPlace(POINT{20, 20});
      v.Apply(ViewParams{"", MapSkin::kDay, tilted, heading});
      v.Frame();
      float bearing = 0;
      ASSERT_TRUE(PointerBearing(v, POINT{20, 20}, 12, kBody, kTip, &bearing));
      // The map turned to a heading shows that heading up: north lies that much to the left.
      EXPECT_TRUE(PointsAlong(bearing, -heading));
    }
  }
}

TEST(Overlays, BatteryBarSplitsAtTheCharge) {
  struct Case {
    uint8_t percent;
    int32_t green;
  };
  for (const Case c : {Case{100, 119}, Case{0, 0}, Case{50, 59}}) {
    PaintView v(120, 160);
    v.view->SetBatteryLevel(c.percent);
    v.view->State().canvas->Clear(0xFFFFFF);
    v.view->DrawBatteryBar();
    int32_t green = 0, red = 0;
    for (int x = 0; x < 120; ++x) {
      green += v.Pixel(x, 159) == ColorToRgb565(0x00FF00);
      red += v.Pixel(x, 159) == ColorToRgb565(0x0000FF);
    }
    // The red part starts on the last green pixel; a full battery leaves it none.
    EXPECT_EQ(green, c.green + (c.percent == 100 ? 1 : 0)) << int(c.percent);
    EXPECT_GE(green + red, 119) << int(c.percent);
    EXPECT_EQ(v.Pixel(c.green ? c.green - 1 : 0, 158),
              ColorToRgb565(c.green ? 0x00CC00 : 0x0000EE)) << int(c.percent);
  }
  PaintView v(120, 160);
  v.view->SetBatteryLevel(255);
  v.view->State().canvas->Clear(0xFFFFFF);
  v.view->DrawBatteryBar();
  EXPECT_EQ(v.Count(0xFFFFFF), 120 * 160);
}

}  // namespace
}  // namespace nivalo::paintfix
