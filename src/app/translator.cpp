/*
 * Collects captions and keypad keys while the XML reader walks the language file, and answers
 * caption lookups from them. The start of an element stores its attributes in members; its end
 * joins them with the element's text, which has not arrived any earlier.
 */
#include "app/translator.h"

#include "app/text_util.h"

namespace nivalo {

namespace {

enum LanguageCode : int32_t {
  kTranslate = 0,
  kLanguage = 1,
  kTokens = 2,
  kToken = 3,
  kMasks = 4,
  kPhoneKeyboard = 5,
  kMask = 6,
};

const XmlTag kLanguageTags[] = {
    {u"translate", 1, kTranslate},
    {u"language", 2, kLanguage},
    {u"tokens", 2, kTokens},
    {u"token", 3, kToken},
    {u"masks", 2, kMasks},
    {u"phonekeyboard", 3, kPhoneKeyboard},
    {u"mask", 4, kMask},
    {nullptr, 0, -1},
};

}  // namespace

Translator::Translator() : XmlHandler(kLanguageTags) {}

void Translator::OnStartElement(int32_t code, const char16_t* const* attributes) {
  if (code == kToken) {
    // The key is the first attribute, whatever it is called.
    currentKey_ = XmlFirstAttribute(attributes);
  } else if (code == kMask) {
    // A value not given keeps what the previous mask set.
    for (const char16_t* const* a = attributes; a[0] && a[1]; a += 2) {
      std::u16string_view name = a[0];
      if (name == u"btn_name") maskButton_ = a[1];
      else if (name == u"btn_caption") maskCaption_ = a[1];
    }
  }
}

void Translator::OnEndElement(int32_t code) {
  if (code == kToken) {
    if (currentKey_.empty()) return;
    std::u16string caption = XmlCurrentText();
    // A "|" in the file marks a line break, so "Route|map" becomes a caption of two lines.
    ReplaceChar(caption, u'|', u'\n');
    // A key that comes twice keeps the later caption.
    captions_[currentKey_] = std::move(caption);
  } else if (code == kMask) {
    // A mask with no button or caption is dropped and takes no key number; empty letters are
    // accepted.
    if (!maskButton_.empty() && !maskCaption_.empty())
      masks_.push_back(KeypadMask{maskButton_, maskCaption_, XmlCurrentText()});
  }
}

const char16_t* Translator::Translate(const char16_t* text) const {
  if (!text) return text;
  auto it = captions_.find(std::u16string(text));
  // On a miss the result is the caller's own pointer, so it lives only as long as that text.
  return it == captions_.end() ? text : it->second.c_str();
}

Translator& TranslatorInstance() {
  static Translator translator;
  return translator;
}

}  // namespace nivalo
