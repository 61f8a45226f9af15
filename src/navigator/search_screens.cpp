/*
 * Runs the four address search forms (country, city, street, house) on top of the controller's
 * search engine. ShowScreen picks the form and has the controller build the keypad and enter the
 * matching list. BuildKeypad ties the form's buttons to the search, and ShowList fills the list
 * and shows the form. A digit goes through PressKey into the search, and Update then brings list,
 * highlight, keys and title in line with the new results. The lists hold no texts: they fetch them
 * by index through ResultItem, so the search must be up to date before a list is refreshed.
 * InitKeyboard must supply the key letters before digits have an effect.
 */
#include "navigator/search_screens.h"

#include <algorithm>

#include "app/format.h"
#include "app/text_util.h"
#include "mapset/map_set.h"
#include "mapview/map_view.h"
#include "navigator/map_controller.h"
#include "ui/callback_registry.h"
#include "ui/combo_box.h"
#include "ui/screen_manager.h"
#include "ui/skin_form.h"

namespace nivalo {

namespace {

// Indexed by digit; BuildKeypad registers the keys in this order, so position k here, in
// keyControls_ and in keyTexts_ means the same key.
constexpr const char16_t* kKeyHandlers[AddressSearchScreens::kKeyCount] = {
    u"callBackPhoneKey_0", u"callBackPhoneKey_1", u"callBackPhoneKey_2", u"callBackPhoneKey_3",
    u"callBackPhoneKey_4", u"callBackPhoneKey_5", u"callBackPhoneKey_6", u"callBackPhoneKey_7",
    u"callBackPhoneKey_8", u"callBackPhoneKey_9"};

}  // namespace

// Fills keyTexts_ from the language file's masks and labels the buttons. It may be called again,
// as the old letters are dropped first. Without a screen manager the letters are still stored and
// only the captions are left out.
void AddressSearchScreens::InitKeyboard(const std::vector<KeypadMask>& masks,
                                        const std::vector<FormId>& extraForms) {
  keyTexts_.clear();
  keyTexts_.reserve(kKeyCount);
  std::vector<FormId> forms = {controller_.CountrySearchScreen(), controller_.CitySearchScreen(),
                                 controller_.StreetSearchScreen(), controller_.HouseSearchScreen()};
  forms.insert(forms.end(), extraForms.begin(), extraForms.end());
  for (const KeypadMask& mask : masks) {
    // Stored before the button name is checked: a mask with an unknown button still takes its
    // place, otherwise the letters of the following keys would move to the wrong digit.
    keyTexts_.push_back(mask.letters);
    // A button name the skin does not know would give id 0, which names some other control.
    int32_t code = ClassifySpecialControlName(mask.button);
    if (code == 0 || !screens_) continue;
    // House numbers are typed as digits: the house keypad shows the key's digit.
    const std::u16string digit(1, static_cast<char16_t>(u'0' + keyTexts_.size() - 1));
    // For the third mask keyTexts_ holds three entries, so the digit is '0' + 3 - 1 = '2'; the
    // house form shows "2" and the other forms show the mask's caption.
    for (FormId form : forms)
      screens_->SetControlText(form, static_cast<ControlId>(code),
                               form == controller_.HouseSearchScreen() ? digit.c_str()
                                                                       : mask.caption.c_str());
  }
  // ShowScreen falls back to the screen it came from, so both numbers must name a search form from
  // the start.
  controller_.currentSearchScreen = controller_.previousSearchScreen =
      controller_.CountrySearchScreen();
}

// Needs the screen manager to be set, else nothing is attached; a form without a search list is
// passed over. The functions capture this object, so it must outlive their use by the lists.
void AddressSearchScreens::AttachListProviders() {
  if (!screens_) return;
  const FormId forms[] = {controller_.CountrySearchScreen(), controller_.CitySearchScreen(),
                            controller_.StreetSearchScreen(), controller_.HouseSearchScreen()};
  for (FormId form : forms) {
    ComboBox* list = screens_->GetSearchList(form);
    if (!list) continue;
    // Cities carry their region, so equal city names of two regions can be told apart.
    const bool withRegion = form == controller_.CitySearchScreen();
    // Whether the region is added is fixed per list here, while ResultItem also checks the screen
    // in force at the time of the call.
    list->SetItemSource(0, [this, withRegion](int32_t n) { return ResultItem(n, withRegion); });
    list->List().styleFunction = [this](const std::u16string& item, int32_t* start,
                                        int32_t* count) { HighlightOf(item, start, count); };
  }
}

// Returns a pointer to the shared buffer item_, which the next call overwrites, whichever list
// asks. A caller that needs the text longer must copy it. Null means a negative index or no result
// at that position.
const std::u16string* AddressSearchScreens::ResultItem(int32_t n, bool withRegion) {
  if (n < 0) return nullptr;
  uint32_t position = static_cast<uint32_t>(n);
  const char16_t* name = controller_.addressSearch.GetResult(&position);
  if (!name) return nullptr;
  item_ = name;
  // The region is read right after the city name, so only while the search runs over the
  // city tables of the index.
  if (withRegion && controller_.currentSearchScreen == controller_.CitySearchScreen() &&
      controller_.mapView && controller_.mapView->GetMapSet()) {
    const char16_t* region = controller_.mapView->GetMapSet()->Address().ReadCityRegionName();
    if (region && *region) {
      item_ += u", ";
      item_ += region;
    }
  }
  return &item_;
}

// Gives the part of an item that matches the typed keys, cut off at the end of the text. With a
// match at 4 in an item of 6 characters and 5 keys typed, start is 4 and count is min(5, 2) = 2.
void AddressSearchScreens::HighlightOf(const std::u16string& item, int32_t* start,
                                       int32_t* count) const {
  const AddressSearch& search = controller_.addressSearch;
  uint32_t at = search.FindMatchStart(item);
  uint32_t typed = search.GetTypedLength();
  // No word of the item matches the keys: nothing to highlight.
  if (at == kNoPosition || at >= item.size()) {
    *start = 0;
    *count = 0;
    return;
  }
  *start = static_cast<int32_t>(at);
  *count = static_cast<int32_t>(std::min<size_t>(typed, item.size() - at));
}

// The screen number is set before the keypad is built because BuildKeypad and CurrentList read
// their form from it. A number that is none of the four forms enters no list, and the screen that
// was current before the call is restored.
void AddressSearchScreens::ShowScreen(FormId screen) {
  MapController& c = controller_;
  c.previousSearchScreen = c.currentSearchScreen;
  if (screen != kKeepScreen) c.currentSearchScreen = screen;
  c.BuildSearchKeypad();
  const FormId s = c.currentSearchScreen;
  if (s == c.CountrySearchScreen()) c.ShowCountryList();
  else if (s == c.CitySearchScreen()) c.ShowCityList();
  else if (s == c.StreetSearchScreen()) c.ShowStreetList();
  else if (s == c.HouseSearchScreen()) c.ShowHouseList();
  else c.currentSearchScreen = c.previousSearchScreen;
}

// Finds a button by the callback name the skin gives it. The id and the element are looked up
// separately: the id stays 0xFFFFFFFF when the manager finds no control, and a valid id can still
// come with a null element.
UiElement* AddressSearchScreens::ControlOf(FormId form, const char16_t* handlerName,
                                           uint32_t* id) const {
  *id = static_cast<uint32_t>(-1);
  if (!screens_) return nullptr;
  UiHandler handler = screens_->Callbacks().Find(handlerName);
  int32_t found = screens_->FindControlByHandler(form, handler);
  if (found < 0) return nullptr;
  *id = static_cast<uint32_t>(found);
  // The element itself, matched as the manager matches it: key buttons may share an id.
  const SkinForm* f = screens_->FindFormById(form);
  for (UiElement* child : f->Children())
    if (child && child->releaseHandler == handler) return child;
  return nullptr;
}

// Must run again whenever the form changes, since the stored elements belong to one form. A
// missing button is still registered, with id 0xFFFFFFFF, so that the search's key numbers stay
// equal to the digits; a key without a mask gets empty letters.
void AddressSearchScreens::BuildKeypad() {
  AddressSearch& search = controller_.addressSearch;
  search.ClearKeypadKeys();
  keyControls_.assign(kKeyCount, nullptr);
  const FormId form = controller_.currentSearchScreen;
  uint32_t id = 0;
  for (uint32_t k = 0; k < kKeyCount; ++k) {
    keyControls_[k] = ControlOf(form, kKeyHandlers[k], &id);
    search.AddKeypadKey(id, k < keyTexts_.size() ? keyTexts_[k] : std::u16string(), 1);
  }
  starControl_ = ControlOf(form, u"callBackPhoneKey_Star", &id);
  search.SetStarKey(id, u"", 0);
  sharpControl_ = ControlOf(form, u"callBackPhoneKey_Sharp", &id);
  search.SetSharpKey(id, u"", 0);
  // With nothing typed, '*' starts out disabled.
  if (starControl_) starControl_->enabled = search.IsInputEmpty() ? 0 : 1;
}

// Copies the search's key states to the buttons. Both lengths bound the loop, so before the first
// BuildKeypad no digit button is touched, and buttons the form lacks are skipped.
void AddressSearchScreens::ApplyKeyStates() {
  const AddressSearch& search = controller_.addressSearch;
  for (size_t k = 0; k < keyControls_.size() && k < search.Keys().size(); ++k)
    if (keyControls_[k]) keyControls_[k]->enabled = search.Keys()[k].enabled ? 1 : 0;
  if (starControl_) starControl_->enabled = search.StarKey().enabled ? 1 : 0;
  if (sharpControl_) sharpControl_->enabled = search.SharpKey().enabled ? 1 : 0;
}

ComboBox* AddressSearchScreens::CurrentList() const {
  return screens_ ? screens_->GetSearchList(controller_.currentSearchScreen) : nullptr;
}

void AddressSearchScreens::ShowList(int32_t select) {
  if (ComboBox* list = CurrentList()) {
    // The list is made virtual before its count is set: only the number of results is handed over,
    // and the texts come from the item provider.
    list->SetVirtual(true);
    list->SetItems(static_cast<int32_t>(controller_.addressSearch.GetShownCount()));
    list->SelectIndex(select, true);
    list->ClearCaptionStyleWord1();
    list->ToggleList(false);
  }
  // Keys, form and redraw follow even when the form has no search list.
  ApplyKeyStates();
  if (screens_) {
    screens_->SetMode(ScreenMode::status);
    screens_->ShowForm(controller_.currentSearchScreen);
  }
  if (redraw) redraw();
}

// Returns the text of the chosen entry, or null without a list or a selection. The index is
// reported only for an entry within the search's current page and is -1 otherwise, so a caller can
// receive a text together with -1.
const char16_t* AddressSearchScreens::GetSelectedResult(FormId screen, int32_t* index) {
  if (index) *index = -1;
  ComboBox* list = screens_ ? screens_->GetSearchList(screen) : nullptr;
  if (!list) return nullptr;
  int32_t selected = list->GetSelectedIndex();
  if (selected < 0) return nullptr;
  uint32_t position = static_cast<uint32_t>(selected);
  // Tested before GetResult, which takes the position by pointer and may change it; the index
  // handed out below is the value after that call.
  const bool onPage = position < controller_.addressSearch.Page().size();
  const char16_t* text = controller_.addressSearch.GetResult(&position);
  if (index && onPage) *index = static_cast<int32_t>(position);
  return text;
}

void AddressSearchScreens::SetTitle(TextValueId valueId, const char16_t* text) {
  if (screens_) screens_->SetValue(valueId, text ? text : u"");
}

// Runs one digit through the search and refreshes the form. The order matters: Update reads the
// new results, and the progress bar is hidden before the redraw so that it does not stay in the
// picture.
void AddressSearchScreens::PressKey(uint32_t key) {
  if (key >= keyTexts_.size()) return;
  AddressSearch& search = controller_.addressSearch;
  // The application's progress function is looked up at each report, so it may be set later or be
  // empty.
  search.Progress().percentCallback = [this](uint32_t percent) {
    if (progress) progress(percent);
  };
  search.PressKey(keyTexts_[key]);
  // Reports outside a key's search go nowhere (a null callback would print them).
  search.Progress().percentCallback = [](uint32_t) {};
  Update(0);
  if (screens_ && screens_->GetProgressBar()) screens_->GetProgressBar()->visible = 0;
  if (redraw) redraw();
}

void AddressSearchScreens::Update(int mode) {
  MapController& c = controller_;
  AddressSearch& search = c.addressSearch;
  if (ComboBox* list = CurrentList()) {
    list->SetItems(static_cast<int32_t>(search.GetShownCount()));
    // The results have changed, so an old selection would point to another entry; the first one is
    // chosen, and its text is what gets highlighted below.
    list->SelectIndex(0, true);
    if (mode == 0) {
      if (const std::u16string* item = list->GetSelectedItem()) {
        // The item is the provider's buffer: take a copy before the highlight reads more.
        std::u16string text = *item;
        int32_t start = 0, count = 0;
        HighlightOf(text, &start, &count);
        list->SetCaptionStyleWord0(start);
        list->SetCaptionStyleWord1(count);
      }
    } else {
      list->ClearCaptionStyleWord1();
    }
    // Both branches apply the key states; here it happens before the list updates its own state.
    ApplyKeyStates();
    list->UpdateListState();
  } else {
    ApplyKeyStates();
  }
  UpdateTitle();
}

// Each screen writes the title of the level above it: the city screen fills the country's line,
// the street screen the city's and the house screen the street's. The country screen has no such
// line, and without a map set the titles stay as they are.
void AddressSearchScreens::UpdateTitle() {
  MapController& c = controller_;
  const AddressSearch& search = c.addressSearch;
  const FormId s = c.currentSearchScreen;
  if (!c.mapView || !c.mapView->GetMapSet()) return;
  const AddressIndex& address = c.mapView->GetMapSet()->Address();
  std::u16string title;
  TextValueId valueId = valueSelectedCountry;
  if (s == c.CitySearchScreen()) {
    address.FormatCountryTitle(title);
    title += u" гор., ";
  } else if (s == c.StreetSearchScreen()) {
    address.FormatCityTitle(title);
    title += u" ул., ";
    valueId = valueSelectedCity;
  } else if (s == c.HouseSearchScreen()) {
    address.FormatStreetTitle(title);
    title += u" дом., ";
    valueId = valueSelectedStreet;
  } else {
    return;
  }
  // The result count appears only once something is typed; before that a blank takes its place.
  if (search.IsInputEmpty()) title += u" ";
  else title += FormatWide(u"%u", search.GetResultCount());
  std::u16string trail;
  // On the house screen this text only tells whether there is a trail at all, and it is then
  // rebuilt from the levels. Levels with the letters "abc2" and "def3" give ": |2|3|"; letters
  // without a digit show as '-', and levels without letters are left out.
  search.FormatKeyTrail(trail);
  // House numbers: the digits typed, not the first character of each key's letters.
  if (s == c.HouseSearchScreen() && !trail.empty()) {
    trail = u": |";
    for (const SearchLevel& level : search.Levels()) {
      if (level.letters.empty()) continue;
      const size_t digit = level.letters.find_first_of(u"0123456789");
      trail += digit == std::u16string::npos ? u'-' : level.letters[digit];
      trail += u'|';
    }
  }
  title += trail;
  SetTitle(valueId, title.c_str());
}

}  // namespace nivalo
