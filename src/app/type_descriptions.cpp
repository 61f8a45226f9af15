/*
 * Gathers the names of point, line and area types from XML and sorts each list by type code. The
 * start of an element puts its code into one shared entry, and the end adds the name and copies
 * the entry to the list for that element.
 */
#include "app/type_descriptions.h"

#include <algorithm>

#include "app/numbers.h"

namespace nivalo {

namespace {

enum TypeCode : int32_t { kPoiCode = 1, kPolylineCode = 2, kPolygonCode = 3 };

const XmlTag kTypeTags[] = {
    {u"poi", 1, kPoiCode},
    {u"polyline", 1, kPolylineCode},
    {u"polygon", 1, kPolygonCode},
    {nullptr, 0, -1},
};

// The first attribute read as "%x"; false when the element has none or it holds no number.
bool FirstAttributeHex(const char16_t* const* attributes, uint32_t& value) {
  std::u16string_view text = XmlFirstAttribute(attributes);
  // Blanks and one sign are skipped only for the check: in " +1F" the digit found is the "1",
  // while the parser below gets the whole text.
  size_t i = text.find_first_not_of(u" \t\n\v\f\r");
  if (i != std::u16string_view::npos && (text[i] == u'+' || text[i] == u'-')) ++i;
  if (i == std::u16string_view::npos || i >= text.size()) return false;
  char16_t c = text[i];
  bool digit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
  if (!digit) return false;
  value = uint32_t(ParseHexW(text));
  return true;
}

}  // namespace

TypeDescTable::TypeDescTable() : XmlHandler(kTypeTags) {}

void TypeDescTable::OnStartElement(int32_t code, const char16_t* const* attributes) {
  uint32_t value = 0;
  if (!FirstAttributeHex(attributes, value)) return;  // the entry keeps index, code and name
  // Numbered here because the sort by code loses the file order. Other elements leave the index of
  // the last POI in place.
  if (code == kPoiCode) entry_.index = poiCounter_++;
  entry_.code = value;
  entry_.name.clear();
}

void TypeDescTable::OnEndElement(int32_t code) {
  entry_.name = XmlCurrentText();
  switch (code) {
    case kPoiCode: pois_.push_back(entry_); break;
    case kPolylineCode: polylines_.push_back(entry_); break;
    case kPolygonCode: polygons_.push_back(entry_); break;
    default: break;
  }
}

// Comes only after a parse without error; until then the lists are in file order. The stable sort
// keeps entries with equal codes in that order.
void TypeDescTable::OnEndDocument() {
  auto byCode = [](const TypeDescription& a, const TypeDescription& b) { return a.code < b.code; };
  std::stable_sort(pois_.begin(), pois_.end(), byCode);
  std::stable_sort(polylines_.begin(), polylines_.end(), byCode);
  std::stable_sort(polygons_.begin(), polygons_.end(), byCode);
}

}  // namespace nivalo
