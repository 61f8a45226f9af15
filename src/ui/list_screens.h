// The skin's list screens of the user's collections (favourites, peers, waypoints): their
// screen variables (seven rows, the page counter, the information texts) and their commands,
// and the rename form's keypad. The lists themselves are data (mapdata); these screens show
// their pages and pass a chosen row on to the map or to an information form.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/translator.h"
#include "mapdata/list_page.h"
#include "plugin_api/plugin_api.h"
#include "ui/name_entry.h"
#include "ui/screen_variable.h"

namespace nivalo {

// The information forms the list screens open through "callBackShowUserFrameName". The command
// takes an index into this list from program code, never a name or a number from a skin file.
enum InfoFrame : uint32_t { kWaypointInfoFrame = 0, kPeerInfoFrame = 1 };
std::span<const char16_t* const> InfoFrameNames();

class CallbackRegistry;
class FavoriteList;
class PeerDirectory;
class WaypointSet;

// What the list screens ask of the application.
struct ListScreenActions {
  // Shows the place on the map (a favourite's or a waypoint's position, in degrees).
  std::function<void(float longitude, float latitude)> showOnMap;
  // Opens one of the program's information forms.
  std::function<void(InfoFrame frame)> showInfoForm;
  // The own position sent to a peer: the current fix, or one at the map centre without one.
  std::function<GpsFix()> currentFix;
};

// The variables of one list screen, registered in the order rows 1-7, page counter, page count,
// then the three information texts.
class ListScreenTexts {
 public:
  static constexpr uint32_t kRowCapacity = 16, kPageCapacity = 8, kInfoCapacity = 32;
  struct Names {
    const char16_t* rows[ListPage::kRows];
    const char16_t* counter;
    const char16_t* pages;
    const char16_t* info[3];
    uint32_t infoCapacity[3];
  };

  explicit ListScreenTexts(const Names& names);
  ListScreenTexts(const ListScreenTexts&) = delete;
  ListScreenTexts& operator=(const ListScreenTexts&) = delete;

  void Show(const ListPage& page);
  void SetInfo(size_t i, const std::u16string& text) { infoVars_[i].SetValue(text.c_str()); }
  // Rows, counter, page count, information texts.
  std::vector<ScreenVariable*> Variables();

 private:
  char16_t rows_[ListPage::kRows][kRowCapacity] = {};
  char16_t counter_[kPageCapacity] = {};
  char16_t pages_[kPageCapacity] = {};
  char16_t info_[3][kInfoCapacity] = {};
  ScreenVariable rowVars_[ListPage::kRows];
  ScreenVariable counterVar_, pagesVar_;
  ScreenVariable infoVars_[3];
};

// The rename form's keypad: the name typed so far, shown in "@TYPED_NAME@" after every key.
class RenameKeypad {
 public:
  static constexpr const char16_t* kFrame = u"wpt_rename";

  RenameKeypad();
  RenameKeypad(const RenameKeypad&) = delete;
  RenameKeypad& operator=(const RenameKeypad&) = delete;

  void SetKeys(const std::vector<KeypadMask>& masks) { entry_.SetKeys(masks); }
  void Press(uint32_t key, uint32_t tick);
  void Erase();
  void Clear();
  const std::u16string& Text() const { return entry_.Text(); }
  ScreenVariable& Variable() { return typedName_; }

 private:
  void Show() { typedName_.SetValue(entry_.Text().c_str()); }

  NameEntry entry_;
  char16_t typedNameBuffer_[NameEntry::kMaxLength + 1] = {};
  ScreenVariable typedName_;
};

// The owner of the three list screens and the rename keypad, built by the application: it
// shows the lists' pages in its variables (from its construction until it goes), and its
// commands act on the lists and ask the application for the rest. Registries it registered
// with must outlive it; it withdraws its variables when it goes.
class ListScreens {
 public:
  ListScreens(FavoriteList& favourites, PeerDirectory& peers, WaypointSet& waypoints,
              ListScreenActions actions);
  ~ListScreens();
  ListScreens(const ListScreens&) = delete;
  ListScreens& operator=(const ListScreens&) = delete;

  // Registers the three lists' variables and the typed name that `variables` does not hold
  // yet (before the screens are built, so the builder finds them).
  void RegisterVariables(ScreenVariableRegistry& variables);
  // Registers the three lists' commands that `commands` does not hold yet.
  void RegisterCommands(CallbackRegistry& commands);

  RenameKeypad& Keypad() { return keypad_; }

 private:
  enum Kind { kFavourites, kPeers, kWaypoints };
  struct Commands;
  void ShowOnMap(float longitude, float latitude);
  void ShowInfoForm(InfoFrame frame);

  FavoriteList& favourites_;
  PeerDirectory& peers_;
  WaypointSet& waypoints_;
  ListScreenActions actions_;
  ListScreenTexts screens_[3];
  RenameKeypad keypad_;
  std::vector<ScreenVariableRegistry*> registries_;
};

}  // namespace nivalo
