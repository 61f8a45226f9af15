// Small string, number, path, time and geography helpers shared by the whole program, and the
// program's one printf-style formatter.
//
// Wide text is UTF-16 (char16_t); narrow text is UTF-8. Number parsing and formatting follow
// the "C" rules whatever the process locale. Functions that write into a caller's buffer take
// its capacity in characters (terminator included) and never write past it.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace platform {
class AtomicFileWriter;
}

namespace nivalo {

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const IntPoint&) const = default;
};

struct IntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const IntRect&) const = default;
};

// A pair of floats; as a geographic point x is the longitude and y the latitude, in degrees.
struct FloatPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const FloatPoint&) const = default;
};

// ---- Formatting ----------------------------------------------------------------------------
// printf rules with flags (- + blank # 0), width and precision (numbers or *), the length
// modifiers h, hh, l, ll, z, and the conversions d i u x X o c s S f F e E g G p %. In a wide
// format %s takes a const char16_t* and %S a narrow (UTF-8) const char*; %c takes a character
// code passed as int. In a narrow format %s takes a const char* and %S a const char16_t*.
// A null string prints "(null)". The output is never locale-dependent.
std::u16string FormatWide(const char16_t* fmt, ...);
std::u16string VFormatWide(const char16_t* fmt, va_list args);
std::string FormatNarrow(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string VFormatNarrow(const char* fmt, va_list args);

// Formats into the stream's buffer rule of 256 wide characters and writes the UTF-16
// little-endian code units without terminator. A longer text is written whole (it is never
// cut, so a long path in an XML file stays intact). Returns false when the write fails.
bool StreamPrintfW(FILE* stream, const char16_t* fmt, ...);
bool StreamPrintfW(platform::AtomicFileWriter& stream, const char16_t* fmt, ...);

// ---- Paths (device form: backslashes) ------------------------------------------------------
// Copies the folder of `path` into `dest`: up to and including the last backslash, or, when a
// colon comes first from the end, up to the colon followed by a backslash. Returns `dest`, or
// null for a null or empty path, a path without separator, or a result that does not fit.
// `dest` and `path` may be the same buffer.
char16_t* ExtractFolder(char16_t* dest, size_t capacity, const char16_t* path);
char* ExtractFolderA(char* dest, size_t capacity, const char* path);
// The part after the last backslash (the whole path when there is none); null for null.
const char16_t* FindFileName(const char16_t* path);
// Copies the part after the last backslash; returns `dest`, or null for a null path or a name
// that does not fit (then `dest` holds an empty text when it has room for one).
char16_t* CopyFileName(char16_t* dest, size_t capacity, const char16_t* path);
// Number of entries matching the pattern that are not folders and do not begin with '.'.
int CountFiles(std::u16string_view pattern);

// ---- Numbers and strings -------------------------------------------------------------------
// wcstod: leading blanks, sign, digits, point, exponent ("inf"/"nan" too); stops at the first
// character that does not fit; 0 when nothing is read. Null reads as 0.
double ParseDoubleW(const char16_t* text);
double ParseDoubleWS(std::u16string_view text);
// _wtol: leading blanks, sign, decimal digits; 0 without digits; clamped to 32 bits.
int32_t ParseIntWS(std::u16string_view text);
// sscanf "%x": leading blanks, sign, optional 0x, hex digits; 0 when nothing is read.
int32_t ParseHexA(std::string_view text);
int32_t ParseHexW(std::u16string_view text);
// Comma lists "a, b" and "a, b, c, d"; carriage returns and line feeds are dropped, each field
// is read like ParseIntWS (ParseFloatPair like atof), missing fields are 0.
IntPoint ParsePoint(std::u16string_view text);
// Reads only the first two values ("a, b"); right and bottom stay 0. ParseFourInts reads four.
IntRect ParseRect(std::u16string_view text);
IntRect ParseFourInts(std::u16string_view text);
FloatPoint ParseFloatPair(std::u16string_view text);

std::u16string IntToWString(int32_t value);
// Formats `value` (as a double) with `format`, or "%f" when it is null; a text longer than the
// buffer is cut. Returns `dest`.
char16_t* FormatFloat(char16_t* dest, size_t capacity, float value, const char16_t* format);
void ReplaceCharZ(char16_t* text, char16_t from, char16_t to);
void ReplaceChar(std::u16string& text, char16_t from, char16_t to);
int CountChar(char16_t c, std::u16string_view text);
std::u16string ToLowerW(std::u16string_view text);
std::string ToLowerA(std::string_view text);  // ASCII letters only, as in the "C" locale
// UTF-16 to UTF-8, at most 255 bytes; longer text is cut at a sequence boundary.
std::string WideToNarrow(std::u16string_view text);
std::u16string NarrowToWide(std::string_view text);
bool PointsDiffer(const IntPoint& a, const IntPoint& b);

// ---- Geography and time --------------------------------------------------------------------
// Distance in metres on a sphere of radius 6.37e6 m between two (longitude, latitude) points.
float GreatCircleDistance(FloatPoint a, FloatPoint b);
// Degrees, minutes and seconds text such as 55°45'00" (seconds rounded, carries up to 360 -> 0).
// Minutes appear when forced or when minutes or seconds are not 0; seconds when both flags are
// set or when they are not 0.
void FormatDegrees(float degrees, char16_t* out, size_t capacity, bool forceMinutes,
                   bool forceSeconds);
// Latitude and longitude with hemisphere words, each followed by a line feed; longitudes of 180
// and more are written as 360 - lon and west.
void FormatLatLon(float latitude, float longitude, char16_t* out, size_t capacity);
// "hh:mm:ss" or "hh:mm".
void FormatTimeOfDay(const platform::SystemTime& time, char16_t* out, size_t capacity,
                     bool noSeconds);
// "45 c", "02:05 c", "01:02:05"; with noSeconds only hours and minutes.
void FormatDuration(float seconds, char16_t* out, size_t capacity, bool noSeconds);
// Advances the time of day by `seconds` (wrapping at midnight); the date and the milliseconds
// stay as they are.
void AddSecondsToTime(platform::SystemTime& time, uint32_t seconds);

// ---- Platform ------------------------------------------------------------------------------
// Whether the platform type reads exactly "SmartPhone".
bool IsSmartphone();
// Switches the screen on or off through the handler the display layer installs; without one
// the request is only logged.
void SetScreenPower(bool on);
void SetScreenPowerHandler(void (*handler)(bool on));

// Fires when more than the interval has passed since it last fired, and stays fired until
// Reset. Times are tick counts in milliseconds.
class IntervalTimer {
 public:
  virtual ~IntervalTimer() = default;
  // When now > last tick + interval (unsigned 32-bit arithmetic): fired, last tick = now.
  virtual bool IsDue(uint32_t now);
  void Reset() { fired_ = false; }
  void SetInterval(uint32_t ms) { interval_ = ms; }

  uint32_t interval() const { return interval_; }
  uint32_t lastTick() const { return lastTick_; }
  bool fired() const { return fired_; }

 private:
  uint32_t interval_ = 1000;
  uint32_t lastTick_ = 0;
  bool fired_ = true;
};

}  // namespace nivalo
