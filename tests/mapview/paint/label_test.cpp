// The label grids' admission rules, the icon grid's limit, and the text of a painted frame:
// measured label boxes inside the view that never overlap, one label per street name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "paint_fixture.h"
#include "support/view_fixes.h"

namespace nivalo::paintfix {
namespace {

// One cell (1 x 1) with three slots over 0..99.
struct Cell {
  LabelGrid grid{1, 1, 0, 0, 99, 99, 3};
  std::vector<std::u16string> texts;  // kept alive for the entries
  bool Offer(const char16_t* text, int32_t priority, int32_t rank, int32_t x = 10) {
    auto* e = new LabelEntry{x, 10, 1, 0, text, priority, rank};
    if (grid.Add(e)) return true;
    delete e;
    return false;
  }
  std::u16string Held() const {
    std::u16string out;
    for (const LabelEntry* e : grid.slots)
      if (e) out += e->text;
    return out;
  }
};

TEST(LabelGrid, AdmissionByRankPriorityAndText) {
  struct Case {
    const char16_t* text;
    int32_t priority, rank;
    bool admitted;
    const char16_t* held;
  };
  const Case cases[] = {
      {u"L", 1, 1, true, u"KLM"},   // between K and M: P is pushed out
      {u"Q", 1, 1, false, u"KLM"},  // sorts last in a full cell
      {u"Q", 1, 0, true, u"QKL"},   // a lower rank goes first
      {u"K", 1, 1, false, u"QKL"},  // the same text twice in a cell
  };
  Cell c;
  for (const char16_t* t : {u"K", u"M", u"P"}) ASSERT_TRUE(c.Offer(t, 1, 1));
  EXPECT_EQ(c.Held(), u"KMP");
  for (const Case& k : cases) {
    EXPECT_EQ(c.Offer(k.text, k.priority, k.rank), k.admitted) << std::string(k.held, k.held + 3).size();
    EXPECT_EQ(c.Held(), k.held);
  }
}

// A name sorted ahead of a label of lower priority must not land twice in one cell.
TEST(LabelGrid, OneNameOnceACell) {
  Cell c;
  ASSERT_TRUE(c.Offer(u"B", 5, 0));
  ASSERT_TRUE(c.Offer(u"A", 9, 0));  // behind B: higher priority
  EXPECT_EQ(c.Held(), u"BA");
  EXPECT_FALSE(c.Offer(u"A", 9, 0));  // the same again
  EXPECT_TRUE(c.Offer(u"A", 3, 0));   // beats the held A: replaces it, first by priority
  EXPECT_EQ(c.Held(), u"AB");
}

TEST(LabelGrid, SameTextInAnotherCellNeedsToBeatItOnBothKeys) {
  LabelGrid grid(2, 1, 0, 0, 99, 49, 3);
  auto offer = [&](int32_t x, int32_t priority, int32_t rank) {
    auto* e = new LabelEntry{x, 10, 1, 0, u"Town", priority, rank};
    if (grid.Add(e)) return true;
    delete e;
    return false;
  };
  ASSERT_TRUE(offer(10, 1, 1));
  EXPECT_FALSE(offer(80, 1, 1));
  EXPECT_FALSE(offer(80, 0, 1));
  EXPECT_TRUE(offer(80, 0, 0));
}

TEST(LabelGrid, EdgesAndNegativePriority) {
  LabelGrid grid(3, 3, 0, 0, 119, 159, 3);
  EXPECT_TRUE(grid.Accepts(119, 159, 0));  // the right and bottom edges belong to the last cells
  EXPECT_FALSE(grid.Accepts(120, 10, 0));
  EXPECT_FALSE(grid.Accepts(-1, 10, 0));
  EXPECT_FALSE(grid.Accepts(10, 10, -1));
  auto* e = new LabelEntry{119, 10, 1, 0, u"Edge", 0, 0};
  EXPECT_TRUE(grid.Add(e));
  EXPECT_EQ(grid.slots[2 * 3], e);  // column 2 of row 0
}

// The admission rules read one by one, each cell a list of held labels: the grid, which turns
// most offers away early, must end every offer in the same state.
struct RuleGrid {
  int32_t columns, rows, slots;
  std::vector<std::vector<LabelEntry>> cells;
  RuleGrid(int32_t c, int32_t r, int32_t k) : columns(c), rows(r), slots(k), cells(size_t(c * r)) {}
  static int Order(const char16_t* a, const char16_t* b) {
    const std::u16string x = a, y = b;
    return x < y ? -1 : x == y ? 0 : 1;
  }
  bool Add(const LabelEntry& e, int32_t cell) {
    for (int32_t c = 0; c < columns * rows; ++c) {
      if (c == cell) continue;
      for (const LabelEntry& h : cells[size_t(c)])
        if (Order(h.text, e.text) == 0 && !(e.priority < h.priority && e.rank < h.rank))
          return false;
    }
    auto& own = cells[size_t(cell)];
    for (size_t i = 0; i < own.size(); ++i) {
      if (Order(own[i].text, e.text) != 0) continue;
      if (!(e.rank < own[i].rank || (e.rank == own[i].rank && e.priority < own[i].priority)))
        return false;
      own.erase(own.begin() + std::ptrdiff_t(i));
      break;
    }
    for (size_t j = 0; j < size_t(slots); ++j) {
      if (j == own.size()) {
        own.push_back(e);
        return true;
      }
      const LabelEntry& h = own[j];
      const int r = Order(e.text, h.text);
      bool insert = false;
      if (h.rank != e.rank) {
        insert = e.rank < h.rank;
      } else if (e.priority <= h.priority && r < 0) {
        insert = true;
      }
      if (!insert) continue;
      own.insert(own.begin() + std::ptrdiff_t(j), e);
      if (own.size() > size_t(slots)) own.pop_back();
      return true;
    }
    return false;
  }
};

TEST(LabelGrid, EveryOfferEndsAsTheRulesSay) {
  const char16_t* const names[] = {u"Shop 1", u"Shop 10", u"Shop 2", u"Cafe 1", u"Cafe", u"Park",
                                   u"Shop 1 ", u"Avenue 104"};
  LabelGrid grid(2, 2, 0, 0, 99, 99, 3);
  RuleGrid rules(2, 2, 3);
  uint32_t state = 99;
  auto next = [&](uint32_t n) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % n;
  };
  int admitted = 0;
  for (int i = 0; i < 4000; ++i) {
    if (i % 400 == 0) {
      grid.Clear();
      for (auto& c : rules.cells) c.clear();
    }
    const LabelEntry offer{int32_t(next(100)), int32_t(next(100)), 1, 0, names[next(8)],
                           int32_t(next(4)), int32_t(next(2))};
    const int32_t cell = (offer.x >= 50 ? 1 : 0) + (offer.y >= 50 ? 2 : 0);
    auto* e = new LabelEntry(offer);
    const bool added = grid.Add(e);
    if (!added) delete e;
    ASSERT_EQ(added, rules.Add(offer, cell)) << "offer " << i;
    admitted += added;
    for (int32_t c = 0; c < 4; ++c)
      for (int32_t k = 0; k < 3; ++k) {
        const LabelEntry* held = grid.slots[size_t(c * 3 + k)];
        const auto& expected = rules.cells[size_t(c)];
        ASSERT_EQ(held != nullptr, size_t(k) < expected.size()) << "offer " << i;
        if (!held) continue;
        EXPECT_EQ(held->text, expected[size_t(k)].text) << "offer " << i;
        EXPECT_EQ(held->priority, expected[size_t(k)].priority) << "offer " << i;
        EXPECT_EQ(held->rank, expected[size_t(k)].rank) << "offer " << i;
      }
  }
  EXPECT_GT(admitted, 200);
}

TEST(IconGrid, TenIconsACell) {
  IconGrid grid(3, 3, 0, 0, 119, 159, 10);
  for (int i = 0; i < 10; ++i) EXPECT_TRUE(grid.Add(IconEntry{1, 5 + i, 5, 0}));
  EXPECT_FALSE(grid.Add(IconEntry{1, 20, 20, 0}));
  EXPECT_TRUE(grid.Add(IconEntry{1, 60, 20, 0}));  // the next cell
  EXPECT_FALSE(grid.Add(IconEntry{1, 200, 20, 0}));
}

struct Box {
  RECT r;
  std::u16string text;
};

bool Overlap(const RECT& a, const RECT& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// Every label the grids hold, as the box the font draws it in.
std::vector<Box> GridBoxes(PaintView& v) {
  std::vector<Box> out;
  int32_t th = 0, tw = 0;
  v.view->State().font->MeasureCachedText(u"A", &tw, &th);
  for (auto& grid : v.view->State().labelGrids) {
    for (const LabelEntry* e : grid->slots) {
      if (!e) continue;
      int32_t w = 0, h = 0;
      v.view->State().font->MeasureCachedText(e->text, &w, &h);
      const int32_t y = e->rank == 0 ? e->y - 4 - th / 2 : e->y;
      out.push_back({RECT{e->x - w / 2, y - h / 2, e->x - w / 2 + w - 1, y - h / 2 + h - 1},
                     e->text});
    }
  }
  return out;
}

TEST(LabelText, AreaAndPoiNamesStayApartAndStreetNamesAppearOnce) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  PaintView v(160, 200, kFontFolder);
  ndm::FileSpec spec = TownSquare();
  // Crowd the square: more named POIs than the grid has room for, some of the same name, and
  // a second piece of the street "Main".
  auto& square = spec.maps[0].squares.begin()->second;
  for (int i = 0; i < 30; ++i)
    square.pois.push_back({uint16_t(0x12C + i % 3), At(-300 + 20 * i, -60 + (i % 5) * 25),
                           i % 2 ? u"Shop" : u"Kiosk"});
  square.polylines.push_back(Line(0x04, {At(-600, -200), At(600, -190)}, u"Main"));
  auto set = LoadTown(v.dir, spec);
  v.Load(set.get());
  v.view->SetObjectIconImage(IconStrip(9, {0x0000FF, 0x00FF00, 0xFF0000}));
  for (int t = 0x12C; t <= 0x12E; ++t) v.view->SetTypeInfo(t, t - 0x12C);
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.Frame();

  // The texts drawn: their measured boxes lie apart.
  const std::vector<RECT>& boxes = v.view->State().labelBoxes;
  ASSERT_GE(boxes.size(), 4u);
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j)
      EXPECT_FALSE(Overlap(boxes[i], boxes[j])) << i << " and " << j;
  // A label box is the text's measured size around its point.
  for (const Box& b : GridBoxes(v)) {
    int32_t w = 0, h = 0;
    v.view->State().font->MeasureCachedText(b.text.c_str(), &w, &h);
    EXPECT_EQ(b.r.right - b.r.left + 1, w);
    EXPECT_GT(h, 5);
  }
  // Two cells never show one name, whatever the number of POIs that carry it.
  std::vector<std::u16string> names;
  for (auto& grid : v.view->State().labelGrids)
    for (const LabelEntry* e : grid->slots)
      if (e) names.push_back(e->text);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << [&] {
    std::string all;
    for (const auto& n : names) all += std::string(n.begin(), n.end()) + ",";
    return all;
  }();
  // Labels of one cell are at most its slot count; every label point lies in the view.
  for (auto& grid : v.view->State().labelGrids)
    for (const LabelEntry* e : grid->slots)
      if (e) {
        EXPECT_TRUE(RectContains(v.view->Camera().ViewRect(), e->x, e->y));
      }
  // Names along streets: both pieces of "Main" were placed, one is drawn.
  int mains = 0;
  for (const LabelEntry& e : v.view->State().labelList) mains += std::u16string(e.text) == u"Main";
  EXPECT_GE(mains, 1);
  // Some text was drawn in the skin's text colour.
  EXPECT_GT(v.Count(0x000000), 0);
}

// The scale bar and the compass are drawn over the map: labels keep out of their boxes as they
// keep out of each other's. Both are put right where a frame drew two names.
TEST(LabelText, NamesKeepOutOfTheScaleBarAndTheCompass) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  PaintView v(160, 200, kFontFolder);
  auto set = LoadTown(v.dir, TownSquare());
  v.Load(set.get());
  v.view->SetObjectIconImage(IconStrip(9, {0x0000FF, 0x00FF00, 0xFF0000}));
  for (int t = 0x12C; t <= 0x12E; ++t) v.view->SetTypeInfo(t, t - 0x12C);
  v.view->SetCompassImage(Pointer(&v.device, 0x10A0F0, 0xF01090));  // 5 x 9
  v.view->SetCompassPlace(POINT{-1000, -1000});
  v.view->SetScaleBar(POINT{-1000, -1000}, 60);
  v.Apply(ViewParams{"", MapSkin::kDay, false, 0});
  v.Frame();
  const std::vector<RECT> before = v.view->State().labelBoxes;
  ASSERT_GE(before.size(), 2u);
  auto middle = [](const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  const POINT bar = middle(before[0]), compass = middle(before[1]);
  v.view->SetScaleBar(bar, 60);
  v.view->SetCompassPlace(compass);
  v.Frame();
  int32_t tw = 0, th = 0;
  v.view->State().font->MeasureCachedText(u"0", &tw, &th);
  // The bar lies within half its length either side of its point, its text stands on it; the
  // compass turns about its point, within half its diagonal (6 pixels).
  const RECT barBox{bar.x - 30, bar.y - th, bar.x + 30, bar.y + 4};
  const RECT compassBox{compass.x - 6, compass.y - 6, compass.x + 6, compass.y + 6};
  const std::vector<RECT>& after = v.view->State().labelBoxes;
  EXPECT_FALSE(after.empty());
  for (const RECT& b : after) {
    EXPECT_FALSE(Overlap(b, barBox)) << b.left << "," << b.top << "," << b.right << "," << b.bottom;
    EXPECT_FALSE(Overlap(b, compassBox)) << b.left << "," << b.top << "," << b.right << "," << b.bottom;
  }
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

POINT Middle(const RECT& r) { return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
RECT Around(POINT p, int32_t reach) {
  return RECT{p.x - reach, p.y - reach, p.x + reach, p.y + reach};
}

// The town with its names in a frame of 160 x 200, the scale bar and the compass away, the map
// turned to `heading`.
struct NamedTown {
  explicit NamedTown(const ndm::FileSpec& spec, float heading = 0) {
    set = LoadTown(v.dir, spec);
    v.Load(set.get());
    v.view->SetObjectIconImage(IconStrip(9, {0x0000FF, 0x00FF00, 0xFF0000}));
    for (int t = 0x12C; t <= 0x12E; ++t) v.view->SetTypeInfo(t, t - 0x12C);
    v.view->SetCompassPlace(POINT{-1000, -1000});
    v.view->SetScaleBar(POINT{-1000, -1000}, 100);
    v.Apply(ViewParams{"", MapSkin::kDay, false, heading});
  }
  const std::vector<RECT>& Frame() {
    v.Frame();
    return v.view->State().labelBoxes;
  }
  // Calls `moved` with the box of each name a first frame drew, and checks that no name the
  // frame after it draws meets `kept` (what `moved` put over the map there).
  void ForEachName(const std::function<RECT(const RECT& name)>& moved) {
    const std::vector<RECT> before = Frame();
    ASSERT_GE(before.size(), 1u);
    for (const RECT& name : before) {
      SCOPED_TRACE(Text(name));
      const RECT kept = moved(name);
      const std::vector<RECT>& after = Frame();
      for (const RECT& b : after) EXPECT_FALSE(Overlap(b, kept)) << Text(b);
    }
  }
  PaintView v{160, 200, kFontFolder};
  std::unique_ptr<MapSet> set;
};

// The own position's pointer is drawn over the map: labels keep out of it as they keep out of
// the scale bar. The position is put on each name a frame drew; the pointer turns about its
// point, within half its diagonal (6 pixels).
TEST(LabelText, NamesKeepOutOfThePositionPointer) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  NamedTown town(TownSquare());
  PaintView& v = town.v;
  v.view->SetPointerImage(Pointer(&v.device, 0x10A0F0, 0xF01090));  // 5 x 9
  town.ForEachName([&](const RECT& name) {
    Vector3i at;
    bool aboveHorizon = false;
    EXPECT_TRUE(v.view->Camera().ScreenToWorld(Middle(name), &at, &aboveHorizon));
    testing_support::SimulateFix(*v.view, MapPoint{at.x, at.y}, 0, 0);
    // The pointer stands where the fix projects, on the name.
    POINT p{};
    EXPECT_TRUE(v.view->Camera().WorldToScreen3(v.view->Tracker().FilteredPosition(), &p));
    EXPECT_LE(std::abs(p.x - Middle(name).x) + std::abs(p.y - Middle(name).y), 2);
    return Around(p, 6);
  });
}

// With the map turned the compass is drawn turned: labels keep out of its whole turned box,
// half its diagonal (6 pixels) about its point, not only of half its height (4) or width (2).
// The compass is put just above each name a frame drew, its turned box touching the name.
TEST(LabelText, NamesKeepOutOfTheTurnedCompass) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  NamedTown town(TownSquare(), 30.0f);
  PaintView& v = town.v;
  v.view->SetCompassImage(Pointer(&v.device, 0x10A0F0, 0xF01090));  // 5 x 9
  town.ForEachName([&](const RECT& name) {
    const POINT compass{Middle(name).x, name.top - 6};
    v.view->SetCompassPlace(compass);
    return Around(compass, 6);
  });
}

// The town square with only its streets named.
ndm::FileSpec StreetsNamedOnly() {
  ndm::FileSpec spec = TownSquare();
  auto& square = spec.maps[0].squares.begin()->second;
  for (auto& p : square.polygons) p.name.clear();
  for (auto& p : square.pois) p.name.clear();
  return spec;
}

// The scale bar's text stands on the bar: a street name keeps out of the text as of the bar.
// The bar is put two rows below each street name a frame drew, so that only its text, 200 m
// at half a pixel a metre, reaches up into the name.
TEST(LabelText, AStreetNameNeverCoversTheScaleBarsText) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  NamedTown town(StreetsNamedOnly());
  PaintView& v = town.v;
  int32_t tw = 0, th = 0;
  v.view->State().font->MeasureCachedText(u"200 м", &tw, &th);
  ASSERT_GT(tw, 10);
  town.ForEachName([&](const RECT& name) {
    const POINT bar{Middle(name).x, name.bottom + 2};
    v.view->SetScaleBar(bar, 100);
    return RECT{bar.x - tw / 2, bar.y - th, bar.x + tw / 2, bar.y - 1};  // the text
  });
}

// A short bar's text is wider than the bar and stands out past both its ends: a street name
// keeps out of those ends too. A bar of 20 m (10 pixels at half a pixel a metre) is put beside
// each street name a frame drew, two columns off its end, its text on the name's rows, so that
// only the end of the text reaches into the name.
TEST(LabelText, AStreetNameNeverCoversTheEndsOfAShortScaleBarsText) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  NamedTown town(StreetsNamedOnly());
  PaintView& v = town.v;
  constexpr int32_t kLength = 12, kBar = 10;  // 24 m asked, the round 20 m shown
  int32_t tw = 0, th = 0;
  v.view->State().font->MeasureCachedText(u"20 м", &tw, &th);
  ASSERT_GT(tw, kBar + 12) << "the text stands out less than 6 pixels past each end";
  struct Case {
    const char* name;
    int side;  // -1 the bar left of the name, +1 right of it
  };
  for (const Case c : {Case{"the bar left of the name", -1}, Case{"the bar right of it", 1}}) {
    SCOPED_TRACE(c.name);
    town.ForEachName([&](const RECT& name) {
      const int32_t middle = c.side < 0 ? name.left - 2 - kBar / 2 : name.right + 2 + kBar / 2;
      const POINT bar{middle, name.bottom + 1};
      v.view->SetScaleBar(bar, kLength);
      // The text's end that stands out past the bar's end towards the name.
      return c.side < 0 ? RECT{middle + kBar / 2 + 1, bar.y - th, middle + tw / 2 - 1, bar.y - 1}
                        : RECT{middle - tw / 2 + 1, bar.y - th, middle - kBar / 2 - 1, bar.y - 1};
    });
  }
}

// A skin without a pointer image shows the own position as a triangle about its point, reaching
// farther than the dot drawn on it: names keep out of the whole triangle. Its reach is read from
// a frame; then the position is put beside each end of each name a frame drew, the dot clear of
// the name and only the triangle's far end reaching two pixels into it.
TEST(LabelText, NamesKeepOutOfTheTriangleDrawnWithoutAPointerImage) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  NamedTown town(TownSquare());
  PaintView& v = town.v;
  const uint16_t red = ColorToRgb565(0x0000FF);  // the triangle's colour
  auto putAt = [&](POINT screen) {
    Vector3i at;
    bool aboveHorizon = false;
    EXPECT_TRUE(v.view->Camera().ScreenToWorld(screen, &at, &aboveHorizon));
    testing_support::SimulateFix(*v.view, MapPoint{at.x, at.y}, 0, 0);
    POINT p{};
    EXPECT_TRUE(v.view->Camera().WorldToScreen3(v.view->Tracker().FilteredPosition(), &p));
    return p;
  };
  // The triangle's box about its point, as drawn in a corner where the map has none of its
  // colour.
  auto reds = [&](POINT at) {
    std::vector<POINT> out;
    for (int32_t y = std::max(0, at.y - 16); y <= std::min(v.height - 1, at.y + 16); ++y)
      for (int32_t x = std::max(0, at.x - 16); x <= std::min(v.width - 1, at.x + 16); ++x)
        if (v.Pixel(x, y) == red) out.push_back({x, y});
    return out;
  };
  town.Frame();
  ASSERT_TRUE(reds(POINT{20, 20}).empty()) << "the map has the triangle's colour there";
  const POINT probe = putAt(POINT{20, 20});
  town.Frame();
  RECT reach{0, 0, 0, 0};
  for (const POINT& q : reds(probe)) {
    reach.left = std::min(reach.left, q.x - probe.x), reach.right = std::max(reach.right, q.x - probe.x);
    reach.top = std::min(reach.top, q.y - probe.y), reach.bottom = std::max(reach.bottom, q.y - probe.y);
  }
  // It reaches past the dot (2 pixels about the point) far enough to the sides for the test.
  ASSERT_LE(reach.left, -7);
  ASSERT_GE(reach.right, 7);
  for (const int side : {-1, 1}) {
    SCOPED_TRACE(side < 0 ? "the position left of the name" : "the position right of it");
    town.ForEachName([&](const RECT& name) {
      const int32_t x = side < 0 ? name.left + 1 - reach.right : name.right - 1 - reach.left;
      const POINT p = putAt(POINT{x, Middle(name).y});
      return RECT{p.x + reach.left, p.y + reach.top, p.x + reach.right, p.y + reach.bottom};
    });
  }
}

TEST(LabelText, ANameReachingOverTheViewEdgeIsDrawnClipped) {
  if (!FontAvailable()) GTEST_SKIP() << "no DejaVuSans.ttf";
  ndm::FileSpec spec = UnnamedTownSquare();
  // A POI a few pixels inside the right edge: its centred name runs over the edge.
  const float metresPerUnitX = 0.5971f * 0.5628f;
  const int32_t edge = int32_t(76.0f / (0.5f * metresPerUnitX));
  spec.maps[0].squares.begin()->second.pois.push_back({0x12C, At(edge, 40), u"Observatory"});
  auto paint = [&](PaintView& view) {
    auto set = LoadTown(view.dir, spec);
    view.Load(set.get());
    view.view->SetScaleBar(POINT{-1000, -1000}, 50);  // its text out of the view
    view.view->SetObjectIconImage(IconStrip(9, {0x0000FF}));
    view.view->SetTypeInfo(0x12C, 0);
    view.Apply(ViewParams{"", MapSkin::kDay, false, 0});
    view.Frame();
    return set;
  };
  // The same frame in a view without a font shows everything but the texts.
  PaintView bare(160, 200);
  const auto bareSet = paint(bare);
  const std::vector<uint16_t> plain = bare.Pixels();
  PaintView v(160, 200, kFontFolder);
  const auto set = paint(v);
  DeviceFont* font = v.view->State().font;
  POINT p;
  ASSERT_TRUE(v.view->Camera().WorldToScreen(At(edge, 40), &p));
  ASSERT_GT(p.x, v.width - 8);
  ASSERT_LT(p.x, v.width);
  int32_t w = 0, h = 0;
  font->MeasureCachedText(u"Observatory", &w, &h);
  ASSERT_GT(p.x + w / 2, v.width + 10);  // well over the edge
  // The part of the name inside the view is there: text pixels left of the point, on the
  // point's side of the edge.
  int changed = 0;
  for (int y = 0; y < v.height; ++y)
    for (int x = p.x - w / 2; x < v.width; ++x)
      changed += v.Pixel(x, y) != plain[size_t(y) * v.width + x];
  EXPECT_GT(changed, 10);
}

}  // namespace
}  // namespace nivalo::paintfix
