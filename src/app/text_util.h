// Small wide and narrow text helpers. Functions that write into a caller's buffer take its
// capacity in characters (terminator included) and never write past it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nivalo {

void ReplaceCharZ(char16_t* text, char16_t from, char16_t to);
void ReplaceChar(std::u16string& text, char16_t from, char16_t to);
int CountChar(char16_t c, std::u16string_view text);
// A C string handed in from outside (a plug-in, the XML parser) as a view; null reads as empty.
inline std::u16string_view TextView(const char16_t* text) {
  return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}
std::u16string ToLowerW(std::u16string_view text);
std::string ToLowerA(std::string_view text);  // ASCII letters only, as in the "C" locale
// UTF-16 to UTF-8, at most 255 bytes; longer text is cut at a sequence boundary.
std::string WideToNarrow(std::u16string_view text);
std::u16string NarrowToWide(std::string_view text);
// Appends the text to the set, sorts it by code unit and removes duplicates: the character set
// of the maps and of the glyph cache.
void MergeCharset(std::u16string& set, const char16_t* text);
// UTF-16 code units as little-endian bytes, no byte-order mark: the program's wide files.
std::string EncodeUtf16Le(std::u16string_view text);
// Copies `text` into a caller's buffer, cut to fit at a whole character.
void CopyText(std::u16string_view text, char16_t* out, size_t capacity);

template <typename CharT>
bool IsAsciiDigit(CharT c) {
  return c >= '0' && c <= '9';
}

}  // namespace nivalo
