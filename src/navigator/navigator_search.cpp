// The address search screens (country, city, street, house) and their phone keypad.
#include "navigator/navigator_app.h"

namespace nivalo {

void NavigatorApp::InitSearchKeyboard() {}

}  // namespace nivalo
