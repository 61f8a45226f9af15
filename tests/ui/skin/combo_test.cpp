#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/device_font.h"
#include "skin_fixture.h"
#include "support/fake_clock.h"
#include "ui/combo_box.h"
#include "ui/skin_form.h"

namespace nivalo::testing_support {
namespace {

// A combo box of 200 x 240 pixels: caption 24 high, arrow and scroll bar 20 wide; the list
// spans (10, 34)-(190, 250) and its scroll bar (190, 34)-(210, 250).
struct ComboTest : SkinTest {
  ComboTest() : combo(&device, RECT{10, 10, 210, 250}, &display, font.get(), 20, 24) {
    for (int i = 0; i < 100; ++i) names.push_back(u"Город " + std::u16string(1, u'А' + i % 32) +
                                                  std::u16string(1, u'0' + i / 10) +
                                                  std::u16string(1, u'0' + i % 10));
  }
  int Send(UiEvent e) {
    combo.ProcessEvent(&e);
    return e.handled;
  }
  void Tap(int32_t x, int32_t y) {
    Send(UiEvent::Press(x, y));
    Send(UiEvent::Release(x, y));
  }
  // Virtual mode over `names`, counting the item function's calls.
  void MakeVirtual(int32_t count) {
    combo.SetItemSource(count, [this](int32_t i) -> const std::u16string* {
      ++itemCalls;
      return i % 7 == 6 ? nullptr : &names[size_t(i)];
    });
  }
  int32_t RowY(int32_t row) {
    DropDownList& l = combo.List();
    return l.rect.top + l.Margin() + row * l.RowHeight() + 1;
  }

  ComboBox combo;
  std::vector<std::u16string> names;
  int itemCalls = 0;
};

TEST_F(ComboTest, ScrollBarGeometryThumbAndPaging) {
  MakeVirtual(100);
  DropDownList& list = combo.List();
  ListScrollBar& bar = list.ScrollBar();
  const int32_t rows = list.VisibleRows();
  ASSERT_EQ(rows, (216 - 5) / font->LineHeight());
  EXPECT_EQ(bar.Maximum(), 100);
  EXPECT_EQ(bar.Page(), rows);
  EXPECT_EQ(bar.UpArrow(), (RECT{190, 34, 210, 54}));
  EXPECT_EQ(bar.DownArrow(), (RECT{190, 230, 210, 250}));
  EXPECT_EQ(bar.Track(), (RECT{190, 54, 210, 230}));
  // One centimetre at 96 dots per inch, however many items.
  EXPECT_EQ(bar.MinimumThumbLength(), 37);
  const int32_t length = bar.Thumb().bottom - bar.Thumb().top;
  EXPECT_EQ(length, std::max(37, 176 * rows / 100));
  EXPECT_EQ(bar.Thumb().top, 54);
  EXPECT_EQ(bar.Thumb().left, 191);
  EXPECT_EQ(bar.Thumb().right, 209);

  Tap(15, 20);  // the caption opens the list
  ASSERT_TRUE(combo.IsOpen());
  EXPECT_EQ(combo.rect, (RECT{10, 10, 210, 250}));
  Tap(200, 240);  // down arrow: one row, the list stays open
  EXPECT_EQ(bar.GetFirst(), 1);
  EXPECT_TRUE(combo.IsOpen());
  EXPECT_EQ(bar.Thumb().top, 54 + (176 - length) * 1 / (100 - rows));
  Tap(200, 220);  // the track below the thumb: a page less one row
  EXPECT_EQ(bar.GetFirst(), 1 + rows - 1);
  Tap(200, 44);  // up arrow
  EXPECT_EQ(bar.GetFirst(), rows - 1);
  for (int i = 0; i < 40; ++i) Tap(200, 220);
  EXPECT_EQ(bar.GetFirst(), 100 - rows);  // never past the last page
  EXPECT_EQ(bar.Thumb().bottom, 230);
  Tap(200, 60);  // above the thumb
  EXPECT_EQ(bar.GetFirst(), 100 - rows - (rows - 1));
}

TEST_F(ComboTest, DraggingTheThumbScrollsToTheEnds) {
  MakeVirtual(100);
  ListScrollBar& bar = combo.List().ScrollBar();
  const int32_t rows = combo.List().VisibleRows();
  Tap(15, 20);
  Send(UiEvent::Press(200, 60));  // on the thumb, 6 below its top
  Send(UiEvent::Move(200, 230));
  EXPECT_EQ(bar.GetFirst(), 100 - rows);
  EXPECT_EQ(bar.Thumb().bottom, 230);
  Send(UiEvent::Move(200, 140));
  const int32_t middle = bar.GetFirst();
  EXPECT_GT(middle, 0);
  EXPECT_LT(middle, 100 - rows);
  Send(UiEvent::Move(200, 54));
  EXPECT_EQ(bar.GetFirst(), 0);  // the first row at the top of the track
  Send(UiEvent::Release(200, 54));
  EXPECT_TRUE(combo.IsOpen());
  // Outside the track a drag does nothing.
  Send(UiEvent::Press(200, 60));
  Send(UiEvent::Move(200, 300));
  EXPECT_EQ(bar.GetFirst(), 0);
  Send(UiEvent::Release(200, 60));
}

TEST_F(ComboTest, HoldingAnArrowRepeatsAfter330AndThenEvery50Milliseconds) {
  FakeClock clock(5000);
  MakeVirtual(100);
  ListScrollBar& bar = combo.List().ScrollBar();
  Tap(15, 20);
  Send(UiEvent::Press(200, 240));
  EXPECT_EQ(bar.GetFirst(), 1);
  struct {
    uint32_t at;
    int32_t first;
  } steps[] = {{100, 1}, {329, 1}, {330, 2}, {379, 2}, {380, 3}, {430, 4}, {600, 5}};
  for (const auto& s : steps) {
    clock.SetTick(5000 + s.at);
    combo.Draw();  // the repeat is evaluated as the list draws
    EXPECT_EQ(bar.GetFirst(), s.first) << s.at;
  }
  Send(UiEvent::Release(200, 240));
  clock.Advance(1000);
  combo.Draw();
  EXPECT_EQ(bar.GetFirst(), 5);
}

TEST_F(ComboTest, ReleasingOnARowSelectsItAndClosesTheList) {
  for (int i = 0; i < 30; ++i) combo.List().AddItem(names[size_t(i)]);
  combo.List().UpdateScrollRange();
  combo.SetDefaultText(u"Выберите город");
  combo.ToggleList(false);
  EXPECT_EQ(std::u16string(combo.Caption().Text()), u"Выберите город");
  Tap(15, 20);
  ASSERT_TRUE(combo.IsOpen());
  Tap(200, 240);  // scroll one row
  combo.Draw();   // the list takes its top row from the scroll bar
  Tap(50, RowY(2));
  EXPECT_FALSE(combo.IsOpen());
  EXPECT_EQ(combo.GetSelectedIndex(), 3);
  EXPECT_EQ(std::u16string(combo.Caption().Text()), names[3]);
  EXPECT_EQ(combo.rect, combo.CaptionRect());
  Tap(15, 20);
  Tap(15, 20);  // the caption closes an open list
  EXPECT_FALSE(combo.IsOpen());
}

TEST_F(ComboTest, KeysMoveTheSelectionAndTheActionKeyToggles) {
  for (int i = 0; i < 30; ++i) combo.List().AddItem(names[size_t(i)]);
  DropDownList& list = combo.List();
  UiEvent up = UiEvent::ListKey(kKeyUp);
  list.ProcessEvent(&up);
  EXPECT_EQ(list.Selected(), -1);
  list.MoveDown();
  EXPECT_EQ(list.Selected(), 0);  // from none, the first row
  list.MoveUp();
  EXPECT_EQ(list.Selected(), 0);  // nothing above the first row
  EXPECT_EQ(Send(UiEvent::KeyRepeat(kKeyDown)), 1);
  EXPECT_EQ(list.Selected(), 0);  // not pressed: counted, not moved
  combo.pressed = 1;              // what a form's capture does
  Send(UiEvent::KeyRepeat(kKeyDown));
  Send(UiEvent::KeyRepeat(kKeyDown));
  EXPECT_EQ(list.Selected(), 2);
  EXPECT_EQ(std::u16string(combo.Caption().Text()), names[2]);  // closed: caption follows
  Send(UiEvent::Step(-1));
  EXPECT_EQ(list.Selected(), 3);
  Send(UiEvent::Step(2));
  EXPECT_EQ(list.Selected(), 2);
  EXPECT_EQ(Send(UiEvent::Key(kKeyAction)), 1);
  EXPECT_TRUE(combo.IsOpen());
  EXPECT_EQ(Send(UiEvent::Key(kKeyAction)), 1);
  EXPECT_FALSE(combo.IsOpen());
  EXPECT_EQ(Send(UiEvent::Key(0)), 0);
  // Down to the bottom of the visible rows scrolls by one.
  combo.List().UpdateScrollRange();
  const int32_t rows = list.VisibleRows();
  while (list.Selected() < rows) list.MoveDown();
  EXPECT_EQ(list.Top(), 1);
  EXPECT_EQ(list.ScrollBar().GetFirst(), 1);
}

TEST_F(ComboTest, APressThatAnotherControlTakesClosesTheOpenList) {
  SkinForm form(RECT{0, 0, 239, 319}, &device, &display, nullptr);
  UiElement other(&device, RECT{0, 280, 100, 310});
  other.releaseHandler = RecordA;
  form.AddChild(&other);
  form.AddChild(&combo);
  for (int i = 0; i < 30; ++i) combo.List().AddItem(names[size_t(i)]);
  for (UiEvent e : {UiEvent::Press(15, 20), UiEvent::Release(15, 20)}) form.ProcessEvent(&e);
  ASSERT_TRUE(combo.IsOpen());
  EXPECT_EQ(form.CapturedChild(), &combo);
  for (UiEvent e : {UiEvent::Press(50, 290), UiEvent::Release(50, 290)}) form.ProcessEvent(&e);
  EXPECT_FALSE(combo.IsOpen());
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(form.CapturedChild(), &other);
}

TEST_F(ComboTest, AShortListDrawsAnInactiveBarThatKeepsItsLastRange) {
  for (int i = 0; i < 30; ++i) combo.List().AddItem(names[size_t(i)]);
  combo.List().UpdateScrollRange();
  combo.ToggleList(true);
  combo.Draw();
  EXPECT_TRUE(combo.List().ScrollBarShown());
  EXPECT_EQ(Pixel(200, 150) == 0xFFFF || Pixel(200, 150) == ColourTo565(0xC0C0C0), true);
  combo.List().ClearItems();
  for (int i = 0; i < 3; ++i) combo.List().AddItem(names[size_t(i)]);
  combo.Draw();
  EXPECT_FALSE(combo.List().ScrollBarShown());
  EXPECT_EQ(Pixel(200, 150), ColourTo565(0x808080));  // grey track
  EXPECT_EQ(combo.List().ScrollBar().Maximum(), 30);
}

TEST_F(ComboTest, VirtualListsAskOnlyForVisibleRowsAndSkipMissingOnes) {
  MakeVirtual(100);
  combo.SetItems(100);
  EXPECT_EQ(combo.GetSelectedIndex(), 0);
  EXPECT_EQ(std::u16string(combo.Caption().Text()), names[0]);
  combo.ToggleList(true);
  itemCalls = 0;
  combo.Draw();
  EXPECT_GT(itemCalls, 0);
  EXPECT_LE(itemCalls, combo.List().VisibleRows() + 2);  // not the whole list
  EXPECT_EQ(combo.SelectIndex(6, true), 1);  // selected, but the function has no item 6
  EXPECT_EQ(combo.Caption().Text(), nullptr);
  EXPECT_EQ(combo.SelectIndex(250, false), 0);
  EXPECT_EQ(combo.GetSelectedIndex(), -1);
  EXPECT_EQ(combo.SelectIndex(50, true), 1);
  EXPECT_EQ(combo.List().ScrollBar().GetFirst(), 50);
  combo.SetItems(20);  // a shorter result drops a selection beyond it
  EXPECT_EQ(combo.GetSelectedIndex(), 0);
  combo.SetDefaultText(u"Нет");
  combo.SetVirtual(false);  // the empty array: nothing selected
  EXPECT_EQ(combo.GetSelectedIndex(), -1);
  EXPECT_EQ(std::u16string(combo.Caption().Text()), u"Нет");
}

// Rows taller than the font (the skin's item height) are drawn as many as the list pages by:
// scrolled to its end, the list shows its last entry.
TEST_F(ComboTest, EveryRowTheListPagesByIsDrawnSoTheLastEntryCanBeSeen) {
  for (int32_t listHeight : {172, 165, 200, 121}) {
    SCOPED_TRACE(listHeight);
    ComboBox rows(&device, RECT{10, 10, 210, 10 + 48 + listHeight}, &display, font.get(), 20, 48);
    rows.SetItemHeight(40);
    std::vector<std::u16string> streets(9, u"улица");
    std::vector<int32_t> asked;
    rows.SetItemSource(9, [&](int32_t i) -> const std::u16string* {
      asked.push_back(i);
      return &streets[size_t(i)];
    });
    rows.ToggleList(true);
    rows.SelectIndex(8, true);
    asked.clear();
    rows.Draw();
    const int32_t page = rows.List().VisibleRows();
    ASSERT_GT(page, 0);
    EXPECT_EQ(int32_t(asked.size()), page);
    EXPECT_EQ(asked.back(), 8) << "the last entry is drawn";
  }
}

TEST_F(ComboTest, AListWithoutItemsNeverOpens) {
  combo.UpdateListState();
  EXPECT_FALSE(combo.IsOpen());
  Tap(15, 20);
  EXPECT_FALSE(combo.IsOpen());
  EXPECT_EQ(Send(UiEvent::Key(kKeyAction)), 1);
  EXPECT_FALSE(combo.IsOpen());
  combo.Draw();  // an empty closed combo box draws its caption and arrow only
  EXPECT_EQ(Pixel(100, 150), 0xFFFF);
}

// A search key's release opens the list and disables the key; the tap that a quick release
// brings after it goes to no control and must not close the list again: one quick tap gives
// what one slow press gives.
ComboBox* keyList = nullptr;
UiElement* keyItself = nullptr;
int32_t OpenListAndDisableKey(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  keyList->UpdateListState();
  keyItself->enabled = 0;
  return 0;
}

TEST_F(ComboTest, TheTapAfterAQuickReleaseLeavesTheListTheReleaseOpened) {
  for (bool quick : {false, true}) {
    SCOPED_TRACE(quick ? "quick tap" : "slow press");
    SkinForm form(RECT{0, 0, 239, 319}, &device, &display, nullptr);
    UiElement key(&device, RECT{0, 280, 100, 310});
    key.releaseHandler = OpenListAndDisableKey;
    keyList = &combo;
    keyItself = &key;
    form.AddChild(&combo);
    form.AddChild(&key);
    combo.ToggleList(false);
    MakeVirtual(3);
    std::vector<UiEvent> events = {UiEvent::Press(50, 290), UiEvent::Release(50, 290)};
    if (quick) events.push_back(UiEvent::Tap(50, 290));
    for (UiEvent e : events) form.ProcessEvent(&e);
    EXPECT_TRUE(combo.IsOpen());
  }
}

TEST_F(ComboTest, AutoOpenFollowsTheLimit) {
  MakeVirtual(3);
  combo.UpdateListState();  // fewer than the visible rows
  EXPECT_TRUE(combo.IsOpen());
  combo.SetAutoOpenLimit(3);
  combo.UpdateListState();
  EXPECT_FALSE(combo.IsOpen());
  combo.SetItems(2);
  combo.UpdateListState();
  EXPECT_TRUE(combo.IsOpen());
}

}  // namespace
}  // namespace nivalo::testing_support
