/*
 * Formats position fixes as OziExplorer text and works out where the track file lives. A track is
 * the header followed by one line per fix, whose date column comes from the day-number arithmetic
 * here. File names are built in device form as UTF-16, then mapped to a native UTF-8 path; both
 * steps need the same tracks path, because the mapping looks for it as a prefix.
 */
#include "plugins/trailkeep/track_format.h"

#include <locale.h>

#include <cstdarg>
#include <cstdio>

namespace trailkeep {
namespace {

constexpr double kFeetPerMetre = 1.0 / 0.3048;

// snprintf with "C" number rules whatever locale the host process runs in.
std::string FormatC(const char* format, ...) {
  // Created on first use and kept. uselocale switches the calling thread alone, so the host's
  // other threads keep their locale; if newlocale fails, the current locale's rules apply.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  locale_t previous = cLocale != locale_t(0) ? uselocale(cLocale) : locale_t(0);
  va_list args;
  va_start(args, format);
  // The measuring pass uses up its argument list, so the writing pass needs another.
  va_list copy;
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string out;
  if (length > 0) {
    out.resize(size_t(length) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(size_t(length));
  }
  va_end(args);
  if (previous != locale_t(0)) uselocale(previous);
  return out;
}

}  // namespace

double TrackDateValue(int year, int month, int day, int hour, int minute, int second) {
  // Fliegel and Van Flandern's Julian day number, less that of 30 December 1899.
  int a = (month - 14) / 12;
  // The division truncates toward zero, so a is -1 for January and February, which count with the
  // previous year, and 0 for later months. 1 January 2000: y = 1999, and 2483334 + 336 - 51 + 1 -
  // 2447094 = 36526.
  int y = year + a;
  int d = (1461 * (y + 4800)) / 4 + (367 * (month - 2 - 12 * a)) / 12 -
          (3 * ((y + 4900) / 100)) / 4 + day - 2447094;
  float t = float(hour * 3600 + minute * 60 + second) * (1.0f / 86400.0f);
  // Summed in double: near 36526 a float moves in steps of 1/256 day, over five minutes.
  return double(d) + double(t);
}

std::string TrackHeader(std::string_view description) {
  std::string header =
      "OziExplorer Track Point File Version 2.1\r\n"
      "WGS 84\r\n"
      "Altitude is in Feet\r\n"
      "Reserved 3\r\n"
      "0,2, 255,";
  // The name is one comma-separated field of one line: readers cut it at a comma or line end.
  for (char c : description) {
    // The cast below keeps UTF-8 bytes from 0x80 up, negative where char is signed, from becoming
    // blanks.
    if (c == ',') c = ';';
    else if (static_cast<unsigned char>(c) < 0x20) c = ' ';
    header += c;
  }
  header += ",1,0,0, 255\r\n0\r\n";
  return header;
}

std::string TrackPointLine(const GpsFix& fix, int newSegment) {
  double date = TrackDateValue(fix.year, fix.month, fix.day, fix.hour, fix.minute, fix.second);
  // The header declares feet; the receiver reports metres.
  double altitudeFeet = double(fix.altitude) * kFeetPerMetre;
  return FormatC("%f,%f,%d,%f,%.7f,%02d-%02d-%02d,%02d:%02d:%02d,%f,%f,%f,%f\r\n",
                 double(fix.latitude), double(fix.longitude), newSegment, altitudeFeet, date,
                 int(fix.day), int(fix.month), int(fix.year), int(fix.hour), int(fix.minute),
                 int(fix.second), double(fix.speed), double(fix.pdop), double(fix.hdop),
                 double(fix.vdop));
}

std::u16string TrackFileName(std::u16string_view tracksPath, const std::tm& t, int serial) {
  std::string stamp = FormatC("%04d-%02d-%02d_%02d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1,
                              t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  if (serial > 1) stamp += FormatC("_%d", serial);
  stamp += ".plt";
  // No separator is added: a tracks path that names a folder must end in one.
  std::u16string name(tracksPath);
  name.append(stamp.begin(), stamp.end());  // ASCII only
  return name;
}

bool IsDefaultTracksPath(std::u16string_view tracksPath) {
  return tracksPath == u"\\" || tracksPath == u"/";
}

std::string NativeTrackPath(std::u16string_view tracksPath, std::u16string_view fileName,
                            const std::string& programFolder) {
  std::string native;
  if (IsDefaultTracksPath(tracksPath) && fileName.substr(0, tracksPath.size()) == tracksPath) {
    native = programFolder + "Tracks/";
    // With tracks path "\" and folder "/p/", "\a.plt" becomes "/p/Tracks/a.plt".
    fileName.remove_prefix(tracksPath.size());
  } else if (fileName.empty() || (fileName[0] != u'\\' && fileName[0] != u'/')) {
    native = programFolder;  // a relative (or empty) tracks path hangs off the program folder
  }
  std::string rest = Utf16ToUtf8(fileName);
  // Multi-byte UTF-8 characters contain no byte below 0x80, so this cannot hit part of one.
  for (char& c : rest) {
    if (c == '\\') c = '/';
  }
  return native + rest;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600; the increment skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;  // a lone surrogate
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xF0 | (c >> 18));
      out += char(0x80 | ((c >> 12) & 0x3F));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace trailkeep
