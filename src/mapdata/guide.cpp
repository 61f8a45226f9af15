/*
 * Turns the guide XML into a list of records. The start of a poi resets the record being built,
 * the ends of its inner elements fill it from the current text, and the end of the poi appends it.
 * The one reader is a global that LoadGuide replaces and keeps only if it gathered a record.
 */
#include "mapdata/guide.h"

#include "app/numbers.h"

namespace nivalo {

PoiDescriptionReader* GuideDescriptions = nullptr;

namespace {

const XmlTag kGuideTags[] = {
    {u"poi", 1, PoiDescriptionReader::kPoi},
    {u"caption", 2, PoiDescriptionReader::kCaption},
    {u"text", 2, PoiDescriptionReader::kText},
    {u"sound", 2, PoiDescriptionReader::kSound},
    {nullptr, 0, -1},
};

// The value of the index-th attribute pair, or null when the element has fewer attributes.
const char16_t* AttributeValue(const char16_t* const* attributes, int index) {
  if (!attributes) return nullptr;
  // Names and values alternate, so pair i sits at 2i and 2i + 1. A null ends the list, so the
  // earlier pairs are checked before a later one is read.
  for (int i = 0; i < index; ++i) {
    if (!attributes[2 * i] || !attributes[2 * i + 1]) return nullptr;
  }
  if (!attributes[2 * index]) return nullptr;
  return attributes[2 * index + 1];
}

float AttributeNumber(const char16_t* const* attributes, int index) {
  const char16_t* value = AttributeValue(attributes, index);
  return value ? static_cast<float>(ParseDoubleWS(value)) : 0.0f;
}

}  // namespace

PoiDescriptionReader::PoiDescriptionReader() : XmlHandler(kGuideTags) {}

void PoiDescriptionReader::OnStartElement(int32_t code, const char16_t* const* attributes) {
  if (code != kPoi) return;
  // Without this reset, the paragraphs of the previous poi would carry over into the next one.
  current_ = PoiDescription();
  current_.second = AttributeNumber(attributes, 0);
  current_.first = AttributeNumber(attributes, 1);
}

void PoiDescriptionReader::OnEndElement(int32_t code) {
  const char16_t* text = XmlCurrentText();
  std::u16string value = text ? std::u16string(text) : std::u16string();
  switch (code) {
    case kPoi:
      records_.push_back(current_);
      break;
    case kCaption:
      current_.caption = std::move(value);
      break;
    case kText:
      // Paragraphs accumulate in document order, while a repeated caption or sound overwrites the
      // earlier one.
      current_.texts.push_back(std::move(value));
      break;
    case kSound:
      current_.sound = std::move(value);
      break;
    default:
      break;
  }
}

bool LoadGuide(std::u16string_view folder) {
  FreeGuide();
  std::u16string path(folder);
  // The name is appended as is, so folder must already end with its separator.
  path += u"sample1.xml";
  GuideDescriptions = new PoiDescriptionReader();
  XmlLoadFile(GuideDescriptions, path, platform::bound::kTable);
  // The records decide success; the result of the load call is not consulted.
  if (!GuideDescriptions->Records().empty()) return true;
  FreeGuide();
  return false;
}

void FreeGuide() {
  delete GuideDescriptions;
  GuideDescriptions = nullptr;
}

}  // namespace nivalo
