/*
 * Builds display texts for angles, positions, times and durations, and measures distances on a
 * sphere. The text functions share one pattern: they assemble a local string, then pass it to
 * CopyText with the caller's buffer and capacity. FormatLatLon gets each coordinate from
 * FormatDegrees and adds the hemisphere words itself.
 */
#include "app/geo_format.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "app/format.h"
#include "app/text_util.h"

namespace nivalo {

namespace {

std::u16string TwoDigits(unsigned value) {
  return FormatWide(u"%02u", value);
}

}  // namespace

float GreatCircleDistance(FloatPoint a, FloatPoint b) {
  const double r = M_PI / 180.0;
  float dlon = a.x - b.x;
  // Spherical law of cosines, x being longitude and y latitude. The longitude difference needs no
  // wrapping because cosine is periodic: 179 and -179 differ by 358 degrees, which counts the same
  // as 2.
  double c = std::cos(a.y * r) * std::cos(b.y * r) * std::cos(dlon * r) +
             std::sin(a.y * r) * std::sin(b.y * r);
  // Rounding can push the cosine just past 1 or -1, where acos gives NaN. Such points count as
  // identical or as antipodes, half a circumference (about pi * kEarthRadius) apart.
  if (c > 1.0) return 0.0f;
  if (c < -1.0) return 20011946.0f;
  return static_cast<float>(std::acos(c) * kEarthRadius);
}

void FormatDegrees(float degrees, char16_t* out, size_t capacity, bool forceMinutes,
                   bool forceSeconds) {
  std::u16string text;
  float v = degrees;
  if (v < 0) {
    text += u'-';
    v = -v;
  }
  // Far outside any angle the integer parts would not fit: clamp before converting.
  v = std::isnan(v) ? 0.0f : std::min(v, 1e9f);
  int d = static_cast<int>(v);
  float minutes = (v - static_cast<float>(d)) * 60.0f;
  int m = static_cast<int>(minutes);
  // Rounding can reach 60, hence the carries below, seconds first. For 59.9999 the minutes are
  // 59.994, so m = 59 and s = int(59.64 + 0.5) = 60; the carries turn that into 60 degrees, 0
  // minutes, 0 seconds.
  int s = static_cast<int>((minutes - static_cast<float>(m)) * 60.0f + 0.5);
  if (s == 60) {
    ++m;
    s = 0;
  }
  if (m == 60) {
    ++d;
    m = 0;
  }
  if (d == 360) d = 0;
  text += FormatWide(u"%d\u00B0", d);
  if (forceMinutes || m != 0 || s != 0) text += TwoDigits(m) + u"'";
  if ((forceMinutes && forceSeconds) || s > 0) text += TwoDigits(s) + u"\"";
  CopyText(text, out, capacity);
}

void FormatLatLon(float latitude, float longitude, char16_t* out, size_t capacity) {
  char16_t part[32];
  FormatDegrees(std::fabs(latitude), part, 32, true, true);
  std::u16string text = part;
  text += latitude >= 0 ? u" с.ш.\n" : u" ю.ш.\n";
  // Must be decided before the longitude is folded: 190 becomes 170, which would then test as
  // east.
  bool west = !(longitude >= 0 && longitude < 180);
  if (longitude >= 180) longitude = 360 - longitude;
  FormatDegrees(longitude, part, 32, true, true);
  text += part;
  text += west ? u" з.д.\n" : u" в.д.\n";
  CopyText(text, out, capacity);
}

void FormatTimeOfDay(const platform::SystemTime& time, char16_t* out, size_t capacity,
                     bool noSeconds) {
  std::u16string text = TwoDigits(time.hour) + u":" + TwoDigits(time.minute);
  if (!noSeconds) text += u":" + TwoDigits(time.second);
  CopyText(text, out, capacity);
}

void FormatDuration(float seconds, char16_t* out, size_t capacity, bool noSeconds) {
  // A negative or not-a-number duration counts as 0; the conversion to unsigned is otherwise
  // undefined.
  uint32_t n = 0;
  // As a float this literal is 2^32, so every smaller positive value fits the conversion below.
  if (seconds >= 4294967295.0f) n = UINT32_MAX;
  else if (seconds > 0) n = static_cast<uint32_t>(seconds);
  uint32_t h = n / 3600, m = (n % 3600) / 60, s = n % 60;
  std::u16string text;
  if (h > 0) text += TwoDigits(h) + u":";
  if (m > 0 || h > 0) text += TwoDigits(m);
  if (!noSeconds) {
    // From 60 seconds on, a minutes field precedes the seconds, so they need the colon and two
    // digits.
    if (n >= 60) text += u":" + TwoDigits(s);
    else text += FormatWide(u"%u", s);
    if (n < 3600) text += u" c";
  }
  CopyText(text, out, capacity);
}

void AddSecondsToTime(platform::SystemTime& time, uint32_t seconds) {
  uint32_t n = uint32_t{time.hour} * 3600u + uint32_t{time.minute} * 60u + time.second + seconds;
  // The hour wraps at midnight: 23:59:50 plus 20 seconds is 86410, giving hour 24 % 24 = 0 and
  // 00:00:10.
  time.hour = static_cast<uint16_t>((n / 3600) % 24);
  time.minute = static_cast<uint16_t>((n % 3600) / 60);
  time.second = static_cast<uint16_t>(n % 60);
}

}  // namespace nivalo
