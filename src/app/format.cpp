/*
 * Formats text in the manner of printf, with one template for char and char16_t output. FormatCore
 * walks the format, collects flags, width and precision in a Spec, takes the next argument by its
 * length and hands it to EmitInteger, EmitFloat or EmitText, which append the padded result to a
 * growing string. Digits are made as ASCII by std::to_chars and widened at the end, so they do not
 * depend on the locale. The public functions differ in character type, in how they take the
 * arguments and in where the text goes: back to the caller, or encoded to a stream.
 */
#include "app/format.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>

#include "app/text_util.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

namespace {

// ---- The formatter -------------------------------------------------------------------------

constexpr int kMaxWidth = 1 << 20;  // bounds a width or precision written in a format

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  // Keeps "%.0f", precision 0, apart from "%f", which gets the default of 6.
  bool hasPrecision = false;
  int precision = 0;
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrDiff, kLongDouble };

template <typename CharT>
void AppendAscii(std::basic_string<CharT>& out, std::string_view ascii) {
  for (char c : ascii) out.push_back(static_cast<CharT>(static_cast<unsigned char>(c)));
}

template <typename CharT>
void AppendRepeated(std::basic_string<CharT>& out, CharT c, int count) {
  // The count is negative when the text is wider than its field; as size_t it would be enormous.
  if (count > 0) out.append(static_cast<size_t>(count), c);
}

// Writes a number: `prefix` is the sign and radix prefix, `digits` the rest. Zero padding goes
// between them.
template <typename CharT>
void EmitNumber(std::basic_string<CharT>& out, const Spec& spec, std::string_view prefix,
                std::string_view digits, bool zeroPad) {
  // For "%06d" and -42 the prefix is "-", the digits are "42" and the pad is 3, which gives
  // "-00042". The '-' flag is tested first, so it wins over '0'.
  int pad = spec.width - static_cast<int>(prefix.size() + digits.size());
  if (spec.left) {
    AppendAscii(out, prefix);
    AppendAscii(out, digits);
    AppendRepeated(out, CharT(' '), pad);
  } else if (zeroPad) {
    AppendAscii(out, prefix);
    AppendRepeated(out, CharT('0'), pad);
    AppendAscii(out, digits);
  } else {
    AppendRepeated(out, CharT(' '), pad);
    AppendAscii(out, prefix);
    AppendAscii(out, digits);
  }
}

template <typename CharT>
void EmitText(std::basic_string<CharT>& out, const Spec& spec, std::basic_string_view<CharT> text) {
  int pad = spec.width - static_cast<int>(text.size());
  if (!spec.left) AppendRepeated(out, CharT(' '), pad);
  out.append(text);
  if (spec.left) AppendRepeated(out, CharT(' '), pad);
}

std::string_view SignPrefix(bool negative, const Spec& spec) {
  if (negative) return "-";
  if (spec.plus) return "+";
  if (spec.space) return " ";
  return "";
}

template <typename CharT>
void EmitInteger(std::basic_string<CharT>& out, const Spec& spec, char conv, uint64_t magnitude,
                 bool negative) {
  int base = 10;
  if (conv == 'x' || conv == 'X') base = 16;
  if (conv == 'o') base = 8;
  char buffer[32];
  char* end = buffer;
  // Zero with precision 0 has no digits: end stays at the start of the buffer. 32 characters are
  // enough for the longest case, the 22 octal digits of a 64-bit number.
  if (!(spec.hasPrecision && spec.precision == 0 && magnitude == 0)) {
    end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base).ptr;
  }
  std::string digits(buffer, end);
  if (conv == 'X') {
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  if (spec.hasPrecision && static_cast<int>(digits.size()) < spec.precision) {
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  }
  std::string prefix(SignPrefix(negative, spec));
  if (conv == 'o' || conv == 'u' || conv == 'x' || conv == 'X') prefix.clear();
  // Octal marks itself by a leading zero among the digits, not by a prefix: 8 gives "010". If the
  // precision already put a zero there, none is added.
  if (spec.alt && conv == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
  // Has to follow the clearing above, which would wipe it out. Zero gets no radix prefix.
  if (spec.alt && magnitude != 0 && conv == 'x') prefix = "0x";
  if (spec.alt && magnitude != 0 && conv == 'X') prefix = "0X";
  // A given precision switches zero padding off, so "%05.3d" with 7 gives two spaces and "007".
  EmitNumber(out, spec, prefix, digits, spec.zero && !spec.left && !spec.hasPrecision);
}

std::string FixedOrScientific(double magnitude, std::chars_format format, int precision) {
  // A double has at most 309 digits before the point, so 400 characters beyond the precision leave
  // room for them, the point and an exponent.
  std::string text(static_cast<size_t>(precision) + 400, '\0');
  auto result = std::to_chars(text.data(), text.data() + text.size(), magnitude, format, precision);
  text.resize(static_cast<size_t>(result.ptr - text.data()));
  return text;
}

// %g with '#': trailing zeros and the point stay.
std::string GeneralKeepingZeros(double magnitude, int precision) {
  int p = precision == 0 ? 1 : precision;
  // The exponent is taken from the rounded text because rounding can raise it: 999999.9 with
  // precision 6 becomes "1.00000e+06" and stays scientific. For 100 the text is "1.00000e+02", so
  // 6 - 1 - 2 = 3 decimals are printed, "100.000".
  std::string scientific = FixedOrScientific(magnitude, std::chars_format::scientific, p - 1);
  int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
  if (exponent < p && exponent >= -4) {
    return FixedOrScientific(magnitude, std::chars_format::fixed, p - 1 - exponent);
  }
  return scientific;
}

template <typename CharT>
void EmitFloat(std::basic_string<CharT>& out, const Spec& spec, char conv, double value) {
  bool upper = conv == 'F' || conv == 'E' || conv == 'G';
  char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(conv)));
  bool negative = std::signbit(value);
  double magnitude = std::fabs(value);
  std::string_view prefix = SignPrefix(negative, spec);
  std::string digits;
  if (std::isnan(value) || std::isinf(value)) {
    digits = std::isnan(value) ? "nan" : "inf";
  } else {
    int precision = spec.hasPrecision ? spec.precision : 6;
    if (lower == 'f') {
      digits = FixedOrScientific(magnitude, std::chars_format::fixed, precision);
    } else if (lower == 'e') {
      digits = FixedOrScientific(magnitude, std::chars_format::scientific, precision);
    } else if (spec.alt) {
      digits = GeneralKeepingZeros(magnitude, precision);
    } else {
      digits = FixedOrScientific(magnitude, std::chars_format::general, precision);
    }
    // '#' keeps a point even with no decimals after it: 3 gives "3." with "%#.0f" and "3.e+00"
    // with "%#.0e".
    if (spec.alt && digits.find('.') == std::string::npos) {
      size_t e = digits.find('e');
      digits.insert(e == std::string::npos ? digits.size() : e, ".");
    }
  }
  if (upper) {
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  bool finite = std::isfinite(value);
  // Infinity and NaN are padded with spaces even under the '0' flag, since "000inf" would not read
  // as a number.
  EmitNumber(out, spec, prefix, digits, spec.zero && !spec.left && finite);
}

// Cuts a UTF-16 text to at most `limit` code units without splitting a surrogate pair.
std::u16string_view CutWide(std::u16string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // A high surrogate in last place would lose its partner, so it goes too; cutting one pair to 1
  // unit leaves nothing.
  if (limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF) --limit;
  return text.substr(0, limit);
}

std::string_view CutNarrow(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  return text.substr(0, platform::Utf8PrefixLength(text, limit));
}

std::u16string_view CutText(std::u16string_view text, size_t limit) { return CutWide(text, limit); }
std::string_view CutText(std::string_view text, size_t limit) { return CutNarrow(text, limit); }

template <typename CharT>
std::basic_string<CharT> ConvertText(const char* narrow);
template <>
std::u16string ConvertText<char16_t>(const char* narrow) {
  return platform::Utf8ToUtf16(narrow);
}
template <>
std::string ConvertText<char>(const char* narrow) {
  return narrow;
}

template <typename CharT>
std::basic_string<CharT> ConvertText(const char16_t* wide);
template <>
std::u16string ConvertText<char16_t>(const char16_t* wide) {
  return wide;
}
template <>
std::string ConvertText<char>(const char16_t* wide) {
  return platform::Utf16ToUtf8(wide);
}

template <typename CharT>
void AppendCharacter(std::basic_string<CharT>& out, uint32_t code);
template <>
void AppendCharacter<char16_t>(std::u16string& out, uint32_t code) {
  out.push_back(static_cast<char16_t>(code));
}
template <>
void AppendCharacter<char>(std::string& out, uint32_t code) {
  out.push_back(static_cast<char>(code));
}

// args is a reference so that the caller's position moves on too. char and short arrive promoted
// to int and are cut back here: "%hhd" with 300 prints 44. Each type asked for must be the one
// passed, or the behaviour is undefined.
int64_t SignedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::kChar: return static_cast<signed char>(va_arg(args, int));
    case Length::kShort: return static_cast<short>(va_arg(args, int));
    case Length::kLong: return va_arg(args, long);
    case Length::kLongLong: return va_arg(args, long long);
    case Length::kSize: return va_arg(args, ptrdiff_t);
    case Length::kMax: return va_arg(args, intmax_t);
    case Length::kPtrDiff: return va_arg(args, ptrdiff_t);
    default: return va_arg(args, int);
  }
}

uint64_t UnsignedArgument(Length length, va_list& args) {
  switch (length) {
    case Length::kChar: return static_cast<unsigned char>(va_arg(args, unsigned));
    case Length::kShort: return static_cast<unsigned short>(va_arg(args, unsigned));
    case Length::kLong: return va_arg(args, unsigned long);
    case Length::kLongLong: return va_arg(args, unsigned long long);
    case Length::kSize: return va_arg(args, size_t);
    case Length::kMax: return va_arg(args, uintmax_t);
    case Length::kPtrDiff: return static_cast<uint64_t>(va_arg(args, ptrdiff_t));
    default: return va_arg(args, unsigned);
  }
}

// Moves p past the digits. Capping at each step keeps value * 10 far below the int limit, however
// long the number. With no digits the result is 0, so "%.f" means precision 0.
template <typename CharT>
int ReadNumber(const CharT*& p) {
  int value = 0;
  while (IsAsciiDigit(*p)) {
    value = std::min(kMaxWidth, value * 10 + (*p - '0'));
    ++p;
  }
  return value;
}

template <typename CharT>
std::basic_string<CharT> FormatCore(const CharT* fmt, va_list argsIn) {
  constexpr bool kWide = sizeof(CharT) == 2;
  std::basic_string<CharT> out;
  if (!fmt) return out;
  va_list args;
  // Works on a copy, so the caller's list is not moved and its own va_end is still due. The copy
  // is also a true va_list that can bind to the va_list& of the helpers; as a parameter it may
  // have decayed to a pointer.
  va_copy(args, argsIn);
  const CharT* p = fmt;
  while (*p) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    const CharT* start = p++;
    Spec spec;
    // Flags may come in any order. A leading 0 is taken here, so "%08d" gives the zero flag and
    // width 8.
    for (;; ++p) {
      if (*p == '-') spec.left = true;
      else if (*p == '+') spec.plus = true;
      else if (*p == ' ') spec.space = true;
      else if (*p == '#') spec.alt = true;
      else if (*p == '0') spec.zero = true;
      else break;
    }
    if (*p == '*') {
      int width = va_arg(args, int);
      // A negative width from '*' means left alignment: -8 acts like "-8" written in the format.
      // INT_MIN has no positive counterpart in int and takes the cap.
      if (width < 0) {
        spec.left = true;
        width = width == INT_MIN ? kMaxWidth : -width;
      }
      spec.width = std::min(width, kMaxWidth);
      ++p;
    } else {
      spec.width = ReadNumber(p);
    }
    if (*p == '.') {
      ++p;
      spec.hasPrecision = true;
      if (*p == '*') {
        int precision = va_arg(args, int);
        // A negative precision counts as none given: "%.*f" with -1 prints six decimals.
        spec.hasPrecision = precision >= 0;
        spec.precision = std::min(std::max(precision, 0), kMaxWidth);
        ++p;
      } else {
        spec.precision = ReadNumber(p);
      }
    }
    Length length = Length::kNone;
    switch (*p) {
      case 'h':
        ++p;
        length = Length::kShort;
        if (*p == 'h') ++p, length = Length::kChar;
        break;
      case 'l':
        ++p;
        length = Length::kLong;
        if (*p == 'l') ++p, length = Length::kLongLong;
        break;
      case 'z': ++p, length = Length::kSize; break;
      case 'j': ++p, length = Length::kMax; break;
      case 't': ++p, length = Length::kPtrDiff; break;
      case 'L': ++p, length = Length::kLongDouble; break;
      default: break;
    }
    CharT conv = *p;
    // The format ended inside a conversion: "50%" comes out unchanged. The break leaves the loop,
    // so p does not run past the end.
    if (conv == 0) {
      out.append(start, p);
      break;
    }
    ++p;
    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v = SignedArgument(length, args);
        // Negating in unsigned arithmetic also handles the lowest int64_t, whose magnitude 2^63
        // does not fit in the signed type.
        uint64_t magnitude = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        EmitInteger(out, spec, 'd', magnitude, v < 0);
        break;
      }
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        EmitInteger(out, spec, static_cast<char>(conv), UnsignedArgument(length, args), false);
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G': {
        double v = length == Length::kLongDouble
                       ? static_cast<double>(va_arg(args, long double))
                       : va_arg(args, double);
        EmitFloat(out, spec, static_cast<char>(conv), v);
        break;
      }
      case 'c':
      case 'C': {
        uint32_t code = static_cast<uint32_t>(va_arg(args, int));
        std::basic_string<CharT> text;
        // In a wide format "%c" is a UTF-16 unit and "%C" or "%hc" a single byte; in a narrow one
        // "%C" or "%lc" is a UTF-16 unit, converted to UTF-8.
        bool wideChar = kWide ? (conv == 'c' && length != Length::kShort)
                              : (conv == 'C' || length == Length::kLong);
        if (!kWide && wideChar) {
          text = ConvertText<CharT>(std::u16string(1, static_cast<char16_t>(code)).c_str());
        } else {
          AppendCharacter(text, wideChar ? code : (code & 0xFF));
        }
        EmitText<CharT>(out, spec, text);
        break;
      }
      case 's':
      case 'S': {
        // Which width the argument has: the device convention for wide formats, the C one for
        // narrow formats; 'h' always means narrow and 'l' wide.
        bool wideArgument;
        // So FormatWide takes char16_t text for "%s" and char text for "%S", and FormatNarrow the
        // other way round.
        if (length == Length::kShort) wideArgument = false;
        else if (length == Length::kLong) wideArgument = true;
        else wideArgument = kWide ? conv == 's' : conv == 'S';
        std::basic_string<CharT> text;
        if (wideArgument) {
          const char16_t* s = va_arg(args, const char16_t*);
          text = s ? ConvertText<CharT>(s) : ConvertText<CharT>("(null)");
        } else {
          const char* s = va_arg(args, const char*);
          text = ConvertText<CharT>(s ? s : "(null)");
        }
        std::basic_string_view<CharT> view = text;
        // The limit counts units of the output, after conversion. The argument was converted
        // whole, so it must end in a zero even when a precision is given.
        if (spec.hasPrecision) view = CutText(view, static_cast<size_t>(spec.precision));
        EmitText(out, spec, view);
        break;
      }
      case 'p': {
        const void* pointer = va_arg(args, const void*);
        if (!pointer) {
          EmitText<CharT>(out, spec, ConvertText<CharT>("(nil)"));
        } else {
          char buffer[24];
          char* end = std::to_chars(buffer, buffer + sizeof buffer,
                                    reinterpret_cast<uintptr_t>(pointer), 16).ptr;
          EmitNumber(out, spec, "0x", std::string_view(buffer, end - buffer), false);
        }
        break;
      }
      case '%':
        out.push_back('%');
        break;
      default:
        // Unknown conversions (and %n) are written as they stand and take no argument.
        out.append(start, p);
        break;
    }
  }
  va_end(args);
  return out;
}

}  // namespace

std::u16string VFormatWide(const char16_t* fmt, va_list args) { return FormatCore(fmt, args); }

std::u16string FormatWide(const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::u16string text = FormatCore(fmt, args);
  va_end(args);
  return text;
}

std::string VFormatNarrow(const char* fmt, va_list args) { return FormatCore(fmt, args); }

std::string FormatNarrow(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string text = FormatCore(fmt, args);
  va_end(args);
  return text;
}

// A null stream or a short write gives false, while an empty text counts as written in full.
bool StreamPrintfW(FILE* stream, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string bytes = EncodeUtf16Le(FormatCore(fmt, args));
  va_end(args);
  if (!stream) return false;
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

// Sends the same bytes as the FILE version; success is whatever the writer's Write reports.
bool StreamPrintfW(platform::AtomicFileWriter& stream, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string bytes = EncodeUtf16Le(FormatCore(fmt, args));
  va_end(args);
  return stream.Write(bytes.data(), bytes.size());
}

}  // namespace nivalo
