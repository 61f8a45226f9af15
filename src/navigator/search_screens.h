// The address search screens around the search engine: the phone keypad defined by the
// language file, the result lists of the country, city, street and house forms with their item
// providers, the title lines and what a key press changes on screen.
//
// The application forwards its search-screen operations here; the screens reach the map
// controller's search, selection and screen numbers and enter its lists, and the controller's
// list entries show their lists, keypads, chosen results and titles here.
// Main thread only.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/translator.h"
#include "ui/name_entry.h"
#include "ui/screen_ids.h"
#include "ui/ui_element.h"

namespace nivalo {

class ComboBox;
class MapController;
class ScreenManager;

class AddressSearchScreens {
 public:
  static constexpr FormId kKeepScreen = FormId{65535};
  static constexpr uint32_t kKeyCount = 10;

  explicit AddressSearchScreens(MapController& controller) : controller_(controller) {}
  AddressSearchScreens(const AddressSearchScreens&) = delete;
  AddressSearchScreens& operator=(const AddressSearchScreens&) = delete;

  void SetScreenManager(ScreenManager* screens) { screens_ = screens; }

  // Key k's letters are the k-th mask's; each mask's caption goes on its button of the four
  // search forms and of the extra keypad forms given. Both screens start at the country screen.
  void InitKeyboard(const std::vector<KeypadMask>& masks,
                    const std::vector<FormId>& extraForms = {});
  // Hands the item providers and the highlight function to the lists of the four forms.
  void AttachListProviders();

  // Switches to a screen (kKeepScreen re-enters the current one).
  void ShowScreen(FormId screen);
  // Registers the current form's key controls with the search.
  void BuildKeypad();
  // Fills the current form's list from the search, selecting `select`, and shows the form.
  void ShowList(int32_t select);
  const char16_t* GetSelectedResult(FormId screen, int32_t* index);
  void SetTitle(TextValueId valueId, const char16_t* text);

  // A digit key; nothing for a key without letters from the language file.
  void PressKey(uint32_t key);
  // After a key (mode 0) or '#' (mode 1): the list, the keys and the title line.
  void Update(int mode);

  const std::vector<std::u16string>& KeyTexts() const { return keyTexts_; }
  // Shows a search step's percentage; set by the application.
  std::function<void(uint32_t percent)> progress;
  // The screens changed and are drawn again; set by the application.
  std::function<void()> redraw;

 private:
  ComboBox* CurrentList() const;
  UiElement* ControlOf(FormId form, const char16_t* handlerName, uint32_t* id) const;
  void ApplyKeyStates();
  // The title line of the current screen: its place, the count and the keys typed.
  void UpdateTitle();
  void HighlightOf(const std::u16string& item, int32_t* start, int32_t* count) const;
  const std::u16string* ResultItem(int32_t n, bool withRegion);

  MapController& controller_;
  ScreenManager* screens_ = nullptr;
  std::vector<std::u16string> keyTexts_;
  // The current form's key controls, in the search's key order, then '*' and '#'.
  std::vector<UiElement*> keyControls_;
  UiElement* starControl_ = nullptr;
  UiElement* sharpControl_ = nullptr;
  std::u16string item_;  // the text a provider hands out last
};

}  // namespace nivalo
