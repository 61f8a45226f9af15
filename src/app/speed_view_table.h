// "vsa.xml": per driving speed, the map scale factor and the tilt angle of the 3-D view, for the
// map view's automatic zoom and tilt.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "app/xml_handler.h"

namespace nivalo {

struct SpeedViewRow {
  int32_t speed = 0;  // km/h
  float scale = 0.0f;
  float angle = 0.0f;  // degrees
  bool operator==(const SpeedViewRow&) const = default;
};

class SpeedViewTable : public XmlHandler {
 public:
  SpeedViewTable();

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;

  int Load(std::u16string_view path) { return XmlLoadFile(this, path, platform::bound::kTable); }

  // The row for a speed: linear interpolation between the rows that bracket it (extrapolated
  // along the first two below the first row), the last row above the table, (speed, 1.0, 90.0)
  // for an empty table. The pointer is a table row or a result row that the next call
  // overwrites; in an interpolated result only scale and angle are current.
  const SpeedViewRow* Lookup(int32_t speed);

  const std::vector<SpeedViewRow>& rows() const { return rows_; }

 private:
  SpeedViewRow row_;
  std::vector<SpeedViewRow> rows_;
  SpeedViewRow result_;
};

}  // namespace nivalo
