#include "app/speed_view_table.h"

#include "app/numbers.h"

namespace nivalo {

namespace {

enum SpeedCode : int32_t { kSpeed = 1, kScale = 2, kAngle = 3 };

const XmlTag kSpeedTags[] = {
    {u"speed", 1, kSpeed},
    {u"scale", 2, kScale},
    {u"angle", 2, kAngle},
    {nullptr, 0, -1},
};

}  // namespace

SpeedViewTable::SpeedViewTable() : XmlHandler(kSpeedTags) {}

void SpeedViewTable::OnStartElement(int32_t code, const char16_t* const* attributes) {
  if (code == kSpeed) row_.speed = ParseIntWS(XmlFirstAttribute(attributes));
}

void SpeedViewTable::OnEndElement(int32_t code) {
  switch (code) {
    case kScale: row_.scale = float(ParseIntWS(XmlCurrentText()) * 0.1); break;  // tenths
    case kAngle: row_.angle = float(ParseIntWS(XmlCurrentText())); break;
    case kSpeed: rows_.push_back(row_); break;  // what it does not set stays from the last row
    default: break;
  }
}

const SpeedViewRow* SpeedViewTable::Lookup(int32_t speed) {
  if (rows_.empty()) {
    result_ = SpeedViewRow{speed, 1.0f, 90.0f};
    return &result_;
  }
  if (rows_.size() == 1) return &rows_[0];

  size_t i = 0;
  while (i < rows_.size() && rows_[i].speed < speed) ++i;
  if (i == rows_.size()) return &rows_.back();  // above the whole table
  const SpeedViewRow& lo = rows_[i > 0 ? i - 1 : 0];
  const SpeedViewRow& hi = rows_[i > 0 ? i : 1];
  // Two rows of one speed leave nothing to interpolate: the later row holds.
  if (hi.speed == lo.speed) return &hi;
  float t = float(int64_t(speed) - lo.speed) / float(int64_t(hi.speed) - lo.speed);
  result_.scale = lo.scale + t * (hi.scale - lo.scale);
  result_.angle = lo.angle + t * (hi.angle - lo.angle);
  return &result_;
}

}  // namespace nivalo
