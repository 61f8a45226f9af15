// Releasing the view's resources (each once, whatever calls it first) and the quicksort of
// items by name.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "counted_images.h"
#include "mapview/map_view.h"

namespace nivalo {
namespace {

// Checks the release of a view's resources and the in-place sort of label entries. Each image must
// be deleted once, whether ReleaseResources runs first or the destructor does the work alone. The
// sort tests keep the names in a vector of Named, let Items build entries that point into it, and
// compare the order afterwards through Texts. Because the entries only borrow their text, the
// vector must stay alive and unchanged for as long as they are used.
TEST(MapViewResources, ReleasedOnceWhetherAskedFirstOrNot) {
  int deleted = 0;
  {
    MapView view(nullptr, nullptr, "", u"");
    view.SetPointerImage(std::make_unique<CountedPicture>(&deleted));
    view.SetCompassImage(std::make_unique<CountedPicture>(&deleted));
    view.SetRouteFlagImage(std::make_unique<CountedSprite>(&deleted), POINT{3, 20});
    // These resources must exist beforehand, or the null checks after the release would pass
    // without proving anything.
    ASSERT_NE(view.State().skin, nullptr);
    ASSERT_NE(view.State().camera, nullptr);
    ASSERT_GT(view.State().screenPoints.capacity(), 0u);
    view.ReleaseResources();
    EXPECT_EQ(deleted, 3);
    EXPECT_EQ(view.State().labelGrids[0], nullptr);
    EXPECT_EQ(view.State().labelGrids[1], nullptr);
    EXPECT_EQ(view.State().iconGrid, nullptr);
    EXPECT_EQ(view.State().skin, nullptr);
    EXPECT_EQ(view.State().canvas, nullptr);
    EXPECT_EQ(view.State().font, nullptr);
    EXPECT_EQ(view.State().camera, nullptr);
    for (const auto& image : view.State().images) EXPECT_EQ(image, nullptr);
    EXPECT_EQ(view.State().routeFlag, nullptr);
    EXPECT_EQ(view.State().screenPoints.capacity(), 0u);
    EXPECT_EQ(view.State().projectedPoints.capacity(), 0u);
    EXPECT_EQ(view.State().wallVertices.capacity(), 0u);
    view.ReleaseResources();  // nothing left to free twice
  }
  // The destructor has run after two explicit releases and the count is still 3.
  EXPECT_EQ(deleted, 3);
  {
    MapView view(nullptr, nullptr, "", u"");
    view.SetWaypointImage(std::make_unique<CountedPicture>(&deleted));
  }
  // No explicit release this time: the destructor alone frees the waypoint image, 3 + 1 = 4.
  EXPECT_EQ(deleted, 4);
}

// With hasName false the entry built from it gets a null text, which is different from an empty
// name.
struct Named {
  std::u16string storage;
  bool hasName = true;
};

// Items over the given names; the names' storage lies in `names`, in order of the list.
std::vector<std::unique_ptr<LabelEntry>> Items(std::vector<Named>& names) {
  std::vector<std::unique_ptr<LabelEntry>> items;
  for (Named& n : names) {
    auto e = std::make_unique<LabelEntry>();
    e->text = n.hasName ? n.storage.c_str() : nullptr;
    items.push_back(std::move(e));
  }
  return items;
}

// Returns the pointers themselves, so comparing two results tells equal names apart by where they
// are stored.
std::vector<const char16_t*> Texts(const std::vector<std::unique_ptr<LabelEntry>>& items) {
  std::vector<const char16_t*> out;
  for (const auto& e : items) out.push_back(e->text);
  return out;
}

TEST(SortItemsByName, ByCodeUnitsThenByWhereTheNameIsStored) {
  // Code units decide, not a dictionary order: Z (0x5A) precedes a (0x61), the Cyrillic letter
  // (0x430) comes last, and a prefix such as a goes before ab.
  std::vector<Named> names = {{u"b"}, {u"\u0430"}, {u"Z"}, {u"same"}, {u"a"}, {u"same"},
                              {u"ab"}, {u""}};
  auto items = Items(names);
  SortItemsByName(items, nullptr, 0, int32_t(items.size()) - 1);
  const std::vector<std::u16string> want = {u"", u"Z", u"a", u"ab", u"b", u"same", u"same",
                                            u"\u0430"};
  ASSERT_EQ(items.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(std::u16string(items[i]->text), want[i]);
  // The two equal names: the one stored first comes first.
  EXPECT_EQ(items[5]->text, names[3].storage.c_str());
  EXPECT_EQ(items[6]->text, names[5].storage.c_str());
}

TEST(SortItemsByName, OnlyTheGivenRangeAndWithAComparator) {
  std::vector<Named> names = {{u"d"}, {u"c"}, {u"b"}, {u"a"}, {u"e"}};
  auto items = Items(names);
  const auto before = Texts(items);
  // Both bounds are inclusive: indices 1 to 3 turn from c, b, a into a, b, c while d and e stay
  // put.
  SortItemsByName(items, nullptr, 1, 3);
  EXPECT_EQ(items[0]->text, before[0]);
  EXPECT_EQ(std::u16string(items[1]->text), u"a");
  EXPECT_EQ(std::u16string(items[3]->text), u"c");
  EXPECT_EQ(items[4]->text, before[4]);

  // The priorities become 0, 1, 2, 0, 1 by position, and the greater-than comparator must bring
  // them to 2, 1, 1, 0, 0.
  for (size_t i = 0; i < items.size(); ++i) items[i]->priority = int32_t(i % 3);
  SortItemsByName(
      items, [](const LabelEntry* a, const LabelEntry* b) { return a->priority > b->priority; }, 0,
      4);
  for (size_t i = 1; i < items.size(); ++i) EXPECT_GE(items[i - 1]->priority, items[i]->priority);

  // Ranges outside the list and empty ones change nothing.
  const auto now = Texts(items);
  // The last valid index is 4, so a range ending at 5 is refused whole, not cut to fit.
  SortItemsByName(items, nullptr, 0, 5);
  SortItemsByName(items, nullptr, -1, 2);
  SortItemsByName(items, nullptr, 3, 3);
  SortItemsByName(items, nullptr, 4, 1);
  EXPECT_EQ(Texts(items), now);
}

// Items without a name, or a comparator that orders an item before itself, leave every item in
// the list once and never step outside the range.
TEST(SortItemsByName, OddOrdersKeepTheItems) {
  std::vector<Named> names = {{u"m", false}, {u"b"}, {u"x", false}, {u"a"}, {u"m"}, {u"q", false}};
  auto items = Items(names);
  // Sorting the pointers before and after ignores the resulting order and shows only whether an
  // entry was lost or doubled.
  auto sorted = Texts(items);
  std::sort(sorted.begin(), sorted.end());
  SortItemsByName(items, nullptr, 0, 5);
  auto after = Texts(items);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, sorted);

  // This comparator never lets a scan stop at an equal item, so the sort has to bound its scans by
  // the range as well.
  SortItemsByName(items, [](const LabelEntry*, const LabelEntry*) { return true; }, 1, 4);
  after = Texts(items);
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, sorted);
}

TEST(SortItemsByName, AgreesWithAReferenceSortOnRandomLists) {
  // The fixed seed gives the same lists on every run, so a failing round can be repeated.
  std::mt19937 random(17);
  for (int round = 0; round < 200; ++round) {
    std::vector<Named> names(1 + random() % 40);
    for (Named& n : names) {
      // Names of 0 to 3 units from a few letters repeat often, which exercises the tie rule;
      // adding 0x3D0 moves a from 0x61 to 0x431, above the Latin letters.
      const size_t length = random() % 4;
      for (size_t k = 0; k < length; ++k)
        n.storage.push_back(char16_t(u'a' + random() % 3 + (random() % 5 == 0 ? 0x3D0 : 0)));
    }
    // Taken only after the names are filled, since growing a string can move its text.
    auto items = Items(names);
    auto want = Texts(items);
    std::sort(want.begin(), want.end(), [](const char16_t* a, const char16_t* b) {
      const std::u16string x(a), y(b);
      // The address breaks ties between equal names, so just one order is right and the lists can
      // be compared exactly.
      return x != y ? x < y : std::less<const char16_t*>()(a, b);
    });
    SortItemsByName(items, nullptr, 0, int32_t(items.size()) - 1);
    ASSERT_EQ(Texts(items), want) << "round " << round;
  }
}

}  // namespace
}  // namespace nivalo
