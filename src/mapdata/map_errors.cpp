#include "mapdata/map_errors.h"

#include "platform/message_box.h"

namespace nivalo {

void ShowMapError(MapError e) { platform::ShowMessageBox(u"Error", MapErrorText(e)); }

}  // namespace nivalo
