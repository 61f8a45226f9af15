/*
 * Puts the damaged file's path before its error text and shows both in one message box.
 */
#include "mapdata/map_errors.h"

#include <string>

#include "platform/message_box.h"

namespace nivalo {

void ShowMapError(MapError e, std::u16string_view file) {
  std::u16string text(file);
  if (!text.empty()) text += u": ";
  text += MapErrorText(e);
  platform::ShowMessageBox(u"Error", text);
}

}  // namespace nivalo
