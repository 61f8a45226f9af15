// The program's calendar value: a Gregorian date, a time of day with milliseconds, a
// daylight-saving flag and a whole-hour time zone. It carries the receiver's UTC time out of a
// GpsFix and back, the device's time, and the dates the sun position needs.
#pragma once

#include <cstdint>

#include "plugin_api/plugin_api.h"

namespace nivalo {

bool IsLeapYear(int32_t year);

class DateTime {
 public:
  DateTime();
  // Takes the date only when month and day are both nonzero.
  DateTime(uint32_t year, uint8_t month, uint8_t day);

  // 1 January 1900 00:00:00, no daylight saving, zone 0; the millisecond stays.
  void Reset();
  // False and no change when month or day is 0; no further range check.
  bool SetDate(uint32_t year, uint8_t month, uint8_t day);
  // False and no change unless hour <= 23, minute <= 59, second <= 59, millisecond <= 999.
  bool SetTime(uint32_t hour, uint32_t minute, uint32_t second, uint32_t millisecond);
  void SetFromFix(const GpsFix& fix);
  // Writes the date and time of day; the fix's other fields stay.
  void StoreToFix(GpsFix& fix) const;
  // Compares the dates only (not the time of day).
  bool IsLaterDate(const DateTime& other) const;
  // 1 for 1 January; 0 for an invalid date.
  uint32_t DayOfYear() const;
  // Whole days from `other` to this date. The leap-day term counts from 1900 rather than 1901,
  // so every date of a leap year counts one day later than in a plain day count: exact between
  // two leap years or two common years, one day more from a common into a leap year. The sun
  // position tables were made with this count.
  int32_t DaysBetween(const DateTime& other) const;
  // Zone from a longitude in whole degrees: one hour per 15 degrees, in -12..+11.
  void SetZoneFromLongitude(int32_t longitude);
  void SetDaylightFlag(uint8_t flag) { daylight = flag; }
  void SetZoneFromSystem();
  // Zone and daylight flag from the system, then the UTC date and time.
  void SetFromSystemTime();

  uint8_t day = 1;
  uint8_t month = 1;
  uint32_t year = 1900;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint16_t millisecond = 0;
  uint8_t daylight = 0;
  int8_t zone = 0;  // whole hours to add to UTC
};

// The fix's UTC date and time as days since 30 December 1899 00:00 (an OLE date).
double OleDateFromFix(const GpsFix& fix);

}  // namespace nivalo
