/*
 * Parses integers, hex values, doubles and comma lists from narrow and wide text, and formats
 * numbers back. The parsing rules sit in templates over the character type, and the exported
 * functions are mostly thin entry points to them, so both text widths behave alike. Integer and
 * hex input saturates instead of wrapping. Points, rectangles and float pairs are first cut by
 * SplitFields, then each field goes through the ordinary parser.
 */
#include "app/numbers.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <locale.h>
#include <vector>

#include "app/format.h"
#include "app/text_util.h"

namespace nivalo {

namespace {

template <typename CharT>
bool IsBlank(CharT c) {
  // Space plus the range from tab to carriage return: the characters isspace accepts in the "C"
  // locale, tested without consulting any locale.
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// _wtol / atol: 32-bit result, clamped like the device's wcstol.
template <typename CharT>
int32_t ParseLong(std::basic_string_view<CharT> text) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  int64_t value = 0;
  for (; i < text.size() && IsAsciiDigit(text[i]); ++i) {
    // The cap keeps value * 10 from overflowing 64 bits however many digits follow, yet lies
    // beyond both 32-bit limits, so the final clamp still sees the overflow. "99999999999" stops
    // at 4294967296 and returns 2147483647, or -2147483648 with a minus sign.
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
  // The length test comes first so that a lone "0" is not read past its end. A prefix without
  // digits after it yields 0.
  if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) i += 2;
  uint64_t value = 0;
  for (; i < text.size() && HexDigit(text[i]) >= 0; ++i) {
    value = std::min<uint64_t>(value * 16 + HexDigit(text[i]), 0xFFFFFFFFu);
  }
  uint32_t result = static_cast<uint32_t>(value);
  // Unsigned negation wraps modulo 2^32, so "-1" becomes 0xFFFFFFFF and returns -1, the same as
  // "FFFFFFFF".
  if (negative) result = 0u - result;
  return static_cast<int32_t>(result);
}

locale_t CLocale() {
  // Created once on first use and kept for the life of the process; callers must not free it.
  static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return locale;
}

// strtod with the "C" rules on the ASCII front of the text (anything else ends a number).
template <typename CharT>
double ParseDouble(std::basic_string_view<CharT> text) {
  std::string ascii;
  ascii.reserve(std::min<size_t>(text.size(), 64));
  for (CharT c : text) {
    // Where char is signed, bytes above 0x7F are negative and become huge in the cast, so they
    // stop the copy too. The copy also supplies the terminating zero strtod_l needs, which a view
    // need not have.
    if (c == 0 || static_cast<uint32_t>(c) > 0x7F) break;
    ascii.push_back(static_cast<char>(c));
  }
  return strtod_l(ascii.c_str(), nullptr, CLocale());
}

// Splits a comma list into `count` values: count - 1 fields that end at a comma (carriage
// returns and line feeds dropped) and the rest of the text as the last.
std::vector<std::u16string> SplitFields(std::u16string_view text, size_t count) {
  // `count` must be at least 1, since the last field is addressed as count - 1.
  std::vector<std::u16string> fields(count);
  size_t pos = 0;
  for (size_t f = 0; f + 1 < count; ++f) {
    while (pos < text.size()) {
      char16_t c = text[pos++];
      if (c == u',') break;
      if (c != u'\r' && c != u'\n') fields[f].push_back(c);
    }
  }
  // When the text runs out early, pos equals its size and the last field is empty. Surplus commas
  // stay in it: "1,2,3" split in two gives "1" and "2,3", which ParseLong reads as 2.
  fields[count - 1] = std::u16string(text.substr(pos));
  return fields;
}

}  // namespace

double ParseDoubleW(const char16_t* text) {
  return text ? ParseDouble(std::u16string_view(text)) : 0.0;
}

double ParseDoubleWS(std::u16string_view text) { return ParseDouble(text); }

double ParseDoubleA(std::string_view text) { return ParseDouble(text); }

bool ParseFiniteDecimalA(std::string_view text, double* out) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  // from_chars takes a minus sign but not a plus.
  if (i < text.size() && text[i] == '+' && (i + 1 == text.size() || text[i + 1] != '-')) ++i;
  double value = 0;
  const char* end = text.data() + text.size();
  // from_chars accepts "inf" and "nan", so finiteness is tested separately; a number out of range
  // fails through its error code. In "+-5" the plus was not skipped, so that text is refused here.
  if (std::from_chars(text.data() + i, end, value).ec != std::errc() || !std::isfinite(value))
    return false;
  *out = value;
  return true;
}

int32_t ParseIntWS(std::u16string_view text) { return ParseLong(text); }

bool ParseLeadingIntA(std::string_view text, int32_t* out) {
  size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  // ParseLong returns 0 both for "0" and for text without digits, so the digit has to be checked
  // before calling it.
  if (i >= text.size() || !IsAsciiDigit(text[i])) return false;
  *out = ParseLong(text);
  return true;
}

int32_t ParseHexA(std::string_view text) { return ParseHex(text); }

int32_t ParseHexW(std::u16string_view text) { return ParseHex(text); }

IntPoint ParsePoint(std::u16string_view text) {
  std::vector<std::u16string> f = SplitFields(text, 2);
  // The character type is spelled out because it cannot be deduced from a u16string; naming it
  // lets the string convert to a view.
  return {ParseLong<char16_t>(f[0]), ParseLong<char16_t>(f[1])};
}

IntRect ParseRect(std::u16string_view text) {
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
  // `format` must consume exactly one double, the only argument passed.
  CopyText(FormatWide(format ? format : u"%f", static_cast<double>(value)), dest, capacity);
  return dest;
}

}  // namespace nivalo
