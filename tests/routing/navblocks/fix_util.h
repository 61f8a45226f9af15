// Fix records for the navigation block tests.
#pragma once

#include <cstdint>

#include "plugin_api/plugin_api.h"

namespace nivalo {

namespace navblocks_test {

inline GpsFix MakeFix(int32_t year, uint8_t month, uint8_t day, uint8_t hour, uint8_t minute,
                      uint8_t second, uint16_t fractionMs = 0) {
  GpsFix f{};
  f.longitude = 37.6f;
  f.latitude = 55.75f;
  f.course = -1.0f;
  f.year = year;
  f.month = month;
  f.day = day;
  f.hour = hour;
  f.minute = minute;
  f.second = second;
  f.fraction = fractionMs;
  f.fix = 1;
  return f;
}

}  // namespace navblocks_test

}  // namespace nivalo
