// The command table: the names the skin's controls use, bound to the program's handlers.
#include "navigator/navigator_app.h"

namespace nivalo {

void NavigatorApp::RegisterCallbacks() {
  screenManager_ = std::make_unique<ScreenManager>(graphicsDevice(), display());
}

}  // namespace nivalo
