// The language table: captions of the skin's texts (keys starting with "_") and the phone keypad
// of the address search, read from the language file named by the settings.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/xml_handler.h"

namespace nivalo {

// One key of the phone keypad: the skin control it applies to, the caption shown on it and the
// letters it stands for.
struct KeypadMask {
  std::u16string button;
  std::u16string caption;
  std::u16string letters;
  bool operator==(const KeypadMask&) const = default;
};

class Translator : public XmlHandler {
 public:
  Translator();

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;

  // What a malformed file delivered before its error stays in the table.
  int Load(std::u16string_view path) { return XmlLoadFile(this, path, platform::bound::kLanguage); }

  // The caption stored under exactly this key (valid for the table's life), or `text` itself.
  const char16_t* Translate(const char16_t* text) const;
  // The keypad keys in file order: the first is key 0.
  const std::vector<KeypadMask>& masks() const { return masks_; }
  size_t size() const { return captions_.size(); }

 private:
  std::u16string currentKey_;
  std::u16string maskButton_;
  std::u16string maskCaption_;
  std::map<std::u16string, std::u16string> captions_;
  std::vector<KeypadMask> masks_;
};

// The program's one language table (never null, destroyed at exit).
Translator& TranslatorInstance();

}  // namespace nivalo
