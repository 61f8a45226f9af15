// Receiver fixes for tests, built in one expression instead of field by field:
//
//   const GpsFix f = FixAt(37.6, 55.75).Speed(36).Course(90).FixType(3).At(2026, 12, 17, 8);
//
// A fix starts as a valid position (fix type 1) at a place in degrees with everything else 0:
// standing still, course 0 (north), no altitude, dilution, date or time. Each step returns a
// changed copy, so a base fix can be kept and varied.
#pragma once
#include <cstdint>

#include "plugin_api/plugin_api.h"

namespace nivalo::testing_support {

class FixAt {
 public:
  FixAt(double longitude, double latitude) : fix_{} {
    fix_.longitude = float(longitude);
    fix_.latitude = float(latitude);
    fix_.fix = 1;
  }
  // At a map point (anything with x and y) in units of the grid with 2^zoom units round the
  // earth, the program's map units at zoom 26.
  template <class MapPointLike>
  static FixAt Point(const MapPointLike& p, uint8_t zoom = 26) {
    const double degreesPerUnit = 360.0 / double(int64_t(1) << zoom);
    return FixAt(p.x * degreesPerUnit, p.y * degreesPerUnit);
  }

  FixAt Speed(float kmh) const { return With([&](GpsFix& f) { f.speed = kmh; }); }
  FixAt Course(float degrees) const { return With([&](GpsFix& f) { f.course = degrees; }); }
  FixAt Altitude(float metres) const { return With([&](GpsFix& f) { f.altitude = metres; }); }
  FixAt Dilution(float pdop, float hdop, float vdop) const {
    return With([&](GpsFix& f) { f.pdop = pdop, f.hdop = hdop, f.vdop = vdop; });
  }
  // 0 no valid position, 1 valid, 2 two-dimensional, 3 three-dimensional.
  FixAt FixType(uint8_t type) const { return With([&](GpsFix& f) { f.fix = type; }); }
  // The UT date and time the receiver stamps it with.
  FixAt At(int32_t year, uint8_t month, uint8_t day, uint8_t hour = 0, uint8_t minute = 0,
           uint8_t second = 0, uint16_t fraction = 0) const {
    return With([&](GpsFix& f) {
      f.year = year, f.month = month, f.day = day;
      f.hour = hour, f.minute = minute, f.second = second, f.fraction = fraction;
    });
  }

  operator const GpsFix&() const { return fix_; }

 private:
  template <class Change>
  FixAt With(Change change) const {
    FixAt copy = *this;
    change(copy.fix_);
    return copy;
  }

  GpsFix fix_;
};

}  // namespace nivalo::testing_support
