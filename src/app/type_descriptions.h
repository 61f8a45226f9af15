// "typesdesc.xml": names of the map object types by their hexadecimal type codes. The order of
// the POI types in the file also fixes which icon of the POI icon strip stands for which type.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/xml_handler.h"

namespace nivalo {

struct TypeDescription {
  int32_t index = 0;  // the POI's position among the file's poi elements, from 0
  uint32_t code = 0;
  std::u16string name;
  bool operator==(const TypeDescription&) const = default;
};

class TypeDescTable : public XmlHandler {
 public:
  TypeDescTable();

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;
  // Sorts each table by type code.
  void OnEndDocument() override;

  int Load(std::u16string_view path) { return XmlLoadFile(this, path, platform::bound::kTable); }

  // Sorted by type code once a file has been read.
  const std::vector<TypeDescription>& pois() const { return pois_; }
  const std::vector<TypeDescription>& polylines() const { return polylines_; }
  const std::vector<TypeDescription>& polygons() const { return polygons_; }

 private:
  int32_t poiCounter_ = 0;
  TypeDescription entry_;
  std::vector<TypeDescription> pois_;
  std::vector<TypeDescription> polylines_;
  std::vector<TypeDescription> polygons_;
};

}  // namespace nivalo
