/*
 * Collects named handlers singly or from a table, searches them front to back, and remembers which
 * missing names have been logged.
 */
#include "ui/callback_registry.h"

#include <algorithm>

#include "app/tracer.h"

namespace nivalo {

void CallbackRegistry::Register(const char16_t* name, UiHandler handler) {
  // A null name is stored as an empty one, which Find never matches.
  entries_.push_back(Entry{name ? std::u16string(name) : std::u16string(), handler});
}

void CallbackRegistry::RegisterTable(const CallbackTableEntry* table) {
  if (!table) return;
  for (; table->name; ++table) Register(table->name, table->handler);
}

UiHandler CallbackRegistry::Find(std::u16string_view name) const {
  if (name.empty()) return nullptr;
  for (const Entry& e : entries_) {
    if (e.name == name) return e.handler;
  }
  return nullptr;
}

UiHandler CallbackRegistry::FindOrReport(std::u16string_view name) {
  UiHandler handler = Find(name);
  if (handler || name.empty()) return handler;
  if (std::find(reported_.begin(), reported_.end(), name) == reported_.end()) {
    reported_.emplace_back(name);
    // Prints the stored copy, since a string_view need not end in a NUL.
    TracerPrintfW(1, u"Callback %s is not registered\n", reported_.back().c_str());
  }
  return nullptr;
}

}  // namespace nivalo
