/*
 * Builds and reads the program's text with one printf-style formatter and one set of number
 * parsers, both templates over the character type behind wide and narrow entry points. FormatCore
 * scans the format, fills a Spec for each conversion, fetches the argument by its length and
 * passes it to an Emit function that pads it. The list parsers split with SplitFields and hand the
 * pieces to ParseLong or ParseDouble. The functions that show angles and times build a string
 * first and let CopyOut fit it to the caller's buffer. What outlives a call is the cached C locale
 * and the screen power handler.
 */
#include "app/string_util.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <vector>

#include "app/tracer.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

namespace {

// ---- The formatter -------------------------------------------------------------------------

constexpr int kMaxWidth = 1 << 20;  // bounds a width or precision written in a format

// The options of one conversion. hasPrecision is kept apart from the number because a precision of
// 0 and no precision print differently: for the value 0, "%.0d" writes nothing and "%d" writes
// "0".
struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alt = false;
  bool zero = false;
  int width = 0;
  bool hasPrecision = false;
  int precision = 0;
};

enum class Length { kNone, kChar, kShort, kLong, kLongLong, kSize, kMax, kPtrDiff, kLongDouble };

template <typename CharT>
bool IsDigit(CharT c) {
  return c >= '0' && c <= '9';
}

template <typename CharT>
void AppendAscii(std::basic_string<CharT>& out, std::string_view ascii) {
  // The step through unsigned char keeps a byte above 0x7F from being sign-extended into a wide
  // unit.
  for (char c : ascii) out.push_back(static_cast<CharT>(static_cast<unsigned char>(c)));
}

template <typename CharT>
void AppendRepeated(std::basic_string<CharT>& out, CharT c, int count) {
  // A count of 0 or less adds nothing, so callers pass width minus length without a test.
  if (count > 0) out.append(static_cast<size_t>(count), c);
}

// Writes a number: `prefix` is the sign and radix prefix, `digits` the rest. Zero padding goes
// between them.
template <typename CharT>
void EmitNumber(std::basic_string<CharT>& out, const Spec& spec, std::string_view prefix,
                std::string_view digits, bool zeroPad) {
  // The casts keep this signed, since text longer than the width gives a negative pad. With width
  // 6, "-" and "42" the pad is 3: "   -42", "-00042" with zeros, or "-42   " when left-aligned.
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
  // The width counts code units of the output, so in a narrow string a letter of two UTF-8 bytes
  // takes two places.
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

// Sign and magnitude come apart so that the most negative 64-bit value, which has no positive
// counterpart, can be printed.
template <typename CharT>
void EmitInteger(std::basic_string<CharT>& out, const Spec& spec, char conv, uint64_t magnitude,
                 bool negative) {
  int base = 10;
  if (conv == 'x' || conv == 'X') base = 16;
  if (conv == 'o') base = 8;
  // Room for the longest case, the 22 octal digits of a 64-bit value.
  char buffer[32];
  char* end = buffer;
  if (!(spec.hasPrecision && spec.precision == 0 && magnitude == 0)) {
    end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, base).ptr;
  }
  std::string digits(buffer, end);
  if (conv == 'X') {
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // A precision is the least number of digits, filled with zeros: "%.5d" of 42 gives "00042".
  if (spec.hasPrecision && static_cast<int>(digits.size()) < spec.precision) {
    digits.insert(0, static_cast<size_t>(spec.precision) - digits.size(), '0');
  }
  std::string prefix(SignPrefix(negative, spec));
  // The unsigned conversions take no sign, even when the format has the plus or space flag.
  if (conv == 'o' || conv == 'u' || conv == 'x' || conv == 'X') prefix.clear();
  // Octal gets its leading zero only if the digits do not begin with one; "%#.0o" of 0, whose
  // digits are empty, still gives "0".
  if (spec.alt && conv == 'o' && (digits.empty() || digits[0] != '0')) digits.insert(0, "0");
  if (spec.alt && magnitude != 0 && conv == 'x') prefix = "0x";
  if (spec.alt && magnitude != 0 && conv == 'X') prefix = "0X";
  // As in C, the zero flag gives way to left alignment and to a precision.
  EmitNumber(out, spec, prefix, digits, spec.zero && !spec.left && !spec.hasPrecision);
}

std::string FixedOrScientific(double magnitude, std::chars_format format, int precision) {
  // The largest double has 309 digits before the point, so 400 characters on top of the precision
  // hold any finite value in each of the formats used.
  std::string text(static_cast<size_t>(precision) + 400, '\0');
  auto result = std::to_chars(text.data(), text.data() + text.size(), magnitude, format, precision);
  text.resize(static_cast<size_t>(result.ptr - text.data()));
  return text;
}

// %g with '#': trailing zeros and the point stay.
std::string GeneralKeepingZeros(double magnitude, int precision) {
  int p = precision == 0 ? 1 : precision;
  std::string scientific = FixedOrScientific(magnitude, std::chars_format::scientific, p - 1);
  // The exponent is read from the rounded text, because rounding can raise it. At precision 6,
  // 9.9999996 becomes "1.00000e+01"; the exponent 1 then leaves 4 decimals, for "10.0000".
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
  // The sign bit, unlike a comparison with 0, also finds negative zero, which prints as
  // "-0.000000".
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
    // The alternate form keeps a point even without decimals, placed before an exponent: "%#.0f"
    // of 3 gives "3." and "%#.0e" gives "3.e+00".
    if (spec.alt && digits.find('.') == std::string::npos) {
      size_t e = digits.find('e');
      digits.insert(e == std::string::npos ? digits.size() : e, ".");
    }
  }
  if (upper) {
    for (char& c : digits) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  // Infinity and not-a-number are padded with blanks, as zeros before "inf" would make no sense.
  bool finite = std::isfinite(value);
  EmitNumber(out, spec, prefix, digits, spec.zero && !spec.left && finite);
}

// Cuts a UTF-16 text to at most `limit` code units without splitting a surrogate pair.
std::u16string_view CutWide(std::u16string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  // When the last unit kept would be the first half of a surrogate pair it is dropped as well, so
  // the result can be one unit shorter than the limit.
  if (limit > 0 && text[limit - 1] >= 0xD800 && text[limit - 1] <= 0xDBFF) --limit;
  return text.substr(0, limit);
}

std::string_view CutNarrow(std::string_view text, size_t limit) {
  if (text.size() <= limit) return text;
  return text.substr(0, platform::Utf8PrefixLength(text, limit));
}

// The two overloads let FormatCore cut its text by one name for either character type.
std::u16string_view CutText(std::u16string_view text, size_t limit) { return CutWide(text, limit); }
std::string_view CutText(std::string_view text, size_t limit) { return CutNarrow(text, limit); }

// The conversions to the output's character type are specialised for each pair, so FormatCore can
// call them without knowing its own type. They read up to the terminating zero and must not be
// given null; FormatCore puts "(null)" in its place first.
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

// Appends one unit: a code too large for the character type loses its upper bits.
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

// The argument list goes by reference so that the caller's position moves on. Types shorter than
// int arrive promoted to int and are narrowed after reading: "%hhd" of 200 gives -56.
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

// The type read must match what was passed, or the later arguments go out of step. Short types are
// cut after reading, so "%hhu" of 300 gives 44.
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

template <typename CharT>
int ReadNumber(const CharT*& p) {
  int value = 0;
  while (IsDigit(*p)) {
    // Clamping at each digit, not at the end, keeps the product from overflowing however long the
    // number is. No digits at all give 0, as in "%.f".
    value = std::min(kMaxWidth, value * 10 + (*p - '0'));
    ++p;
  }
  return value;
}

template <typename CharT>
std::basic_string<CharT> FormatCore(const CharT* fmt, va_list argsIn) {
  constexpr bool kWide = sizeof(CharT) == 2;
  std::basic_string<CharT> out;
  // Returns before the list is copied, so there is nothing to end.
  if (!fmt) return out;
  va_list args;
  // Works on a copy; the caller keeps its own list and still has to end it.
  va_copy(args, argsIn);
  const CharT* p = fmt;
  while (*p) {
    if (*p != '%') {
      out.push_back(*p++);
      continue;
    }
    // The percent sign's place is kept so that an unfinished or unknown conversion can be written
    // out as it stands.
    const CharT* start = p++;
    Spec spec;
    // Flags may come in any order and repeat. A zero here is a flag, which is why the width is
    // read only afterwards: in "%08d" the width is 8.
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
      // A negative width from an argument means left alignment with its absolute value; INT_MIN is
      // singled out because negating it overflows.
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
        // A negative precision argument counts as none given, so a float falls back to 6 decimals
        // and a text is not cut.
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
    // The format ends inside a conversion, as in "50%": the piece is copied and the break leaves
    // the scanning loop, so that p does not step past the terminator.
    if (conv == 0) {
      out.append(start, p);
      break;
    }
    ++p;
    switch (conv) {
      case 'd':
      case 'i': {
        int64_t v = SignedArgument(length, args);
        // Negating in unsigned arithmetic is defined even for the smallest value, where it gives
        // 2^63.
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
        // Character arguments arrive promoted to int, whatever their width.
        uint32_t code = static_cast<uint32_t>(va_arg(args, int));
        std::basic_string<CharT> text;
        // In a wide format "%c" takes a wide character and "%C" a narrow one; in a narrow format
        // it is the other way round, with "%lc" also wide.
        bool wideChar = kWide ? (conv == 'c' && length != Length::kShort)
                              : (conv == 'C' || length == Length::kLong);
        if (!kWide && wideChar) {
          text = ConvertText<CharT>(std::u16string(1, static_cast<char16_t>(code)).c_str());
        } else {
          // The mask undoes sign extension: a narrow character 0xE9 passed as a signed char
          // arrives as -23 and becomes 0xE9 again.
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
        // The cut follows the conversion, so the precision counts output units, and the argument
        // needs its terminating zero even when "%.3s" shows three characters of it.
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
          // The digits are always hexadecimal with "0x" before them, and the zero flag has no
          // effect on a pointer.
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

// Copies `text` into a caller's buffer, cut to fit.
void CopyOut(std::u16string_view text, char16_t* out, size_t capacity) {
  // The capacity includes the terminator: 40 units into a buffer of 32 keep 31. Without a buffer
  // or room nothing is written.
  if (!out || capacity == 0) return;
  size_t n = std::min(text.size(), capacity - 1);
  std::memcpy(out, text.data(), n * sizeof(char16_t));
  out[n] = 0;
}

std::string EncodeUtf16Le(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  // Splitting by value rather than copying memory fixes the byte order whatever the processor's
  // is: U+0410 becomes 10 04. No byte order mark or terminator is added.
  for (char16_t c : text) {
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

// ---- Number parsing ------------------------------------------------------------------------

template <typename CharT>
bool IsBlank(CharT c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// _wtol / atol: 32-bit result, clamped like the device's wcstol.
template <typename CharT>
int32_t ParseLong(std::basic_string_view<CharT> text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  // The sign is stepped over in either case, and a minus is remembered. No digits after it give 0.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) {
    // The cap lies above the 32-bit range, so the final clamp still sees the overflow, and low
    // enough that the next product fits: "3000000000" ends as 2147483647.
    value = std::min<int64_t>(value * 10 + (text[i] - '0'), int64_t{1} << 32);
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

template <typename CharT>
int HexDigit(CharT c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// sscanf "%x" into an unsigned int: the device's 32-bit strtoul saturates on overflow.
template <typename CharT>
int32_t ParseHex(std::basic_string_view<CharT> text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // The prefix is optional, and a bare "0x" reads as 0.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  uint64_t value = 0;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
    // Capped at each digit so that a long row of digits cannot overflow the 64-bit product.
    value = std::min<uint64_t>(value * 16 + HexDigit(text[i]), 0xFFFFFFFFu);
  }
  uint32_t result = static_cast<uint32_t>(value);
  if (negative) result = 0u - result;
  // The bits are kept, not the value: "FFFF0000" comes back as -65536, and "-1" as -1.
  return static_cast<int32_t>(result);
}

locale_t CLocale() {
  // Created once on first use and kept for the life of the process, so that a number's point stays
  // a point under any locale setting.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// strtod with the "C" rules on the ASCII front of the text (anything else ends a number).
template <typename CharT>
double ParseDouble(std::basic_string_view<CharT> text) {
  std::string ascii;
  ascii.reserve(std::min<size_t>(text.size(), 64));
  for (CharT c : text) {
    // The copy is needed because a view need not end in a zero, which strtod_l requires. Text that
    // starts with no number gives 0.
    if (c == 0 || static_cast<uint32_t>(c) > 0x7F) break;
    ascii.push_back(static_cast<char>(c));
  }
  return strtod_l(ascii.c_str(), nullptr, CLocale());
}

// Splits a comma list into `count` values: count - 1 fields that end at a comma (carriage
// returns and line feeds dropped) and the rest of the text as the last.
std::vector<std::u16string> SplitFields(std::u16string_view text, size_t count) {
  // Starts with empty fields, so values missing from the text later parse as 0. The count must be
  // at least 1, because the last field is indexed by count - 1.
  std::vector<std::u16string> fields(count);
  size_t pos = 0;
  for (size_t f = 0; f + 1 < count; ++f) {
    while (pos < text.size()) {
      char16_t c = text[pos++];
      if (c == u',') break;
      if (c != u'\r' && c != u'\n') fields[f].push_back(c);
    }
  }
  // The last field keeps further commas: "10,20,30" split in two gives "10" and "20,30", and the
  // integer parser stops at the comma.
  fields[count - 1] = std::u16string(text.substr(pos));
  return fields;
}

std::u16string TwoDigits(unsigned value) {
  // Two digits are the least, not the most: a duration of 123 hours keeps all three.
  return FormatWide(u"%02u", value);
}

template <typename CharT>
CharT* ExtractFolderOf(CharT* dest, size_t capacity, const CharT* path) {
  if (!path || !dest) return nullptr;
  size_t length = std::char_traits<CharT>::length(path);
  // Searching from the end finds the last separator. "C:\Maps\a.txt" gives "C:\Maps\", while
  // "C:a.txt" stops at the colon and gets a backslash added. Without a separator the result is
  // null and dest is untouched.
  for (size_t i = length; i-- > 0;) {
    if (path[i] == '\\') {
      // The i + 1 units up to the separator and the terminator must fit; the colon case below
      // needs one unit more for its backslash.
      if (i + 2 > capacity) return nullptr;
      // memmove allows dest to be the path's own buffer.
      std::memmove(dest, path, (i + 1) * sizeof(CharT));
      dest[i + 1] = 0;
      return dest;
    }
    if (path[i] == ':') {
      if (i + 3 > capacity) return nullptr;
      std::memmove(dest, path, (i + 1) * sizeof(CharT));
      dest[i + 1] = '\\';
      dest[i + 2] = 0;
      return dest;
    }
  }
  return nullptr;
}

// Null until SetScreenPowerHandler is called; SetScreenPower then only writes a log line.
void (*g_screenPowerHandler)(bool) = nullptr;

}  // namespace

// ---- Formatting ----------------------------------------------------------------------------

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

bool StreamPrintfW(FILE* stream, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string bytes = EncodeUtf16Le(FormatCore(fmt, args));
  va_end(args);
  // Tested after the argument list is ended, so both ways out leave it closed.
  if (!stream) return false;
  // The bytes go out as they are, without a terminator; an empty text counts as written.
  return std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
}

bool StreamPrintfW(platform::AtomicFileWriter& stream, const char16_t* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::string bytes = EncodeUtf16Le(FormatCore(fmt, args));
  va_end(args);
  return stream.Write(bytes.data(), bytes.size());
}

// ---- Paths ---------------------------------------------------------------------------------

char16_t* ExtractFolder(char16_t* dest, size_t capacity, const char16_t* path) {
  return ExtractFolderOf(dest, capacity, path);
}

char* ExtractFolderA(char* dest, size_t capacity, const char* path) {
  return ExtractFolderOf(dest, capacity, path);
}

// Returns a pointer into path, valid as long as path is. With no backslash it is the whole path, a
// drive colon included; after a trailing backslash it is the empty end.
const char16_t* FindFileName(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p) {
    if (*p == u'\\') name = p + 1;
  }
  return name;
}

char16_t* CopyFileName(char16_t* dest, size_t capacity, const char16_t* path) {
  if (!path || !dest) return nullptr;
  std::u16string_view name = FindFileName(path);
  // A name that does not fit is not cut: dest becomes empty and the result is null. Unlike the
  // folder functions, this copy does not allow dest to overlap path.
  if (name.size() + 1 > capacity) {
    if (capacity > 0) dest[0] = 0;
    return nullptr;
  }
  CopyOut(name, dest, capacity);
  return dest;
}

int CountFiles(std::u16string_view pattern) {
  int count = 0;
  for (const platform::DirEntry& entry : platform::FindFiles(pattern)) {
    // Folders and names that begin with a dot are left out of the count.
    if (!entry.isDirectory && !entry.name.empty() && entry.name[0] != u'.') ++count;
  }
  return count;
}

// ---- Numbers and strings -------------------------------------------------------------------

double ParseDoubleW(const char16_t* text) {
  // A view cannot be made from a null pointer, so null is answered with 0 first.
  return text ? ParseDouble(std::u16string_view(text)) : 0.0;
}

double ParseDoubleWS(std::u16string_view text) { return ParseDouble(text); }

int32_t ParseIntWS(std::u16string_view text) { return ParseLong(text); }

int32_t ParseHexA(std::string_view text) { return ParseHex(text); }

int32_t ParseHexW(std::u16string_view text) { return ParseHex(text); }

// Blanks before a number are skipped, so "120, 45" gives (120, 45); without a comma y is 0.
IntPoint ParsePoint(std::u16string_view text) {
  std::vector<std::u16string> f = SplitFields(text, 2);
  return {ParseLong<char16_t>(f[0]), ParseLong<char16_t>(f[1])};
}

IntRect ParseRect(std::u16string_view text) {
  // Takes the first two numbers of the list; right and bottom keep the values IntRect starts with.
  IntPoint p = ParsePoint(text);
  IntRect rect;
  rect.left = p.x;
  rect.top = p.y;
  return rect;
}

IntRect ParseFourInts(std::u16string_view text) {
  std::vector<std::u16string> f = SplitFields(text, 4);
  return {ParseLong<char16_t>(f[0]), ParseLong<char16_t>(f[1]), ParseLong<char16_t>(f[2]),
          ParseLong<char16_t>(f[3])};
}

FloatPoint ParseFloatPair(std::u16string_view text) {
  std::vector<std::u16string> f = SplitFields(text, 2);
  return {static_cast<float>(ParseDouble<char>(WideToNarrow(f[0]))),
          static_cast<float>(ParseDouble<char>(WideToNarrow(f[1])))};
}

std::u16string IntToWString(int32_t value) { return FormatWide(u"%d", value); }

char16_t* FormatFloat(char16_t* dest, size_t capacity, float value, const char16_t* format) {
  // The format is given one double, so it must hold exactly one floating-point conversion and no
  // star.
  CopyOut(FormatWide(format ? format : u"%f", static_cast<double>(value)), dest, capacity);
  return dest;
}

void ReplaceCharZ(char16_t* text, char16_t from, char16_t to) {
  if (!text) return;
  for (; *text; ++text) {
    // The loop tests the next unit, not the one just written, so it runs to the old end even when
    // `to` is 0.
    if (*text == from) *text = to;
  }
}

void ReplaceChar(std::u16string& text, char16_t from, char16_t to) {
  for (char16_t& c : text) {
    if (c == from) c = to;
  }
}

int CountChar(char16_t c, std::u16string_view text) {
  int count = 0;
  for (char16_t x : text) count += x == c;
  return count;
}

std::u16string ToLowerW(std::u16string_view text) { return platform::FoldCase(text); }

std::string ToLowerA(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    // Changes the ASCII letters alone, leaving the bytes of longer UTF-8 characters as they were.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string WideToNarrow(std::u16string_view text) {
  std::string narrow = platform::Utf16ToUtf8(text);
  // The result is held to 255 bytes, which also bounds the fields that ParseFloatPair reads.
  narrow.resize(platform::Utf8PrefixLength(narrow, 255));
  return narrow;
}

std::u16string NarrowToWide(std::string_view text) { return platform::Utf8ToUtf16(text); }

bool PointsDiffer(const IntPoint& a, const IntPoint& b) { return a.x != b.x || a.y != b.y; }

// ---- Geography and time --------------------------------------------------------------------

float GreatCircleDistance(FloatPoint a, FloatPoint b) {
  // Spherical law of cosines, with x as longitude and y as latitude in degrees, on a sphere of
  // radius 6,370,000 metres; one degree along a meridian comes to about 111,177 metres. A
  // longitude difference across 0 or 360 needs no care, as the cosine repeats.
  const double r = M_PI / 180.0;
  float dlon = a.x - b.x;
  double c = std::cos(a.y * r) * std::cos(b.y * r) * std::cos(dlon * r) +
             std::sin(a.y * r) * std::sin(b.y * r);
  // Rounding can push the cosine just past 1 or -1, where acos gives not-a-number. Those ends are
  // the same point and the opposite one, half the circumference away.
  if (c > 1.0) return 0.0f;
  if (c < -1.0) return 20011946.0f;
  return static_cast<float>(std::acos(c) * 6.37e6);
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
  // Rounds to the nearest second: 55.7558 leaves 45.348 minutes, then 20.88 seconds, shown as
  // 55°45'21".
  int s = static_cast<int>((minutes - static_cast<float>(m)) * 60.0f + 0.5);
  // Seconds carry before minutes, since the first carry can cause the second: 9.9999 rounds to 9
  // degrees, 59 minutes and 60 seconds, which becomes 10 degrees.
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
  // Minutes also appear when only the seconds are nonzero, so 5.005 reads 5°00'18" and its seconds
  // cannot be taken for minutes.
  if (forceMinutes || m != 0 || s != 0) text += TwoDigits(m) + u"'";
  if ((forceMinutes && forceSeconds) || s > 0) text += TwoDigits(s) + u"\"";
  CopyOut(text, out, capacity);
}

void FormatLatLon(float latitude, float longitude, char16_t* out, size_t capacity) {
  char16_t part[32];
  // The hemisphere suffix carries the sign, so the number is shown without it.
  FormatDegrees(std::fabs(latitude), part, 32, true, true);
  std::u16string text = part;
  text += latitude >= 0 ? u" с.ш.\n" : u" ю.ш.\n";
  // Decided before the next line changes the value: 200 becomes 160, which would then pass for
  // east.
  bool west = !(longitude >= 0 && longitude < 180);
  if (longitude >= 180) longitude = 360 - longitude;
  FormatDegrees(longitude, part, 32, true, true);
  text += part;
  text += west ? u" з.д.\n" : u" в.д.\n";
  CopyOut(text, out, capacity);
}

void FormatTimeOfDay(const platform::SystemTime& time, char16_t* out, size_t capacity,
                     bool noSeconds) {
  std::u16string text = TwoDigits(time.hour) + u":" + TwoDigits(time.minute);
  if (!noSeconds) text += u":" + TwoDigits(time.second);
  CopyOut(text, out, capacity);
}

void FormatDuration(float seconds, char16_t* out, size_t capacity, bool noSeconds) {
  // A negative or not-a-number duration counts as 0; the conversion to unsigned is otherwise
  // undefined.
  uint32_t n = 0;
  // As a float this limit rounds to 2^32, the first value that does not fit, so it has to be
  // caught as well.
  if (seconds >= 4294967295.0f) n = UINT32_MAX;
  else if (seconds > 0) n = static_cast<uint32_t>(seconds);
  uint32_t h = n / 3600, m = (n % 3600) / 60, s = n % 60;
  std::u16string text;
  // 45 seconds give "45 c", 125 give "02:05 c" and 3725 give "01:02:05", where the hours make the
  // unit needless. Without seconds, 3725 gives "01:02" and anything under a minute an empty text.
  if (h > 0) text += TwoDigits(h) + u":";
  if (m > 0 || h > 0) text += TwoDigits(m);
  if (!noSeconds) {
    if (n >= 60) text += u":" + TwoDigits(s);
    else text += FormatWide(u"%u", s);
    if (n < 3600) text += u" c";
  }
  CopyOut(text, out, capacity);
}

void AddSecondsToTime(platform::SystemTime& time, uint32_t seconds) {
  uint32_t n = uint32_t{time.hour} * 3600u + uint32_t{time.minute} * 60u + time.second + seconds;
  // The hour wraps at midnight and the date fields are left alone: 23:59:50 plus 20 seconds gives
  // 00:00:10.
  time.hour = static_cast<uint16_t>((n / 3600) % 24);
  time.minute = static_cast<uint16_t>((n % 3600) / 60);
  time.second = static_cast<uint16_t>(n % 60);
}

// ---- Platform ------------------------------------------------------------------------------

bool IsSmartphone() { return platform::PlatformType() == u"SmartPhone"; }

void SetScreenPower(bool on) {
  if (g_screenPowerHandler) {
    g_screenPowerHandler(on);
  } else {
    TracerPrintf(1, "Screen power %s (no display handler)\n", on ? "on" : "off");
  }
}

void SetScreenPowerHandler(void (*handler)(bool on)) { g_screenPowerHandler = handler; }

bool IntervalTimer::IsDue(uint32_t now) {
  // The interval must be exceeded, not just reached: with a last tick of 1000 and an interval of
  // 500, 1500 is not due and 1501 is. Nothing here clears fired_, so later calls keep returning
  // true until it is reset elsewhere.
  if (now > lastTick_ + interval_) {
    fired_ = true;
    lastTick_ = now;
  }
  return fired_;
}

}  // namespace nivalo
