/*
 * Drives stylus events through a single element and then through a form with overlapping children.
 * An event travels by value into Send, is processed, and comes back as its handled count, so an
 * expectation of 0 means that nobody took it. Handlers such as RecordA append to the log behind
 * Calls(), which both fixtures share and therefore empty in their constructors. The element tests
 * cover hit testing, pressed state and geometry; the form tests add which child receives an event
 * and which one keeps the capture afterwards.
 */
#include <gtest/gtest.h>

#include "skin_fixture.h"
#include "ui/skin_form.h"
#include "ui/ui_element.h"

namespace nivalo::testing_support {
namespace {

struct ElementTest : ::testing::Test {
  ElementTest() : e(nullptr, RECT{10, 20, 50, 40}) {
    Calls().clear();
    e.userValue = 7;
  }
  // Takes a copy, so a test can pass a temporary. The factories' events start with a count of 0,
  // which makes the result the number of consumers.
  int Send(UiEvent ev) {
    e.ProcessEvent(&ev);
    return ev.handled;
  }
  UiElement e;
};

TEST_F(ElementTest, PressOnTheInclusiveEdgesCallsThePressHandlerWithItsWords) {
  e.pressHandler = RecordA;
  UiEvent ev = UiEvent::Press(50, 40);
  // Starting at 3 tells adding one apart from setting one: the element must leave 4, while the
  // handler, called before the addition, still sees 3.
  ev.handled = 3;
  e.ProcessEvent(&ev);
  EXPECT_EQ(ev.handled, 4);
  ASSERT_EQ(Calls().size(), 1u);
  const HandlerCall& c = Calls()[0];
  EXPECT_EQ(c.sender, &e);
  EXPECT_EQ(c.a, 50);        // x as first word
  EXPECT_EQ(c.handled, 3);   // the count before this element
  EXPECT_EQ(c.x, 50);
  EXPECT_EQ(c.y, 40);
  EXPECT_EQ(c.user, 7u);
  EXPECT_EQ(e.pressed, 1);
  EXPECT_EQ(e.stylusInside, 1u);
  // Right and bottom edges belong to the element: x = 50 and y = 40 hit, one unit further misses.
  EXPECT_EQ(Send(UiEvent::Press(51, 40)), 0);
  EXPECT_EQ(Send(UiEvent::Press(50, 41)), 0);
}

TEST_F(ElementTest, ReleaseOutsideCallsNothingAndClearsPressed) {
  e.releaseHandler = RecordA;
  EXPECT_EQ(Send(UiEvent::Press(20, 30)), 1);
  // x = 90 lies beyond the right edge at 50, so the release isn't counted, yet it must still reset
  // both state fields or the next release inside would look like a click.
  EXPECT_EQ(Send(UiEvent::Release(90, 30)), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(e.pressed, 0);
  EXPECT_EQ(e.stylusInside, 0u);
  // Without a press a release inside does nothing either.
  EXPECT_EQ(Send(UiEvent::Release(20, 30)), 0);
  EXPECT_TRUE(Calls().empty());
  Send(UiEvent::Press(20, 30));
  EXPECT_EQ(Send(UiEvent::Release(21, 31)), 1);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].x, 21);
}

TEST_F(ElementTest, LeavingCountsOnceAndHoldRunsOnlyWhileInside) {
  e.holdHandler = RecordB;
  // Tag 9 keeps these entries apart from those of RecordB, which carry tag 2 and are counted at
  // the end.
  e.moveHandler = [](UiElement*, int32_t, int32_t x, int32_t y) {
    Calls().push_back({nullptr, 0, 0, x, y, 0, 9});
  };
  EXPECT_EQ(Send(UiEvent::Hold(20, 30)), 0);  // no press yet
  Send(UiEvent::Press(20, 30));
  EXPECT_EQ(Send(UiEvent::Hold(20, 30)), 1);
  EXPECT_EQ(Send(UiEvent::Hold(21, 30)), 1);  // once per tick, no threshold
  EXPECT_EQ(Send(UiEvent::Move(25, 35)), 1);
  EXPECT_EQ(Calls().back().tag, 9);
  EXPECT_EQ(Calls().back().x, 25);
  EXPECT_EQ(Send(UiEvent::Move(200, 35)), 1);  // leaving
  EXPECT_EQ(Send(UiEvent::Move(210, 35)), 0);  // still outside
  EXPECT_EQ(Send(UiEvent::Hold(210, 35)), 0);
  EXPECT_EQ(Send(UiEvent::Move(22, 22)), 1);   // back inside
  EXPECT_EQ(Send(UiEvent::Move(22, 22, false)), 0);  // stylus up: not a drag
  EXPECT_EQ(Send(UiEvent::Hold(22, 22)), 1);
  // Three holds reach the handler: at (20,30), (21,30) and (22,22). The one before the press and
  // the one at x = 210 must leave no entry.
  int holds = 0;
  for (const HandlerCall& c : Calls()) holds += c.tag == 2;
  EXPECT_EQ(holds, 3);
}

TEST_F(ElementTest, TapsCountWithoutHandlerAndHiddenOrDisabledElementsIgnoreAll) {
  EXPECT_EQ(Send(UiEvent::Tap(10, 20)), 1);
  EXPECT_EQ(Send(UiEvent::Stylus(uiTapAlt, 10, 20)), 1);
  e.tapHandler = RecordC;
  EXPECT_EQ(Send(UiEvent::Tap(11, 21)), 1);
  // One entry for three counted taps, because the first two came before the handler was set.
  EXPECT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Send(UiEvent{11, 21, 11, 0}), 0);  // kind 11
  EXPECT_EQ(Send(UiEvent::Step(1)), 0);        // kind 10: not for the base
  e.visible = 0;
  EXPECT_EQ(Send(UiEvent::Tap(11, 21)), 0);
  EXPECT_EQ(Send(UiEvent::Press(11, 21)), 0);
  e.visible = 1;
  e.enabled = 0;
  EXPECT_EQ(Send(UiEvent::Press(11, 21)), 0);
  EXPECT_EQ(Calls().size(), 1u);
}

TEST_F(ElementTest, GeometrySlotsKeepTheSize) {
  // A negative width collapses the rectangle to its left edge, so right becomes 10 instead of 5.
  // Width 30 then gives right = 40, and the moves carry the size along: 100 + 30 = 130 and 5 + 20
  // = 25.
  e.SetWidth(-5);
  EXPECT_EQ(e.rect, (RECT{10, 20, 10, 40}));
  e.SetWidth(30);
  e.MoveX(100);
  e.MoveY(5);
  EXPECT_EQ(e.rect, (RECT{100, 5, 130, 25}));
  UiElement* base = &e;
  base->SetRect(RECT{1, 2, 3, 4});
  EXPECT_EQ(e.rect, (RECT{1, 2, 3, 4}));
}

// ---- Forms: routing and capture ---------------------------------------------------------

struct FormTest : ::testing::Test {
  // Children a and b overlap for x from 40 to 60 and y from 20 to 40; c stands apart. Each has its
  // own release handler, so the tag in the log names the child that was called.
  FormTest()
      : form(RECT{0, 0, 239, 319}, nullptr, nullptr, nullptr),
        a(nullptr, RECT{10, 10, 60, 40}),
        b(nullptr, RECT{40, 20, 100, 60}),
        c(nullptr, RECT{150, 150, 200, 200}) {
    Calls().clear();
    a.releaseHandler = RecordA;
    b.releaseHandler = RecordB;
    c.releaseHandler = RecordC;
    form.AddChild(&a);
    form.AddChild(&b);
    form.AddChild(&c);
  }
  int Send(UiEvent ev) {
    form.ProcessEvent(&ev);
    return ev.handled;
  }
  SkinForm form;
  UiElement a, b, c;
};

TEST_F(FormTest, TheChildAddedLastTakesAnOverlappingPressAndKeepsTheCapture) {
  // (50,30) lies in both a and b, so the order of adding decides.
  EXPECT_EQ(Send(UiEvent::Press(50, 30)), 1);
  EXPECT_EQ(form.CapturedChild(), &b);
  EXPECT_EQ(b.pressed, 1);
  EXPECT_EQ(a.pressed, 0);
  EXPECT_EQ(Send(UiEvent::Release(50, 30)), 1);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].tag, 2);
  // The holder keeps pressed after the release, with the stylus no longer inside.
  EXPECT_EQ(form.CapturedChild(), &b);
  EXPECT_EQ(b.pressed, 1);
  EXPECT_EQ(b.stylusInside, 0u);
}

TEST_F(FormTest, MovesWithTheStylusUpAndPressesOnEmptySpaceLeaveTheCapture) {
  b.moveHandler = [](UiElement*, int32_t, int32_t x, int32_t y) {
    Calls().push_back({nullptr, 0, 0, x, y, 0, 9});
  };
  Send(UiEvent::Press(90, 50));
  Send(UiEvent::Release(90, 50));
  // Drops the entry that b's release has just logged; otherwise the check for an empty log would
  // fail whatever the move did.
  Calls().clear();
  EXPECT_EQ(Send(UiEvent::Move(91, 51, false)), 0);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(Send(UiEvent::Press(220, 300)), 0);  // nobody there
  EXPECT_EQ(form.CapturedChild(), &b);
  EXPECT_EQ(Send(UiEvent::Press(160, 160)), 1);  // another control takes it over
  EXPECT_EQ(form.CapturedChild(), &c);
  EXPECT_EQ(b.pressed, 0);
  EXPECT_EQ(c.pressed, 1);
}

TEST_F(FormTest, ADragFromOneControlToAnotherCallsNoReleaseHandler) {
  Send(UiEvent::Press(15, 15));  // a alone
  EXPECT_EQ(form.CapturedChild(), &a);
  // (170,170) lies inside c, but the move goes to a, which holds the capture.
  EXPECT_EQ(Send(UiEvent::Move(170, 170)), 1);  // a counts its leaving
  EXPECT_EQ(a.stylusInside, 0u);
  Send(UiEvent::Release(170, 170));  // over c, which was never pressed
  EXPECT_TRUE(Calls().empty());
}

TEST_F(FormTest, ACapturingChildSeesEventsFirstAndTwiceWhenItDoesNotConsume) {
  // Static because a member function of a local class can't use the automatic variables around it.
  // The assignment below resets it when the test is repeated in one process.
  static int seen = 0;
  seen = 0;
  struct Counting : UiElement {
    using UiElement::UiElement;
    void ProcessEvent(UiEvent* e) override {
      ++seen;
      UiElement::ProcessEvent(e);
    }
  } first(nullptr, RECT{0, 0, 5, 5});
  first.capturesFirst = 1;
  form.AddChild(&first);
  Send(UiEvent::Press(1, 1));
  EXPECT_EQ(form.CapturedChild(), &first);
  seen = 0;
  // The point is outside the 5 by 5 child, which is offered the press early because of
  // capturesFirst, declines, and is offered it again as the child added last.
  EXPECT_EQ(Send(UiEvent::Press(45, 25)), 1);  // overlapping a and b: b wins
  EXPECT_EQ(seen, 2);                            // first, then again in the walk
  EXPECT_EQ(form.CapturedChild(), &b);
  seen = 0;
  // A hidden form must stop the event before even the early offer, hence a count of 0.
  form.visible = 0;
  EXPECT_EQ(Send(UiEvent::Press(1, 1)), 0);
  EXPECT_EQ(seen, 0);
}

TEST_F(FormTest, FindChildReturnsTheFirstOfAnId) {
  a.id = 4;
  b.id = 4;
  // Lookup by id favours the child added first, the opposite of the order for presses.
  EXPECT_EQ(form.FindChild(4), &a);
  EXPECT_EQ(form.FindChild(5), nullptr);
}

}  // namespace
}  // namespace nivalo::testing_support
