// The address search screens (country, city, street, house) and their phone keypad.
#include "app/translator.h"
#include "navigator/navigator_app.h"
#include "ui/screen_manager.h"

namespace nivalo {

void NavigatorApp::InitSearchKeyboard() {
  searchScreens_.SetScreenManager(screenManager_.get());
  searchScreens_.progress = [this](uint32_t percent) { ShowSearchProgress(percent); };
  // Handing the providers over again is harmless, and the lists work whichever step ran.
  searchScreens_.AttachListProviders();
  // The rename form types names with the same keys.
  std::vector<FormId> keypads;
  if (screenManager_) {
    const int32_t rename = screenManager_->FindFrameIndexByName(u"wpt_rename");
    if (rename >= 0) keypads.push_back(static_cast<FormId>(rename));
  }
  searchScreens_.InitKeyboard(TranslatorInstance().masks(), keypads);
}

void NavigatorApp::SetUpSearchLists() {
  searchScreens_.SetScreenManager(screenManager_.get());
  searchScreens_.AttachListProviders();
}

void NavigatorApp::ShowSearchScreen(FormId screen) { searchScreens_.ShowScreen(screen); }

void NavigatorApp::PressSearchKey(uint32_t key) { searchScreens_.PressKey(key); }

void NavigatorApp::UpdateSearchScreen(int32_t mode) { searchScreens_.Update(mode); }

void NavigatorApp::ShowSearchProgress(uint32_t percent) {
  // The search runs on the main thread, which draws no frame until it ends: the bar is shown
  // at once.
  ShowProgressNow(static_cast<int32_t>(percent));
}

}  // namespace nivalo
