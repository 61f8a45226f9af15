#include "app/xml_handler.h"

#include <expat.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/format.h"
#include "app/text_util.h"
#include "app/tracer.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

static_assert(sizeof(XML_Char) == sizeof(char16_t), "the XML layer needs Expat built with XML_UNICODE");

void XmlHandler::OnStartElement(int32_t, const char16_t* const*) {}
void XmlHandler::OnEndElement(int32_t) {}
void XmlHandler::OnCharacters(int32_t, const char16_t*, int32_t) {}
void XmlHandler::OnEndDocument() {}
void XmlHandler::OnUnknownElement(const char16_t*) {}

const XmlTag* XmlHandler::FindTag(std::u16string_view name) const {
  if (!tags_) return nullptr;
  for (const XmlTag* t = tags_; t->name; ++t)
    if (name == t->name) return t;
  return nullptr;
}

const XmlTag* XmlHandler::FindTag(int32_t code) const {
  if (!tags_) return nullptr;
  for (const XmlTag* t = tags_; t->name; ++t)
    if (t->code == code) return t;
  return nullptr;
}

void XmlRootGate::SeeRoot(bool wanted, const char16_t* name) {
  if (root_ != kNotSeen) return;
  root_ = wanted ? kAccepted : kRefused;
  // Only for the log: a name of any length may stand there.
  rootName_ = std::u16string(name ? name : u"").substr(0, 64);
}

void XmlRootGate::OnStartElement(int32_t code, const char16_t* const* attributes) {
  const XmlTag* tag = FindTag(code);
  SeeRoot(code == rootCode_ || rootCode_ == kAnyKnownRoot, tag ? tag->name : nullptr);
  if (root_ == kAccepted) inner_.OnStartElement(code, attributes);
}

void XmlRootGate::OnEndElement(int32_t code) {
  if (root_ == kAccepted) inner_.OnEndElement(code);
}

void XmlRootGate::OnCharacters(int32_t code, const char16_t* text, int32_t length) {
  if (root_ == kAccepted) inner_.OnCharacters(code, text, length);
}

void XmlRootGate::OnEndDocument() {
  if (root_ == kAccepted) inner_.OnEndDocument();
}

void XmlRootGate::OnUnknownElement(const char16_t* name) {
  SeeRoot(false, name);
  if (root_ == kAccepted) inner_.OnUnknownElement(name);
}

namespace {

constexpr int kStackSize = 8;
constexpr int kTextCapacity = 256;
constexpr size_t kReadBlock = 65536;

// One set for the whole program: at most one document is read or written at a time.
struct XmlState {
  char16_t text[kTextCapacity] = {};
  int32_t textLength = 0;
  const XmlTag* stack[kStackSize] = {};
  int32_t depth = -1;
  // Known elements opened below the deepest stack entry: they are ignored, and so are their
  // end tags, so the stack never grows past its bound.
  int32_t ignoredDepth = 0;
  std::unique_ptr<platform::AtomicFileWriter> writer;
  std::u16string writerPath;
  bool writerMoved = false;
  // What the document being read held so far: a comment, an element.
  bool sawComment = false;
  bool sawElement = false;
};

XmlState g_xml;
uint8_t g_readBuffer[kReadBlock];

void ResetStack() {
  for (auto& entry : g_xml.stack) entry = nullptr;
  g_xml.depth = -1;
  g_xml.ignoredDepth = 0;
}

// Expat hands out unsigned short units: copy them instead of aliasing them as char16_t.
std::u16string FromExpat(const XML_Char* s, size_t length) {
  std::u16string out(length, u'\0');
  for (size_t i = 0; i < length; ++i) out[i] = char16_t(s[i]);
  return out;
}

std::u16string FromExpat(const XML_Char* s) {
  size_t n = 0;
  while (s[n]) ++n;
  return FromExpat(s, n);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// What a document cannot carry: control characters other than tab and line breaks, U+FFFE and
// U+FFFF. (Surrogates are judged in pairs by the callers.)
bool Uncarriable(char16_t c) {
  return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0xFFFE || c == 0xFFFF;
}

// Expat's UTF-16 build passes an unpaired surrogate, and whatever unit follows it, straight
// through. The writer replaces what a document cannot carry with U+FFFD; the reader does the
// same, so a value read is the value written back.
void ReplaceUncarriable(std::u16string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;
    } else if (IsHighSurrogate(text[i]) || IsLowSurrogate(text[i]) || Uncarriable(text[i])) {
      text[i] = u'\uFFFD';
    }
  }
}

std::u16string FromExpatCarriable(const XML_Char* s, size_t length) {
  std::u16string out = FromExpat(s, length);
  ReplaceUncarriable(out);
  return out;
}

void ReportError(FILE* console, const std::string& message) {
  std::fputs(message.c_str(), console);
  std::fflush(console);
  TracerWrite(1, message.c_str());
}

void XMLCALL StartElement(void* user, const XML_Char* name, const XML_Char** atts) {
  g_xml.sawElement = true;
  auto* handler = static_cast<XmlHandler*>(user);
  const std::u16string elementName = FromExpat(name);
  const XmlTag* tag = handler->FindTag(elementName);
  if (!tag) {
    g_xml.textLength = 0;
    handler->OnUnknownElement(elementName.c_str());
    return;
  }
  if (g_xml.ignoredDepth > 0 || g_xml.depth + 1 >= kStackSize) {
    ++g_xml.ignoredDepth;
    g_xml.textLength = 0;
    return;
  }
  g_xml.stack[++g_xml.depth] = tag;

  std::vector<std::u16string> values;
  for (const XML_Char** a = atts; a && *a; ++a) {
    values.push_back(FromExpat(*a));
    ReplaceUncarriable(values.back());
  }
  std::vector<const char16_t*> pointers;
  pointers.reserve(values.size() + 1);
  for (const auto& v : values) pointers.push_back(v.c_str());
  pointers.push_back(nullptr);

  handler->OnStartElement(tag->code, pointers.data());
  g_xml.textLength = 0;
}

void XMLCALL EndElement(void* user, const XML_Char* name) {
  auto* handler = static_cast<XmlHandler*>(user);
  const XmlTag* tag = handler->FindTag(FromExpat(name));
  // At most kTextCapacity - 2 characters, never the first half of a pair without the second.
  int32_t end = g_xml.textLength < kTextCapacity - 2 ? g_xml.textLength : kTextCapacity - 2;
  if (end > 0 && end < g_xml.textLength && IsHighSurrogate(g_xml.text[end - 1])) --end;
  g_xml.text[end] = 0;
  if (!tag) return;
  if (g_xml.ignoredDepth > 0) {
    --g_xml.ignoredDepth;
    return;
  }
  if (g_xml.depth < 0) return;
  handler->OnEndElement(tag->code);
  g_xml.stack[g_xml.depth--] = nullptr;
}

void XMLCALL Comment(void*, const XML_Char*) { g_xml.sawComment = true; }

// Expat never splits a surrogate pair between two chunks, so each chunk is judged on its own.
void XMLCALL CharacterData(void* user, const XML_Char* s, int length) {
  if (length <= 0) return;
  const std::u16string chunk = FromExpatCarriable(s, size_t(length));
  int room = (kTextCapacity - 1) - g_xml.textLength;
  int take = length < room ? length : room;
  for (int i = 0; i < take; ++i) g_xml.text[g_xml.textLength + i] = chunk[size_t(i)];
  g_xml.textLength += take;
  if (g_xml.depth >= 0 && g_xml.ignoredDepth == 0) {
    static_cast<XmlHandler*>(user)->OnCharacters(g_xml.stack[g_xml.depth]->code, chunk.c_str(), length);
  }
}

// Texts and attribute values as character data that reads back unchanged: markup characters
// become entities, line breaks and tabs character references (the parser would otherwise
// normalise them), and what XML cannot carry at all (control characters, unpaired surrogates,
// U+FFFE/U+FFFF) becomes U+FFFD so the file always stays readable.
void AppendEscaped(std::u16string& out, const char16_t* text) {
  if (!text) return;
  for (size_t i = 0; text[i]; ++i) {
    char16_t c = text[i];
    switch (c) {
      case u'&': out += u"&amp;"; continue;
      case u'<': out += u"&lt;"; continue;
      case u'>': out += u"&gt;"; continue;
      case u'"': out += u"&quot;"; continue;
      case u'\t': out += u"&#9;"; continue;
      case u'\n': out += u"&#10;"; continue;
      case u'\r': out += u"&#13;"; continue;
      default: break;
    }
    if (Uncarriable(c)) {
      out += u'\uFFFD';
    } else if (IsHighSurrogate(c)) {
      char16_t next = text[i + 1];
      if (IsLowSurrogate(next)) {
        out += c;
        out += next;
        ++i;
      } else {
        out += u'\uFFFD';
      }
    } else if (IsLowSurrogate(c)) {
      out += u'\uFFFD';
    } else {
      out += c;
    }
  }
}

bool Writing() { return g_xml.writer != nullptr; }

void WriteUnits(std::u16string_view units) {
  const std::string bytes = EncodeUtf16Le(units);
  g_xml.writer->Write(bytes.data(), bytes.size());
}

// One line: the row's level times four blanks, the content, CR LF.
void WriteLine(const XmlTag* tag, std::u16string_view content) {
  std::u16string line(size_t(tag->level) * 4, u' ');
  line += content;
  line += u"\r\n";
  WriteUnits(line);
}

// A leaf element on one line; nothing for an unknown code or inside an element left unwritten.
void WriteLeaf(const XmlHandler* handler, int32_t code, std::u16string_view value) {
  if (!Writing() || !handler || g_xml.ignoredDepth > 0) return;
  const XmlTag* tag = handler->FindTag(code);
  if (!tag) return;
  std::u16string content = u"<";
  content += tag->name;
  content += u">";
  content += value;
  content += u"</";
  content += tag->name;
  content += u">";
  WriteLine(tag, content);
}

// XmlParseStream; `heldNothing` tells whether a failed document ended before its first element
// with no comment either.
int ParseStream(XmlHandler* handler, FILE* file, bool* heldNothing, uint64_t* digest) {
  *heldNothing = false;
  g_xml.sawComment = false;
  g_xml.sawElement = false;
  if (!file) return 0;
  if (!handler) {
    std::fclose(file);
    return 0;
  }
  static const XML_Char kUtf8[] = {'U', 'T', 'F', '-', '8', 0};
  XML_Parser parser = XML_ParserCreate(kUtf8);
  if (!parser) {
    ReportError(stderr, "Couldn't allocate memory for parser\n");
    std::fclose(file);
    std::exit(-1);
  }
  XML_SetUserData(parser, handler);
  XML_SetElementHandler(parser, StartElement, EndElement);
  XML_SetCharacterDataHandler(parser, CharacterData);
  XML_SetCommentHandler(parser, Comment);
  ResetStack();
  g_xml.textLength = 0;

  int result = 1;
  bool done = false;
  while (!done) {
    size_t n = std::fread(g_readBuffer, 1, kReadBlock, file);
    if (std::ferror(file)) {
      ReportError(stderr, "Read error\n");
      result = 0;
      break;
    }
    done = std::feof(file) != 0;
    if (digest) *digest = platform::DigestOf(g_readBuffer, n, *digest);
    if (XML_Parse(parser, reinterpret_cast<const char*>(g_readBuffer), int(n), done) == XML_STATUS_ERROR) {
      // The parser says "no element found" also for a document cut inside its root.
      *heldNothing = XML_GetErrorCode(parser) == XML_ERROR_NO_ELEMENTS && !g_xml.sawElement &&
                     !g_xml.sawComment;
      ReportError(stdout, FormatNarrow("Parse error at line %u: %s\n",
                                       unsigned(XML_GetCurrentLineNumber(parser)),
                                       XML_ErrorString(XML_GetErrorCode(parser))));
      result = 0;
      break;
    }
  }
  std::fclose(file);
  XML_ParserFree(parser);
  ResetStack();
  if (result) handler->OnEndDocument();
  return result;
}

// XmlLoadFile with what it found: the file's stamp (absent when it could not be opened) and
// whether a failed document held nothing.
int LoadFile(XmlHandler* handler, std::u16string_view path, const platform::FileBound& bound,
             platform::FileStamp* stamp, bool* heldNothing, uint64_t* digest) {
  *heldNothing = false;
  *digest = platform::kEmptyDigest;
  FILE* file = platform::OpenFile(path, bound, stamp);
  if (!file) return 0;
  // The parser's own message does not know the file; this line names it.
  int result = ParseStream(handler, file, heldNothing, digest);
  if (!result) {
    const char16_t* format =
        *heldNothing ? u"%s holds nothing\n" : u"%s is damaged: read up to the error\n";
    TracerPrintfW(1, format, std::u16string(path).c_str());
  }
  return result;
}

}  // namespace

int XmlParseStream(XmlHandler* handler, FILE* file) {
  bool heldNothing = false;
  return ParseStream(handler, file, &heldNothing, nullptr);
}

int XmlLoadFile(XmlHandler* handler, std::u16string_view path, const platform::FileBound& bound) {
  platform::FileStamp stamp;
  bool heldNothing = false;
  uint64_t digest = 0;
  return LoadFile(handler, path, bound, &stamp, &heldNothing, &digest);
}

FileRead XmlLoadFileWithRoot(XmlHandler* handler, std::u16string_view path, int32_t rootCode,
                             const platform::FileBound& bound) {
  FileRead read;
  read.path = std::u16string(path);
  if (!handler) return read;
  XmlRootGate gate(handler, rootCode);
  bool heldNothing = false;
  const int result = LoadFile(&gate, path, bound, &read.stamp, &heldNothing, &read.digest);
  if (gate.Refused()) {
    const XmlTag* wanted = rootCode != XmlRootGate::kAnyKnownRoot ? handler->FindTag(rootCode)
                           : handler->tags()                      ? handler->tags()
                                                                  : nullptr;
    const std::u16string reason = u"its root element is <" + gate.RootName() + u">, not <" +
                                  (wanted && wanted->name ? wanted->name : u"") + u">";
    TracerPrintfW(1, u"%s is not read: %s\n", read.path.c_str(), reason.c_str());
    read.state = FileReadState::kRefused;
    read.reason = platform::Utf16ToUtf8(reason);
  } else if (result) {
    read.state = FileReadState::kRead;
  } else if (heldNothing) {
    read.state = FileReadState::kEmpty;
  } else if (read.stamp.exists) {
    read.state = FileReadState::kRefused;
    read.reason = "not read whole";
  } else if ((read.stamp = platform::StampOf(path)).exists) {
    read.state = FileReadState::kRefused;  // there, but it cannot be opened
    read.reason = "cannot be read";
  }
  return read;
}

const char16_t* XmlCurrentText() { return g_xml.text; }

int32_t XmlParentCode() {
  if (g_xml.depth < 1) return -1;
  return g_xml.stack[g_xml.depth - 1]->code;
}

bool XmlParentIs(int32_t code) { return g_xml.depth >= 1 && XmlParentCode() == code; }

int XmlWriterOpen(const XmlHandler*, std::u16string_view path) {
  g_xml.writer.reset();  // an unfinished earlier document is dropped, never committed
  g_xml.writerMoved = false;
  auto writer = std::make_unique<platform::AtomicFileWriter>();
  if (!writer->Open(path)) return 0;
  g_xml.writer = std::move(writer);
  g_xml.writerPath = std::u16string(path);
  static const uint8_t kByteOrderMark[2] = {0xFF, 0xFE};
  g_xml.writer->Write(kByteOrderMark, sizeof kByteOrderMark);
  WriteUnits(u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n\r\n");
  ResetStack();
  return 1;
}

void XmlWriteStartElement(const XmlHandler* handler, int32_t code, const char16_t* const* attributes) {
  if (!Writing() || !handler) return;
  const XmlTag* tag = handler->FindTag(code);
  if (!tag) return;
  if (g_xml.ignoredDepth > 0 || g_xml.depth + 1 >= kStackSize) {
    ++g_xml.ignoredDepth;
    return;
  }
  g_xml.stack[++g_xml.depth] = tag;
  std::u16string content = u"<";
  content += tag->name;
  for (const char16_t* const* a = attributes; a && a[0] && a[1]; a += 2) {
    content += u' ';
    content += a[0];
    content += u"=\"";
    AppendEscaped(content, a[1]);
    content += u'"';
  }
  content += u'>';
  WriteLine(tag, content);
}

void XmlWriteEndElement(const XmlHandler*) {
  if (!Writing()) return;
  if (g_xml.ignoredDepth > 0) {
    --g_xml.ignoredDepth;
    return;
  }
  if (g_xml.depth < 0) return;
  const XmlTag* tag = g_xml.stack[g_xml.depth];
  g_xml.stack[g_xml.depth--] = nullptr;
  std::u16string content = u"</";
  content += tag->name;
  content += u'>';
  WriteLine(tag, content);
}

void XmlWriteInt(const XmlHandler* handler, int32_t code, int32_t value) {
  WriteLeaf(handler, code, FormatWide(u"%d", value));
}

void XmlWriteFloat(const XmlHandler* handler, int32_t code, float value) {
  WriteLeaf(handler, code, FormatWide(u"%f", double(value)));
}

void XmlWriteFloatPair(const XmlHandler* handler, int32_t code, float first, float second) {
  WriteLeaf(handler, code, FormatWide(u"%f, %f", double(first), double(second)));
}

void XmlWriteText(const XmlHandler* handler, int32_t code, const char16_t* text) {
  std::u16string value;
  AppendEscaped(value, text);
  WriteLeaf(handler, code, value);
}

int XmlWriterClose(const XmlHandler*) {
  if (!Writing()) return 1;
  std::unique_ptr<platform::AtomicFileWriter> writer = std::move(g_xml.writer);
  ResetStack();
  if (writer->Commit()) return 1;
  g_xml.writerMoved = writer->Moved();
  if (!g_xml.writerMoved)
    TracerPrintf(1, "Couldn't write %s\n", platform::Utf16ToUtf8(g_xml.writerPath).c_str());
  return 0;
}

void XmlWriterRequireUnchanged(const FileRead& read) {
  if (Writing()) g_xml.writer->RequireUnchanged(read.stamp, read.digest);
}

bool XmlWriterMoved() { return g_xml.writerMoved; }

}  // namespace nivalo
