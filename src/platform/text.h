// Text encodings and the one case folding of the program.
#pragma once
#include <string>
#include <string_view>

namespace platform {

// UTF-16 <-> UTF-8. Unpaired surrogates and malformed UTF-8 become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16(std::string_view text);

// Length of the longest prefix of `text` no longer than `maxBytes` that ends on a
// UTF-8 sequence boundary.
size_t Utf8PrefixLength(std::string_view text, size_t maxBytes);

// Simple lower/upper-case mapping for Latin, Latin-1, Latin Extended-A, Greek and Cyrillic;
// every other code unit maps to itself.
char16_t FoldCase(char16_t c);
char16_t UpperCase(char16_t c);
std::u16string FoldCase(std::u16string_view text);

// Compares after folding each code unit; <0, 0, >0 like wcsicmp.
int CompareNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);  // UTF-8 text

// '*' and '?' wildcards, ignoring case.
bool WildcardMatch(std::u16string_view pattern, std::u16string_view name);

}  // namespace platform
