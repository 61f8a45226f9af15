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
  EXPECT_EQ(Utf8ToUtf16("\xED\xA0\x80"), u"\uFFFD\uFFFD\uFFFD");  // encoded surrogate
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
}

TEST(Text, PrefixNeverCutsASequence) {
  std::string s = Utf16ToUtf8(u"ЖЖ");  // 4 bytes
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
  for (char16_t c : {u'1', u'×', u'÷', u'-', u'中'}) EXPECT_EQ(FoldCase(c), c);
  EXPECT_EQ(CompareNoCase(u"МОСКВА", u"москва"), 0);
  EXPECT_LT(CompareNoCase(u"abc", u"ABCD"), 0);
  EXPECT_TRUE(EqualsNoCase(std::string("Straße"), std::string("STRAßE")));
}

TEST(Text, Wildcards) {
  EXPECT_TRUE(WildcardMatch(u"*.ndm", u"Moscow.NDM"));
  EXPECT_TRUE(WildcardMatch(u"a?c*", u"abcdef"));
  EXPECT_FALSE(WildcardMatch(u"*.ndm", u"map.ndmx"));
  EXPECT_TRUE(WildcardMatch(u"*", u""));
  EXPECT_FALSE(WildcardMatch(u"?", u""));
  EXPECT_TRUE(WildcardMatch(u"*a*b", u"xxaxxb"));
}

}  // namespace nivalo
