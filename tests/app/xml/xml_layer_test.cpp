/*
 * Checks the layer between an XML parser and handlers that know elements by number, in both
 * directions. On reading, a handler's tag table turns names into codes, and the layer tracks the
 * open elements and their text while it calls the handler; Recorder writes those calls down so
 * that tests can compare them in order. On writing, the same table turns codes back into names,
 * between opening and closing a document. Further tests cover limits on depth and text length,
 * encodings, and what remains after a failed read or write.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/plugin_config.h"
#include "app/speed_view_table.h"
#include "app/xml_handler.h"
#include "xml_test_util.h"
#include "support/failing_file_system.h"

namespace nivalo {

namespace {

using xml_test::ProgramFolder;
using xml_test::Utf16Le;
using xml_test::Utf8;

enum : int32_t { kA = 10, kB = 11, kN = 12, kLeaf = 13, kRoot = 14 };

// The entry with a null name ends the table. Names missing from it, such as doc, x or u, are
// unknown elements in the tests below.
const XmlTag kTags[] = {
    {u"a", 1, kA},        {u"b", 2, kB},   {u"n", 2, kN},
    {u"leaf", 3, kLeaf},  {u"root", 1, kRoot},
    {nullptr, 0, -1},
};

// Writes every call as a line of text, with the parent code the layer reports at that moment.
class Recorder : public XmlHandler {
 public:
  Recorder() : XmlHandler(kTags) {}
  // The attributes alternate name and value and end with a null name, hence the step of two. The
  // loop relies on getting an array even for an element without attributes.
  void OnStartElement(int32_t code, const char16_t* const* attributes) override {
    std::u16string line = u"start " + Code(code) + u" parent " + Code(XmlParentCode());
    for (auto a = attributes; a[0]; a += 2) line += u" " + std::u16string(a[0]) + u"=" + a[1];
    events.push_back(line);
  }
  void OnEndElement(int32_t code) override {
    events.push_back(u"end " + Code(code) + u" parent " + Code(XmlParentCode()) + u" [" +
                     XmlCurrentText() + u"]");
  }
  // The length bounds the text, so no terminating zero is assumed.
  void OnCharacters(int32_t code, const char16_t* text, int32_t length) override {
    events.push_back(u"chars " + Code(code) + u" [" + std::u16string(text, size_t(length)) + u"]");
  }
  void OnEndDocument() override { events.push_back(u"end document"); }

  std::vector<std::u16string> events;

 private:
  static std::u16string Code(int32_t code) { return platform::Utf8ToUtf16(std::to_string(code)); }
};

// The end-element events only, with their texts.
std::vector<std::u16string> Ends(const Recorder& r) {
  std::vector<std::u16string> out;
  // rfind from position 0 tests for a prefix. "end document" has the same prefix and must be
  // excluded by name.
  for (const auto& e : r.events)
    if (e.rfind(u"end ", 0) == 0 && e != u"end document") out.push_back(e);
  return out;
}

class XmlLayerTest : public ::testing::Test {
 protected:
  // The bytes go to the file as given, so a test controls the encoding. Events pile up in the
  // recorder, so a test that parses repeatedly must clear them in between.
  int Parse(const std::string& bytes) { return XmlLoadFile(&recorder, folder.Write("doc.xml", bytes), platform::bound::kTable); }
  ProgramFolder folder;
  Recorder recorder;
};

TEST_F(XmlLayerTest, DocumentOfUnknownElementsOnlyEndsTheDocument) {
  // An unknown element gives no event for its start, text or end, yet the document still counts as
  // parsed.
  EXPECT_EQ(Parse("<doc><x k=\"v\">t<y/></x></doc>"), 1);
  EXPECT_THAT(recorder.events, ::testing::ElementsAre(u"end document"));
}

TEST_F(XmlLayerTest, TextsFollowTheCollectionRule) {
  // Element a holds x, a child b with y, then z: b sees y, a sees what came after b's start.
  ASSERT_EQ(Parse("<a k1=\"v1\" k2=\"v2\">x<b>y</b>z</a>"), 1);
  // The collected text is emptied when an element starts, not when one ends. So x is dropped at
  // the start of b, y survives the end of b, and z is appended to it.
  EXPECT_THAT(recorder.events,
              ::testing::ElementsAre(u"start 10 parent -1 k1=v1 k2=v2", u"chars 10 [x]",
                                     u"start 11 parent 10", u"chars 11 [y]",
                                     u"end 11 parent 10 [y]", u"chars 10 [z]",
                                     u"end 10 parent -1 [yz]", u"end document"));
}

TEST_F(XmlLayerTest, UnknownChildTextCountsForTheEnclosingElement) {
  ASSERT_EQ(Parse("<a>x<u>y</u>z</a>"), 1);
  // Even an unknown start tag empties the collected text: x is missing at the end of a, although u
  // itself is not reported and y arrives under code 10.
  EXPECT_THAT(recorder.events,
              ::testing::ElementsAre(u"start 10 parent -1", u"chars 10 [x]", u"chars 10 [y]",
                                     u"chars 10 [z]", u"end 10 parent -1 [yz]", u"end document"));
}

TEST_F(XmlLayerTest, LongTextIsCutTo254Characters) {
  // 46 characters more than the limit; the document still parses and only the collected text is
  // shortened.
  std::string text(300, 'q');
  ASSERT_EQ(Parse("<a>" + text + "</a>"), 1);
  ASSERT_EQ(Ends(recorder).size(), 1u);
  EXPECT_EQ(Ends(recorder)[0], u"end 10 parent -1 [" + std::u16string(254, u'q') + u"]");
}

// The cut at 254 characters keeps a surrogate pair whole or leaves it out, never half of it.
TEST_F(XmlLayerTest, CutNeverSplitsASurrogatePair) {
  const std::u16string pair = u"\U0001F600";
  struct Case { size_t before; std::u16string kept; };
  const Case cases[] = {
      {252, std::u16string(252, u'q') + pair},  // the pair ends at the limit
      {253, std::u16string(253, u'q')},         // the pair would straddle it
      {254, std::u16string(254, u'q')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    recorder.events.clear();
    // The pair takes two units: 252 + 2 just fits into 254, while 253 + 2 does not. In that second
    // case a z would still fit into the last place, but nothing after the dropped pair is taken.
    const std::u16string text = std::u16string(c.before, u'q') + pair + u"zz";
    ASSERT_EQ(Parse(Utf16Le(u"<a>" + text + u"</a>")), 1);
    ASSERT_EQ(Ends(recorder).size(), 1u);
    EXPECT_EQ(Ends(recorder)[0], u"end 10 parent -1 [" + c.kept + u"]");
  }
}

// Expat's UTF-16 build hands on an unpaired surrogate and the unit after it; the reader replaces
// them as the writer would, so what is read is what is written back.
TEST_F(XmlLayerTest, UnpairedSurrogatesAreReplacedWhenRead) {
  // 0xDADA is the first half of a surrogate pair and y cannot be its second half. The string is
  // built from char16_t values because a universal character name may not denote a surrogate.
  const std::u16string lone = u"x" + std::u16string(1, char16_t(0xDADA)) + u"y";
  const std::u16string withNul = u"x" + std::u16string(1, char16_t(0xDADA)) +
                                 std::u16string(1, char16_t(0)) + u"y";
  // Both the surrogate and the zero after it become U+FFFD, while an ordinary y after a surrogate
  // is kept. The text of b also shows up at the end of a, since the start of b emptied what a had
  // collected.
  const std::u16string doc = u"<a k=\"" + lone + u"\">" + withNul + u"<b>" + lone + u"</b></a>";
  ASSERT_EQ(Parse(Utf16Le(doc)), 1);
  EXPECT_THAT(recorder.events,
              ::testing::ElementsAre(u"start 10 parent -1 k=x\uFFFDy", u"chars 10 [x\uFFFD\uFFFDy]",
                                     u"start 11 parent 10", u"chars 11 [x\uFFFDy]",
                                     u"end 11 parent 10 [x\uFFFDy]", u"end 10 parent -1 [x\uFFFDy]",
                                     u"end document"));
}

TEST_F(XmlLayerTest, NestingDeeperThanTheStackIsIgnored) {
  // Twelve nested known elements: the innermost four are skipped with their end tags, and the
  // elements after them are still placed correctly.
  std::string doc = "<root>";
  // With root this makes twelve open elements for a stack of eight, so four have to be counted
  // without being stored.
  for (int i = 0; i < 11; ++i) doc += "<n>";
  doc += "deep";
  for (int i = 0; i < 11; ++i) doc += "</n>";
  doc += "<leaf>ok</leaf></root>";
  ASSERT_EQ(Parse(doc), 1);
  int starts = 0;
  for (const auto& e : recorder.events) starts += e.rfind(u"start 12", 0) == 0;
  EXPECT_EQ(starts, 7);  // root + 7 of the 11 fill the 8 entries
  auto ends = Ends(recorder);
  // Seven ends of n, then leaf, then root. That leaf reports root (14) as its parent shows that
  // the skipped end tags did not remove stored entries.
  ASSERT_EQ(ends.size(), 9u);
  EXPECT_EQ(ends[7], u"end 13 parent 14 [ok]");
  EXPECT_EQ(ends[8], u"end 14 parent -1 [ok]");
}

TEST_F(XmlLayerTest, EncodingComesFromTheByteOrderMarkOnly) {
  const std::u16string text = u"Привет, мир";
  const std::u16string doc = u"<a>" + text + u"</a>";
  // Same text throughout, so a difference in the result can come only from the byte order mark or
  // the declaration. The wrong declarations must neither fail the parse nor alter the letters.
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"UTF-8 without declaration", Utf8(doc)},
      {"UTF-8 declared UTF-16", Utf8(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + doc)},
      {"UTF-8 declared windows-1251", Utf8(u"<?xml version=\"1.0\" encoding=\"windows-1251\"?>" + doc)},
      {"UTF-8 with its mark", "\xEF\xBB\xBF" + Utf8(doc)},
      {"UTF-16LE", Utf16Le(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n" + doc)},
      {"UTF-16BE", xml_test::Utf16Be(doc)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    recorder.events.clear();
    ASSERT_EQ(Parse(c.bytes), 1);
    ASSERT_EQ(Ends(recorder).size(), 1u);
    EXPECT_EQ(Ends(recorder)[0], u"end 10 parent -1 [" + text + u"]");
  }
}

TEST_F(XmlLayerTest, DeclaredSingleByteEncodingIsNotHonoured) {
  // "Привет" in windows-1251: not UTF-8, so the file fails whatever it declares.
  EXPECT_EQ(Parse("<?xml version=\"1.0\" encoding=\"windows-1251\"?><a>\xCF\xF0\xE8\xE2\xE5\xF2</a>"), 0);
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr("Parse error at line 1: not well-formed (invalid token)"));
}

TEST_F(XmlLayerTest, MalformedDocumentIsReportedAndEarlierCallsStay) {
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Parse("<a>\n<b>1</b>\n<b>2</a>"), 0);
  std::string console = ::testing::internal::GetCapturedStdout();
  // Standard output gets the bare message; in the log the same message follows a " - " separator.
  EXPECT_EQ(console, "Parse error at line 3: mismatched tag\n");
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr(" - Parse error at line 3: mismatched tag\n"));
  // The first b was complete before the error and stays reported. The second had started, but its
  // end is not reported, nor is the end of a.
  EXPECT_THAT(Ends(recorder), ::testing::ElementsAre(u"end 11 parent 10 [1]"));
  EXPECT_NE(recorder.events.back(), u"end document");
}

TEST_F(XmlLayerTest, EmptyAndMissingFiles) {
  // An empty file is an error like any malformed one, and the line number still starts at 1.
  EXPECT_EQ(Parse(""), 0);
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr("Parse error at line 1: no element found"));
  EXPECT_EQ(XmlLoadFile(&recorder, folder.Path("missing.xml"), platform::bound::kTable), 0);
  EXPECT_TRUE(recorder.events.empty());
}

TEST_F(XmlLayerTest, ReadErrorIsReported) {
  // A folder opens as a stream on Linux, but reading it fails.
  folder.folder().MakeDir("folder.xml");
  ::testing::internal::CaptureStderr();
  FILE* stream = std::fopen(folder.folder().Path("folder.xml").c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // Read errors go to standard error, unlike parse errors, which go to standard output, and they
  // carry no line number.
  EXPECT_EQ(XmlParseStream(&recorder, stream), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Read error\n");
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr(" - Read error\n"));
  EXPECT_TRUE(recorder.events.empty());
  // Loaded by name, a folder is not opened as a file at all, and the log names it.
  EXPECT_EQ(XmlLoadFile(&recorder, folder.Path("folder.xml"), platform::bound::kTable), 0);
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr("folder.xml: a folder, not a regular file: not read\n"));
  EXPECT_TRUE(recorder.events.empty());
}

// The parser's message has no file name: the files read through XmlLoadFile are named after it.
TEST_F(XmlLayerTest, AFileThatDoesNotParseIsNamedInTheLog) {
  const std::string cut = "<vsa>\n<speed value=\"10\" scale=\"1.0\"";
  struct Case {
    const char* file;
    // PluginConfig takes the folder and finds its own file name, while the other two need the full
    // path, so each case makes its own call.
    std::function<void(const std::u16string& folder)> load;
  };
  const Case cases[] = {
      {"vsa.xml", [](const std::u16string& f) { SpeedViewTable().Load(f + u"vsa.xml"); }},
      {"plugins_config.xml", [](const std::u16string& f) { PluginConfig().Load(f); }},
      {"other.xml", [this](const std::u16string& f) { XmlLoadFile(&recorder, f + u"other.xml", platform::bound::kTable); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    folder.Write(c.file, cut);
    ::testing::internal::CaptureStdout();
    // The names are appended directly, so this path has to end with a separator.
    c.load(folder.Path(""));
    ::testing::internal::GetCapturedStdout();
    const std::string log = folder.Log();
    // The log grows from case to case: searching from the back finds the newest error, and the
    // file name must come after it.
    const size_t error = log.rfind("Parse error at line 2: ");
    ASSERT_NE(error, std::string::npos) << log;
    EXPECT_NE(log.find(std::string(c.file) + " is damaged: read up to the error\n", error), std::string::npos) << log;
  }
}

TEST_F(XmlLayerTest, ParseStreamClosesTheFileOnErrors) {
  // fmemopen streams count against nothing, but a leaked FILE would show under ASan.
  std::string bad = "<a><b></a>";
  FILE* f = fmemopen(bad.data(), bad.size(), "rb");
  ASSERT_NE(f, nullptr);
  // The test does not close the stream itself: the call takes it over even when parsing fails. A
  // null stream simply gives 0.
  EXPECT_EQ(XmlParseStream(&recorder, f), 0);
  EXPECT_EQ(XmlParseStream(&recorder, nullptr), 0);
}

// ---- Writer ---------------------------------------------------------------------------------

std::u16string Decode(const std::string& bytes) {
  std::u16string out;
  // Joins two bytes, low byte first: 1C 04 becomes 0x041C. The casts keep bytes from 0x80 upwards
  // from turning negative, and an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out += char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8));
  return out;
}

TEST_F(XmlLayerTest, WriterLayoutIsExact) {
  const std::u16string path = folder.Path("out.xml");
  ASSERT_EQ(XmlWriterOpen(&recorder, path), 1);
  // The writer takes attributes in the form the reader delivers them: name, value, and a null at
  // the end.
  const char16_t* attributes[] = {u"name", u"v1", u"id", u"2", nullptr};
  XmlWriteStartElement(&recorder, kA, attributes);
  XmlWriteStartElement(&recorder, kB);
  XmlWriteInt(&recorder, kLeaf, -42);
  XmlWriteFloat(&recorder, kLeaf, 0.0695f);
  XmlWriteFloat(&recorder, kLeaf, 0.5f);
  XmlWriteFloatPair(&recorder, kLeaf, -360.0f, 37.625f);
  XmlWriteText(&recorder, kLeaf, u"Москва");
  // A code missing from the tag table has no name to write, so the whole element is left out.
  XmlWriteText(&recorder, 999, u"unknown code");
  XmlWriteEndElement(&recorder);
  XmlWriteEndElement(&recorder);
  XmlWriteEndElement(&recorder);  // nothing open: nothing written
  EXPECT_EQ(XmlWriterClose(&recorder), 1);

  std::string bytes = folder.Read("out.xml");
  ASSERT_GE(bytes.size(), 6u);
  // The length 6 is given because the literal contains zero bytes, where a plain C string would
  // end. The first two bytes are the UTF-16LE mark, which the decoding below skips.
  EXPECT_EQ(bytes.substr(0, 6), std::string("\xFF\xFE<\0?\0", 6));
  EXPECT_EQ(Decode(bytes.substr(2)),
            u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n"
            u"\r\n"
            u"    <a name=\"v1\" id=\"2\">\r\n"
            u"        <b>\r\n"
            u"            <leaf>-42</leaf>\r\n"
            u"            <leaf>0.069500</leaf>\r\n"
            u"            <leaf>0.500000</leaf>\r\n"
            u"            <leaf>-360.000000, 37.625000</leaf>\r\n"
            u"            <leaf>Москва</leaf>\r\n"
            u"        </b>\r\n"
            u"    </a>\r\n");
}

TEST_F(XmlLayerTest, WrittenValuesAreEscapedAndReadBackUnchanged) {
  // Tab, line feed and carriage return must be written as character references: a parser turns raw
  // ones in an attribute into spaces, and a raw carriage return in text into a line feed. The
  // closing tag inside the value would end the element early if it were not escaped.
  const std::u16string nasty = u"A <b> & \"c\" 'd'\ttab\nline\r</a><a>";
  const std::u16string path = folder.Path("esc.xml");
  ASSERT_EQ(XmlWriterOpen(&recorder, path), 1);
  const char16_t* attributes[] = {u"k", nasty.c_str(), nullptr};
  XmlWriteStartElement(&recorder, kA, attributes);
  XmlWriteText(&recorder, kB, nasty.c_str());
  XmlWriteEndElement(&recorder);
  ASSERT_EQ(XmlWriterClose(&recorder), 1);

  std::u16string written = Decode(folder.Read("esc.xml").substr(2));
  EXPECT_THAT(platform::Utf16ToUtf8(written),
              ::testing::HasSubstr("<b>A &lt;b&gt; &amp; &quot;c&quot; 'd'&#9;tab&#10;line&#13;"
                                   "&lt;/a&gt;&lt;a&gt;</b>"));

  ASSERT_EQ(XmlLoadFile(&recorder, path, platform::bound::kTable), 1);
  EXPECT_THAT(recorder.events, ::testing::Contains(u"start 10 parent -1 k=" + nasty));
  EXPECT_THAT(Ends(recorder), ::testing::ElementsAre(u"end 11 parent 10 [" + nasty + u"]",
                                                     ::testing::_));
}

TEST_F(XmlLayerTest, WriterKeepsNestingWithinTheStack) {
  // Ten nested starts: the two beyond the stack's bound and everything inside them are left
  // out, and the document stays well-formed.
  const std::u16string path = folder.Path("deep.xml");
  ASSERT_EQ(XmlWriterOpen(&recorder, path), 1);
  for (int i = 0; i < 10; ++i) XmlWriteStartElement(&recorder, kN);
  // Sent at depth ten, inside a start that was left out, so it must not end up in the eighth
  // element.
  XmlWriteText(&recorder, kLeaf, u"lost");
  // The first two ends belong to the starts that were left out and must write nothing; the other
  // eight close the elements in the file.
  for (int i = 0; i < 10; ++i) XmlWriteEndElement(&recorder);
  ASSERT_EQ(XmlWriterClose(&recorder), 1);
  std::u16string written = Decode(folder.Read("deep.xml").substr(2));
  size_t starts = 0;
  for (size_t p = written.find(u"<n>"); p != std::u16string::npos; p = written.find(u"<n>", p + 1))
    ++starts;
  EXPECT_EQ(starts, 8u);
  EXPECT_EQ(written.find(u"lost"), std::u16string::npos);
  EXPECT_EQ(XmlLoadFile(&recorder, path, platform::bound::kTable), 1);
}

TEST_F(XmlLayerTest, WritesWithoutAnOpenDocumentDoNothing) {
  // Opening fails because the folder does not exist, and it must not be created on the way.
  EXPECT_EQ(XmlWriterOpen(&recorder, folder.Path("no-such-folder\\x.xml")), 0);
  XmlWriteStartElement(&recorder, kA);
  XmlWriteInt(&recorder, kLeaf, 1);
  XmlWriteEndElement();
  // With no document open there is nothing that could fail, so closing reports 1; 0 is what a
  // failed write gives.
  EXPECT_EQ(XmlWriterClose(), 1);
  EXPECT_FALSE(folder.Exists("no-such-folder"));
}

using testing_support::FailingFileSystem;

TEST_F(XmlLayerTest, FailedWriteKeepsTheOldFile) {
  for (auto step : {FailingFileSystem::kWrite, FailingFileSystem::kSync, FailingFileSystem::kRename}) {
    SCOPED_TRACE(int(step));
    const std::u16string path = folder.Write("keep.xml", "old content");
    // Created after the old file is written, so that the failure hits the writer's save and not
    // this preparation.
    FailingFileSystem failing(step);
    ASSERT_EQ(XmlWriterOpen(&recorder, path), 1);
    XmlWriteStartElement(&recorder, kA);
    XmlWriteText(&recorder, kLeaf, u"new");
    XmlWriteEndElement(&recorder);
    // Opening succeeded although the step is set to fail: the result of closing is what tells the
    // caller that nothing was saved.
    EXPECT_EQ(XmlWriterClose(&recorder), 0);
    EXPECT_EQ(folder.Read("keep.xml"), "old content");
    // The pattern also matches names that continue after keep.xml, so a count of 1 means that the
    // old file stands alone.
    EXPECT_EQ(platform::FindFiles(folder.Path("keep.xml*")).size(), 1u);  // no temporary left
  }
  EXPECT_THAT(folder.Log(), ::testing::HasSubstr("Couldn't write "));
}

}  // namespace

}  // namespace nivalo
