// The address search screens on a real address index and real skin forms: the keypad from the
// language file, a country, city, street and house found with key presses, the lists' items,
// the titles, the chosen result shown on the map, empty results and the ways back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/translator.h"
#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "draw/device_font.h"
#include "mapdata/address/address_fixture.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/map_controller.h"
#include "navigator/search_screens.h"
#include "platform/headless_display.h"
#include "platform/text.h"
#include "support/loaded_view.h"
#include "support/temp_folder.h"
#include "ui/callback_registry.h"
#include "ui/combo_box.h"
#include "ui/screen_manager.h"
#include "ui/skin_form.h"
#include "ui/text_control.h"

namespace nivalo {
namespace {

// The controller with the screens as the application sets them up: the screens show its lists,
// keypads, chosen results and titles.
struct SearchController {
  explicit SearchController(std::u16string folder) : map(std::move(folder)) {
    map.SetSearchScreens(&screens);
  }
  MapController map;
  AddressSearchScreens screens{map};
};

SearchController* active = nullptr;

// The keypad commands as the command table binds them.
template <int K>
int32_t DigitKey(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  active->screens.PressKey(K);
  return 0;
}
int32_t StarKey(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  active->map.addressSearch.StepBack();
  active->screens.Update(0);
  return 0;
}
int32_t SharpKey(UiElement*, int32_t, int32_t, int32_t, int32_t, uint32_t) {
  active->map.addressSearch.NextWord();
  active->screens.Update(1);
  return 0;
}

const UiHandler kDigitHandlers[10] = {DigitKey<0>, DigitKey<1>, DigitKey<2>, DigitKey<3>,
                                      DigitKey<4>, DigitKey<5>, DigitKey<6>, DigitKey<7>,
                                      DigitKey<8>, DigitKey<9>};

std::string FontPath() {
  const std::string inProgram = std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf";
  if (FILE* f = std::fopen(inProgram.c_str(), "rb")) {
    std::fclose(f);
    return inProgram;
  }
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

struct SearchScreens : ::testing::Test, testing_support::LoadedView {
  static constexpr uint16_t kStarId = 40, kSharpId = 41;

  address_fixture::MapFolder folder;
  platform::HeadlessDisplay backend{platform::HeadlessConfig::Portrait565(240, 320)};
  GraphicsDevice device;
  DisplaySurface display{&device};
  std::unique_ptr<DeviceFont> font;
  CallbackRegistry registry;
  std::unique_ptr<ScreenManager> sm;
  std::unique_ptr<SearchController> c;
  SkinForm* forms[4] = {};
  ComboBox* lists[4] = {};
  Button* keys[4][12] = {};

  void SetUp() override {
    address_fixture::StandardFolder(folder);
    ASSERT_TRUE(Load(folder.dir.device()));
    ASSERT_EQ(display.Open(0x8010, &backend, 0, 0, 0, 0, 16), GFX_OK);
    font = std::make_unique<DeviceFont>(&device, 0);
    ASSERT_EQ(font->LoadFontFile(FontPath().c_str(), 12), 1);
    sm = std::make_unique<ScreenManager>(&device, &display, registry);

    for (int k = 0; k < 10; ++k) {
      std::u16string name = u"callBackPhoneKey_" + std::u16string(1, char16_t(u'0' + k));
      registry.Register(name.c_str(), kDigitHandlers[k]);
    }
    registry.Register(u"callBackPhoneKey_Star", StarKey);
    registry.Register(u"callBackPhoneKey_Sharp", SharpKey);

    MakeForms();

    c = std::make_unique<SearchController>(folder.dir.device());
    c->map.SetMapView(&view);
    c->screens.SetScreenManager(sm.get());
    active = c.get();
    c->screens.AttachListProviders();
    c->screens.InitKeyboard(LanguageMasks());
  }

  void TearDown() override {
    active = nullptr;
    c.reset();
    sm.reset();
    font.reset();
    display.Close();
  }

  virtual void MakeForms() {
    for (uint16_t f = 0; f < 4; ++f) BuildForm(f);
  }

  // A search form as the skin describes it: a title, the list, ten digit keys named fsbtn_k,
  // '*' and '#'.
  void BuildForm(uint16_t f) {
    const uint16_t id = uint16_t(formSearchCountry + f);
    auto* form = new SkinForm(RECT{0, 0, 239, 319}, &device, &display, nullptr);
    form->id = id;
    sm->AddForm(form);
    forms[f] = form;
    auto* list = new ComboBox(&device, RECT{5, 30, 235, 140}, &display, font.get(), 20, 24);
    list->id = uint16_t(controlSearchCountryList + f);
    form->AddChild(sm->AdoptElement(list));
    lists[f] = list;
    for (int k = 0; k < 12; ++k) {
      int32_t x = 5 + (k % 3) * 78, y = 150 + (k / 3) * 40;
      auto* key = new Button(&device, RECT{x, y, x + 74, y + 36}, &display, static_cast<Surface*>(nullptr), 0, 0);
      key->id = k < 10 ? uint16_t(controlFirstKey + k) : (k == 10 ? kStarId : kSharpId);
      key->releaseHandler = k < 10 ? kDigitHandlers[k] : (k == 10 ? StarKey : SharpKey);
      form->AddChild(sm->AdoptElement(key));
      keys[f][k] = key;
    }
  }

  static std::vector<KeypadMask> LanguageMasks() {
    Translator t;
    t.Load(platform::Utf8ToUtf16(std::string(NIVALO_SOURCE_DIR) + "/data/language/russian.xml"));
    return t.masks();
  }

  ComboBox* List() { return lists[c->map.currentSearchScreen - formSearchCountry]; }
  std::vector<std::u16string> Items() {
    std::vector<std::u16string> out;
    DropDownList& l = List()->List();
    for (int32_t i = 0; i < l.Count(); ++i) {
      const std::u16string* item = l.GetItem(i);
      out.push_back(item ? *item : u"<null>");
    }
    return out;
  }
  std::u16string Caption() {
    const char16_t* t = List()->Caption().Text();
    return t ? t : u"";
  }
  std::u16string Value(const char16_t* name) { return sm->FindBuiltInBuffer(name); }
  void Type(std::initializer_list<int> digits) {
    for (int d : digits) c->screens.PressKey(uint32_t(d));
  }
  // Selects the list row with this text; false when there is none.
  bool Choose(const std::u16string& text) {
    std::vector<std::u16string> items = Items();
    for (size_t i = 0; i < items.size(); ++i)
      if (items[i] == text) return List()->SelectIndex(int32_t(i), true) == 1;
    return false;
  }
  ::testing::AssertionResult CentredOn(int32_t x, int32_t y) {
    if (std::abs(view.Camera().Centre().x - x) <= 1 && std::abs(view.Camera().Centre().y - y) <= 1)
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "centre (" << view.Camera().Centre().x << ", " << view.Camera().Centre().y
                                         << "), expected (" << x << ", " << y << ")";
  }
  uint16_t DigitId(int k) { return uint16_t(controlFirstKey + k); }
  // A stylus tap on a control, as the screen manager hands it to the current form.
  void Tap(UiElement* control) {
    const int32_t x = (control->rect.left + control->rect.right) / 2;
    const int32_t y = (control->rect.top + control->rect.bottom) / 2;
    for (UiEvent e : {UiEvent::Press(x, y), UiEvent::Release(x, y)}) sm->DispatchEvent(&e);
  }
};

// The program's own skin: the search forms the screen builder makes from its menu file.
struct SkinSearchScreens : SearchScreens {
  void MakeForms() override {
    const std::string menu = std::string(NIVALO_PROGRAM_DIR) + "/skin/menu_240x320.xml";
    sm->BuildScreens(0, 0, 240, 320, platform::Utf8ToUtf16(std::string(NIVALO_PROGRAM_DIR) + "/"),
                     platform::Utf8ToUtf16(menu));
    for (uint16_t f = 0; f < 4; ++f) {
      forms[f] = sm->FindFormById(FormId(formSearchCountry + f));
      ASSERT_NE(forms[f], nullptr) << menu;
      lists[f] = sm->GetSearchList(FormId(formSearchCountry + f));
      ASSERT_NE(lists[f], nullptr);
      for (UiElement* child : forms[f]->Children()) {
        for (int k = 0; k < 12; ++k) {
          UiHandler h = k < 10 ? kDigitHandlers[k] : (k == 10 ? StarKey : SharpKey);
          if (child->releaseHandler == h) keys[f][k] = dynamic_cast<Button*>(child);
        }
      }
      for (int k = 0; k < 12; ++k) ASSERT_NE(keys[f][k], nullptr) << f << " " << k;
    }
  }
};

TEST_F(SearchScreens, TheLanguageFilesMasksLabelTheKeysOfEveryForm) {
  ASSERT_EQ(c->screens.KeyTexts().size(), 10u);
  EXPECT_EQ(c->screens.KeyTexts()[2], u"АБВГABC2абвгabc");
  for (int f = 0; f < 4; ++f) {
    // House numbers are digits: the house keypad shows them instead of letters.
    EXPECT_EQ(std::u16string(keys[f][2]->Text()), f == 3 ? u"2" : u"АБВГ") << f;
    EXPECT_EQ(std::u16string(keys[f][0]->Text()), u"0") << f;
    EXPECT_EQ(keys[f][10]->Text(), nullptr) << "the star key keeps its own caption";
  }
  EXPECT_EQ(c->map.currentSearchScreen, formSearchCountry);
  EXPECT_EQ(c->map.previousSearchScreen, formSearchCountry);
}

TEST_F(SearchScreens, AShortLanguageFileLeavesTheMissingKeysDeadAndUnknownButtonsAlone) {
  auto* stray = new LabelControl(&device, RECT{0, 0, 10, 10}, &display);
  stray->id = 0;
  stray->SetText(u"title");
  forms[0]->AddChild(sm->AdoptElement(stray));
  std::vector<KeypadMask> masks = LanguageMasks();
  masks.resize(3);
  masks[1].button = u"no_such_button";
  c->screens.InitKeyboard(masks);
  EXPECT_EQ(std::u16string(stray->Text()), u"title");
  c->screens.ShowScreen(formSearchCountry);
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"Беларусь", u"Россия"}));
  c->screens.PressKey(9);  // no letters from the file: nothing happens
  EXPECT_TRUE(c->map.addressSearch.IsInputEmpty());
  EXPECT_EQ(Items().size(), 2u);
  EXPECT_EQ(keys[0][9]->enabled, 0) << "a key without letters never leads anywhere";
  c->screens.PressKey(2);  // А Б В Г
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Беларусь"}));
}

TEST_F(SearchScreens, CountryCityStreetAndHouseFoundWithTheKeypadAndShownOnTheMap) {
  c->screens.ShowScreen(formSearchCountry);
  EXPECT_EQ(sm->GetCurrentFormId(), formSearchCountry);
  EXPECT_EQ(sm->Mode(), ScreenMode::status);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Беларусь", u"Россия"}));
  EXPECT_EQ(keys[0][10]->enabled, 0) << "nothing typed: no '*'";
  Type({6});  // Р С Т У
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Россия"}));
  EXPECT_EQ(Caption(), u"Россия");
  EXPECT_EQ(List()->Caption().HighlightCount(), 1);
  EXPECT_EQ(keys[0][10]->enabled, 1);

  c->screens.ShowScreen(formSearchCity);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchCity);
  EXPECT_EQ(sm->GetCurrentFormId(), formSearchCity);
  EXPECT_EQ(Value(u"@SELECTED_COUNTRY@"), u"Россия, 7 гор.");
  Type({5, 5, 6, 4});  // М о с к
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"Москва, Московская область"}));
  EXPECT_EQ(Value(u"@SELECTED_COUNTRY@"), u"Россия, 7 гор., 1: |5|5|6|4|");
  EXPECT_EQ(List()->GetSelectedIndex(), 0);
  c->map.ShowCity();
  int32_t x = 0, y = 0;
  ASSERT_TRUE(set.GetCityPosition(&x, &y));
  EXPECT_TRUE(CentredOn(x, y));
  EXPECT_TRUE(view.IsHighlightShown());

  c->screens.ShowScreen(formSearchStreet);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchStreet);
  EXPECT_EQ(Value(u"@SELECTED_CITY@"), u"Москва, 5 ул.");
  EXPECT_EQ(Items().size(), 5u);
  Type({2, 6, 2});  // А р б
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"Арбат", u"Арбат"}));
  EXPECT_EQ(Value(u"@SELECTED_CITY@"), u"Москва, 5 ул., 2: |2|6|2|");
  // Two streets of that name, one from each map: the one shown is the one chosen.
  ASSERT_TRUE(List()->SelectIndex(0, true));
  c->map.ShowStreet();
  const bool firstIsSecondMaps = CentredOn(8100, 8100);
  EXPECT_TRUE(firstIsSecondMaps || CentredOn(1200, 2200));
  ASSERT_TRUE(List()->SelectIndex(firstIsSecondMaps ? 0 : 1, true));
  c->map.ShowStreet();
  EXPECT_TRUE(CentredOn(8100, 8100));

  c->screens.ShowScreen(formSearchHouse);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchHouse);
  EXPECT_EQ(Value(u"@SELECTED_STREET@"), u"Арбат, 2 дом.");
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"12", u"14"}));
  EXPECT_EQ(List()->GetSelectedIndex(), -1);
  Type({1, 4});
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"14"}));
  EXPECT_EQ(List()->List().GetItem(1), nullptr) << "nothing beyond the candidates";
  // The digits typed, not the first characters of the keys' letters ("-" of "1.-").
  EXPECT_EQ(Value(u"@SELECTED_STREET@"), u"Арбат, 2 дом., 1: |1|4|");
  c->map.ShowHouse();
  // The search reopens on the house screen with nothing typed and the street's title.
  c->screens.ShowScreen(AddressSearchScreens::kKeepScreen);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchHouse);
  EXPECT_EQ(Value(u"@SELECTED_STREET@"), u"Арбат, 2 дом.");
  EXPECT_TRUE(CentredOn(8120, 8102));
  EXPECT_TRUE(view.IsHighlightShown());
}

TEST_F(SearchScreens, AKeyThatMatchesNothingEmptiesTheListAndStarTakesItBack) {
  c->screens.ShowScreen(formSearchCountry);
  ASSERT_TRUE(Choose(u"Россия"));
  c->screens.ShowScreen(formSearchCity);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchCity);
  Type({5});
  const size_t afterOne = Items().size();
  ASSERT_GT(afterOne, 0u);
  Type({0});  // no city has a digit here
  EXPECT_TRUE(Items().empty());
  EXPECT_EQ(List()->GetSelectedIndex(), -1);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(keys[1][k]->enabled, 0) << k;
  EXPECT_EQ(keys[1][10]->enabled, 1);
  EXPECT_EQ(Value(u"@SELECTED_COUNTRY@").substr(0, 17), u"Россия, 7 гор., 0");
  int32_t index = 7;
  EXPECT_EQ(c->map.GetSelectedResult(formSearchCity, &index), nullptr);
  EXPECT_EQ(index, -1);
  c->map.ShowCity();  // nothing chosen: the map stays
  EXPECT_FALSE(view.IsHighlightShown());

  keys[1][10]->releaseHandler(keys[1][10], 0, 0, 0, 0, 0);  // '*'
  EXPECT_EQ(Items().size(), afterOne);
  EXPECT_EQ(keys[1][5]->enabled, 1);
  keys[1][10]->releaseHandler(keys[1][10], 0, 0, 0, 0, 0);
  EXPECT_EQ(Value(u"@SELECTED_COUNTRY@"), u"Россия, 7 гор.,  ") << "nothing typed: one blank";
}

TEST_F(SearchScreens, ScreensThatCannotBeEnteredKeepThePreviousOne) {
  // No country chosen.
  c->screens.ShowScreen(formSearchCountry);
  Type({0});
  ASSERT_TRUE(Items().empty());
  c->screens.ShowScreen(formSearchCity);
  EXPECT_EQ(c->map.currentSearchScreen, formSearchCountry);
  EXPECT_EQ(sm->GetCurrentFormId(), formSearchCountry);
  // The country screen's keys are the ones registered again.
  EXPECT_EQ(c->map.addressSearch.Keys()[4].controlId, DigitId(4));
  keys[0][10]->releaseHandler(keys[0][10], 0, 0, 0, 0, 0);
  EXPECT_EQ(Items().size(), 2u);
  EXPECT_EQ(keys[0][6]->enabled, 1);

  // A city without streets.
  ASSERT_TRUE(Choose(u"Россия"));
  c->screens.ShowScreen(formSearchCity);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchCity);
  Type({4, 4});  // К л
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"Клин, Московская область"}));
  c->screens.ShowScreen(formSearchStreet);
  EXPECT_EQ(c->map.currentSearchScreen, formSearchCity);
  EXPECT_EQ(sm->GetCurrentFormId(), formSearchCity);
  EXPECT_EQ(Items().size(), 1u) << "the city list is kept as it was";

  // An unknown screen number.
  c->screens.ShowScreen(FormId{9});
  EXPECT_EQ(c->map.currentSearchScreen, formSearchCity);
}

TEST_F(SearchScreens, GoingBackAndReenteringKeepsTheSelection) {
  c->screens.ShowScreen(formSearchCountry);
  ASSERT_TRUE(Choose(u"Россия"));
  c->screens.ShowScreen(formSearchCity);
  Type({5, 5, 6, 4});
  c->screens.ShowScreen(formSearchStreet);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchStreet);
  ASSERT_TRUE(Choose(u"Тверская улица"));
  c->screens.ShowScreen(formSearchHouse);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchHouse);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"1", u"3", u"5к2"}));
  EXPECT_EQ(Value(u"@SELECTED_STREET@"), u"Тверская улица, 3 дом.");

  // Back to the streets: the chosen street is selected again.
  c->screens.ShowScreen(formSearchStreet);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchStreet);
  EXPECT_EQ(*List()->GetSelectedItem(), u"Тверская улица");
  // Back to the cities: Москва stays selected, its region beside it.
  c->screens.ShowScreen(formSearchCity);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchCity);
  ASSERT_NE(List()->GetSelectedItem(), nullptr);
  EXPECT_EQ(*List()->GetSelectedItem(), u"Москва, Московская область");
  // Re-entering the current screen keeps the selection instead of taking a new choice.
  c->screens.ShowScreen(AddressSearchScreens::kKeepScreen);
  EXPECT_EQ(c->map.currentSearchScreen, formSearchCity);
  EXPECT_EQ(c->map.previousSearchScreen, formSearchCity);
  EXPECT_EQ(*List()->GetSelectedItem(), u"Москва, Московская область");
  // Back to the countries: Россия stays selected.
  c->screens.ShowScreen(formSearchCountry);
  EXPECT_EQ(*List()->GetSelectedItem(), u"Россия");
  // A different country takes a new choice on the way down.
  ASSERT_TRUE(Choose(u"Беларусь"));
  c->screens.ShowScreen(formSearchCity);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchCity);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Минск, Минская область"}));
}

TEST_F(SearchScreens, TheSearchReopensOnTheCityRestoredFromTheSettings) {
  AppSettings settings;
  settings.selectedcountry = u"Россия";
  settings.selectedcity = u"Тверь";
  settings.selectedregion = u"Тверская область";
  c->map.RestoreAddressSelection(settings);
  c->screens.ShowScreen(AddressSearchScreens::kKeepScreen);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchCity);
  EXPECT_EQ(sm->GetCurrentFormId(), formSearchCity);
  EXPECT_EQ(Items().size(), 7u);
  ASSERT_NE(List()->GetSelectedItem(), nullptr);
  EXPECT_EQ(*List()->GetSelectedItem(), u"Тверь, Тверская область");
  EXPECT_EQ(Value(u"@SELECTED_COUNTRY@"), u"Россия, 7 гор.");
  c->screens.ShowScreen(formSearchStreet);
  ASSERT_EQ(c->map.currentSearchScreen, formSearchStreet);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Советская"}));
  EXPECT_EQ(Value(u"@SELECTED_CITY@"), u"Тверь, 1 ул.");
}

TEST_F(SearchScreens, SharpGoesOnWithTheNextWordAndClearsTheHighlight) {
  c->screens.ShowScreen(formSearchCountry);
  ASSERT_TRUE(Choose(u"Россия"));
  c->screens.ShowScreen(formSearchCity);
  Type({6});  // С: Сергиев Посад, Тверь, Торжок
  ASSERT_GT(Items().size(), 1u);
  keys[1][11]->releaseHandler(keys[1][11], 0, 0, 0, 0, 0);  // '#'
  EXPECT_EQ(List()->Caption().HighlightCount(), 0);
  EXPECT_EQ(keys[1][11]->enabled, 0);
  EXPECT_EQ(keys[1][10]->enabled, 1);
  Type({5});  // another word with П: Сергиев Посад, highlighted in its second word
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Сергиев Посад, Московская область"}));
  EXPECT_EQ(List()->Caption().HighlightStart(), int32_t(std::u16string(u"Сергиев ").size()));
  EXPECT_EQ(List()->Caption().HighlightCount(), 1);
}

TEST_F(SkinSearchScreens, AnAddressFoundByTappingTheSkinsKeypad) {
  EXPECT_EQ(std::u16string(keys[1][5]->Text()), u"МНОП");
  c->screens.ShowScreen(formSearchCountry);
  sm->DrawCurrentForm();
  ASSERT_TRUE(Choose(u"Россия"));
  c->screens.ShowScreen(formSearchCity);
  ASSERT_EQ(sm->GetCurrentFormId(), formSearchCity);
  for (int k : {5, 5, 6, 4}) Tap(keys[1][k]);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"Москва, Московская область"}));
  EXPECT_EQ(Value(u"@SELECTED_COUNTRY@"), u"Россия, 7 гор., 1: |5|5|6|4|");
  sm->DrawCurrentForm();
  Tap(keys[1][10]);  // '*'
  EXPECT_FALSE(Items().empty());
  Tap(keys[1][4]);
  EXPECT_EQ(List()->GetSelectedIndex(), 0);
  c->screens.ShowScreen(formSearchStreet);
  ASSERT_EQ(sm->GetCurrentFormId(), formSearchStreet);
  EXPECT_EQ(Value(u"@SELECTED_CITY@"), u"Москва, 5 ул.");
  // No street has a word starting with Ф Х Ц Ч: that key is disabled and a tap does nothing.
  EXPECT_EQ(keys[2][7]->enabled, 0);
  EXPECT_EQ(keys[2][6]->enabled, 1);
  Tap(keys[2][7]);
  EXPECT_TRUE(c->map.addressSearch.IsInputEmpty());
  EXPECT_EQ(Items().size(), 5u);
  for (int k : {6, 3, 3}) Tap(keys[2][k]);  // Т в е
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"Тверская улица"}));
  c->map.ShowStreet();
  EXPECT_TRUE(CentredOn(1000, 2000));
  c->screens.ShowScreen(formSearchHouse);
  ASSERT_EQ(sm->GetCurrentFormId(), formSearchHouse);
  EXPECT_EQ(Items(), (std::vector<std::u16string>{u"1", u"3", u"5к2"}));
  Tap(keys[3][5]);  // 5 among М Н О П J K L 5
  ASSERT_EQ(Items(), (std::vector<std::u16string>{u"5к2"}));
  sm->DrawCurrentForm();
  c->map.ShowHouse();
  EXPECT_TRUE(CentredOn(1030, 2003));
}

}  // namespace
}  // namespace nivalo

namespace nivalo {
namespace {

// Names typed on the phone keypad: a key's captions in turn while it is pressed again within
// the repeat time, a new character after it or from another key; small letters inside a word.
TEST(NameEntry, TypesNamesWithTheKeysCaptions) {
  const std::vector<KeypadMask> masks = {
      {u"fsbtn_0", u"0", u"0"},         {u"fsbtn_1", u"1 .-", u"1.-"},
      {u"fsbtn_2", u"АБВГ", u"АБВГ2"},  {u"fsbtn_3", u"ДЕЖЗ", u"ДЕЖЗ3"},
      {u"fsbtn_4", u"ИЙКЛ", u"ИЙКЛ4"},  {u"fsbtn_5", u"МНОП", u"МНОП5"},
      {u"fsbtn_6", u"РСТУ", u"РСТУ6"},  {u"fsbtn_7", u"ФХЦЧ", u"ФХЦЧ7"}};
  struct Case {
    const char* what;
    std::vector<std::pair<uint32_t, uint32_t>> presses;  // key, tick
    std::u16string expected;
  };
  const Case cases[] = {
      {"one press a key", {{3, 0}, {2, 100}, {7, 200}, {7, 300}, {7, 400}, {7, 500}, {2, 600}},
       u"Дача"},
      {"the same key after the repeat time", {{2, 0}, {2, 1000}}, u"Аа"},
      {"round the caption to the digit and back", {{2, 0}, {2, 10}, {2, 20}, {2, 30}, {2, 40}, {2, 50}},
       u"А"},
      {"a space starts a word", {{5, 0}, {1, 100}, {1, 200}, {6, 300}}, u"М Р"},
      {"keys without a mask type nothing", {{9, 0}, {8, 10}}, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NameEntry entry;
    entry.SetKeys(masks);
    for (auto [key, tick] : c.presses) entry.Press(key, tick);
    EXPECT_EQ(entry.Text(), c.expected);
  }
  NameEntry entry;
  entry.SetKeys(masks);
  for (uint32_t i = 0; i < 40; ++i) entry.Press(2 + i % 2, i * 2000);
  EXPECT_EQ(entry.Text().size(), NameEntry::kMaxLength);
  entry.Erase();
  entry.Press(3, 79000);  // after an erase the last key starts a new character
  EXPECT_EQ(entry.Text().size(), NameEntry::kMaxLength);
  EXPECT_EQ(entry.Text().substr(29), u"дд");
  entry.Clear();
  EXPECT_EQ(entry.Text(), u"");
}

}  // namespace
}  // namespace nivalo
