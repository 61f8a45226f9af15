// The frame tick: position from the GPS, the demo track or the route demonstration, route
// figures on the screen, rerouting, and the drawing of the frame.
#include "navigator/navigator_app.h"
#include "platform/device.h"

namespace nivalo {

void NavigatorApp::KeepAwake() { platform::KeepAwake(); }

}  // namespace nivalo
