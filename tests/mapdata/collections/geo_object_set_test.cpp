#include "mapdata/geo_object_set.h"
#include "mapdata/map_types.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace nivalo {

namespace {

std::unique_ptr<GeoPoint> Item(int32_t x, int32_t y, const char16_t* name = u"") {
  auto p = std::make_unique<GeoPoint>();
  p->x = x;
  p->y = y;
  p->name = name;
  return p;
}

// Loaders append to the list directly and rebuild the grid once.
class BulkSet : public GeoObjectSet {
 public:
  void Append(std::unique_ptr<GeoPoint> item) { items_.push_back(std::move(item)); }
};

// Every item listed at a level, in cell order.
std::vector<GeoPoint*> Listed(const GeoObjectSet& set, uint32_t squareSize) {
  std::vector<GeoPoint*> out;
  const GeoObjectSet::GridLevel* level = set.FindGridLevel(squareSize);
  if (!level) return out;
  for (const auto& [number, cell] : *level) out.insert(out.end(), cell.begin(), cell.end());
  return out;
}

bool IsListed(const GeoObjectSet& set, uint32_t squareSize, const GeoPoint* item) {
  const auto listed = Listed(set, squareSize);
  return std::find(listed.begin(), listed.end(), item) != listed.end();
}

struct CountedPoint : GeoPoint {
  explicit CountedPoint(int* deaths) : deaths_(deaths) {}
  ~CountedPoint() override { ++*deaths_; }
  int* deaths_;
};

}  // namespace

TEST(GridCellIndex, CellRule) {
  struct Case {
    int32_t x, y, perRow;
    float size;
    uint32_t cell;
  } cases[] = {
      {-10, 0, 100, 10.0f, static_cast<uint32_t>(-2)},  // an exact negative multiple: one further
      {-9, 0, 100, 10.0f, static_cast<uint32_t>(-1)},
      {9, 0, 100, 10.0f, 0},
      {10, 25, 100, 10.0f, 201},
      {5, -1, 360, 10.0f, static_cast<uint32_t>(0 - 360)},  // south of the equator wraps
  };
  for (const auto& c : cases)
    EXPECT_EQ(GridCellIndex({c.x, c.y}, c.perRow, c.size), c.cell) << c.x << "," << c.y;
}

TEST(GeoObjectSet, ThinningAtCoarseLevels) {
  GeoObjectSet set;
  set.SetGridSizes({3600, 60});
  set.AddItem(Item(10000, 10000));
  set.AddItem(Item(10001, 10000));  // 1 unit away
  GeoPoint* first = set.Item(0);
  GeoPoint* second = set.Item(1);

  EXPECT_TRUE(IsListed(set, 60, first));
  EXPECT_TRUE(IsListed(set, 60, second));
  EXPECT_TRUE(IsListed(set, 3600, first));
  EXPECT_FALSE(IsListed(set, 3600, second));  // hidden behind the first

  // Removing the first lists the second in its place at the coarse level.
  ASSERT_TRUE(set.SelectIndex(0));
  ASSERT_TRUE(set.RemoveCurrent());
  EXPECT_EQ(set.Count(), 1u);
  EXPECT_EQ(Listed(set, 3600), std::vector<GeoPoint*>{second});
  EXPECT_EQ(Listed(set, 60), std::vector<GeoPoint*>{second});
}

TEST(GeoObjectSet, ToleranceIsFivePercentOfACellHalved) {
  // At 3600 arc-seconds and level 26 a cell is 186413.5 units; tol / 2 = 4660.
  struct Case {
    int32_t dx, dy;
    bool hidden;
  } cases[] = {{4660, 0, true},      {4661, 0, false},    {0, 4660, true},
               {-4660, -4660, true}, {4660, 4661, false}, {0, 0, true}};
  for (const auto& c : cases) {
    GeoObjectSet set;
    set.SetGridSizes({60, 3600});
    set.AddItem(Item(20000, 20000));
    set.AddItem(Item(20000 + c.dx, 20000 + c.dy));
    EXPECT_EQ(!IsListed(set, 3600, set.Item(1)), c.hidden) << c.dx << "," << c.dy;
    EXPECT_TRUE(IsListed(set, 60, set.Item(1))) << "the finest level lists every item";
  }
}

TEST(GeoObjectSet, ItemsInOtherCellsAreNotHidden) {
  GeoObjectSet set;
  set.SetGridSizes({60, 3600});
  set.AddItem(Item(-1, 5000));
  set.AddItem(Item(0, 5000));  // 1 unit away, across the cell border at 0
  EXPECT_TRUE(IsListed(set, 3600, set.Item(1)));
  const auto* level = set.FindGridLevel(3600);
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->size(), 2u);
}

TEST(GeoObjectSet, RebuildGridEqualsAddingOneByOne) {
  const int32_t coords[][2] = {{100, 100},  {200, 150},    {-5000, 800},     {190000, 3},
                               {100, 4000}, {-186413, -1}, {400000, 400000}, {401000, 400500}};
  GeoObjectSet added;
  BulkSet bulk;
  added.SetGridSizes({60, 600, 3600});
  bulk.SetGridSizes({3600, 60, 600});
  for (const auto& c : coords) {
    added.AddItem(Item(c[0], c[1]));
    bulk.Append(Item(c[0], c[1]));
  }
  bulk.RebuildGrid();
  for (uint32_t size : {60u, 600u, 3600u}) {
    const auto* a = added.FindGridLevel(size);
    const auto* b = bulk.FindGridLevel(size);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(a->size(), b->size()) << size;
    for (auto ia = a->begin(), ib = b->begin(); ia != a->end(); ++ia, ++ib) {
      EXPECT_EQ(ia->first, ib->first);
      ASSERT_EQ(ia->second.size(), ib->second.size());
      EXPECT_TRUE(std::is_sorted(ib->second.begin(), ib->second.end(), std::less<GeoPoint*>()));
      // Same positions in the same cells (the objects differ).
      std::vector<std::pair<int32_t, int32_t>> pa, pb;
      for (auto* p : ia->second) pa.emplace_back(p->x, p->y);
      for (auto* p : ib->second) pb.emplace_back(p->x, p->y);
      std::sort(pa.begin(), pa.end());
      std::sort(pb.begin(), pb.end());
      EXPECT_EQ(pa, pb) << "square size " << size << ", cell " << ia->first;
    }
  }
}

TEST(GeoObjectSet, GridLevelsAndNullItems) {
  GeoObjectSet set;
  EXPECT_EQ(set.FindGridLevel(60), nullptr);
  set.AddItem(Item(1, 1));  // no levels yet: listed nowhere, but in the list
  set.AddItem(nullptr);
  EXPECT_EQ(set.Count(), 1u);

  set.SetGridSizes({0, 60, 1296001});  // sizes without cells are left out
  ASSERT_NE(set.FindGridLevel(60), nullptr);
  EXPECT_EQ(set.FindGridLevel(0), nullptr);
  EXPECT_EQ(set.FindGridLevel(1296001), nullptr);
  set.AddItem(Item(2, 2));
  EXPECT_EQ(Listed(set, 60).size(), 1u);
  set.SetGridSizes({60, 3600});  // existing levels keep their contents
  EXPECT_EQ(Listed(set, 60).size(), 1u);
  EXPECT_EQ(Listed(set, 3600).size(), 0u);
  EXPECT_EQ(set.Level(), 26);
}

TEST(GeoObjectSet, CurrentItemRules) {
  GeoObjectSet set;
  EXPECT_TRUE(set.TakeChanged());  // set at construction
  EXPECT_FALSE(set.TakeChanged());
  EXPECT_FALSE(set.SelectNext());
  set.AddItem(Item(0, 0, u"a"));
  EXPECT_FALSE(set.SelectNext());  // one item
  EXPECT_FALSE(set.SelectPrev());
  set.AddItem(Item(10, 0, u"b"));
  set.AddItem(Item(20, 0, u"c"));
  EXPECT_FALSE(set.HasCurrent());
  EXPECT_EQ(set.GetCurrentIndex(), -1);

  EXPECT_FALSE(set.SelectPrev());  // no current item
  EXPECT_TRUE(set.SelectNext());   // from none to the first
  EXPECT_EQ(set.GetCurrentIndex(), 0);
  EXPECT_TRUE(set.TakeChanged());
  EXPECT_TRUE(set.SelectPrev());  // wraps to the last
  EXPECT_EQ(set.GetCurrentIndex(), 2);
  EXPECT_TRUE(set.SelectNext());  // wraps to the first
  EXPECT_EQ(set.GetCurrentIndex(), 0);
  EXPECT_EQ(set.CurrentItem(), set.Item(0));

  set.TakeChanged();
  EXPECT_FALSE(set.SelectIndex(0));  // already current: the flag stays as it was
  EXPECT_FALSE(set.IsChanged());
  EXPECT_FALSE(set.SelectIndex(3));
  EXPECT_FALSE(set.SelectIndex(-1));
  EXPECT_TRUE(set.SelectIndex(1));
  EXPECT_TRUE(set.TakeChanged());

  EXPECT_TRUE(set.SelectItem(set.Item(1)));  // the current item itself: nothing changes
  EXPECT_FALSE(set.IsChanged());
  EXPECT_TRUE(set.SelectItem(set.Item(2)));
  EXPECT_EQ(set.GetCurrentIndex(), 2);
  EXPECT_TRUE(set.TakeChanged());

  GeoPoint stranger;
  EXPECT_FALSE(set.SelectItem(&stranger));
  EXPECT_EQ(set.GetCurrentIndex(), -1);
  EXPECT_EQ(set.CurrentItem(), set.Item(2));  // the pointer stays
  EXPECT_FALSE(set.HasCurrent());

  EXPECT_FALSE(set.SelectItem(nullptr));
  EXPECT_EQ(set.CurrentItem(), nullptr);
  EXPECT_TRUE(set.TakeChanged());

  set.SelectIndex(1);
  set.TakeChanged();
  set.ClearCurrent();
  EXPECT_EQ(set.GetCurrentIndex(), -1);
  EXPECT_TRUE(set.TakeChanged());
}

TEST(GeoObjectSet, RemoveCurrentOrLast) {
  GeoObjectSet set;
  set.SetGridSizes({60});
  EXPECT_FALSE(set.RemoveCurrent());
  for (int i = 0; i < 4; ++i) set.AddItem(Item(i * 5000, 0, u"x"));
  GeoPoint* second = set.Item(1);
  GeoPoint* third = set.Item(2);

  set.SelectIndex(1);
  set.TakeChanged();
  EXPECT_TRUE(set.RemoveCurrent());
  EXPECT_EQ(set.Count(), 3u);
  EXPECT_EQ(set.GetCurrentIndex(), -1);
  EXPECT_EQ(set.CurrentItem(), nullptr);
  EXPECT_TRUE(set.TakeChanged());
  EXPECT_FALSE(IsListed(set, 60, second));
  EXPECT_EQ(set.Item(1), third);

  EXPECT_TRUE(set.RemoveCurrent());  // none current: the last one
  EXPECT_EQ(set.Count(), 2u);
  EXPECT_FALSE(set.TakeChanged());
  EXPECT_EQ(Listed(set, 60).size(), 2u);

  // An item that was current, then lost its index to a failed lookup, is removed as the last:
  // the cursor must not keep pointing at it.
  set.SelectIndex(1);
  GeoPoint stranger;
  set.SelectItem(&stranger);
  ASSERT_EQ(set.CurrentItem(), set.Item(1));
  EXPECT_TRUE(set.RemoveCurrent());
  EXPECT_EQ(set.CurrentItem(), nullptr);
}

TEST(GeoObjectSet, SetCurrentName) {
  GeoObjectSet set;
  EXPECT_FALSE(set.SetCurrentName(u"x"));
  set.AddItem(Item(0, 0, u"first"));
  set.AddItem(Item(0, 0, u"second"));
  EXPECT_TRUE(set.SetCurrentName(u"renamed"));  // no current: the last
  EXPECT_EQ(set.Item(1)->name, u"renamed");
  set.SelectIndex(0);
  EXPECT_TRUE(set.SetCurrentName(nullptr));
  EXPECT_EQ(set.Item(0)->name, u"");
}

TEST(GeoObjectSet, Bounds) {
  GeoObjectSet set;
  RectI r{1, 2, 3, 4};
  EXPECT_FALSE(set.GetBounds(&r));
  set.AddItem(Item(10, 20));
  ASSERT_TRUE(set.GetBounds(&r));
  EXPECT_EQ(r, (RectI{10, 20, 110, 120}));
  set.AddItem(Item(50, 500));
  set.AddItem(Item(-7, 60));
  ASSERT_TRUE(set.GetBounds(&r));
  EXPECT_EQ(r, (RectI{-7, 20, 110, 500}));
}

TEST(GeoObjectSet, DestructionDeletesItemsThroughTheirDestructor) {
  int deaths = 0;
  {
    GeoObjectSet set;
    set.SetGridSizes({60, 3600});
    for (int i = 0; i < 3; ++i) set.AddItem(std::make_unique<CountedPoint>(&deaths));
    set.RemoveCurrent();
    EXPECT_EQ(deaths, 1);
  }
  EXPECT_EQ(deaths, 3);
}

TEST(GeoPoint, DefaultsAndCopy) {
  GeoPoint p;
  EXPECT_EQ(p.x, GeoPoint::kUnsetCoordinate);
  EXPECT_EQ(static_cast<uint32_t>(p.y), 0xEFFFFFFFu);
  EXPECT_EQ(p.altitude, -777.0f);
  p.name = u"Home";
  p.symbol = 12;
  GeoPoint q(p);
  p.name = u"changed";
  EXPECT_EQ(q.name, u"Home");
  EXPECT_EQ(q.symbol, 12);
}

}  // namespace nivalo

namespace nivalo {
namespace {

// Grid levels added to a filled set list its items as a bulk load into those levels would, and
// leave the levels that were there alone.
TEST(GeoObjectSet, AddedGridSizesListTheItemsAlreadyHeld) {
  const int32_t points[][2] = {{10000, 10000}, {10001, 10000}, {-50000, 70000}, {900000, 5}};
  BulkSet added, bulk;
  added.SetGridSizes({60});
  for (const auto& p : points) {
    added.AddItem(Item(p[0], p[1]));
    bulk.Append(Item(p[0], p[1]));
  }
  const std::vector<GeoPoint*> fine = Listed(added, 60);
  added.AddGridSizes({3600, 60, 0});
  bulk.SetGridSizes({3600, 60});
  bulk.RebuildGrid();
  EXPECT_EQ(Listed(added, 60), fine);
  // A cell keeps its items in address order, which differs between two sets: the cells are
  // compared by the places they list.
  auto places = [](const GeoObjectSet& set, uint32_t size) {
    std::vector<std::pair<uint32_t, std::vector<std::pair<int32_t, int32_t>>>> out;
    if (const GeoObjectSet::GridLevel* level = set.FindGridLevel(size))
      for (const auto& [number, cell] : *level) {
        out.emplace_back(number, std::vector<std::pair<int32_t, int32_t>>{});
        for (const GeoPoint* item : cell) out.back().second.emplace_back(item->x, item->y);
        std::sort(out.back().second.begin(), out.back().second.end());
      }
    return out;
  };
  for (uint32_t size : {60u, 3600u}) EXPECT_EQ(places(added, size), places(bulk, size)) << size;
  EXPECT_EQ(Listed(added, 3600).size(), 3u);  // the near pair thinned out
  EXPECT_EQ(added.FindGridLevel(0), nullptr);
}

}  // namespace
}  // namespace nivalo
