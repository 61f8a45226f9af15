/*
 * Turns key presses into a name: SetKeys builds one character cycle per key, and Press either
 * starts a new character or replaces the last one by the next of its cycle.
 */
#include "ui/name_entry.h"

#include "app/text_util.h"

namespace nivalo {

void NameEntry::SetKeys(const std::vector<KeypadMask>& masks) {
  cycles_.clear();
  for (size_t k = 0; k < masks.size() && k < kKeyCount; ++k) {
    std::u16string cycle;
    for (char16_t c : masks[k].caption)
      if (cycle.find(c) == std::u16string::npos) cycle += c;
    const char16_t digit = static_cast<char16_t>(u'0' + k);
    if (cycle.find(digit) == std::u16string::npos) cycle += digit;
    cycles_.push_back(std::move(cycle));
  }
}

void NameEntry::Clear() {
  text_.clear();
  lastKey_ = UINT32_MAX;
}

void NameEntry::Press(uint32_t key, uint32_t tick) {
  if (key >= cycles_.size()) return;
  const std::u16string& cycle = cycles_[key];
  // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to 0x100 is 512.
  // Clear and Erase reset lastKey_, so the next press starts a new character.
  const bool again = key == lastKey_ && !text_.empty() && tick - lastTick_ < kRepeatMs;
  if (again) {
    step_ = (step_ + 1) % cycle.size();
    text_.pop_back();
  } else {
    if (text_.size() >= kMaxLength) return;
    step_ = 0;
  }
  const bool wordStart = text_.empty() || text_.back() == u' ';
  std::u16string c(1, cycle[step_]);
  text_ += wordStart ? c : ToLowerW(c);
  lastKey_ = key;
  lastTick_ = tick;
}

void NameEntry::Erase() {
  if (!text_.empty()) text_.pop_back();
  lastKey_ = UINT32_MAX;
}

}  // namespace nivalo
