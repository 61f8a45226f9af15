// Number parsing and formatting with the "C" rules whatever the process locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/app_types.h"

namespace nivalo {

// wcstod: leading blanks, sign, digits, point, exponent ("inf"/"nan" too); stops at the first
// character that does not fit; 0 when nothing is read. Null reads as 0.
double ParseDoubleW(const char16_t* text);
double ParseDoubleWS(std::u16string_view text);
double ParseDoubleA(std::string_view text);
// atof for a field that must hold a number: leading blanks, a sign, then a finite decimal
// number (what follows it is ignored); false, leaving `out`, when the text holds none.
bool ParseFiniteDecimalA(std::string_view text, double* out);
// atol (as ParseIntWS) for a field that must hold a number: false, leaving `out`, when no digit
// follows the leading blanks and sign.
bool ParseLeadingIntA(std::string_view text, int32_t* out);
// _wtol: leading blanks, sign, decimal digits; 0 without digits; clamped to 32 bits.
int32_t ParseIntWS(std::u16string_view text);
// sscanf "%x": leading blanks, sign, optional 0x, hex digits; 0 when nothing is read.
int32_t ParseHexA(std::string_view text);
int32_t ParseHexW(std::u16string_view text);
// Comma lists "a, b" and "a, b, c, d"; carriage returns and line feeds are dropped, each field
// is read like ParseIntWS (ParseFloatPair like atof), missing fields are 0.
IntPoint ParsePoint(std::u16string_view text);
// "left, top, right, bottom"; missing values are 0.
IntRect ParseRect(std::u16string_view text);
FloatPoint ParseFloatPair(std::u16string_view text);

std::u16string IntToWString(int32_t value);
// Formats `value` (as a double) with `format`, or "%f" when it is null; a text longer than the
// buffer is cut. Returns `dest`.
char16_t* FormatFloat(char16_t* dest, size_t capacity, float value, const char16_t* format);

}  // namespace nivalo
