/*
 * Checks how the screen manager turns numbers, times, fixes and satellites into text, and how it
 * runs forms, modes and indicators. Values go in through SetValue, SetSatellites or UpdateFromFix,
 * are formatted into named buffers, and are read back by name or through controls bound to those
 * buffers. Later tests build forms by hand, give them to the manager and look at control state or
 * at pixels of the back buffer. The image cache, the variable registry and the host's data slots
 * outlive a single test, so tests that fill the cache or a slot empty it again at their end.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "app/plugin_manager.h"
#include "app/translator.h"
#include "display/image_cache.h"
#include "display/sprite.h"
#include "platform/clock.h"
#include "platform/png_file.h"
#include "platform/text.h"
#include "skin_fixture.h"
#include "support/gps_fix.h"
#include "support/temp_folder.h"
#include "ui/callback_registry.h"
#include "ui/combo_box.h"
#include "ui/screen_manager.h"
#include "ui/screen_variable.h"
#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo::testing_support {
namespace {

// ---- Formats ----------------------------------------------------------------------------------

struct DistanceCase {
  int32_t metres;
  // The expected text includes a leading space for one-digit kilometres, which keeps " 1.2 км" as
  // wide as "10.0 км".
  const char16_t* shown;
};

TEST(ScreenFormats, DistancesDurationsAndTimesOfDay) {
  // The steps change with the range. Up to 50 the metres are exact, 51 to 100 show 50, and from
  // 101 they are cut to hundreds, so 999 gives 900. From 1000 one decimal is rounded, which turns
  // 9999 into 10.0, and from 10000 whole kilometres are rounded, so 15600 gives 16.
  const DistanceCase distances[] = {
      {0, u"0 м"},        {37, u"37 м"},       {50, u"50 м"},       {51, u"50 м"},
      {75, u"50 м"},      {100, u"50 м"},      {101, u"100 м"},     {999, u"900 м"},
      {1000, u" 1.0 км"}, {1234, u" 1.2 км"},  {9999, u"10.0 км"},  {10000, u"10 км"},
      {15600, u"16 км"},  {123456, u"123 км"},
  };
  char16_t out[20];
  for (const DistanceCase& c : distances) {
    FormatScreenDistance(c.metres, out, 20);
    EXPECT_EQ(std::u16string(out), c.shown) << c.metres;
  }
  // Without seconds the value is cut to whole minutes, not rounded: 3599 is 59 minutes and 59
  // seconds and shows 00:59. Hours don't wrap at a day or at two digits.
  struct {
    uint32_t seconds;
    const char16_t* shown;
  } durations[] = {{0, u"00:00"}, {59, u"00:00"}, {3599, u"00:59"}, {3600, u"01:00"},
                   {36000 + 600, u"10:10"}, {360000, u"100:00"}};
  for (const auto& c : durations) {
    FormatScreenDuration(c.seconds, out, 20, false);
    EXPECT_EQ(std::u16string(out), c.shown) << c.seconds;
  }
  // 3661 = 3600 + 60 + 1, so each of the three fields must show 01.
  FormatScreenDuration(3661, out, 20, true);
  EXPECT_EQ(std::u16string(out), u"01:01:01");
}

struct ScreenTest : SkinTest {
  ScreenTest() : sm(&device, &display, callbacks) {}
  // Returns a copy, so a text saved before a write can be compared with the buffer after it.
  std::u16string Var(const char16_t* name) { return sm.FindBuiltInBuffer(name); }
  // Declared before the manager because members are constructed in that order and the manager's
  // constructor receives it.
  CallbackRegistry callbacks;
  ScreenManager sm;
};

// Each id takes its one kind of value: a duration is not a distance, a number not a text.
template <typename Id, typename Value>
constexpr bool kWrites = requires(ScreenManager& m, Id id, Value v) { m.SetValue(id, v); };
// These checks run at compile time: a wrong overload set stops the build instead of failing a
// test.
static_assert(kWrites<NumberValueId, int32_t> && kWrites<TextValueId, const char16_t*> &&
              kWrites<TimeOfDayValueId, platform::SystemTime> && kWrites<DurationValueId, Seconds>);
static_assert(!kWrites<DurationValueId, uint32_t> && !kWrites<NumberValueId, Seconds>);
// Both types would convert to int32_t implicitly. Refusing them keeps a fractional speed from
// being cut, or a large unsigned value from turning negative, without notice.
static_assert(!kWrites<NumberValueId, uint32_t> && !kWrites<NumberValueId, float>);
static_assert(kWrites<DistanceValueId, Metres> && !kWrites<DistanceValueId, int32_t> &&
              !kWrites<NumberValueId, Metres>);
static_assert(!kWrites<NumberValueId, const char16_t*> && !kWrites<TextValueId, int32_t>);
// A bare integer isn't accepted as an id either, so swapped arguments don't compile.
static_assert(!kWrites<TimeOfDayValueId, Seconds> && !kWrites<int32_t, int32_t>);

TEST_F(ScreenTest, SetValueWritesEachKindOfVariable) {
  sm.SetValue(valueSpeed, 87);
  sm.SetValue(valueRouteSpeed, -3);
  sm.SetValue(valueComPort, 10);
  sm.SetValue(valueStickToRoad, 1);
  sm.SetValue(valueDistRouteFinish, Metres{999});
  sm.SetValue(valueDistRoutePos, Metres{1234});
  // The fields follow the Windows order, with the day of the week (4) before the day (17). Hour 7
  // and minute 5 give 07:05; the 9 seconds aren't shown.
  sm.SetValue(valueTimeCurrent, platform::SystemTime{2026, 12, 4, 17, 7, 5, 9, 0});
  sm.SetValue(valueTimeRouteRemain, Seconds{3599});
  sm.SetValue(valueStreetNext, u"Тверская улица");
  sm.SetValue(valueReceiverStatus, u"GPS");
  EXPECT_EQ(Var(u"@SPEED@"), u"87");
  EXPECT_EQ(Var(u"@ROUTESPEED@"), u"-3");
  EXPECT_EQ(Var(u"@COM_PORT@"), u"10");
  EXPECT_EQ(Var(u"@STICK_TO_ROAD@"), u"1");
  EXPECT_EQ(Var(u"@DIST_ROUTEFINISH@"), u"900 м");
  EXPECT_EQ(Var(u"@DIST_ROUTEPOS@"), u" 1.2 км");
  EXPECT_EQ(Var(u"@TIME_CURRENT@"), u"07:05");
  EXPECT_EQ(Var(u"@TIME_ROUTEREMAIN@"), u"00:59");
  EXPECT_EQ(Var(u"@STREET_NEXT@"), u"Тверская улица");
  EXPECT_EQ(Var(u"@RECEIVER_STATUS@"), u"GPS");
  // Clearing empties the route and street values only.
  sm.ClearValue(valueDistRoutePos);
  sm.ClearValue(valueStreetNext);
  sm.ClearValue(valueTimeRouteRemain);
  // Speed and receiver status belong to neither the route nor the street, so these two calls must
  // change nothing and 87 and GPS stay.
  sm.ClearValue(valueSpeed);
  sm.ClearValue(valueReceiverStatus);
  EXPECT_EQ(Var(u"@DIST_ROUTEPOS@"), u"");
  EXPECT_EQ(Var(u"@STREET_NEXT@"), u"");
  EXPECT_EQ(Var(u"@TIME_ROUTEREMAIN@"), u"");
  EXPECT_EQ(Var(u"@SPEED@"), u"87");
  EXPECT_EQ(Var(u"@RECEIVER_STATUS@"), u"GPS");
  // A null text is the way to empty a value that ClearValue leaves alone.
  sm.SetValue(valueReceiverStatus, nullptr);
  EXPECT_EQ(Var(u"@RECEIVER_STATUS@"), u"");
  // Unknown ids do nothing; 0 is not the id of the variables that fixes write.
  const std::u16string satellites = Var(u"@ALL_SATELLITES@");
  // The satellite count is written from satellite data and has no id of its own. If 0 were taken
  // for its id, the text saved above would be replaced by 87 or W.
  sm.SetValue(NumberValueId{0}, 87);
  sm.SetValue(TextValueId{0}, u"W");
  sm.SetValue(NumberValueId{26}, 87);
  EXPECT_EQ(Var(u"@ALL_SATELLITES@"), satellites);
}

TEST_F(ScreenTest, PositionsAndSpeedsFromFixes) {
  // The fraction of a degree becomes minutes and seconds: 0.6175 * 60 = 37.05 minutes, and 0.05 *
  // 60 = 3 seconds. The sign stands before the degrees. 59.999999f is already 60 as a float, since
  // neighbours there lie about 0.000004 apart. Speeds are cut, so 99.99 shows 99.
  struct {
    float latitude, longitude, speed;
    const char16_t *lat, *lon, *shownSpeed;
  } cases[] = {
      {55.75f, 37.6175f, 42.8f, u"55°45'00\"", u"37°37'03\"", u"42"},
      {-33.5f, -70.25f, 0.4f, u"-33°30'00\"", u"-70°15'00\"", u"0"},
      {0.0f, 0.0f, 130.0f, u"0°00'00\"", u"0°00'00\"", u"130"},
      {59.999999f, 179.5f, 99.99f, u"60°00'00\"", u"179°30'00\"", u"99"},
  };
  for (const auto& c : cases) {
    // FixAt takes the longitude first, unlike the order of the table.
    const GpsFix fix = testing_support::FixAt(c.longitude, c.latitude).Speed(c.speed);
    sm.UpdateFromFix(&fix);
    EXPECT_EQ(Var(u"@LATITUDE@"), c.lat);
    EXPECT_EQ(Var(u"@LONGITUDE@"), c.lon);
    EXPECT_EQ(Var(u"@SPEED@"), c.shownSpeed);
  }
}

TEST_F(ScreenTest, OutsideTextsAreCutToTheirBuffersAtAWholeCharacter) {
  // A street name from a map, longer than the 128-character buffer.
  std::u16string street(300, u'ж');
  sm.SetValue(valueStreetCurrent, street.c_str());
  // One unit of the 128 is kept for the terminator, which leaves 127 letters of one UTF-16 unit
  // each.
  EXPECT_EQ(Var(u"@STREET_CURRENT@"), street.substr(0, 127));
  // A city name whose cut would fall inside a surrogate pair loses the whole character.
  std::u16string city(30, u'a');
  // The pair occupies units 30 and 31 while 31 units fit, so a plain cut would keep its first half
  // alone. Dropping both leaves the 30 letters.
  city += u"\U0001F600tail";
  sm.SetValue(valueSelectedCity, city.c_str());
  EXPECT_EQ(Var(u"@SELECTED_CITY@"), std::u16string(30, u'a'));
  city = std::u16string(29, u'a') + u"\U0001F600";
  sm.SetValue(valueSelectedCity, city.c_str());
  EXPECT_EQ(Var(u"@SELECTED_CITY@"), city);  // 31 units fit whole
  sm.SetValue(valueBaudRate, 115200000);
  EXPECT_EQ(Var(u"@BAUD_RATE@"), u"115200000");
  sm.SetValue(valueComPort, 123);
  // Numbers are cut to their buffers too, from the right: the port's buffer holds two digits.
  EXPECT_EQ(Var(u"@COM_PORT@"), u"12");

  // Filled with x so that a terminator can only come from SetValue. Three units fit beside it, and
  // the pair after "ab" would need a fourth, so it's dropped whole.
  char16_t small[4] = {u'x', u'x', u'x', u'x'};
  ScreenVariable v(u"@PEER_NAME@", nullptr, small, 4, -1);
  v.SetValue(u"ab\U0001F600");
  EXPECT_EQ(std::u16string(small), u"ab");
  v.SetValue(nullptr);
  EXPECT_EQ(small[0], 0);
  // A variable without a buffer points at a common empty text even though its stated size is 10,
  // so reading it needs no null check.
  ScreenVariable none(u"@NOBUFFER@", nullptr, nullptr, 10, -1);
  none.SetValue(u"text");  // the shared empty text is never written
  EXPECT_EQ(none.buffer[0], 0);
}

TEST_F(ScreenTest, FixesWritePositionSpeedAndSatellitesAndInvalidOnesClearThem) {
  SatelliteInfo sats[30] = {};
  for (int i = 0; i < 30; ++i) {
    sats[i].prn = uint16_t(i + 1);
    // Every third satellite is used, starting with the first. Of the 24 that are kept, indices 0,
    // 3, ... 21 count, which makes 8; of the first five, 0 and 3 make 2.
    sats[i].used = i % 3 == 0;
    sats[i].snr = 20 + i;
  }
  sm.SetSatellites(sats, 30);  // more than the table holds
  EXPECT_EQ(sm.SatelliteCount(), 24);
  EXPECT_EQ(sm.UsedSatelliteCount(), 8);
  EXPECT_EQ(Var(u"@ALL_SATELLITES@"), u"24");
  EXPECT_EQ(Var(u"@USED_SATELLITES@"), u"8");
  // A negative count is treated as zero and empties the table.
  sm.SetSatellites(sats, -5);
  EXPECT_EQ(Var(u"@ALL_SATELLITES@"), u"0");
  sm.SetSatellites(sats, 5);

  GpsFix fix = testing_support::FixAt(37.6175f, 55.75f).Altitude(156.9f).Speed(42.8f).FixType(3);
  sm.UpdateFromFix(&fix);
  EXPECT_EQ(Var(u"@LATITUDE@"), u"55°45'00\"");
  EXPECT_EQ(Var(u"@LONGITUDE@"), u"37°37'03\"");
  EXPECT_EQ(Var(u"@ALTITUDE@"), u"156");
  EXPECT_EQ(Var(u"@SPEED@"), u"42");
  EXPECT_EQ(Var(u"@ALL_SATELLITES@"), u"5");
  EXPECT_EQ(Var(u"@USED_SATELLITES@"), u"2");
  // Converting NaN, or 1e30, to an integer is undefined in C++, so such values have to be caught
  // before the conversion; both show as 0.
  fix.speed = std::numeric_limits<float>::quiet_NaN();  // a provider's garbage
  fix.altitude = 1e30f;
  sm.UpdateFromFix(&fix);
  EXPECT_EQ(Var(u"@SPEED@"), u"0");
  EXPECT_EQ(Var(u"@ALTITUDE@"), u"0");
  // Without a valid fix the texts become empty, not 0. The satellite count stays because it comes
  // from SetSatellites, not from the fix.
  fix.fix = 0;
  sm.UpdateFromFix(&fix);
  EXPECT_EQ(Var(u"@LATITUDE@"), u"");
  EXPECT_EQ(Var(u"@SPEED@"), u"");
  EXPECT_EQ(Var(u"@ALTITUDE@"), u"");
  EXPECT_EQ(Var(u"@ALL_SATELLITES@"), u"5");
}

TEST_F(ScreenTest, BoundControlsShowVariablesByReferenceKeysAndLiterals) {
  LabelControl speed(&device, RECT{0, 0, 50, 20}, &display), mode(&device, RECT{}, &display),
      unknown(&device, RECT{}, &display), key(&device, RECT{}, &display),
      literal(&device, RECT{}, &display), peer(&device, RECT{}, &display);
  sm.BindControlText(&speed, u"@SPEED@");
  sm.BindControlText(&mode, u"@MODE@");
  sm.BindControlText(&unknown, u"@NO_SUCH@");
  sm.BindControlText(&key, u"_NoSuchCaption");
  sm.BindControlText(&literal, u"Меню");
  // A label bound to a known variable holds the manager's own buffer. That's why the SetValue
  // below shows up without binding again, and why the label must not free the text.
  EXPECT_FALSE(speed.OwnsText());
  EXPECT_EQ(speed.Text(), sm.FindBuiltInBuffer(u"@SPEED@"));
  sm.SetValue(valueSpeed, 64);
  EXPECT_EQ(std::u16string(speed.Text()), u"64");
  // A known variable with no value yet shows nothing, whereas an unknown name is shown as written,
  // from a copy the label owns.
  EXPECT_EQ(std::u16string(mode.Text()), u"");
  EXPECT_EQ(std::u16string(unknown.Text()), u"@NO_SUCH@");
  EXPECT_TRUE(unknown.OwnsText());
  // A caption key without a translation falls back to the key itself.
  EXPECT_EQ(std::u16string(key.Text()), u"_NoSuchCaption");
  EXPECT_EQ(std::u16string(literal.Text()), u"Меню");

  // The process's registry, which the manager asks for names it does not know itself.
  ScreenVariableRegistry& reg = ScreenVariableRegistry::Instance();
  // Static because the registry belongs to the process and still refers to the variable and its
  // buffer when the test has returned.
  static char16_t peerName[16] = {};
  static ScreenVariable peerVar(u"@PEER_NAME_1@", peerName, peerName, 16, -1);
  ASSERT_TRUE(reg.Register(&peerVar));
  sm.BindControlText(&peer, u"@PEER_NAME_1@");
  // Written after binding, so the label can show the name only by reading the registered buffer.
  peerVar.SetValue(u"Алексей");
  EXPECT_EQ(std::u16string(peer.Text()), u"Алексей");
}

TEST(ScreenVariables, SixtyFourSlotsAndHostDataSlots) {
  ScreenVariableRegistry full;
  static char16_t buffers[65][8];
  // The variables are built from pointers into these strings, so the strings must live as long as
  // the variables and stay unchanged after the loop.
  static std::u16string names[65];
  static ScreenVariable vars[65];
  for (int i = 0; i < 65; ++i) {
    names[i] = u"@V" + std::u16string(1, char16_t(u'A' + i)) + u"@";
    vars[i] = ScreenVariable(names[i].c_str(), nullptr, buffers[i], 8, -1);
    // The registry takes 64 variables; the one at index 64 must be refused, not overwrite an
    // earlier one.
    EXPECT_EQ(full.Register(&vars[i]), i < 64);
  }
  EXPECT_EQ(full.FindBuffer(names[63]), buffers[63]);
  EXPECT_EQ(full.FindBuffer(names[64]), nullptr);

  ScreenVariableRegistry reg;

  static char16_t folder[] = u"\\nivalo\\";
  // The size of 9 is the eight characters of the folder plus the terminator. The last argument, 4,
  // is the host data slot that receives the buffer's address when the variable is registered.
  static ScreenVariable appPath(u"@APP_PATHW@", folder, folder, 9, 4);
  static ScreenVariable outside(u"@OUTSIDE@", folder, folder, 9, 5);
  ASSERT_TRUE(reg.Register(&appPath));
  ASSERT_TRUE(reg.Register(&outside));
  EXPECT_EQ(HostInterfaceInstance().dataSlots->slot[4], folder);
  EXPECT_EQ(reg.FindBuffer(u"@APP_PATHW@"), folder);
  // Names are compared with case.
  EXPECT_EQ(reg.FindBuffer(u"@app_pathw@"), nullptr);
  // The slot is shared with the rest of the process, so the pointer is taken out again for the
  // tests that follow.
  SetHostDataSlot(4, nullptr);
}

// ---- Forms, modes and indicators ---------------------------------------------------------------

struct ManagerForms : ScreenTest {
  // The number is set before the form is handed over, so the manager gets a form that already
  // carries its id. The tests don't delete it afterwards.
  SkinForm* Form(uint16_t id) {
    auto* f = new SkinForm(RECT{0, 0, 239, 319}, &device, &display, nullptr);
    f->id = id;
    sm.AddForm(f);
    return f;
  }
  // Hands the element to the manager as well as to the form, and returns the typed pointer so that
  // a test can go on using members of the derived class.
  template <class T>
  T* Child(SkinForm* form, uint16_t id, T* element) {
    element->id = id;
    form->AddChild(sm.AdoptElement(element));
    return element;
  }
};

TEST_F(ManagerForms, FormsControlsAndSearchLists) {
  EXPECT_EQ(sm.GetCurrentFormId(), ScreenManager::kNoForm);
  UiEvent nothing = UiEvent::Press(1, 1);
  sm.DispatchEvent(&nothing);  // no form: nothing happens
  // A user form's list has the form's own number as its id.
  const uint16_t userForm = formFirstUser + 1;
  SkinForm* nav = Form(formNavigation);
  SkinForm* city = Form(formSearchCity);
  SkinForm* user = Form(userForm);
  auto* label = Child(nav, 30, new LabelControl(&device, RECT{0, 0, 50, 20}, &display));
  auto* cities = Child(city, controlSearchCityList,
                       new ComboBox(&device, RECT{0, 0, 200, 200}, &display, font.get(), 20, 24));
  Child(user, userForm, new ComboBox(&device, RECT{0, 0, 200, 200}, &display, font.get(), 20, 24));
  sm.ShowForm(formSearchCity);
  EXPECT_EQ(sm.GetCurrentFormId(), formSearchCity);
  // An unknown form number leaves the current form in place.
  sm.ShowForm(FormId{77});
  EXPECT_EQ(sm.GetCurrentFormId(), formSearchCity);
  EXPECT_EQ(sm.GetSearchList(formSearchCity), cities);
  EXPECT_EQ(sm.GetSearchList(FormId(userForm)), user->FindChild(userForm));
  EXPECT_EQ(sm.GetSearchList(formSearchStreet), nullptr);
  // Control 30 sits on the navigation form while the city form is shown, so the lookup isn't
  // limited to the current form. The answer has three values: 1 visible, 0 hidden, -1 not found.
  EXPECT_EQ(sm.IsControlVisible(ControlId{30}), 1);
  sm.HideControl(ControlId{30});
  EXPECT_EQ(sm.IsControlVisible(ControlId{30}), 0);
  sm.ShowControl(ControlId{30});
  EXPECT_EQ(label->visible, 1);
  EXPECT_EQ(sm.IsControlVisible(ControlId{31}), -1);
  sm.SetControlText(formNavigation, ControlId{30}, u"Маршрут");
  EXPECT_EQ(std::u16string(label->Text()), u"Маршрут");
  sm.AddUserFrameName(u"plugins");
  sm.AddUserFrameName(u"about");
  // Names are numbered from formFirstUser in the order they were added, so the second gets
  // formFirstUser + 1.
  EXPECT_EQ(sm.FindFrameIndexByName(u"about"), userForm);
  EXPECT_EQ(sm.FindFrameIndexByName(u"About"), -1);
  label->releaseHandler = RecordA;
  // The search goes by the release handler and returns the id of the control that has it, or -1.
  EXPECT_EQ(sm.FindControlByHandler(formNavigation, RecordA), 30);
  EXPECT_EQ(sm.FindControlByHandler(formNavigation, RecordB), -1);
  EXPECT_EQ(sm.GetProgressBar()->visible, 0);
  EXPECT_EQ(sm.GetProgressBar()->rect, (RECT{0, 0, 240, 10}));
}

TEST_F(ManagerForms, ModesShowTheirPanelsAndGoBackOnce) {
  SkinForm* nav = Form(formNavigation);
  SkinForm* panels[kNavigationPanelCount];
  for (int i = 0; i < kNavigationPanelCount; ++i) {
    panels[i] = new SkinForm(RECT{0, 0, 10, 10}, &device, &display, nullptr);
    nav->AddChild(sm.AdoptElement(panels[i]));
    sm.SetNavigationPanel(NavigationPanel(i), panels[i]);
  }
  // The panels are already registered, but without a navigation form the call must refuse and
  // return 0.
  EXPECT_EQ(sm.SetMode(ScreenMode::track), 0);  // no navigation form yet
  sm.SetNavigationForm(nav);
  // One digit for each panel in the order of NavigationPanel, so "001100" means that the panels
  // with index 2 and 3 are visible.
  auto shown = [&] {
    std::string s;
    for (SkinForm* p : panels) s += p->visible ? '1' : '0';
    return s;
  };
  EXPECT_EQ(sm.SetMode(ScreenMode::status), 1);
  EXPECT_EQ(shown(), "100000");
  sm.SetMode(ScreenMode::guidance);
  EXPECT_EQ(shown(), "010000");
  sm.SetMode(ScreenMode::previous);
  EXPECT_EQ(sm.Mode(), ScreenMode::status);
  EXPECT_EQ(shown(), "100000");
  // Status was stored as the previous mode when guidance was entered. Going back didn't store
  // guidance in its place, so a second step back stays on status instead of switching to and fro.
  sm.SetMode(ScreenMode::previous);  // going back does not update the previous mode
  EXPECT_EQ(sm.Mode(), ScreenMode::status);
  sm.SetMode(ScreenMode::additionalMenu);
  EXPECT_EQ(shown(), "001100");
  // Leaving a mode that isn't the current one must do nothing; leaving the current one goes back
  // to the mode before it, here status.
  sm.LeaveMode(ScreenMode::pointTools);
  EXPECT_EQ(sm.Mode(), ScreenMode::additionalMenu);
  sm.LeaveMode(ScreenMode::additionalMenu);
  EXPECT_EQ(sm.Mode(), ScreenMode::status);
  sm.SetMode(ScreenMode::waypoint);
  EXPECT_EQ(shown(), "000010");
  sm.SetMode(ScreenMode::track);
  EXPECT_EQ(shown(), "000001");
}

// A strip image of `frames` frames of 8 x 8 written as a PNG file in the folder.
std::u16string WriteStrip(const TempFolder& folder, const std::string& name, int frames) {
  platform::RgbImage image;
  image.width = 8 * frames;
  image.height = 8;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < image.width; ++x) {
      // Each frame gets its own grey, 30 times its index, which fits a byte up to index 8.
      const uint8_t v = uint8_t(x / 8 * 30);
      image.rgb.insert(image.rgb.end(), {v, v, v});
    }
  EXPECT_TRUE(platform::WritePngRgb(folder.Path(name), image));
  // The file is written through the test's own path but returned under the folder's device path,
  // the form in which the image cache is given it.
  return folder.device() + platform::Utf8ToUtf16(name);
}

TEST_F(ManagerForms, BatteryLevelsSelectFramesAndShortStripsAreSafe) {
  TempFolder folder;
  SkinForm* main = Form(formMainMenu);
  const int32_t id = GetImageCache().AddImage(WriteStrip(folder, "battery.png", 5).c_str());
  auto* battery = Child(main, controlBattery, new ImageControl(&device, RECT{0, 0, 0, 0}, &display, id, 8, 8));
  ASSERT_EQ(battery->FrameCount(), 5);
  // Frame 0 is kept for exactly 100 percent, and values above 100 take the last frame, 4. Below
  // 100 the frames run from 1 at 99 to 3 at 0, and a negative level counts as 0. Frames are 8
  // pixels wide, so frame 2 starts at source column 16.
  struct {
    int32_t percent, frame;
  } cases[] = {{100, 0}, {0, 3}, {50, 2}, {99, 1}, {101, 4}, {150, 4}, {-40, 3}};
  for (const auto& c : cases) {
    sm.SetLevelIndicator(c.percent);
    EXPECT_EQ(battery->GetSprite()->sourceX(), 8 * c.frame) << c.percent;
  }
  // One frame, or no image at all: nothing breaks and nothing is drawn out of the strip.
  const int32_t one = GetImageCache().AddImage(WriteStrip(folder, "one.png", 1).c_str());
  auto* single = new ImageControl(&device, RECT{0, 0, 0, 0}, &display, one, 8, 8);
  // The manager finds the battery by its id, so the old control gives it up before the next one
  // takes it.
  battery->id = 99;
  Child(main, controlBattery, single);
  // With a single frame each level must stay at column 0, since any other column would lie outside
  // the image.
  for (int32_t p : {0, 50, 100, 150}) sm.SetLevelIndicator(p);
  EXPECT_EQ(single->GetSprite()->sourceX(), 0);
  single->id = 98;
  Child(main, controlBattery, new ImageControl(&device, RECT{0, 0, 0, 0}, &display, -1, 8, 8));
  for (int32_t p : {0, 50, 100, 150}) sm.SetLevelIndicator(p);
  sm.ShowForm(formMainMenu);
  sm.DrawCurrentForm();
  GetImageCache().Clear();
}

TEST_F(ManagerForms, ShowingTheNavigationFormUnloadsCachedImagesEvenWhenCurrent) {
  TempFolder folder;
  SkinForm* nav = Form(formNavigation);
  const int32_t id = GetImageCache().AddImage(WriteStrip(folder, "icon.png", 2).c_str());
  auto* image = Child(nav, 40, new ImageControl(&device, RECT{0, 0, 0, 0}, &display, id, 8, 8));
  // A second control with the same image, so that unloading has to reach both users of it.
  Child(nav, 41, new Button(&device, RECT{20, 0, 0, 0}, &display, id, 8, 8));
  sm.ShowForm(formNavigation);
  ASSERT_NE(GetImageCache().GetImage(id), nullptr);
  sm.DrawCurrentForm();
  EXPECT_NE(Pixel(4, 4), 0xFFFF);
  EXPECT_NE(Pixel(24, 4), 0xFFFF);
  // With the file gone the cache can't load the image again, so a non-null result from now on
  // proves that it was still in memory, and a null one that it was unloaded.
  std::remove(folder.Path("icon.png").c_str());
  EXPECT_NE(GetImageCache().GetImage(id), nullptr);  // still loaded
  sm.ShowForm(formNavigation);
  EXPECT_EQ(GetImageCache().GetImage(id), nullptr);  // unloaded; the file is gone
  // The controls that showed it draw nothing rather than the freed surface.
  ClearBack(0xFFFFFF);
  sm.DrawCurrentForm();
  // The area covers both controls, and the back buffer has just been made white, so a single pixel
  // of another colour means that something was drawn.
  EXPECT_EQ(CountNot(RECT{0, 0, 40, 10}, 0xFFFF), 0);
  // The number of frames survives the unloading, so the control doesn't depend on the surface for
  // it.
  EXPECT_EQ(image->FrameCount(), 2);
  GetImageCache().Clear();
}

TEST_F(ManagerForms, TheTrackStateButtonTakesTheValue) {
  SkinForm* nav = Form(formNavigation);
  auto strip = MakeStrip(10, 10, {0x0000FF, 0x00FF00});
  auto* track = Child(nav, controlTrackState, new StateButton(&device, RECT{0, 0, 0, 0}, &display, strip.get(),
                                              10, 10, 2));
  // The value reaches the button through the id controlTrackState alone; no form has been shown.
  sm.SetMainControlValue(1);
  EXPECT_EQ(track->currentState, 1u);
}

// A square PNG of one colour.
std::u16string WriteSymbol(const TempFolder& folder, const std::string& name, uint8_t r,
                           uint8_t g, uint8_t b) {
  platform::RgbImage image;
  image.width = image.height = 4;
  for (int i = 0; i < 16; ++i) image.rgb.insert(image.rgb.end(), {r, g, b});
  EXPECT_TRUE(platform::WritePngRgb(folder.Path(name), image));
  return folder.device() + platform::Utf8ToUtf16(name);
}

TEST_F(ManagerForms, TheSkyShowsSatellitesByAzimuthElevationAndSignal) {
  TempFolder folder;
  Form(formSatellites);
  sm.ShowForm(formSatellites);
  // Radii of 50 across and 40 down around the centre (120,160). Elevation 90 falls on the centre
  // and elevation 0 on the rim, so south lies at about y = 160 + 40 = 200.
  sm.SetSkyGeometry(50, 40, 120, 160);
  SatelliteInfo sats[3] = {};
  sats[0] = {1, 0, 90, 30, 1, {}};   // overhead, used
  sats[1] = {2, 90, 0, 10, 0, {}};   // east on the horizon, not used
  sats[2] = {3, 180, 0, 50, 1, {}};  // south on the horizon, strongest
  sm.SetSatellites(sats, 3);
  // Without the used symbol only the others are drawn, and none counts as used.
  sm.SetSkySymbols(u"\\no\\such.png", WriteSymbol(folder, "grey.png", 128, 128, 128).c_str());
  sm.DrawCurrentForm();
  // Two satellites are marked as used, yet the count is 0 once the form has been drawn without
  // their symbol. It therefore has to be read after drawing.
  EXPECT_EQ(sm.UsedSatelliteCount(), 0);
  EXPECT_EQ(Pixel(121, 161), 0xFFFF);  // the overhead satellite is missing
  // The formula gives column 169, so column 170 lies within the symbol, which is 4 pixels wide.
  EXPECT_NE(Pixel(170, 160), 0xFFFF);  // (int)(0.99999 * 50 + 120), 160 - 0
  // Removes the grey symbol of the first drawing, so that the pixels below come from the second
  // one.
  ClearBack(0xFFFFFF);
  sm.SetSkySymbols(WriteSymbol(folder, "blue.png", 0, 0, 255).c_str(),
                   WriteSymbol(folder, "grey2.png", 128, 128, 128).c_str());
  sm.DrawCurrentForm();
  EXPECT_EQ(sm.UsedSatelliteCount(), 2);
  // Alpha from the signal: the strongest is the most opaque (255), the weakest 140.
  const uint16_t overhead = Pixel(121, 161), south = Pixel(121, 201);
  EXPECT_NE(overhead, 0xFFFF);
  // Pixels are 5-6-5, with blue in the low five bits and red in the top five. Blue over white
  // keeps full blue at each opacity, so the red part tells how much background shows through: less
  // for signal 50 than for 30.
  EXPECT_EQ(south & 0x001F, 0x001F);
  EXPECT_LT((south >> 11) & 0x1F, (overhead >> 11) & 0x1F);  // less white shows through
  GetImageCache().Clear();
}

TEST(SpecialNames, ExactNamesOnly) {
  // Matching is exact and with case, and 0 means an ordinary name. The buttons get 5 plus their
  // digit, so fsbtn_9 is 14, and a second digit makes the name ordinary.
  struct {
    const char16_t* name;
    int32_t id;
  } cases[] = {{u"maneuver", 1},       {u"battery", 2},
               {u"returnPosition", 3}, {u"trackState", 4},
               {u"fsbtn_0", 5},        {u"fsbtn_9", 14},
               {u"combobox_searchcountry", 15}, {u"combobox_searchhouse", 18},
               {u"Battery", 0},        {u"fsbtn_10", 0},
               {u"", 0},               {u"screenMovePanel", 0}};
  for (const auto& c : cases) EXPECT_EQ(ClassifySpecialControlName(c.name), c.id);
}

}  // namespace
}  // namespace nivalo::testing_support
