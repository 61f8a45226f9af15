/*
 * Moves dates and times between receiver fixes, the system clock and plain day counts. A DateTime
 * is filled from a fix, from the system's UTC time or field by field, and DaysBetween builds on
 * DayOfYear. OleDateFromFix works straight from the fix and keeps its fraction of a second.
 */
#include "routing/date_time.h"

#include "platform/clock.h"

namespace nivalo {

namespace {

constexpr uint32_t kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

}  // namespace

bool IsLeapYear(int32_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

DateTime::DateTime() { Reset(); }

DateTime::DateTime(uint32_t year_, uint8_t month_, uint8_t day_) : DateTime() {
  if (month_ != 0 && day_ != 0) {
    year = year_;
    month = month_;
    day = day_;
  }
}

void DateTime::Reset() {
  day = 1;
  month = 1;
  year = 1900;
  hour = 0;
  minute = 0;
  second = 0;
  daylight = 0;
  zone = 0;
}

bool DateTime::SetDate(uint32_t year_, uint8_t month_, uint8_t day_) {
  if (month_ == 0 || day_ == 0) return false;
  year = year_;
  month = month_;
  day = day_;
  return true;
}

// The arguments are checked at full width before they are narrowed, so an hour of 256 is refused
// rather than stored as 0.
bool DateTime::SetTime(uint32_t hour_, uint32_t minute_, uint32_t second_, uint32_t millisecond_) {
  if (hour_ > 23 || minute_ > 59 || second_ > 59 || millisecond_ > 999) return false;
  hour = static_cast<uint8_t>(hour_);
  minute = static_cast<uint8_t>(minute_);
  second = static_cast<uint8_t>(second_);
  millisecond = static_cast<uint16_t>(millisecond_);
  return true;
}

void DateTime::SetFromFix(const GpsFix& fix) {
  day = fix.day;
  month = fix.month;
  year = static_cast<uint32_t>(fix.year);
  hour = fix.hour;
  minute = fix.minute;
  second = fix.second;
  millisecond = 0;
}

void DateTime::StoreToFix(GpsFix& fix) const {
  fix.day = day;
  fix.month = month;
  fix.year = static_cast<int32_t>(year);
  fix.hour = hour;
  fix.minute = minute;
  fix.second = second;
}

bool DateTime::IsLaterDate(const DateTime& other) const {
  const auto y = static_cast<int32_t>(year);
  const auto oy = static_cast<int32_t>(other.year);
  if (y != oy) return y > oy;
  if (month != other.month) return month > other.month;
  return day > other.day;
}

uint32_t DateTime::DayOfYear() const {
  if (month == 0 || month > 12 || day == 0 || day > 31) return 0;
  uint32_t n = kDaysBeforeMonth[month - 1] + day;
  // 1 March 2024 is 59 + 1 + 1 = 61; 29 February is already 31 + 29 = 60 and needs nothing added.
  if (month > 2 && IsLeapYear(static_cast<int32_t>(year))) ++n;
  return n;
}

int32_t DateTime::DaysBetween(const DateTime& other) const {
  // 64-bit so that any stored year gives a defined (wrapped) result.
  const auto count = [](const DateTime& d) {
    // 1 January 2024 counts 124 * 365 + 31 + 1 = 45292, 31 December 2023 counts 123 * 365 + 30 +
    // 365 = 45290: 2 apart.
    const int64_t years = static_cast<int64_t>(static_cast<int32_t>(d.year)) - 1900;
    return years * 365 + years / 4 + d.DayOfYear();
  };
  return static_cast<int32_t>(static_cast<uint32_t>(count(*this) - count(other)));
}

void DateTime::SetZoneFromLongitude(int32_t longitude) {
  // Division truncates toward zero, so z lies in -23..23 before it is folded: 200 gives 13, then
  // -11; -200 gives -13, then 11.
  const int32_t r = longitude - 360 * (longitude / 360);
  const int32_t z = r / 15;
  if (z >= 12)
    zone = static_cast<int8_t>(z - 24);
  else if (z < -12)
    zone = static_cast<int8_t>(z + 24);
  else
    zone = static_cast<int8_t>(z);
}

void DateTime::SetZoneFromSystem() {
  const platform::TimeZoneInfo info = platform::CurrentClock().TimeZone();
  daylight = info.daylight ? 1 : 0;
  // The bias runs opposite to zone, hence the minus: -330 gives 5, the half hour dropped. Hours
  // outside -12..11 leave the zone as it was.
  const auto hours = static_cast<int8_t>(static_cast<uint8_t>(-info.biasMinutes / 60));
  if (hours >= -12 && hours <= 11) zone = hours;
}

void DateTime::SetFromSystemTime() {
  SetZoneFromSystem();
  const platform::SystemTime t = platform::UtcTime();
  // Date and time of day are checked apart: a bad one keeps its old fields while the other is
  // still taken.
  if (t.month != 0 && t.day != 0) {
    year = t.year;
    month = static_cast<uint8_t>(t.month);
    day = static_cast<uint8_t>(t.day);
  }
  if (t.hour < 24 && t.minute < 60 && t.second < 60 && t.milliseconds <= 999) {
    hour = static_cast<uint8_t>(t.hour);
    minute = static_cast<uint8_t>(t.minute);
    second = static_cast<uint8_t>(t.second);
    millisecond = t.milliseconds;
  }
}

double OleDateFromFix(const GpsFix& fix) {
  // Fliegel-Van Flandern Julian day number; 64-bit terms so any year in a record is defined.
  const int64_t y = fix.year;
  const int64_t m = fix.month;
  const int64_t d = fix.day;
  // -1 for January and February, 0 for later months, so those two count as months 11 and 12 of the
  // year before and the leap day falls at the year's end. 1 January 1900 comes to day number
  // 2415021, thus 2.0.
  const int64_t a = (m - 14) / 12;
  const double seconds =
      static_cast<double>((fix.hour * 60 + fix.minute) * 60 + fix.second) + fix.fraction * 0.001;
  double days = seconds * (1.0 / 86400);
  days += static_cast<double>(d);
  days += -32075.0;
  days += static_cast<double>(367 * (m - 2 - 12 * a) / 12);
  days += static_cast<double>(1461 * (y + 4800 + a) / 4);
  days -= static_cast<double>(3 * ((y + 4900 + a) / 100) / 4);
  days -= 2415019.0;
  return days;
}

}  // namespace nivalo
