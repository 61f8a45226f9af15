/*
 * Converts between UTF-16 and UTF-8, maps letter case one code unit at a time, and builds
 * comparison and wildcard matching on that mapping. The comparisons and the matcher go through
 * FoldCase, so a change to its ranges changes which names count as equal. UTF-8 text is converted
 * to UTF-16 before it is compared. Malformed input does not stop a conversion: a replacement
 * character takes its place and decoding goes on. No state is kept between calls.
 */
#include "platform/text.h"

namespace platform {

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    uint32_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits above an offset of 0x10000: D83D DE00 gives 0x10000 + 0xF400 +
      // 0x200 = U+1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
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

namespace {
// Decodes one UTF-8 sequence at text[i]; returns its length (0 when malformed).
size_t DecodeUtf8(std::string_view text, size_t i, uint32_t& cp) {
  auto b = [&](size_t k) { return uint8_t(text[i + k]); };
  uint8_t lead = b(0);
  size_t len;
  uint32_t min;
  if (lead < 0x80) { cp = lead; return 1; }
  if ((lead & 0xE0) == 0xC0) { len = 2; cp = lead & 0x1F; min = 0x80; }
  else if ((lead & 0xF0) == 0xE0) { len = 3; cp = lead & 0x0F; min = 0x800; }
  else if ((lead & 0xF8) == 0xF0) { len = 4; cp = lead & 0x07; min = 0x10000; }
  else return 0;
  // Must come before the loop, which reads len - 1 more bytes.
  if (i + len > text.size()) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((b(k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b(k) & 0x3F);
  }
  // min rules out overlong forms: C0 80 decodes to 0, below the 0x80 that two bytes must reach.
  // Surrogate values are refused because Utf8ToUtf16 would otherwise emit them as unpaired halves.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}
}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Enough for the whole result, since no sequence yields more units than it has bytes.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    uint32_t cp;
    size_t len = DecodeUtf8(text, i, cp);
    if (len == 0) {
      out += u'\uFFFD';
      // Skips a single byte so that a valid sequence right after the bad one is still found; a
      // text ending in the cut sequence E2 82 yields two U+FFFD.
      ++i;
      continue;
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

size_t Utf8PrefixLength(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text.size();
  // text[n] is the first byte left out, and is in range because the text is longer than maxBytes.
  // C3 A9 limited to 1 byte gives 0.
  size_t n = maxBytes;
  // Back off continuation bytes so the cut never lands inside a sequence.
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

char16_t FoldCase(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
  // 0xD7 is the multiplication sign, which has no lower case.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return char16_t(c + 32);  // Latin-1
  if (c == 0x130) return u'i';  // capital I with dot, inside the pair range below
  if (c >= 0x100 && c <= 0x137) return char16_t(c | 1);              // Latin Extended-A pairs
  // Capitals are the odd codes in this range, so the | 1 used above would not work: 0x139 goes to
  // 0x13A.
  if (c >= 0x139 && c <= 0x148) return (c & 1) ? char16_t(c + 1) : c;
  if (c >= 0x14A && c <= 0x177) return char16_t(c | 1);
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E) return (c & 1) ? char16_t(c + 1) : c;
  // Greek
  if (c == 0x386) return 0x3AC;
  if (c >= 0x388 && c <= 0x38A) return char16_t(c + 37);
  if (c == 0x38C) return 0x3CC;
  if (c == 0x38E || c == 0x38F) return char16_t(c + 63);
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return char16_t(c + 32);
  if (c >= 0x3D8 && c <= 0x3EF) return char16_t(c | 1);
  // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return char16_t(c + 80);
  if (c >= 0x410 && c <= 0x42F) return char16_t(c + 32);
  if ((c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF)) return char16_t(c | 1);
  if (c == 0x4C0) return 0x4CF;
  if (c >= 0x4C1 && c <= 0x4CE) return (c & 1) ? char16_t(c + 1) : c;
  if (c >= 0x4D0 && c <= 0x4FF) return char16_t(c | 1);
  return c;
}

char16_t UpperCase(char16_t c) {
  if (c < 0x80) return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return char16_t(c - 32);
  if (c == 0xFF) return 0x178;
  // 0x131 stays as it is: subtracting 1 would give 0x130, which FoldCase turns into a plain i.
  if (c >= 0x101 && c <= 0x137 && (c & 1) && c != 0x131) return char16_t(c - 1);
  if (c >= 0x13A && c <= 0x148 && !(c & 1)) return char16_t(c - 1);
  if (c >= 0x14B && c <= 0x177 && (c & 1)) return char16_t(c - 1);
  if (c >= 0x17A && c <= 0x17E && !(c & 1)) return char16_t(c - 1);
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return char16_t(c - 37);
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return char16_t(c - 63);
  if (c == 0x3C2) return 0x3A3;  // final sigma
  if (c >= 0x3B1 && c <= 0x3CB) return char16_t(c - 32);
  if (c >= 0x3D9 && c <= 0x3EF && (c & 1)) return char16_t(c - 1);
  if (c >= 0x430 && c <= 0x44F) return char16_t(c - 32);
  if (c >= 0x450 && c <= 0x45F) return char16_t(c - 80);
  if (((c >= 0x461 && c <= 0x481) || (c >= 0x48B && c <= 0x4BF)) && (c & 1)) return char16_t(c - 1);
  if (c == 0x4CF) return 0x4C0;
  if (c >= 0x4C2 && c <= 0x4CE && !(c & 1)) return char16_t(c - 1);
  if (c >= 0x4D1 && c <= 0x4FF && (c & 1)) return char16_t(c - 1);
  return c;
}

std::u16string FoldCase(std::u16string_view text) {
  std::u16string out(text);
  // One unit in, one unit out: the length is kept, and surrogate halves pass through unchanged.
  for (auto& c : out) c = FoldCase(c);
  return out;
}

int CompareNoCase(std::u16string_view a, std::u16string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    char16_t x = FoldCase(a[i]), y = FoldCase(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With the common part equal, the shorter text sorts first: "ab" before "ABC".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Folding keeps the length, so differing sizes settle the answer without folding anything.
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return EqualsNoCase(Utf8ToUtf16(a), Utf8ToUtf16(b));
}

bool WildcardMatch(std::u16string_view pattern, std::u16string_view name) {
  // Iterative matcher with single back-tracking point for the last '*'.
  size_t p = 0, n = 0, starP = std::u16string_view::npos, starN = 0;
  while (n < name.size()) {
    // '?' takes one code unit, so a character stored as a surrogate pair needs two of them.
    if (p < pattern.size() && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
      ++p;
      ++n;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::u16string_view::npos) {
      // Lets the last '*' swallow one more unit and retries the pattern after it. For "*ab" on
      // "aab", the try from 0 fails at the second a, and the try from 1 matches. Earlier stars
      // need no retry, as a later '*' can absorb whatever they would have taken.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  // The name is used up, so pattern left over after the stars means failure: "a*" matches "a",
  // "a?" does not.
  return p == pattern.size();
}

}  // namespace platform
