// Named text buffers that skin controls show by reference. The screen manager owns the
// built-in ones ("@SPEED@", ...); other parts of the program (list screens, plug-in screen,
// the program folder) publish theirs through the process-wide registry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace nivalo {

// Copies at most capacity - 1 code units of `text` and terminates; the copy is cut at a whole
// character (a surrogate pair is never split). A null text empties the buffer; nothing is
// written without a buffer or capacity.
void CopyTextCut(char16_t* dest, size_t capacity, const char16_t* text);
void CopyTextCut(char16_t* dest, size_t capacity, std::u16string_view text);

struct ScreenVariable {
  static constexpr int32_t kKindText = 3;

  ScreenVariable() = default;
  // Without a buffer the variable shows a shared empty text that is never written.
  ScreenVariable(const char16_t* name, const void* exported, char16_t* buffer, uint32_t capacity,
                 int32_t hostSlot);

  // Copies at most capacity - 1 characters (cut at a whole character) and terminates; null
  // empties the buffer.
  void SetValue(const char16_t* text);

  const char16_t* name = nullptr;
  const void* exported = nullptr;  // published to the plug-in host's data slot
  char16_t* buffer;
  uint32_t capacity = 0;
  int32_t kind = kKindText;
  int32_t hostSlot = -1;  // outside 1 .. slot count - 1: not published
  uint8_t valid = 1;
};

class ScreenVariableRegistry {
 public:
  static constexpr int kSlots = 64;

  static ScreenVariableRegistry& Instance();

  // Stores the variable in the first free slot and publishes its exported pointer in its host
  // data slot; false (silently) when every slot is taken.
  bool Register(ScreenVariable* variable);
  // Frees the slots that hold the variable (its owner is going).
  void Unregister(const ScreenVariable* variable);
  // The buffer of the first registered variable of exactly this name; null when none.
  char16_t* FindBuffer(std::u16string_view name) const;

 private:
  ScreenVariable* slots_[kSlots] = {};
};

// The texts of the built-in variables the screen manager writes.
// Below 1000 m whole metres (above 100 m cut to hundreds, 51 to 100 m shown as 50), else
// kilometres with one decimal below 10 km; then " м" or " км".
void FormatScreenDistance(int32_t metres, char16_t* out, size_t capacity);
// Hours (at least two digits) and two-digit minutes, with two-digit seconds when asked.
void FormatScreenDuration(uint32_t seconds, char16_t* out, size_t capacity, bool withSeconds);

}  // namespace nivalo
