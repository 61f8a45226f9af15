// The program's one printf-style formatter: the log, the screen variables and the XML writer
// all use it. Wide text is UTF-16 (char16_t), narrow text UTF-8; the output never depends on
// the process locale.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace platform {
class AtomicFileWriter;
}

namespace nivalo {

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

}  // namespace nivalo
