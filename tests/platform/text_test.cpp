/*
 * Checks UTF-8 and UTF-16 conversion, case folding, caseless comparison and wildcard matching
 * against literal inputs. Malformed text is expected to convert with replacement characters, and
 * the caseless functions to agree with the folding of single characters.
 */
#include "platform/text.h"

#include <gtest/gtest.h>

namespace nivalo {

using namespace platform;

TEST(Text, Utf8RoundTripIncludingCyrillicAndSurrogates) {
  std::u16string s = u"Москва Ärger \U0001F600 end";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(s)), s);
  EXPECT_EQ(Utf16ToUtf8(u"Ж"), "\xD0\x96");
}

TEST(Text, MalformedInputBecomesReplacementCharacter) {
  EXPECT_EQ(Utf8ToUtf16("a\xC3"), u"a\uFFFD");           // cut sequence
  EXPECT_EQ(Utf8ToUtf16("\xC0\xAF"), u"\uFFFD\uFFFD");    // overlong
  // A surrogate's three bytes are no valid sequence, so each gives its own replacement rather than
  // one for the group.
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, PrefixNeverCutsASequence) {
  std::string s = Utf16ToUtf8(u"ЖЖ");  // 4 bytes
  // Each letter takes two bytes: a limit of 3 falls inside the second and drops back to 2.
  EXPECT_EQ(Utf8PrefixLength(s, 3), 2u);
  EXPECT_EQ(Utf8PrefixLength(s, 4), 4u);
  EXPECT_EQ(Utf8PrefixLength(s, 1), 0u);
  EXPECT_EQ(Utf8PrefixLength("abc", 10), 3u);
}

TEST(Text, CaseFoldingCoversLatinGreekCyrillic) {
  struct Case { char16_t upper, lower; };
  for (Case c : {Case{u'A', u'a'}, {u'Z', u'z'}, {u'Ä', u'ä'}, {u'Ł', u'ł'}, {u'Ž', u'ž'},
                 {u'Ÿ', u'ÿ'}, {u'Σ', u'σ'}, {u'Ά', u'ά'}, {u'Ж', u'ж'}, {u'Ё', u'ё'},
                 {u'Ї', u'ї'}, {u'Ґ', u'ґ'}, {u'Ӑ', u'ӑ'}}) {
    SCOPED_TRACE(int(c.upper));
    EXPECT_EQ(FoldCase(c.upper), c.lower);
    EXPECT_EQ(UpperCase(c.lower), c.upper);
  }
  // U+00D7 and U+00F7 lie 0x20 apart among the Latin letters, just like a case pair, so a plain
  // range rule would wrongly fold one into the other.
  for (char16_t c : {u'1', u'×', u'÷', u'-', u'中'}) EXPECT_EQ(FoldCase(c), c);
  EXPECT_EQ(CompareNoCase(u"МОСКВА", u"москва"), 0);
  EXPECT_LT(CompareNoCase(u"abc", u"ABCD"), 0);
  EXPECT_TRUE(EqualsNoCase(std::string("Straße"), std::string("STRAßE")));
}

// The places where the folding table leaves its simple ranges and pairs.
TEST(Text, CaseFoldingSpecialCases) {
  struct Case { char16_t from, folded; };
  // Upper case is even in some runs and odd in others: Ķ is U+0136, Ĺ is U+0139. Ÿ and Ӏ have
  // partners that are not their neighbours.
  const Case cases[] = {
      {u'İ', u'i'},                                     // capital I with dot: plain i
      {u'ı', u'ı'}, {u'ĸ', u'ĸ'}, {u'ŉ', u'ŉ'}, {u'ſ', u'ſ'},  // lower case without a pair
      {u'Ĳ', u'ĳ'}, {u'Ķ', u'ķ'}, {u'Ĺ', u'ĺ'}, {u'Ň', u'ň'}, {u'Ŋ', u'ŋ'}, {u'Ŷ', u'ŷ'},
      {u'Ÿ', u'ÿ'}, {u'Ź', u'ź'}, {u'Ž', u'ž'},
      {u'ß', u'ß'}, {u'×', u'×'}, {u'µ', u'µ'}, {u'Þ', u'þ'}, {u'À', u'à'},
      {u'Ί', u'ί'}, {u'Ό', u'ό'}, {u'Ώ', u'ώ'}, {u'ς', u'ς'}, {u'Ϋ', u'ϋ'}, {u'Ϯ', u'ϯ'},
      {u'Ѐ', u'ѐ'}, {u'Џ', u'џ'}, {u'Ӏ', u'ӏ'}, {u'Ӂ', u'ӂ'}, {u'Ӎ', u'ӎ'}, {u'Ҋ', u'ҋ'},
      {u'Ѡ', u'ѡ'}, {u'Ӿ', u'ӿ'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.from));
    EXPECT_EQ(FoldCase(c.from), c.folded);
  }
  EXPECT_TRUE(EqualsNoCase(std::u16string_view(u"İstanbul"), std::u16string_view(u"istanbul")));
  EXPECT_EQ(CompareNoCase(u"İZMİR", u"izmir"), 0);
}

TEST(Text, Wildcards) {
  EXPECT_TRUE(WildcardMatch(u"*.ndm", u"Moscow.NDM"));
  EXPECT_TRUE(WildcardMatch(u"a?c*", u"abcdef"));
  // The pattern must cover the whole name, so the trailing x fails. A star may match nothing, but
  // a question mark needs one character.
  EXPECT_FALSE(WildcardMatch(u"*.ndm", u"map.ndmx"));
  EXPECT_TRUE(WildcardMatch(u"*", u""));
  EXPECT_FALSE(WildcardMatch(u"?", u""));
  EXPECT_TRUE(WildcardMatch(u"*a*b", u"xxaxxb"));
}

}  // namespace nivalo
