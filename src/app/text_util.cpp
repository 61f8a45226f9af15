/*
 * Edits, converts and cuts wide and narrow text with functions that share no state; encoding
 * conversion and wide case folding go to the platform text layer, the rest works directly on
 * single characters or UTF-16 code units.
 */
#include "app/text_util.h"

#include <algorithm>
#include <cstring>

#include "platform/text.h"

namespace nivalo {

void ReplaceCharZ(char16_t* text, char16_t from, char16_t to) {
  if (!text) return;
  for (; *text; ++text) {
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
    // Bytes of multi-byte UTF-8 sequences are 0x80 or above, so they never match and pass
    // unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string WideToNarrow(std::u16string_view text) {
  std::string narrow = platform::Utf16ToUtf8(text);
  narrow.resize(platform::Utf8PrefixLength(narrow, 255));
  return narrow;
}

std::u16string NarrowToWide(std::string_view text) { return platform::Utf8ToUtf16(text); }

void MergeCharset(std::u16string& set, const char16_t* text) {
  if (text) set += text;
  // std::unique drops only adjacent repeats, hence the sort first: "ba" plus "ab" sorts to "aabb"
  // and ends as "ab".
  std::sort(set.begin(), set.end());
  set.erase(std::unique(set.begin(), set.end()), set.end());
  set.shrink_to_fit();
}

void CopyText(std::u16string_view text, char16_t* out, size_t capacity) {
  if (!out || capacity == 0) return;
  // One place stays free for the terminator: "abcdef" with capacity 4 gives n = 3.
  size_t n = std::min(text.size(), capacity - 1);
  // Never keep the first half of a surrogate pair without its second.
  if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
  // An empty view may hold a null pointer, which memcpy must not receive.
  if (n > 0) std::memcpy(out, text.data(), n * sizeof(char16_t));
  out[n] = 0;
}

std::string EncodeUtf16Le(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (char16_t c : text) {
    // Low byte first whatever the host's byte order: 0x20AC becomes AC 20.
    bytes.push_back(static_cast<char>(c & 0xFF));
    bytes.push_back(static_cast<char>(c >> 8));
  }
  return bytes;
}

}  // namespace nivalo
