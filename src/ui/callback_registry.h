// The table from handler names written in the skin ("callBackRouteStart") to the handlers that
// controls call. Entries keep their registration order and are never removed; of equal names
// only the first is ever found. The program owns one for its run and hands it to the screen
// manager; a handler bound to an object must not outlive it, so the registry lives no longer
// than the objects its entries act on.
#pragma once
#include <list>
#include <string>
#include <string_view>

#include "ui/ui_element.h"

namespace nivalo {

// A row of a registration table; a table ends with a row whose name is null.
struct CallbackTableEntry {
  const char16_t* name;
  UiHandler handler;
};

class CallbackRegistry {
 public:
  // Appends a copy of the name; no check for duplicates, empty names or null handlers.
  void Register(const char16_t* name, UiHandler handler);
  // Registers rows until the first null name; a null table registers nothing.
  void RegisterTable(const CallbackTableEntry* table);
  // The handler of the first entry of exactly this name (case-sensitive); null for an empty
  // name or one that is not registered.
  UiHandler Find(std::u16string_view name) const;
  // Find, and a log line the first time a name is not found, so a skin that names a command
  // the program does not have is visible once, not on every screen build.
  UiHandler FindOrReport(std::u16string_view name);

  size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::u16string name;
    UiHandler handler;
  };
  std::list<Entry> entries_;
  std::list<std::u16string> reported_;
};

}  // namespace nivalo
