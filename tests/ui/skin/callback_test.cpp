/*
 * Checks the path from a command name to the handler a control runs. A test registers handlers
 * under names, looks them up, and stores the result in a control's release or hold slot. It then
 * feeds the control press, hold and release events, directly or through a form. Effects are read
 * back from a counter bound to the handler or from the shared call record, where RecordA appears
 * as tag 1 and RecordB as tag 2.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/tracer.h"
#include "skin_fixture.h"
#include "support/temp_folder.h"
#include "ui/callback_registry.h"
#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo::testing_support {
namespace {

struct CallbackTest : ::testing::Test {
  // The call record is not a member of the fixture, so it is emptied here; otherwise the counts
  // and indexes below would include calls from earlier tests.
  CallbackTest() { Calls().clear(); }
  CallbackRegistry reg;
};

// A handler bound to an object: counts the releases it gets on that object.
int32_t CountOn(void* counter, UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t user) {
  *static_cast<uint32_t*>(counter) += user;
  return 0;
}

// Each entry calls its handler on the object it was registered with; the same function on two
// objects is two handlers, found by their names.
TEST_F(CallbackTest, EntriesCarryTheirObject) {
  uint32_t first = 0, second = 0;
  reg.Register(u"callBackFirst", UiHandler(&CountOn, &first));
  reg.Register(u"callBackSecond", UiHandler(&CountOn, &second));
  EXPECT_EQ(reg.Find(u"callBackFirst"), UiHandler(&CountOn, &first));
  EXPECT_NE(reg.Find(u"callBackFirst"), reg.Find(u"callBackSecond"));
  UiElement button(nullptr, RECT{0, 0, 20, 20});
  // CountOn adds the user value to its object, so one release must leave second at 5 and first at
  // 0. A count of 1 would not show that the value was passed on.
  button.userValue = 5;
  button.releaseHandler = reg.Find(u"callBackSecond");
  UiEvent press = UiEvent::Press(10, 10), release = UiEvent::Release(10, 10);
  button.ProcessEvent(&press);
  button.ProcessEvent(&release);
  EXPECT_EQ(first, 0u);
  EXPECT_EQ(second, 5u);
}

TEST_F(CallbackTest, FirstOfEqualNamesExactCaseAndEmptyNames) {
  reg.Register(u"callBackPlus", RecordA);
  reg.Register(u"callBackPlus", RecordB);
  reg.Register(u"", RecordC);
  EXPECT_EQ(reg.Find(u"callBackPlus"), &RecordA);
  EXPECT_EQ(reg.Find(u"callbackplus"), nullptr);
  EXPECT_EQ(reg.Find(u"callBackPlu"), nullptr);
  EXPECT_EQ(reg.Find(u"callBackPlusX"), nullptr);
  // An empty name takes a slot, hence the size of 3, but cannot be looked up. The duplicate also
  // keeps its slot, although Find returns the earlier entry.
  EXPECT_EQ(reg.Find(u""), nullptr);
  EXPECT_EQ(reg.size(), 3u);
}

TEST_F(CallbackTest, TablesRegisterUntilTheFirstNullName) {
  // The null name in the first entry ends the table at once, so "late" is not registered and the
  // size stays 0.
  const CallbackTableEntry empty[] = {{nullptr, RecordA}, {u"late", RecordB}};
  reg.RegisterTable(empty);
  reg.RegisterTable(nullptr);
  EXPECT_EQ(reg.size(), 0u);
  const CallbackTableEntry table[] = {
      {u"callBackZoomIn", RecordA}, {u"callBackZoomOut", RecordB}, {nullptr, nullptr}};
  reg.RegisterTable(table);
  EXPECT_EQ(reg.Find(u"callBackZoomOut"), &RecordB);
  EXPECT_EQ(reg.size(), 2u);
}

TEST_F(CallbackTest, AnUnknownNameIsLoggedOnceAndItsControlDoesNothing) {
  TempFolder folder;
  const std::u16string log = folder.device() + u"tracer.txt";
  ASSERT_NE(TracerOpen(log.c_str()), nullptr);
  UiElement button(nullptr, RECT{0, 0, 20, 20});
  button.releaseHandler = reg.FindOrReport(u"callBackNoSuchThing");
  EXPECT_EQ(reg.FindOrReport(u"callBackNoSuchThing"), nullptr);
  EXPECT_EQ(reg.FindOrReport(u""), nullptr);
  // The log is closed before it is read back, so the count is taken from a finished file.
  TracerClose();
  const std::string text = folder.ReadFile("tracer.txt");
  size_t count = 0;
  for (size_t at = text.find("callBackNoSuchThing"); at != std::string::npos;
       at = text.find("callBackNoSuchThing", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << text;
  UiEvent press = UiEvent::Press(5, 5), release = UiEvent::Release(5, 5);
  button.ProcessEvent(&press);
  button.ProcessEvent(&release);
  EXPECT_EQ(release.handled, 0);  // no handler: the release is not consumed
}

TEST_F(CallbackTest, ControlsCallTheirCommandsByName) {
  reg.Register(u"callBackPlus", RecordA);
  reg.Register(u"callBackShowForm", RecordB);
  SkinForm form(RECT{0, 0, 100, 100}, nullptr, nullptr, nullptr);
  UiElement plus(nullptr, RECT{0, 0, 40, 40}), show(nullptr, RECT{50, 50, 90, 90});
  plus.releaseHandler = reg.Find(u"callBackPlus");
  plus.holdHandler = reg.Find(u"callBackPlus");
  show.releaseHandler = reg.Find(u"callBackShowForm");
  show.userValue = 9;
  form.AddChild(&plus);
  form.AddChild(&show);
  for (UiEvent e : {UiEvent::Press(60, 60), UiEvent::Release(61, 62), UiEvent::Press(10, 10),
                    UiEvent::Hold(10, 10), UiEvent::Release(11, 11)})
    form.ProcessEvent(&e);
  // The release at (61, 62) lands on show and gives the first call. On plus, the hold and the
  // release after it each give one, so a hold does not suppress the release.
  ASSERT_EQ(Calls().size(), 3u);
  EXPECT_EQ(Calls()[0].tag, 2);
  EXPECT_EQ(Calls()[0].user, 9u);
  EXPECT_EQ(Calls()[0].x, 61);
  EXPECT_EQ(Calls()[0].y, 62);
  EXPECT_EQ(Calls()[1].tag, 1);
  EXPECT_EQ(Calls()[1].sender, &plus);
  EXPECT_EQ(Calls()[2].tag, 1);
}

}  // namespace
}  // namespace nivalo::testing_support
