// Paths, number parsing, comma lists, conversions and the interval timer.
#include <climits>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/app_types.h"
#include "app/interval_timer.h"
#include "app/numbers.h"
#include "app/paths.h"
#include "app/text_util.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

// Table-driven checks of the helpers for paths, number parsing, comma lists, string conversion and
// the interval timer. Most tests hold rows of input and expected result and run them through one
// loop, so a new edge case is usually just a new row. Text turns a null result into "<null>",
// which lets null and real strings be compared by one expression. Buffers and output variables are
// often filled with a marker first, so the checks also show what a refused call leaves behind. The
// timer tests depend on call order, because each IsDue or Reset changes what the next call
// returns.
std::u16string Text(const char16_t* s) { return s ? std::u16string(s) : u"<null>"; }

TEST(ExtractFolder, KeepsEverythingUpToTheLastSeparator) {
  struct Case {
    const char16_t* path;
    const char16_t* folder;  // null: no folder
  } cases[] = {
      {u"\\Storage Card\\Maps\\moscow.ndm", u"\\Storage Card\\Maps\\"},
      {u"\\tracer.txt", u"\\"},
      {u"C:file.txt", u"C:\\"},
      {u"C:\\dir\\f", u"C:\\dir\\"},
      {u"a:b\\c", u"a:b\\"},  // the backslash comes first from the end
      {u"file.txt", nullptr},
      {u"", nullptr},
      {nullptr, nullptr},
  };
  for (const Case& c : cases) {
    // The marker text makes a call that returns the buffer without writing to it fail the
    // comparison.
    char16_t out[64] = u"unchanged";
    EXPECT_EQ(Text(ExtractFolder(out, 64, c.path)), Text(c.folder)) << Text(c.path).size();
  }
}

TEST(ExtractFolder, WorksInPlaceAndNeverOverflows) {
  char16_t buffer[16] = u"\\a\\b\\name.txt";
  // Source and destination are the same buffer, so the result must stay right while the path being
  // read is overwritten.
  EXPECT_EQ(ExtractFolder(buffer, 16, buffer), buffer);
  EXPECT_EQ(std::u16string(buffer), u"\\a\\b\\");
  // "C:" needs three characters plus the terminator: two do not fit, three do not either.
  char16_t small[4] = {u'#', u'#', u'#', u'#'};
  EXPECT_EQ(ExtractFolder(small, 3, u"C:x"), nullptr);
  // A refused call leaves the buffer as it was; CopyFileName below empties it instead.
  EXPECT_EQ(small[0], u'#');
  // Capacity 4 is an exact fit: 'C', ':', the added backslash and the terminator.
  EXPECT_EQ(ExtractFolder(small, 4, u"C:x"), small);
  EXPECT_EQ(std::u16string(small), u"C:\\");

  // The narrow variant keeps the same rules, including the backslash added after a bare drive.
  char narrow[32];
  EXPECT_STREQ(ExtractFolderA(narrow, 32, "\\Maps\\x.ndm"), "\\Maps\\");
  EXPECT_EQ(ExtractFolderA(narrow, 32, "x.ndm"), nullptr);
  EXPECT_STREQ(ExtractFolderA(narrow, 32, "D:x"), "D:\\");
}

TEST(FileName, FindAndCopy) {
  EXPECT_EQ(FindFileName(nullptr), nullptr);
  EXPECT_EQ(std::u16string(FindFileName(u"\\a\\b.txt")), u"b.txt");
  EXPECT_EQ(std::u16string(FindFileName(u"b.txt")), u"b.txt");
  // A path that ends in a separator has an empty name, which is not the same as null.
  EXPECT_EQ(std::u16string(FindFileName(u"\\a\\")), u"");

  char16_t out[8];
  EXPECT_EQ(CopyFileName(out, 8, nullptr), nullptr);
  EXPECT_EQ(CopyFileName(out, 8, u"\\dir\\abc.x"), out);
  EXPECT_EQ(std::u16string(out), u"abc.x");
  // The name has 9 characters and needs 10 with its terminator, but the buffer holds 8; "abc.x"
  // needed 6.
  EXPECT_EQ(CopyFileName(out, 8, u"\\dir\\toolong.x"), nullptr);  // would not fit
  // The buffer still held "abc.x" from the call before, so a zero here shows that the refusal
  // cleared it.
  EXPECT_EQ(out[0], 0);
}

// Settings that name a data file are taken inside the program folder only.
TEST(FileName, InsideTheFolderOrNot) {
  // Two dots refuse a name only as a whole path component: "..x.wpt" and "x..\y" pass, while
  // "a\.." is refused although it would lead back to the folder itself. Both slash kinds separate
  // components, and a leading slash or a drive is refused.
  struct Case {
    const char16_t* name;
    bool inside;
  } cases[] = {
      {u"waypoints.wpt", true},  {u"data\\my.wpt", true},    {u"a/b.wpt", true},
      {u"..x.wpt", true},        {u"x..\\y", true},          {u".\\w.wpt", true},
      {u"", false},              {u"..\\passwd", false},     {u"../passwd", false},
      {u"Maps\\..\\..\\x", false}, {u"a\\..", false}, {u"..", false},
      {u"\\etc\\passwd", false}, {u"/etc/passwd", false}, {u"C:\\x.wpt", false},
  };
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(IsNameInsideFolder(cases[i].name), cases[i].inside) << "case " << i;
}

TEST(CountFiles, CountsFilesNotFoldersNorDotNames) {
  testing_support::TempFolder folder;
  folder.WriteFile("a.ndm", "x");
  folder.WriteFile("B.NDM", "x");
  folder.WriteFile(".hidden.ndm", "x");
  folder.WriteFile("c.txt", "x");
  folder.MakeDir("dir.ndm");
  // The pattern ignores case, so a.ndm and B.NDM both count, while the dot name and the folder
  // dir.ndm do not.
  EXPECT_EQ(CountFiles(folder.device() + u"*.ndm"), 2);
  // The same two files plus c.txt.
  EXPECT_EQ(CountFiles(folder.device() + u"*.*"), 3);
  EXPECT_EQ(CountFiles(folder.device() + u"*.zzz"), 0);
  // A folder that does not exist counts as 0, not as an error value.
  EXPECT_EQ(CountFiles(folder.device() + u"missing\\*.ndm"), 0);
}

TEST(ParseNumbers, IntegersLikeWtol) {
  // Leading white space and one sign are skipped, then digits are read up to the first other
  // character. No digits give 0, and a value outside 32 bits stops at the nearest limit instead of
  // wrapping.
  struct Case {
    const char16_t* text;
    int32_t value;
  } cases[] = {
      {u"42", 42},         {u"  -17abc", -17},   {u"+8", 8},         {u"\t\r\n 5", 5},
      {u"", 0},            {u"abc", 0},          {u"-", 0},          {u"1 2", 1},
      {u"3.9", 3},         {u"99999999999", INT32_MAX},             {u"-99999999999", INT32_MIN},
      {u"2147483647", INT32_MAX},               {u"-2147483648", INT32_MIN},
      {u"\x0661", 0},  // other scripts' digits are not digits here
  };
  for (const auto& c : cases) EXPECT_EQ(ParseIntWS(c.text), c.value) << c.value;
}

TEST(ParseNumbers, DoublesLikeWcstodInTheCLocale) {
  // An exponent without digits is dropped, so "1e" is 1. The comma is not a decimal point, so
  // "1,5" stops at 1, and a value too large becomes HUGE_VAL.
  struct Case {
    const char16_t* text;
    double value;
  } cases[] = {
      {u"37.5", 37.5},   {u"  -0.25xyz", -0.25}, {u"1e3", 1000.0}, {u"1e", 1.0},
      {u".5", 0.5},      {u"5.", 5.0},           {u"", 0.0},       {u"abc", 0.0},
      {u"1,5", 1.0},     {u"+2.5E-1", 0.25},     {u"12Ж", 12.0},   {u"1e999", HUGE_VAL},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseDoubleWS(c.text), c.value) << c.value;
    EXPECT_EQ(ParseDoubleW(c.text), c.value) << c.value;
  }
  EXPECT_EQ(ParseDoubleW(nullptr), 0.0);
  // NaN is unequal even to itself, so it needs isnan and cannot be a row in the table.
  EXPECT_TRUE(std::isnan(ParseDoubleWS(u"nan")));
}

// Fields that must hold a number tell "no number" apart from 0.
TEST(ParseNumbers, FieldsThatMustHoldANumber) {
  struct Case {
    const char* text;
    bool number;
    double value;
  } cases[] = {
      {"37.5", true, 37.5}, {"  -0.25xyz", true, -0.25}, {"+2.5E-1", true, 0.25},
      {"5.", true, 5.0},    {"0", true, 0.0},            {"1e", true, 1.0},
      {"", false, 0},       {"  ", false, 0},            {"abc", false, 0},
      {"-", false, 0},      {"+-5", false, 0},           {"nan", false, 0},
      {"inf", false, 0},    {"1e999", false, 0},         {".", false, 0},
  };
  for (const Case& c : cases) {
    // No accepted row has the value -7, so finding it afterwards proves that a refused text left
    // the output untouched.
    double value = -7;
    EXPECT_EQ(ParseFiniteDecimalA(c.text, &value), c.number) << c.text;
    EXPECT_EQ(value, c.number ? c.value : -7) << c.text;
  }
  // Integers differ from decimals on overflow: "99999999999" still counts as a number and stops at
  // INT32_MAX, while "1e999" above is refused. A sign must touch its digits, so "+ 1" is no
  // number.
  struct IntCase {
    const char* text;
    bool number;
    int32_t value;
  } ints[] = {
      {"42", true, 42},  {" -17abc", true, -17}, {"+8", true, 8}, {"99999999999", true, INT32_MAX},
      {"", false, 0},    {"abc", false, 0},      {"-", false, 0}, {"+ 1", false, 0},
  };
  for (const IntCase& c : ints) {
    int32_t value = -7;
    EXPECT_EQ(ParseLeadingIntA(c.text, &value), c.number) << c.text;
    EXPECT_EQ(value, c.number ? c.value : -7) << c.text;
  }
}

TEST(ParseNumbers, HexLikeScanf) {
  // The result is the 32-bit pattern read as signed, so "FFFFFFFF" is -1. Reading ends at the
  // first character that is no hex digit: "12g4" gives 0x12.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"ff", 255},      {"0xFF", 255},      {"  1a2B", 0x1A2B}, {"-1", -1},
      {"", 0},          {"zz", 0},          {"0x", 0},          {"12g4", 0x12},
      {"FFFFFFFF", -1}, {"123456789", -1},  // overflow saturates like the 32-bit strtoul
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseHexA(c.text), c.value) << c.text;
    // Widening char by char is enough here because the rows are plain ASCII.
    std::u16string wide(c.text, c.text + std::char_traits<char>::length(c.text));
    EXPECT_EQ(ParseHexW(wide), c.value) << c.text;
  }
}

TEST(CommaLists, PointsRectsAndFourInts) {
  EXPECT_EQ(ParsePoint(u"10, 20"), (IntPoint{10, 20}));
  EXPECT_EQ(ParsePoint(u" 7 ,\r\n -3 "), (IntPoint{7, -3}));
  // A field that is missing or holds no digits reads as 0 and does not fail the whole list.
  EXPECT_EQ(ParsePoint(u"5"), (IntPoint{5, 0}));
  EXPECT_EQ(ParsePoint(u""), (IntPoint{0, 0}));
  EXPECT_EQ(ParsePoint(u",9"), (IntPoint{0, 9}));
  EXPECT_EQ(ParsePoint(u"1, 2, 3"), (IntPoint{1, 2}));   // the rest is read like _wtol
  EXPECT_EQ(ParsePoint(u"1\r\n2, 3"), (IntPoint{12, 3}));  // line ends inside a field vanish
  EXPECT_EQ(ParsePoint(u"x, y"), (IntPoint{0, 0}));

  EXPECT_EQ(ParseRect(u"10, 20, 30, 40"), (IntRect{10, 20, 30, 40}));
  EXPECT_EQ(ParseRect(u"0,0,\r\n480,\r\n640\r\n"), (IntRect{0, 0, 480, 640}));
  EXPECT_EQ(ParseRect(u"1,2"), (IntRect{1, 2, 0, 0}));
  EXPECT_EQ(ParseRect(u"1,2,3,4,5"), (IntRect{1, 2, 3, 4}));
  // An empty field keeps its place, so the 4 still lands in the fourth number.
  EXPECT_EQ(ParseRect(u"a,-b,,4"), (IntRect{0, 0, 0, 4}));
}

TEST(CommaLists, FloatPairs) {
  // The floats can be compared exactly because the expected values have exact binary forms.
  EXPECT_EQ(ParseFloatPair(u"37.5, 55.75"), (FloatPoint{37.5f, 55.75f}));
  EXPECT_EQ(ParseFloatPair(u"-1e2,\n.5"), (FloatPoint{-100.0f, 0.5f}));
  EXPECT_EQ(ParseFloatPair(u"3"), (FloatPoint{3.0f, 0.0f}));
  EXPECT_EQ(ParseFloatPair(u"x, 2"), (FloatPoint{0.0f, 2.0f}));
  // The comma separates fields even where a decimal comma was meant: this is 1 and 5, and the text
  // from the semicolon on is dropped.
  EXPECT_EQ(ParseFloatPair(u"1,5; 2"), (FloatPoint{1.0f, 5.0f}));
}

TEST(Strings, SmallHelpers) {
  // Written as a subtraction because 2147483648 does not fit a 32-bit int before the minus is
  // applied.
  EXPECT_EQ(IntToWString(-2147483647 - 1), u"-2147483648");
  EXPECT_EQ(IntToWString(0), u"0");

  char16_t buffer[20];
  // 5.25 is exact in binary and lies halfway, so it rounds to the even digit, 5.2; the width of 4
  // adds the leading space.
  EXPECT_EQ(FormatFloat(buffer, 20, 5.25f, u"%4.1f"), buffer);
  EXPECT_EQ(std::u16string(buffer), u" 5.2");
  FormatFloat(buffer, 20, 0.5f, nullptr);
  EXPECT_EQ(std::u16string(buffer), u"0.500000");
  // The full text would be "123456.000000"; capacity 5 leaves four characters and the terminator.
  FormatFloat(buffer, 5, 123456.0f, nullptr);  // cut to the buffer
  EXPECT_EQ(std::u16string(buffer), u"1234");

  char16_t z[] = u"a_b_c";
  ReplaceCharZ(z, u'_', u' ');
  EXPECT_EQ(std::u16string(z), u"a b c");
  ReplaceCharZ(nullptr, u'a', u'b');
  std::u16string s = u"1,2,3";
  ReplaceChar(s, u',', u'.');
  EXPECT_EQ(s, u"1.2.3");
  EXPECT_EQ(CountChar(u'.', s), 2);
  EXPECT_EQ(CountChar(u'x', u""), 0);

  // Cyrillic and Greek letters are lowered too, not just ASCII.
  EXPECT_EQ(ToLowerW(u"MoSCOW Ёлка ΑΒΓ"), u"moscow ёлка αβγ");
  EXPECT_EQ(ToLowerA("ABC.NdM"), "abc.ndm");

  EXPECT_TRUE(PointsDiffer({1, 2}, {1, 3}));
  EXPECT_TRUE(PointsDiffer({0, 2}, {1, 2}));
  EXPECT_FALSE(PointsDiffer({-5, 7}, {-5, 7}));
}

TEST(Strings, CodePageConversionNeverCutsASequence) {
  EXPECT_EQ(NarrowToWide("Улица"), u"Улица");
  EXPECT_EQ(WideToNarrow(u"Улица"), "Улица");
  std::u16string ascii(300, u'a');
  EXPECT_EQ(WideToNarrow(ascii).size(), 255u);
  // 'ж' is two bytes: 127 fit in 254 bytes, the 128th would need 256.
  std::u16string cyrillic(200, u'ж');
  std::string narrow = WideToNarrow(cyrillic);
  EXPECT_EQ(narrow.size(), 254u);
  // Converting back gives 127 whole letters, so the cut fell between two characters.
  EXPECT_EQ(NarrowToWide(narrow), std::u16string(127, u'ж'));
  // One ASCII letter first: 1 + 127 * 2 = 255 bytes exactly.
  EXPECT_EQ(WideToNarrow(u"a" + cyrillic).size(), 255u);
}

TEST(IntervalTimer, FiresAfterTheIntervalAndStaysFiredUntilReset) {
  IntervalTimer timer;
  EXPECT_TRUE(timer.fired());  // fired from the start
  EXPECT_TRUE(timer.IsDue(0));
  timer.Reset();
  // The last tick is still 0, so the difference is exactly 1000, and the timer needs more than
  // that.
  EXPECT_FALSE(timer.IsDue(1000));  // not more than the interval yet
  EXPECT_TRUE(timer.IsDue(1001));
  // Firing records the current tick, from which the next interval is measured.
  EXPECT_EQ(timer.lastTick(), 1001u);
  EXPECT_TRUE(timer.IsDue(1002));   // stays fired
  timer.Reset();
  EXPECT_EQ(timer.lastTick(), 1001u);  // the last tick stays
  timer.SetInterval(10000);
  // 11001 - 1001 is exactly 10000, so this is not due; one tick later it is.
  EXPECT_FALSE(timer.IsDue(11001));
  EXPECT_TRUE(timer.IsDue(11002));
}

// The elapsed time is the 32-bit difference, so a last tick just before the wrap of the tick
// count and a now just after it are as far apart as they really are.
TEST(IntervalTimer, TickWrapIsMeasuredByTheDifference) {
  struct Case {
    uint32_t last, now;
    bool due;
  };
  // The difference must be unsigned: from 0xFFFFF000 to 0x7FFFFFFF it is 0x80000FFF, which would
  // be negative as a signed number and would look not due.
  const Case cases[] = {
      {0xFFFFFF00u, 0xFFFFFF01u, false},  // 1 ms later
      {0xFFFFFF00u, 5, false},            // 261 ms later, across the wrap
      {0xFFFFFF00u, 0x2E8, false},        // exactly the interval
      {0xFFFFFF00u, 0x2E9, true},         // one more
      {0xFFFFF000u, 0xFFFFF3E8u, false},
      {0xFFFFF000u, 100, true},           // 5.2 s later, across the wrap
      {0xFFFFF000u, 0x7FFFFFFFu, true},
      {0, 0xFFFFFFFFu, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.last << " -> " << c.now);
    IntervalTimer t;  // last tick 0: a first call more than 1000 ms on records its time
    t.IsDue(c.last);
    ASSERT_EQ(c.last, t.lastTick());
    // Reset clears the fired state but keeps the last tick; without it IsDue would return true for
    // all rows.
    t.Reset();
    EXPECT_EQ(c.due, t.IsDue(c.now));
  }
}

}  // namespace

TEST(CopyText, CutsAtAWholeCharacterAndNeverPastTheBuffer) {
  // The capacity counts UTF-16 units including the terminator. U+1F600 takes two units, so "ab"
  // with it needs 5; at 4 the whole pair is left out.
  struct Case {
    std::u16string text;
    size_t capacity;
    std::u16string expected;
  } cases[] = {
      {u"abc", 10, u"abc"},
      {u"abcdef", 4, u"abc"},
      {u"ab\U0001F600", 4, u"ab"},          // the pair would be cut after its first half
      {u"ab\U0001F600", 5, u"ab\U0001F600"},
      {u"\U0001F600", 2, u""},
      {u"", 3, u""},
      {u"xyz", 1, u""},
  };
  for (const Case& c : cases) {
    // The units beyond the capacity stay '#' unless CopyText writes too far.
    std::u16string buffer(c.capacity + 2, u'#');
    CopyText(c.text, buffer.data(), c.capacity);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected) << c.capacity;
    EXPECT_EQ(buffer[c.capacity], u'#');  // nothing written past the capacity
  }
  CopyText(u"abc", nullptr, 4);  // no buffer: nothing happens
}

}  // namespace nivalo
