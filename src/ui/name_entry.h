// A name typed with the phone keypad of the language file, as the rename form takes it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/translator.h"

namespace nivalo {

// A key's first press appends the first character of its caption, each further press within
// kRepeatMs steps that character through the caption and then the key's digit. Letters are small
// except at the start of a word.
class NameEntry {
 public:
  static constexpr uint32_t kRepeatMs = 1000;
  static constexpr size_t kMaxLength = 31;  // the waypoint name buffers hold 31 characters
  static constexpr size_t kKeyCount = 10;   // the digit keys 0 to 9

  void SetKeys(const std::vector<KeypadMask>& masks);
  void Clear();
  // Key 0 to 9 at tick count `tick`; a key without characters does nothing.
  void Press(uint32_t key, uint32_t tick);
  void Erase();
  const std::u16string& Text() const { return text_; }

 private:
  std::vector<std::u16string> cycles_;
  std::u16string text_;
  uint32_t lastKey_ = UINT32_MAX;
  uint32_t lastTick_ = 0;
  size_t step_ = 0;
};

}  // namespace nivalo
