// Screens built from small menu files: forms, panels, controls, fonts and their bindings, and
// damaged files that leave a working interface and say what was wrong in the log.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "builder_fixture.h"
#include "draw/device_font.h"
#include "ui/callback_registry.h"
#include "ui/combo_box.h"
#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo::builder_test {
namespace {

// The menu most tests here share. Some of it is wrong on purpose: skin\missing.png is never
// written by the fixture, and font 9 is never declared. The panel element inside the settings form
// is empty and repeats an earlier name, so it serves as a reference to that panel and still counts
// as a panel of its own. Adding or moving a form, panel or control shifts the ids and child
// indices the tests expect.
const char kMenu[] = R"(<?xml version="1.0" encoding="UTF-8"?>
<menu>
  <font id="1"><size>14</size></font>
  <panel name="screenMovePanel">
    <button img="skin\button.png"><coord>0, 0, 19, 9</coord><sizewh>20, 10</sizewh>
      <callback>cmdA(3)</callback></button>
  </panel>
  <panel name="spare"><label><coord>0, 0, 9, 9</coord></label></panel>
  <navigationscreen mode="night"><maparea>0, 0, 10, 10</maparea></navigationscreen>
  <navigationscreen mode="day">
    <maparea>0, 20, 239, 299</maparea>
    <button img="skin\button.png"><coord>10, 300, 29, 309</coord><sizewh>20, 10</sizewh>
      <callback action="onPress">cmdA(5)</callback></button>
    <statebutton img="skin\state.png" states="3"><coord>40, 300, 59, 309</coord>
      <sizewh>20, 10</sizewh><name>trackState</name>
      <callback>cmdA</callback><callback action="onPress">cmdB(2)</callback><callback>cmdC</callback>
    </statebutton>
    <guidepanel><image img="skin\pic.png"><coord>0, 0, 15, 15</coord><sizewh>16, 16</sizewh>
      <name>maneuver</name></image></guidepanel>
    <statuspanel><label><coord>0, 0, 100, 20</coord><fontid>1</fontid><text>@SPEED@</text></label>
    </statuspanel>
  </navigationscreen>
  <main>
    <button img="skin\button.png"><coord>0, 0, 79, 29</coord><fontid>1</fontid><text>Меню</text>
      <callback action="onPress">callBackShowForm(settings)</callback></button>
    <button img="skin\button.png"><coord>0, 40, 79, 69</coord>
      <callback>cmdA(1)</callback><callback action="onHold">cmdB(70000)</callback></button>
    <image img="skin\pic.png"><coord>100, 0, 0, 0</coord><sizewh>16, 16</sizewh>
      <name>battery</name></image>
    <label><coord>0, 100, 200, 120</coord><fontid>9</fontid><text>one|two</text></label>
  </main>
  <satellites><sky><center>120, 160, 0, 0</center><a>100</a><b>90</b>
    <active>skin\pic.png</active><inactive>skin\pic.png</inactive></sky></satellites>
  <searchcity_phone>
    <combobox><coord>5, 30, 0, 0</coord><sizewh>200, 150</sizewh><fontid>1</fontid>
      <name>combobox_searchcity</name><caption>_city_</caption></combobox>
  </searchcity_phone>
  <form name="settings">
    <label><coord>0, 0, 100, 20</coord><text>Настройки</text></label>
    <panel name="screenMovePanel"/>
  </form>
  <form name="gps">
    <button img="skin\missing.png"><coord>0, 0, 79, 29</coord><fontid>1</fontid><text>GPS</text>
      <callback>cmdC</callback></button>
  </form>
</menu>
)";

// The user forms of kMenu, in file order.
constexpr FormId kSettingsForm = formFirstUser, kGpsForm = FormId(formFirstUser + 1);

// Null for a missing form, an index past the end or a child of another type, so one ASSERT_NE on
// the result covers all three.
template <typename T>
T* ChildAt(SkinForm* form, size_t index) {
  if (!form || index >= form->Children().size()) return nullptr;
  auto it = form->Children().begin();
  std::advance(it, index);
  return dynamic_cast<T*>(*it);
}

TEST_F(BuilderTest, FormsAndPanelsGetTheirIdsInFileOrder) {
  // The three counts together pin the log down: one line end in total, and that line holds both
  // the message and the file name.
  const std::string log = Build(kMenu);
  // Nothing is said but the name of the gps button's missing image, once.
  EXPECT_EQ(CountLines(log, "\n"), 1u) << log;
  EXPECT_EQ(CountLines(log, "Can't load: "), 1u) << log;
  EXPECT_EQ(CountLines(log, "skin\\missing.png"), 1u) << log;

  // Navigation, main, satellites, city search, then the two user forms.
  EXPECT_EQ(sm->FormCount(), 6u);
  using Ids = std::initializer_list<FormId>;
  // Ids follow the kind of screen and not its place in the file, except for user forms, which
  // count up from formFirstUser.
  for (FormId id : Ids{formNavigation, formMainMenu, formSatellites, formSearchCity, kSettingsForm, kGpsForm})
    EXPECT_NE(sm->FindFormById(id), nullptr) << id;
  // Screens the menu does not have get no form, not an empty one; the last id is one past the
  // final user form.
  for (FormId id : Ids{formSearchCountry, formSearchStreet, formSearchHouse, FormId{7}, FormId(kGpsForm + 1)})
    EXPECT_EQ(sm->FindFormById(id), nullptr) << id;
  EXPECT_EQ(sm->GetCurrentFormId(), formNavigation);
  EXPECT_EQ(sm->FindFrameIndexByName(u"gps"), kGpsForm);

  // Three panels: the third shares id 8 with the first user form, in another collection.
  ASSERT_EQ(sm->PanelCount(), 3u);
  // Panel ids start at 6 and count up in file order, so screenMovePanel is 6, spare is 7 and the
  // empty repeat inside the settings form is 8. A search by name finds the first of the two called
  // screenMovePanel; an unknown name gives -1.
  EXPECT_EQ(sm->FindPanelIndexByName(u"screenMovePanel"), 6);
  EXPECT_EQ(sm->FindPanelIndexByName(u"spare"), 7);
  EXPECT_EQ(sm->FindPanelIndexByName(u"nothing"), -1);
  SkinForm* movePanel = sm->FindPanelById(6);
  ASSERT_NE(movePanel, nullptr);
  // A panel starts hidden, also when a form refers to it.
  EXPECT_EQ(movePanel->visible, 0);
  EXPECT_NE(sm->FindPanelById(8), nullptr);
  EXPECT_NE(sm->FindPanelById(8), sm->FindFormById(kSettingsForm));
  EXPECT_EQ(sm->FindPanelById(9), nullptr);

  // The map area of the day screen only; the reference places the first panel of that name.
  EXPECT_EQ(sm->ScreenRect().top, 20);
  EXPECT_EQ(sm->ScreenRect().bottom, 299);
  SkinForm* settings = sm->FindFormById(kSettingsForm);
  ASSERT_EQ(settings->Children().size(), 2u);
  EXPECT_EQ(settings->Children().back(), movePanel);
}

TEST_F(BuilderTest, TheNavigationFormHoldsItsControlsThenSixHiddenPanels) {
  Build(kMenu);
  SkinForm* nav = sm->FindFormById(formNavigation);
  ASSERT_NE(nav, nullptr);
  EXPECT_EQ(sm->NavigationForm(), nav);
  // Two controls of the day screen plus six panels. The panels come after the controls, which is
  // why panel `which` is child 2 + which below.
  ASSERT_EQ(nav->Children().size(), 8u);
  for (int32_t which = 0; which < kNavigationPanelCount; ++which) {
    SkinForm* panel = sm->NavigationPanelForm(NavigationPanel(which));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(ChildAt<SkinForm>(nav, 2 + size_t(which)), panel);
    EXPECT_EQ(panel->visible, 0);
    // Only the guide panel has an id of its own. The others share 0xFFFF, so a lookup by id could
    // not tell them apart; NavigationPanelForm does it by index.
    EXPECT_EQ(panel->id, which == panelGuide ? 7 : 0xFFFF);
  }
  // The image was named "maneuver" in the menu; the name is what gives it the id it is found by.
  EXPECT_EQ(sm->NavigationPanelForm(panelGuide)->FindChild(controlManoeuvre), ChildAt<ImageControl>(sm->NavigationPanelForm(panelGuide), 0));

  auto* status = ChildAt<LabelControl>(sm->NavigationPanelForm(panelStatus), 0);
  ASSERT_NE(status, nullptr);
  // The text @SPEED@ names a built-in buffer, and the label shows that buffer rather than the
  // seven letters.
  EXPECT_EQ(status->Text(), sm->FindBuiltInBuffer(u"@SPEED@"));
  EXPECT_EQ(status->GetFont(), sm->FindFont(1));
  EXPECT_NE(sm->FindFont(1), nullptr);

  // The panels are built hidden; choosing the matching mode is what brings one up.
  EXPECT_EQ(sm->SetMode(ScreenMode::status), 1);
  EXPECT_EQ(sm->NavigationPanelForm(panelStatus)->visible, 1);
}

TEST_F(BuilderTest, ActionsBindByNameWithTheirUserValues) {
  Build(kMenu);
  SkinForm* nav = sm->FindFormById(formNavigation);
  auto* press = ChildAt<Button>(nav, 0);
  ASSERT_NE(press, nullptr);
  // cmdA(5) with onPress fills the press slot alone: the name picks the handler from the
  // registered table and the number in brackets becomes the user value.
  EXPECT_EQ(press->pressHandler, &HandlerA);
  EXPECT_EQ(press->releaseHandler, nullptr);
  EXPECT_EQ(press->userValue, 5u);

  auto* track = ChildAt<StateButton>(nav, 1);
  ASSERT_NE(track, nullptr);
  EXPECT_EQ(track->id, controlTrackState);
  // On a state button the callbacks are not tied to events. All three are kept in file order, one
  // for each state, although the second one says onPress.
  EXPECT_EQ(track->stateHandlers, (std::vector<UiHandler>{&HandlerA, &HandlerB, &HandlerC}));
  // The 2 of cmdB(2) does not remain as the button's user value.
  EXPECT_EQ(track->userValue, 0u);

  SkinForm* main = sm->FindFormById(formMainMenu);
  auto* menu = ChildAt<Button>(main, 0);
  ASSERT_NE(menu, nullptr);
  // callBackShowForm is bound to the handler registered as callBackShowUserFrame, and the form's
  // name is turned into its id as the user value. The settings form stands later in the file than
  // this button, so the name has to be resolved across the whole menu.
  EXPECT_EQ(menu->releaseHandler, &ShowUserFrame);  // whatever the event said
  EXPECT_EQ(menu->pressHandler, nullptr);
  EXPECT_EQ(menu->userValue, kSettingsForm);
  auto* second = ChildAt<Button>(main, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->holdHandler, &HandlerB);  // only the last callback binds
  EXPECT_EQ(second->releaseHandler, nullptr);
  // 70000 - 65536 = 4464.
  EXPECT_EQ(second->userValue, 4464u);  // 70000 cut to 16 bits
  EXPECT_EQ(main->FindChild(controlBattery), ChildAt<ImageControl>(main, 2));

  auto* label = ChildAt<LabelControl>(main, 3);
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->GetFont(), nullptr);  // font 9 was never declared
  EXPECT_EQ(std::u16string(label->Text()), u"one\ntwo");

  auto* combo = sm->GetSearchList(formSearchCity);
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->id, controlSearchCityList);
  EXPECT_EQ(combo->rect.left, 5);
  EXPECT_EQ(combo->rect.top, 30);
  // The right and bottom edges come from the size, since the menu gives 0 for both: 5 + 200 = 205
  // and 30 + 150 = 180.
  EXPECT_EQ(combo->rect.right, 205);
  EXPECT_EQ(combo->rect.bottom, 180);

  // The bound handlers run with the stored user values.
  sm->ShowForm(formNavigation);
  // The point (15, 305) lies inside the first button, which covers 10 to 29 across and 300 to 309
  // down.
  UiEvent down = UiEvent::Press(15, 305);
  sm->DispatchEvent(&down);
  UiEvent up = UiEvent::Release(15, 305);
  sm->DispatchEvent(&up);
  // A press and a release were sent but only the press handler is set, so there is one call.
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].tag, 1);
  EXPECT_EQ(Calls()[0].user, 5u);
  EXPECT_EQ(Calls()[0].sender, press);
}

// The control must survive the loss of its image: it is still created, keeps its callback, draws
// its caption and takes clicks.
TEST_F(BuilderTest, AControlWhoseImageIsMissingIsDrawnWithoutIt) {
  Build(kMenu);
  SkinForm* gps = sm->FindFormById(kGpsForm);
  auto* button = ChildAt<Button>(gps, 0);
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->HasImage());
  EXPECT_EQ(button->releaseHandler, &HandlerC);
  Surface* back = display.GetBackBuffer();
  // White everywhere first, which reads back as 0xFFFF in the 16-bit buffer; any other value
  // inside the button's area was then put there by the drawing.
  back->FillRect(nullptr, 0xFFFFFF, 0, nullptr);
  sm->ShowForm(kGpsForm);
  sm->DrawCurrentForm();
  int drawn = 0;
  for (int32_t y = 0; y <= 29; ++y)
    for (int32_t x = 0; x <= 79; ++x) drawn += back->PixelAt(x, y) != 0xFFFF;
  EXPECT_GT(drawn, 0);  // its caption
  UiEvent down = UiEvent::Press(40, 15), up = UiEvent::Release(40, 15);
  sm->DispatchEvent(&down);
  sm->DispatchEvent(&up);
  ASSERT_EQ(Calls().size(), 1u);
  // Tag 3 is HandlerC, bound to cmdC without an action and so run by the release.
  EXPECT_EQ(Calls()[0].tag, 3);
}

// A map area whose corners coincide has no extent and is not taken over: the screen rectangle
// stays the whole 240 by 320 display, its edges inclusive (239 and 319). Neither that nor the
// missing main screen is worth a log line.
TEST_F(BuilderTest, WithoutMainOrMapAreaTheDefaultsStay) {
  const std::string log = Build(R"(<menu><navigationscreen><maparea>5, 5, 5, 5</maparea>
    </navigationscreen></menu>)");
  EXPECT_EQ(log, "");
  EXPECT_EQ(sm->FormCount(), 1u);
  EXPECT_EQ(sm->ScreenRect().left, 0);
  EXPECT_EQ(sm->ScreenRect().right, 239);
  EXPECT_EQ(sm->ScreenRect().bottom, 319);
  sm->ShowForm(formMainMenu);
  // Asking for a form that was not built leaves the current one in place.
  EXPECT_EQ(sm->GetCurrentFormId(), formNavigation);
  Exercise();
}

// The menu puts the centre at (120, 160) with radii 100 across and 90 down, and both symbols are
// the 16 by 16 picture. The first satellite then covers 120 to 135 across and 160 to 175 down, the
// second starts at x = 220.
TEST_F(BuilderTest, TheSkyOfTheSatellitesScreenTakesItsCentreRadiiAndSymbols) {
  Build(kMenu);
  // Straight up: the symbol's corner sits on the centre; due east at the horizon: one x radius
  // to the right.
  SatelliteInfo sats[2] = {};
  sats[0].prn = 1, sats[0].azimuth = 0, sats[0].elevation = 90, sats[0].snr = 40, sats[0].used = 1;
  sats[1].prn = 2, sats[1].azimuth = 90, sats[1].elevation = 0, sats[1].snr = 20, sats[1].used = 0;
  sm->SetSatellites(sats, 2);
  Surface* back = display.GetBackBuffer();
  back->FillRect(nullptr, 0xFFFFFF, 0, nullptr);
  sm->ShowForm(formSatellites);
  sm->DrawCurrentForm();
  // One pixel left of the first symbol: it would be coloured if the symbol were centred on its
  // point instead of starting there.
  EXPECT_EQ(back->PixelAt(119, 165), 0xFFFF);
  EXPECT_NE(back->PixelAt(125, 165), 0xFFFF);
  // The offset of 5 steps past the 2 by 2 magenta corner and well into the symbol.
  EXPECT_NE(back->PixelAt(219 + 5, 160 + 5), 0xFFFF);
  EXPECT_EQ(back->PixelAt(120 + 5, 160 - 90 + 5), 0xFFFF);  // nothing due north
}

TEST_F(BuilderTest, ALaterFontOfTheSameIdReplacesTheEarlierOne) {
  Build(R"(<menu><font id="1"><size>10</size></font><font id="1"><size>30</size></font>
    <main><label><fontid>1</fontid><text>x</text></label></main></menu>)");
  DeviceFont* font = sm->FindFont(1);
  ASSERT_NE(font, nullptr);
  // A line taller than 20 pixels can only come from the size 30 font, not from the size 10 one.
  EXPECT_GT(font->LineHeight(), 20);
  // The label must hold the replacement, not the font it displaced.
  EXPECT_EQ(ChildAt<LabelControl>(sm->FindFormById(formMainMenu), 0)->GetFont(), font);
  EXPECT_EQ(sm->FindFont(0), nullptr);
}

// ---- Damaged menu files ----------------------------------------------------------------------

struct DamagedCase {
  // Shown in the trace, to tell which case failed.
  const char* what;
  std::string menu;
  std::vector<std::string> logged;  // each appears in the log
};

// Each case feeds one kind of damage and names the log texts it must cause. Each text has to
// appear exactly once, so repeats are checked too: <txt> occurs twice in its menu and is reported
// once. Log lines beyond the listed ones are not looked at. Whatever was read, the navigation form
// and its panels must exist and the interface must stand being exercised.
TEST_F(BuilderTest, DamagedMenuFilesGiveLogLinesAndAWorkingInterface) {
  // The "cut short" case takes the first three fifths of this text, so it ends inside open
  // elements.
  const std::string full = kMenu;
  const DamagedCase cases[] = {
      {"missing attributes",
       R"(<menu><font><size>3</size></font><main>
          <button><coord>0, 0, 9, 9</coord><text>x</text></button><image/>
          <statebutton states="2"/><label><coord>0, 0, 10, 10</coord></label>
          <panel><label/></panel></main><form><label/></form></menu>)",
       {"<font> without an id", "<button> without an image", "<image> without an image",
        "<statebutton> without an image", "<panel> without a name", "<form> without a name"}},
      {"unknown elements",
       R"(<menu><main><buton img="skin\button.png"/><label><txt>x</txt></label>
          <label><txt>y</txt></label></main></menu>)",
       {"unknown element <buton>", "unknown element <txt>"}},
      {"cut short", full.substr(0, full.size() * 3 / 5), {"Parse error", "not read whole"}},
      {"not XML", "garbage", {"Parse error"}},
      {"empty", "", {"not read whole"}},
      {"unknown command", R"(<menu><main><button img="skin\button.png"><coord>0, 0, 9, 9</coord>
          <callback>callBackNoSuchThing(2)</callback></button></main></menu>)",
       {"callBackNoSuchThing is not registered"}},
      {"form action without a name",
       R"(<menu><main><button img="skin\button.png"><callback>callBackShowForm(</callback>
          </button><button img="skin\button.png"><callback>callBackShowForm()</callback>
          </button></main></menu>)",
       {"callBackShowForm( names no form", "callBackShowForm() names no form"}},
      {"form action of no form",
       R"(<menu><main><button img="skin\button.png"><callback>callBackShowForm(nosuch)</callback>
          </button></main></menu>)",
       {"no form named nosuch"}},
      {"control outside the screens", "<menu><font id=\"1\"><label/></font></menu>",
       {"outside every screen"}},
      {"huge numbers",
       R"(<menu><font id="1"><size>99999999</size></font><main>
          <combobox><coord>2147483647, -2147483648</coord><sizewh>2147483647, 2147483647</sizewh>
          <captionheight>-2147483648</captionheight><itemheight>-2147483648</itemheight>
          <fontid>1</fontid></combobox>
          <statebutton img="skin\state.png" states="-5"><coord>99999999999, 0, -1, 4</coord>
          <sizewh>-20, 99999999999</sizewh><callback>cmdA</callback></statebutton>
          </main><satellites><sky><a>-2147483648</a><b>2147483647</b></sky></satellites>
          <navigationscreen><maparea>-2147483648, 0, 2147483647, 0</maparea></navigationscreen>
          </menu>)",
       {"font 1 of size 99999999"}},
  };
  for (const DamagedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string log = Build(c.menu);
    // On a failure the whole log is printed beside the text that was looked for.
    for (const std::string& line : c.logged) EXPECT_EQ(CountLines(log, line), 1u) << line << "\n" << log;
    ASSERT_NE(sm->NavigationForm(), nullptr);
    for (int32_t which = 0; which < kNavigationPanelCount; ++which) {
      EXPECT_NE(sm->NavigationPanelForm(NavigationPanel(which)), nullptr);
    }
    Exercise();
    // The next case starts on a registry that has reported nothing yet.
    const CallbackTableEntry table[] = {{u"cmdA", HandlerA}, {u"callBackShowUserFrame", ShowUserFrame},
                                        {nullptr, nullptr}};
    // The screen manager was built with this registry, so it goes before the registry is replaced.
    // From the second case on only cmdA and callBackShowUserFrame are registered; a case that
    // needs another command to bind has to add it to the table above.
    sm.reset();
    registry = CallbackRegistry();
    registry.RegisterTable(table);
  }
}

TEST_F(BuilderTest, ElementsWithoutAttributesLeaveTheRestOfTheirScreen) {
  const std::string log = Build(R"(<menu><main><button><text>x</text></button>
    <label><coord>0, 0, 10, 10</coord></label><panel><label/></panel>
    </main><form><label/></form><form name="kept"><label/></form></menu>)");
  // The skipped form and panel are reported, their controls are not reported again.
  EXPECT_EQ(CountLines(log, "Menu:"), 3u) << log;
  // The three reports are for the button, the panel and the form.
  ASSERT_NE(sm->FindFormById(formMainMenu), nullptr);
  // Only the main screen's own label is left. The one inside the nameless panel is dropped with it
  // and does not move up into the screen.
  EXPECT_EQ(sm->FindFormById(formMainMenu)->Children().size(), 1u);
  // A skipped form uses up no id: the one that is kept still gets the first user id, and the id
  // after it is free.
  EXPECT_EQ(sm->FindFrameIndexByName(u"kept"), formFirstUser);
  EXPECT_EQ(sm->FindFormById(FormId(formFirstUser + 1)), nullptr);
}

TEST_F(BuilderTest, AMissingMenuFileGivesTheNavigationFormAndItsEmptyPanels) {
  const std::string log = BuildFrom(folder.device() + u"skin\\nothing.xml");
  EXPECT_EQ(CountLines(log, "not read whole"), 1u) << log;
  EXPECT_EQ(sm->FormCount(), 1u);
  // Just the six panels, as there are no controls to stand before them.
  EXPECT_EQ(sm->NavigationForm()->Children().size(), 6u);
  Exercise();
}

// The builder joins folder and names without a length limit; the image loader refuses a path of
// 260 characters or more, and that control is then built and drawn without its image.
TEST_F(BuilderTest, LongImagePathsAreJoinedWholeAndRefusedCleanlyByTheLoader) {
  // Twelve nested folders of 20 letters, each adding 21 characters with its separator: 4 + 12 * 21
  // = 256, and "/button.png" makes 267. That is over the limit before the program folder is even
  // put in front.
  std::string deep = "skin";
  std::string tooDeep;
  for (int i = 0; i < 12; ++i) {
    deep += "/" + std::string(20, char('a' + i));
    folder.MakeDir(deep);
    // Every level gets a real copy, so the long path names a file that exists and its length is
    // what makes the load fail.
    std::filesystem::copy_file(folder.Path("skin/button.png"), folder.Path(deep + "/button.png"));
  }
  // Menu files write paths with backslashes; the copy made for the parameter is changed and
  // returned.
  auto deviceName = [](std::string path) {
    for (char& ch : path)
      if (ch == '/') ch = '\\';
    return path;
  };
  // Leaves out the last six levels: 256 - 126 + 11 = 141 characters, still under the limit if the
  // program folder's path is shorter than 119.
  const std::string fits = deviceName(deep.substr(0, deep.size() - 21 * 6) + "/button.png");
  const std::string tooLong = deviceName(deep + "/button.png");
  // The temporary folder's own length is not fixed, so both sides of the limit are checked before
  // the result is relied on.
  ASSERT_LT(folder.device().size() + fits.size(), 260u);
  ASSERT_GT(folder.device().size() + tooLong.size(), 260u);
  // The font is declared after the screen that uses it; the second button's caption depends on it
  // all the same.
  const std::string log = Build(
      "<menu><navigationscreen>"
      "<button img=\"" + fits + "\"><coord>0, 0, 19, 9</coord><sizewh>20, 10</sizewh></button>"
      "<button img=\"" + tooLong + "\"><coord>0, 20, 99, 49</coord><sizewh>20, 10</sizewh>"
      "<fontid>1</fontid><text>Long</text></button>"
      "</navigationscreen><font id=\"1\"><size>12</size></font></menu>");
  // One complaint, for the long path; the short one loads without a word.
  EXPECT_EQ(CountLines(log, "Can't load"), 1u) << log;
  SkinForm* nav = sm->FindFormById(formNavigation);
  auto* near = ChildAt<Button>(nav, 0);
  auto* far = ChildAt<Button>(nav, 1);
  ASSERT_TRUE(near && far);
  EXPECT_TRUE(near->HasImage());
  EXPECT_FALSE(far->HasImage());
  Surface* back = display.GetBackBuffer();
  back->FillRect(nullptr, 0xFFFFFF, 0, nullptr);
  // Drawn directly, without showing the form, so only this button can have coloured the area
  // counted below, which is its own rectangle.
  far->Draw();
  int drawn = 0;
  for (int32_t y = 20; y <= 49; ++y)
    for (int32_t x = 0; x <= 99; ++x) drawn += back->PixelAt(x, y) != 0xFFFF;
  EXPECT_GT(drawn, 0);
}

}  // namespace
}  // namespace nivalo::builder_test
