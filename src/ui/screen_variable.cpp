/*
 * Text reaches skin controls through named char16_t buffers: owners write them with SetValue, and
 * a registry finds a buffer by name. The registry keeps plain pointers to variables it does not
 * own, so an owner unregisters a variable before destroying it. The two Format functions build a
 * std::u16string and hand it to CopyTextCut, so a small output buffer shortens the text instead of
 * overflowing.
 */
#include "ui/screen_variable.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/plugin_manager.h"
#include "app/format.h"
#include "app/numbers.h"
#include "app/text_util.h"
#include "plugin_api/plugin_api.h"

namespace nivalo {

namespace {

// The text of a variable without a buffer of its own.
char16_t g_sharedEmpty[1] = {0};

}  // namespace

void CopyTextCut(char16_t* dest, size_t capacity, std::u16string_view text) {
  CopyText(text, dest, capacity);
}

void CopyTextCut(char16_t* dest, size_t capacity, const char16_t* text) {
  CopyTextCut(dest, capacity, TextView(text));
}

ScreenVariable::ScreenVariable(const char16_t* variableName, const void* exportedPointer,
                               char16_t* textBuffer, uint32_t bufferCapacity, int32_t slot)
    : name(variableName),
      exported(exportedPointer),
      buffer(textBuffer ? textBuffer : g_sharedEmpty),
      capacity(textBuffer ? bufferCapacity : 0),
      hostSlot(slot) {}

void ScreenVariable::SetValue(const char16_t* text) {
  // g_sharedEmpty is one array shared by the variables without a buffer; text written there would
  // show up in all of them.
  if (!buffer || buffer == g_sharedEmpty || capacity == 0) return;
  CopyTextCut(buffer, capacity, text);
}

ScreenVariableRegistry& ScreenVariableRegistry::Instance() {
  static ScreenVariableRegistry registry;
  return registry;
}

bool ScreenVariableRegistry::Register(ScreenVariable* variable) {
  // A variable registered twice takes two slots, which Unregister clears together. A freed slot is
  // filled again first, so FindBuffer searches in slot order, not by age.
  auto free = std::find(std::begin(slots_), std::end(slots_), nullptr);
  if (free == std::end(slots_)) return false;
  *free = variable;
  const HostInterface& host = HostInterfaceInstance();
  if (variable && variable->hostSlot >= 1 && intptr_t(variable->hostSlot) < host.dataSlotCount) {
    SetHostDataSlot(variable->hostSlot, variable->exported);
  }
  return true;
}

void ScreenVariableRegistry::Unregister(const ScreenVariable* variable) {
  std::replace(std::begin(slots_), std::end(slots_), const_cast<ScreenVariable*>(variable),
               static_cast<ScreenVariable*>(nullptr));
}

char16_t* ScreenVariableRegistry::FindBuffer(std::u16string_view name) const {
  for (ScreenVariable* v : slots_) {
    if (v && v->name && name == v->name) return v->buffer;
  }
  return nullptr;
}


void FormatScreenDistance(int32_t metres, char16_t* out, size_t capacity) {
  std::u16string text;
  if (metres < 1000) {
    int32_t m = metres;
    // 350 becomes 300 by integer division; 100 itself falls to the next branch and becomes 50.
    if (m > 100) m = m / 100 * 100;
    else if (m >= 51) m = 50;
    text = FormatWide(u"%d м", m);
  } else {
    const float k = float(metres) * 0.001f;
    // 8540 m gets one decimal; 12600 m gives 12.6 + 0.5, cut to 13.
    if (k < 10.0f) {
      char16_t number[20];
      FormatFloat(number, 20, k, u"%4.1f");
      text = FormatWide(u"%s км", number);
    } else {
      text = FormatWide(u"%d км", static_cast<int32_t>(k + 0.5f));
    }
  }
  CopyTextCut(out, capacity, text);
}

void FormatScreenDuration(uint32_t seconds, char16_t* out, size_t capacity, bool withSeconds) {
  const uint32_t rest = seconds % 3600;
  // 3725 s gives 01:02, then :05; hours do not wrap at 24.
  std::u16string text = FormatWide(u"%02u:%02u", seconds / 3600, rest / 60);
  if (withSeconds) text += FormatWide(u":%02u", rest % 60);
  CopyTextCut(out, capacity, text);
}

}  // namespace nivalo
