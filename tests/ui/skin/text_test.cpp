#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "draw/device_font.h"
#include "skin_fixture.h"
#include "support/fake_clock.h"
#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo::testing_support {
namespace {

using TextTest = SkinTest;

int32_t Width(DeviceFont& f, const char16_t* text, int n = 0) {
  int32_t w = 0, h = 0;
  f.MeasureTextExtent(text, n, &w, &h);
  return w;
}

TEST_F(TextTest, LineFeedsSplitIntoMeasuredLinesAndEmptyPiecesAddNothing) {
  TextControl t(&device, RECT{0, 0, 200, 100}, &display);
  t.SetFontRef(font.get());
  t.SetText(u"A\n\nB");
  ASSERT_TRUE(t.IsMultiLine());
  ASSERT_EQ(t.Lines().size(), 2u);
  EXPECT_EQ(t.MeasuredHeight(), t.Lines()[0].height + t.Lines()[1].height);
  EXPECT_EQ(t.MeasuredHeight(), 2 * font->LineHeight());

  // Cyrillic lines: each measured by itself, the widest gives the width.
  t.SetText(u"Москва\nСанкт-Петербург\n");
  ASSERT_EQ(t.Lines().size(), 2u);
  EXPECT_EQ(t.Lines()[1].length, 15);
  EXPECT_EQ(t.Lines()[1].width, Width(*font, u"Санкт-Петербург"));
  EXPECT_EQ(t.MeasuredWidth(), Width(*font, u"Санкт-Петербург"));
  EXPECT_GT(t.Lines()[1].width, t.Lines()[0].width);
}

TEST_F(TextTest, SettingTheOwnBufferAgainOnlyRecomputes) {
  TextControl t(&device, RECT{0, 0, 200, 100}, &display);
  t.SetFontRef(font.get());
  t.SetText(u"Улица");
  const char16_t* own = t.Text();
  const int32_t w = t.MeasuredWidth();
  EXPECT_GT(w, 0);
  t.SetText(own);
  EXPECT_EQ(t.Text(), own);  // not copied
  EXPECT_EQ(t.MeasuredWidth(), w);
  EXPECT_EQ(t.TextLength(), 5);
  t.SetText(own + 2);  // a tail of its own buffer
  EXPECT_EQ(std::u16string(t.Text()), u"ица");
  t.SetText(nullptr);
  EXPECT_EQ(t.Text(), nullptr);
  EXPECT_EQ(t.MeasuredWidth(), 0);
}

TEST_F(TextTest, BorrowedBuffersAreMeasuredAtEveryDraw) {
  char16_t buffer[20] = u"1";
  LabelControl label(&device, RECT{10, 10, 200, 40}, &display);
  label.SetFontRef(font.get());
  label.SetTextRef(buffer);
  label.Draw();
  const int narrow = CountNot(RECT{10, 10, 200, 40}, 0xFFFF);
  EXPECT_GT(narrow, 0);
  ClearBack(0xFFFFFF);
  std::u16string wide = u"1 234 км";
  std::copy(wide.begin(), wide.end(), buffer);
  buffer[wide.size()] = 0;
  label.Draw();
  EXPECT_GT(CountNot(RECT{10, 10, 200, 40}, 0xFFFF), narrow);
  EXPECT_EQ(label.MeasuredWidth(), 0);  // nothing cached for a borrowed text
}

TEST_F(TextTest, AlignmentsPlaceSingleLinesInTheRectangle) {
  // Right alignment puts the text against the right edge: no ink left of the middle.
  TextControl right(&device, RECT{0, 0, 199, 30}, &display);
  right.SetFontRef(font.get());
  right.hAlign = alignEnd;
  right.SetText(u"Да");
  right.Draw();
  EXPECT_EQ(CountNot(RECT{0, 0, 150, 30}, 0xFFFF), 0);
  EXPECT_GT(CountNot(RECT{151, 0, 199, 30}, 0xFFFF), 0);
  ClearBack(0xFFFFFF);
  LabelControl left(&device, RECT{0, 0, 199, 30}, &display);
  left.SetFontRef(font.get());
  left.SetText(u"Да");
  left.Draw();
  EXPECT_GT(CountNot(RECT{0, 0, 40, 30}, 0xFFFF), 0);
  EXPECT_EQ(CountNot(RECT{41, 0, 199, 30}, 0xFFFF), 0);
}

// A single line wider than its control is cut to the control's box and ends in "…", whatever
// the alignment: the longest start of the text that fits with it, found one character at a
// time here, trailing blanks dropped.
TEST_F(TextTest, ALineWiderThanItsBoxIsCutWithAnEllipsis) {
  const RECT box{20, 10, 99, 40};
  const std::u16string text = u"Центральная улица";
  const int32_t room = box.right - box.left;
  ASSERT_GT(Width(*font, text.c_str()), room);
  std::u16string expected = u"…";
  for (size_t n = 1; n < text.size(); ++n) {
    std::u16string start = text.substr(0, n);
    while (!start.empty() && start.back() == u' ') start.pop_back();
    if (Width(*font, (start + u"…").c_str()) <= room) expected = start + u"…";
  }
  ASSERT_GT(expected.size(), 3u);
  const RECT screen{0, 0, 239, 319};
  for (int32_t align : {alignStart, alignCentre, alignEnd}) {
    SCOPED_TRACE(align);
    ClearBack(0xFFFFFF);
    TextControl t(&device, box, &display);
    t.SetFontRef(font.get());
    t.hAlign = align;
    t.SetText(text.c_str());
    t.Draw();
    const int inside = CountNot(box, 0xFFFF);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(CountNot(screen, 0xFFFF), inside) << "drawn outside the box";
    if (align != alignStart) continue;
    // The same pixels as the cut text drawn by itself in a box with room for it.
    std::vector<uint16_t> cut;
    for (int32_t y = box.top; y <= box.bottom; ++y)
      for (int32_t x = box.left; x <= box.right; ++x) cut.push_back(Pixel(x, y));
    ClearBack(0xFFFFFF);
    TextControl whole(&device, RECT{box.left, box.top, 239, box.bottom}, &display);
    whole.SetFontRef(font.get());
    whole.hAlign = alignStart;
    whole.SetText(expected.c_str());
    whole.Draw();
    size_t i = 0, differ = 0;
    for (int32_t y = box.top; y <= box.bottom; ++y)
      for (int32_t x = box.left; x <= box.right; ++x) differ += Pixel(x, y) != cut[i++];
    EXPECT_EQ(differ, 0u);
  }
  // A box with no room even for "…" shows nothing.
  ClearBack(0xFFFFFF);
  TextControl tiny(&device, RECT{20, 10, 22, 40}, &display);
  tiny.SetFontRef(font.get());
  tiny.SetText(text.c_str());
  tiny.Draw();
  EXPECT_EQ(CountNot(screen, 0xFFFF), 0);
}

// Where a cut falls: a text exactly as wide as its box is drawn whole, and a cut that ends at a
// blank drops the blank, the "…" follows the word. Each is drawn as the text shown drawn by
// itself in a box with room for it.
TEST_F(TextTest, ATextAsWideAsItsBoxIsWholeAndACutAtABlankDropsTheBlank) {
  struct Case {
    const char16_t* text;
    const char16_t* roomFor;  // the box is as wide as this
    const char16_t* shown;
  };
  const Case cases[] = {
      {u"Центральная", u"Центральная", u"Центральная"},
      {u"Центральная улица", u"Центральная …", u"Центральная…"},
  };
  ASSERT_GT(Width(*font, u"Центральная у…"), Width(*font, u"Центральная …"));
  auto pixels = [&](const RECT& r) {
    std::vector<uint16_t> out;
    for (int32_t y = r.top; y <= r.bottom; ++y)
      for (int32_t x = r.left; x <= r.right; ++x) out.push_back(Pixel(x, y));
    return out;
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    const Case& c = cases[i];
    const RECT box{20, 10, 20 + Width(*font, c.roomFor), 40};
    const RECT wide{box.left, box.top, 239, box.bottom};
    ClearBack(0xFFFFFF);
    TextControl t(&device, box, &display);
    t.SetFontRef(font.get());
    t.hAlign = alignStart;
    t.SetText(c.text);
    t.Draw();
    const std::vector<uint16_t> drawn = pixels(wide);
    ClearBack(0xFFFFFF);
    TextControl whole(&device, wide, &display);
    whole.SetFontRef(font.get());
    whole.hAlign = alignStart;
    whole.SetText(c.shown);
    whole.Draw();
    EXPECT_GT(CountNot(wide, 0xFFFF), 0);
    EXPECT_TRUE(pixels(wide) == drawn);
  }
}

TEST_F(TextTest, ProgressBarClampsAndShowsItsPercentage) {
  ProgressBar bar(&device, RECT{0, 0, 100, 20}, &display);
  bar.SetFontRef(font.get());
  bar.SetValue(150);
  EXPECT_EQ(bar.Value(), 100);
  bar.Draw();
  EXPECT_EQ(std::u16string(bar.Text()), u"100 %");
  bar.SetValue(-4);
  EXPECT_EQ(bar.Value(), 0);
  ClearBack(0x00FF00);
  bar.Draw();
  EXPECT_EQ(std::u16string(bar.Text()), u"0 %");
  int filled = 0;  // the fill colour 0xFF0000 is COLORREF blue
  for (int x = 0; x <= 100; ++x) filled += Pixel(x, 10) == 0x001F;
  EXPECT_EQ(filled, 0);  // nothing filled in the fill colour
  bar.SetValue(50);
  bar.Draw();
  EXPECT_EQ(Pixel(25, 3), 0x001F);
  EXPECT_EQ(Pixel(75, 3), 0xFFFF);
}

// ---- Buttons ----------------------------------------------------------------------------------

TEST_F(TextTest, ButtonsShowThePressedFrameWhileTheStylusIsInside) {
  auto strip = MakeStrip(20, 10, {0x0000FF, 0x00FF00});
  Button b(&device, RECT{30, 40, 0, 0}, &display, strip.get(), 20, 10);
  EXPECT_EQ(b.rect, (RECT{30, 40, 49, 49}));
  b.Draw();
  EXPECT_EQ(Pixel(35, 45), 0xF800);
  EXPECT_EQ(Pixel(30, 40), 0xFFFF);  // keyed corner
  UiEvent press = UiEvent::Press(35, 45);
  b.ProcessEvent(&press);
  b.Draw();
  EXPECT_EQ(Pixel(35, 45), 0x07E0);
  UiEvent away = UiEvent::Move(100, 100);
  b.ProcessEvent(&away);
  b.Draw();
  EXPECT_EQ(Pixel(35, 45), 0xF800);

  Button whole(&device, RECT{100, 40, 0, 0}, &display, strip.get(), 0, 0);
  EXPECT_EQ(whole.rect, (RECT{100, 40, 139, 49}));
  UiEvent p2 = UiEvent::Press(105, 45);
  whole.ProcessEvent(&p2);
  whole.Draw();
  EXPECT_EQ(Pixel(105, 45), 0xF800);  // never a pressed frame
  EXPECT_EQ(Pixel(125, 45), 0x07E0);
}

TEST_F(TextTest, AButtonWithoutItsImageStillDrawsItsText) {
  Button b(&device, RECT{0, 0, 100, 30}, &display, u"\\no\\such\\image.png", 20, 10);
  b.SetFontRef(font.get());
  b.SetText(u"Текст");
  EXPECT_FALSE(b.HasImage());
  b.Draw();
  EXPECT_GT(CountNot(RECT{0, 0, 100, 30}, 0xFFFF), 0);
  ClearBack(0xFFFFFF);
  Button none(&device, RECT{0, 0, 100, 30}, &display, -1, 20, 10);
  none.SetFontRef(font.get());
  none.SetText(u"Текст");
  none.Draw();
  EXPECT_GT(CountNot(RECT{0, 0, 100, 30}, 0xFFFF), 0);
  // Nothing else of it is drawn: the caption alone stays inside its rectangle.
  EXPECT_EQ(CountNot(RECT{101, 0, 239, 319}, 0xFFFF), 0);
  ClearBack(0xFFFFFF);
  none.visible = 0;
  none.Draw();
  EXPECT_EQ(CountNot(RECT{0, 0, 100, 30}, 0xFFFF), 0);
}

TEST_F(TextTest, StateButtonsCycleOnReleaseAndCallTheNewStatesHandler) {
  auto strip = MakeStrip(10, 10, {0x0000FF, 0x00FF00, 0xFF0000});
  StateButton s(&device, RECT{0, 0, 0, 0}, &display, strip.get(), 10, 10, 3);
  s.stateHandlers = {RecordA, RecordB, RecordC};
  s.pressHandler = RecordA;  // a state button calls no press handler
  for (int i = 0; i < 3; ++i) {
    UiEvent p = UiEvent::Press(5, 5), r = UiEvent::Release(5, 5);
    s.ProcessEvent(&p);
    EXPECT_EQ(p.handled, 1);
    s.ProcessEvent(&r);
    EXPECT_EQ(r.handled, 1);
  }
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].tag, 2);
  EXPECT_EQ(Calls()[1].tag, 3);
  EXPECT_EQ(Calls()[2].tag, 1);
  EXPECT_EQ(Calls()[2].user, 0u);
  EXPECT_EQ(s.currentState, 0u);
  // Released outside: the state still advances, no handler runs.
  UiEvent p = UiEvent::Press(5, 5), r = UiEvent::Release(50, 50);
  s.ProcessEvent(&p);
  s.ProcessEvent(&r);
  EXPECT_EQ(s.currentState, 1u);
  EXPECT_EQ(r.handled, 0);
  EXPECT_EQ(Calls().size(), 3u);
  s.Draw();
  EXPECT_EQ(Pixel(5, 5), 0x07E0);
  // A handler table shorter than the states is not read past its end.
  s.stateHandlers.resize(1);
  UiEvent p3 = UiEvent::Press(5, 5), r3 = UiEvent::Release(5, 5);
  s.ProcessEvent(&p3);
  s.ProcessEvent(&r3);
  EXPECT_EQ(s.currentState, 2u);
  EXPECT_EQ(Calls().size(), 3u);
}

// ---- Text panels ------------------------------------------------------------------------------

TEST_F(TextTest, PanelsSplitFitAndRenderOnlyOnChange) {
  TextPanel panel(&device, RECT{0, 0, 10, 10}, &display);
  panel.CreateFont(DejaVuSansPath().c_str(), 42, 0x9B0000);
  panel.SetUseSurface(true);
  panel.SetText(u"\n");
  EXPECT_TRUE(panel.Lines().empty());
  EXPECT_EQ(panel.TextWidth(), 0);
  EXPECT_EQ(panel.TextHeight(), 0);
  panel.SetAutoFit(true);
  panel.SetSize(200, 120);
  const char16_t* text = u"Кафе «Пушкинъ»\nТверской бульвар, 26А\nоткрыто круглосуточно";
  panel.SetText(text);
  const uint32_t renders = panel.RenderCount();
  EXPECT_GE(renders, 1u);
  ASSERT_EQ(panel.Lines().size(), 3u);
  EXPECT_LE(panel.TextWidth(), 200);
  EXPECT_LT(panel.GetFont()->LineHeight(), 42);  // shrunk to fit the box
  int32_t widest = 0;
  for (const TextLine& l : panel.Lines()) widest = std::max(widest, l.width);
  EXPECT_EQ(panel.TextWidth(), widest);
  EXPECT_EQ(panel.rect.right - panel.rect.left, panel.TextWidth());  // sized to the text
  ASSERT_NE(panel.OwnSurface(), nullptr);
  EXPECT_EQ(panel.OwnSurface()->GetWidth(), panel.TextWidth());
  panel.SetText(text);
  EXPECT_EQ(panel.RenderCount(), renders);
  panel.SetText(u"Другое");
  EXPECT_GT(panel.RenderCount(), renders);
  panel.SetText(panel.Text() + 3);  // a tail of its own text
  EXPECT_EQ(std::u16string(panel.Text()), u"гое");
}

TEST_F(TextTest, PanelTimerShowsThenFadesAndHides) {
  FakeClock clock(1000);
  TextPanel panel(&device, RECT{0, 0, 10, 10}, &display);
  panel.SetShowTime(5000);
  panel.SetAlpha(200);
  panel.StartTimer();
  EXPECT_FALSE(panel.Tick());
  clock.Advance(5000);
  EXPECT_FALSE(panel.Tick());
  clock.Advance(500);
  EXPECT_TRUE(panel.Tick());
  EXPECT_EQ(panel.Alpha(), 100);  // half way through the fade
  panel.StartTimer();             // restarting returns to the full opacity
  EXPECT_EQ(panel.Alpha(), 200);
  clock.Advance(6001);
  EXPECT_TRUE(panel.Tick());
  EXPECT_EQ(panel.visible, 0);
  EXPECT_EQ(panel.Alpha(), 200);
  EXPECT_FALSE(panel.Tick());
}

TEST_F(TextTest, BubblesOpenBelowAboveOrCentredWithoutPointer) {
  InfoTextPanel bubble(&device, RECT{0, 0, 100, 40}, &display);
  const RECT bounds{0, 0, 239, 319};
  bubble.Layout(POINT{120, 50}, bounds);
  EXPECT_TRUE(bubble.HasPointer());
  EXPECT_EQ(bubble.rect, (RECT{70, 72, 170, 112}));  // below: 50 + 20 + 2
  EXPECT_EQ(bubble.Triangle()[1], (POINT{120, 50}));
  EXPECT_EQ(bubble.Triangle()[0], (POINT{110, 72}));
  EXPECT_EQ(bubble.Outline()[0], (POINT{170, 72}));
  bubble.Layout(POINT{120, 300}, bounds);  // near the bottom: above the point
  EXPECT_TRUE(bubble.HasPointer());
  EXPECT_EQ(bubble.rect.bottom, 300 - 20 - 2);
  EXPECT_EQ(bubble.Triangle()[0].y, bubble.rect.bottom);
  bubble.Layout(POINT{235, 160}, RECT{0, 130, 239, 190});  // neither fits
  EXPECT_FALSE(bubble.HasPointer());
  EXPECT_EQ(bubble.rect.top, 160 - 20);
  EXPECT_EQ(bubble.rect.left, 239 - 100 - 2);  // kept inside on the right
  bubble.Layout(POINT{5, 50}, bounds);
  EXPECT_EQ(bubble.rect.left, 2);
  EXPECT_EQ(bubble.Triangle()[0].x, 2);  // the pointer base stays on the bubble
}

// A map area between a plate above and a panel below, too short for the bubble with its pointer
// on either side of the point: the bubble lies whole inside the area, clear of both, wherever
// the point lies in it.
TEST_F(TextTest, ABubbleInAShortAreaStaysClearOfThePanels) {
  InfoTextPanel bubble(&device, RECT{0, 0, 100, 40}, &display);
  const RECT area{0, 120, 239, 180};  // the plate ends at row 119, the panel starts at row 181
  for (int32_t y : {178, 175, 160, 150, 130, 122}) {
    SCOPED_TRACE(y);
    bubble.Layout(POINT{120, y}, area);
    EXPECT_FALSE(bubble.HasPointer());
    EXPECT_EQ(bubble.rect.bottom - bubble.rect.top, 40);
    EXPECT_GE(bubble.rect.top, area.top);
    EXPECT_LE(bubble.rect.bottom, area.bottom);
  }
}

}  // namespace
}  // namespace nivalo::testing_support
