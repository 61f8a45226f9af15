// The program's one printf-style formatter: the formats the program uses, the C rules for
// flags, width and precision, and the wide/narrow string conventions.
#include <clocale>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "app/format.h"
#include "app/numbers.h"
#include "support/c_locale.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

// One case: a format with a single double, int or string argument, and the expected text.
struct IntCase {
  const char16_t* format;
  long long value;
  const char* expected;
};

std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

TEST(FormatWide, IntegersFollowPrintf) {
  const IntCase cases[] = {
      {u"%d", 0, "0"},
      {u"%d", -42, "-42"},
      {u"%d", 2147483647, "2147483647"},
      {u"%d", -2147483647 - 1, "-2147483648"},
      {u"%03d", 5, "005"},
      {u"%03d", 1234, "1234"},
      {u"%2d", 7, " 7"},
      {u"%-4d|", 7, "7   |"},
      {u"%+d", 7, "+7"},
      {u"% d", 7, " 7"},
      {u"%05d", -42, "-0042"},
      {u"%.3d", 7, "007"},
      {u"%5.3d", -7, " -007"},
      {u"%05.3d", 7, "  007"},  // a precision turns zero padding off
      {u"%.0d", 0, ""},
      {u"%i", 12, "12"},
      {u"%u", 4294967295LL, "4294967295"},
      {u"%x", 255, "ff"},
      {u"%X", 255, "FF"},
      {u"%#x", 255, "0xff"},
      {u"%#x", 0, "0"},
      {u"%08X", 0xBEEF, "0000BEEF"},
      {u"%o", 8, "10"},
      {u"%#o", 8, "010"},
  };
  for (const IntCase& c : cases) {
    EXPECT_EQ(Narrow(FormatWide(c.format, static_cast<int>(c.value))), c.expected)
        << Narrow(c.format);
  }
  EXPECT_EQ(FormatWide(u"%%d"), u"%d");
  EXPECT_EQ(FormatWide(u"[%c%3c]", u'Ж', u'a'), u"[Ж  a]");
  EXPECT_EQ(FormatNarrow("[%c%lc]", 'a', u'Ж'), "[aЖ]");
}

TEST(FormatWide, LengthModifiersReadTheRightWidth) {
  EXPECT_EQ(FormatWide(u"%ld|%lu", -5L, 6UL), u"-5|6");
  EXPECT_EQ(FormatWide(u"%lld", -9000000000LL), u"-9000000000");
  EXPECT_EQ(FormatWide(u"%llx", 0x123456789ULL), u"123456789");
  EXPECT_EQ(FormatWide(u"%hd", 70000), u"4464");  // 70000 as a short
  EXPECT_EQ(FormatWide(u"%hhu", 300), u"44");
  EXPECT_EQ(FormatWide(u"%zu", size_t{12}), u"12");
}

struct FloatCase {
  const char16_t* format;
  double value;
  const char* expected;
};

TEST(FormatWide, FloatsFollowPrintfInTheCLocale) {
  const FloatCase cases[] = {
      {u"%f", 0.0695, "0.069500"},
      {u"%f", -1.5, "-1.500000"},
      {u"%4.1f", 3.14159, " 3.1"},
      {u"%4.1f", 9.96, "10.0"},
      {u"%.3f", 0.0005, "0.001"},  // 0.0005 is stored a little above the half
      {u"%.3f", 2.0, "2.000"},
      {u"%.0f", 2.5, "2"},         // round half to even, as printf
      {u"%#.0f", 3.0, "3."},
      {u"%08.2f", -3.14159, "-0003.14"},
      {u"%-8.2f|", 3.14159, "3.14    |"},
      {u"%+.1f", 2.0, "+2.0"},
      {u"%e", 12345.678, "1.234568e+04"},
      {u"%.2E", 0.000123, "1.23E-04"},
      {u"%g", 0.0001, "0.0001"},
      {u"%g", 100000.0, "100000"},
      {u"%g", 1000000.0, "1e+06"},
      {u"%g", 1.5, "1.5"},
      {u"%#g", 1.5, "1.50000"},
      {u"%G", 1e-10, "1E-10"},
      {u"%f", 1e20, "100000000000000000000.000000"},
      {u"%5.1f", 1.0 / 0.0, "  inf"},
      {u"%05.1f", -1.0 / 0.0, " -inf"},
      {u"%F", 1.0 / 0.0, "INF"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(Narrow(FormatWide(c.format, c.value)), c.expected) << Narrow(c.format);
  }
}

TEST(FormatWide, IgnoresTheProcessLocale) {
  // A locale with a decimal comma must not change the program's numbers, if one is installed.
  const char* old = std::setlocale(LC_ALL, nullptr);
  std::string saved = old ? old : "C";
  bool changed = std::setlocale(LC_ALL, "de_DE.UTF-8") || std::setlocale(LC_ALL, "fr_FR.UTF-8");
  EXPECT_EQ(FormatWide(u"%.2f", 1.25), u"1.25");
  EXPECT_EQ(FormatNarrow("%.2f", 1.25), "1.25");
  EXPECT_DOUBLE_EQ(ParseDoubleWS(u"1.25"), 1.25);
  std::setlocale(LC_ALL, saved.c_str());
  NIVALO_REQUIRE(changed, "a locale with a decimal comma (de_DE.UTF-8)");
}

TEST(FormatWide, StringConventions) {
  // In a wide format %s is a wide string and %S a narrow (UTF-8) one.
  EXPECT_EQ(FormatWide(u"<%s>", u"Москва"), u"<Москва>");
  EXPECT_EQ(FormatWide(u"<%S>", "Москва"), u"<Москва>");
  EXPECT_EQ(FormatWide(u"<%hs|%ls>", "a", u"b"), u"<a|b>");
  EXPECT_EQ(FormatWide(u"[%6s]", u"ab"), u"[    ab]");
  EXPECT_EQ(FormatWide(u"[%-6s]", u"ab"), u"[ab    ]");
  EXPECT_EQ(FormatWide(u"[%.2s]", u"abcdef"), u"[ab]");
  EXPECT_EQ(FormatWide(u"[%*s]", 4, u"ab"), u"[  ab]");
  EXPECT_EQ(FormatWide(u"[%-*d]", 3, 1), u"[1  ]");
  EXPECT_EQ(FormatWide(u"[%*d]", -3, 1), u"[1  ]");  // a negative width means left
  EXPECT_EQ(FormatWide(u"[%.*f]", 1, 2.25), u"[2.2]");
  EXPECT_EQ(FormatWide(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  // A precision never splits a surrogate pair.
  EXPECT_EQ(FormatWide(u"%.1s", u"\U0001F600x"), u"");
  // The narrow form: %s narrow, %S wide; a precision never splits a UTF-8 sequence.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat"  // the compiler takes %S for wchar_t*
  EXPECT_EQ(FormatNarrow("%s=%S", "key", u"знач"), "key=знач");
#pragma GCC diagnostic pop
  EXPECT_EQ(FormatNarrow("%.3s", "жжж"), "ж");
}

TEST(FormatWide, FormatsThePrograms) {
  EXPECT_EQ(FormatWide(u"%d.%03d - ", 12, 34), u"12.034 - ");
  EXPECT_EQ(FormatWide(u"%2d/%2d", 3, 12), u" 3/12");
  EXPECT_EQ(FormatWide(u"%4.1f", 5.25f), u" 5.2");
  EXPECT_EQ(FormatWide(u"%s %d%%, %s", u"Reading", 40, u"5 c"), u"Reading 40%, 5 c");
  EXPECT_EQ(FormatNarrow("Free memory %.3f of %d Mb.\n", 12.5, 64), "Free memory 12.500 of 64 Mb.\n");
}

TEST(FormatWide, OddFormatsAreSafe) {
  EXPECT_EQ(FormatWide(nullptr), u"");
  EXPECT_EQ(FormatWide(u"100%"), u"100%");        // a lone % at the end
  EXPECT_EQ(FormatWide(u"%q %d", 5), u"%q 5");    // unknown conversion taking no argument
  EXPECT_EQ(FormatWide(u"%n|%d", 5), u"%n|5");    // %n writes nothing anywhere
  EXPECT_EQ(FormatWide(u"%p", static_cast<void*>(nullptr)), u"(nil)");
  EXPECT_EQ(FormatWide(u"%p", reinterpret_cast<void*>(0x1234)), u"0x1234");
  // A huge string argument comes out whole.
  std::u16string big(100000, u'x');
  EXPECT_EQ(FormatWide(u"<%s>", big.c_str()).size(), big.size() + 2);
  EXPECT_EQ(FormatWide(u"%300d", 1).size(), 300u);
}

TEST(StreamPrintfW, WritesUtf16LittleEndianWithoutTerminator) {
  testing_support::TempFolder folder;
  std::string path = folder.Path("out.xml");
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(StreamPrintfW(f, u"<%s>%d", u"Ж", 7));
  // Longer than the 256-character buffer: written whole, never cut.
  std::u16string longPath = u"\\" + std::u16string(400, u'p');
  EXPECT_TRUE(StreamPrintfW(f, u"%s", longPath.c_str()));
  std::fclose(f);
  std::string bytes = folder.ReadFile("out.xml");
  ASSERT_EQ(bytes.size(), 2 * (4 + longPath.size()));
  EXPECT_EQ(bytes.substr(0, 8), std::string("<\0\x16\x04>\0" "7\0", 8));
  EXPECT_EQ(bytes.substr(bytes.size() - 2), std::string("p\0", 2));
  EXPECT_FALSE(StreamPrintfW(static_cast<FILE*>(nullptr), u"x"));
}

}  // namespace

}  // namespace nivalo
