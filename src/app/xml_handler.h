// The XML layer: every XML file of the program is read and written through it. A reader derives
// from XmlHandler and hands it a table of XmlTag rows; the layer turns element names into the
// table's codes, so no reader compares element names itself. The writer emits indented UTF-16
// documents by element code from the same table.
//
// The parser and writer state is shared (one document at a time, main thread only).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/user_file.h"
#include "platform/file_bounds.h"

namespace nivalo {

// One row of an element table. A table ends with a row whose name is null (level 0, code -1).
// Lookups by name (exact, case-sensitive) or by code take the first matching row; a name is known
// wherever it occurs in a document.
struct XmlTag {
  const char16_t* name;
  uint32_t level;  // 1 for the root element: writers indent by 4 spaces per level
  int32_t code;
};

// Base of every reader and writer. Attributes arrive as a null-ended array of pointers in pairs
// (name, value, name, value, ..., null), valid only during the call.
class XmlHandler {
 public:
  explicit XmlHandler(const XmlTag* tags = nullptr) : tags_(tags) {}
  virtual ~XmlHandler() = default;

  virtual void OnStartElement(int32_t code, const char16_t* const* attributes);
  virtual void OnEndElement(int32_t code);
  // The chunk as the parser delivered it, under the innermost known element's code.
  virtual void OnCharacters(int32_t code, const char16_t* text, int32_t length);
  virtual void OnEndDocument();
  // An element whose name is in no row; it is skipped (its children are still seen).
  virtual void OnUnknownElement(const char16_t* name);

  const XmlTag* tags() const { return tags_; }
  const XmlTag* FindTag(std::u16string_view name) const;
  const XmlTag* FindTag(int32_t code) const;

 protected:
  void SetTags(const XmlTag* tags) { tags_ = tags; }

 private:
  const XmlTag* tags_;
};

// Hands a document on to `inner` only when its root element is the row `rootCode` of inner's
// table. A well-formed file that is something else (another list, the settings) then reaches
// `inner` not at all, instead of reading as an empty list that a save would write over it.
class XmlRootGate : public XmlHandler {
 public:
  // As `rootCode`: any element of the table may stand at the root (a document of keys that
  // count wherever they stand), only one the table does not know is refused.
  static constexpr int32_t kAnyKnownRoot = -1;

  XmlRootGate(XmlHandler* inner, int32_t rootCode)
      : XmlHandler(inner->tags()), inner_(*inner), rootCode_(rootCode) {}

  void OnStartElement(int32_t code, const char16_t* const* attributes) override;
  void OnEndElement(int32_t code) override;
  void OnCharacters(int32_t code, const char16_t* text, int32_t length) override;
  void OnEndDocument() override;
  void OnUnknownElement(const char16_t* name) override;

  // The document's root was another element; its name.
  bool Refused() const { return root_ == kRefused; }
  const std::u16string& RootName() const { return rootName_; }

 private:
  enum Root { kNotSeen, kAccepted, kRefused };
  void SeeRoot(bool wanted, const char16_t* name);

  XmlHandler& inner_;
  int32_t rootCode_;
  Root root_ = kNotSeen;
  std::u16string rootName_;
};

// The value of the first attribute, whatever its name; empty when there is none. Several files
// name their entries this way.
inline const char16_t* XmlFirstAttribute(const char16_t* const* attributes) {
  return attributes && attributes[0] && attributes[1] ? attributes[1] : u"";
}

// Reading. XmlLoadFile returns 0 without touching the handler when the file cannot be opened,
// else the result of XmlParseStream. A file without a UTF-16 byte-order mark is read as UTF-8
// whatever its declaration says. Parse and read errors are written to the log ("Parse error at
// line %u: %s\n", "Read error\n"), followed by a line that names the file; what the handler
// stored before an error stays stored. A file larger than its kind's `bound` is not opened.
int XmlLoadFile(XmlHandler* handler, std::u16string_view path, const platform::FileBound& bound);
// One of the user's files, read through an XmlRootGate: a document whose root element is not the
// row `rootCode` (or, with XmlRootGate::kAnyKnownRoot, is in no row) reaches the handler not at
// all and is refused, said in the log with the file's name and the root wanted; so is a file
// that exists but cannot be opened, or was not read whole. A document that ended before its
// first element, holding no comment either (0 bytes, or no more than the XML declaration and
// blanks), is empty: nothing of it is lost when it is written.
FileRead XmlLoadFileWithRoot(XmlHandler* handler, std::u16string_view path, int32_t rootCode,
                             const platform::FileBound& bound);
// Parses the whole stream and closes it in every case; 1 on success, 0 on a read or parse error.
int XmlParseStream(XmlHandler* handler, FILE* file);

// Inside OnEndElement: the text collected since the last start tag (at most 254 characters).
const char16_t* XmlCurrentText();
// Inside OnStartElement/OnEndElement: the code of the element enclosing the current one.
bool XmlParentIs(int32_t code);
int32_t XmlParentCode();

// Writing. The handler argument only supplies the tag table; an unknown code writes nothing.
// The document goes to a temporary file that replaces the target on XmlWriterClose, so a failed
// or interrupted write leaves the old file. Texts and attribute values are escaped ("&", "<",
// ">", "\""), so a written value reads back unchanged and can never add elements.
int XmlWriterOpen(const XmlHandler* handler, std::u16string_view path);
// `attributes`: null, or name/value pairs ended by a null pointer.
void XmlWriteStartElement(const XmlHandler* handler, int32_t code,
                          const char16_t* const* attributes = nullptr);
void XmlWriteEndElement(const XmlHandler* handler = nullptr);
void XmlWriteInt(const XmlHandler* handler, int32_t code, int32_t value);
void XmlWriteFloat(const XmlHandler* handler, int32_t code, float value);
void XmlWriteFloatPair(const XmlHandler* handler, int32_t code, float first, float second);
void XmlWriteText(const XmlHandler* handler, int32_t code, const char16_t* text);
// Ends the document and puts it in place. 1 when it was committed or no document was open, 0
// when writing or replacing the file failed (the old file is then kept).
int XmlWriterClose(const XmlHandler* handler = nullptr);
// The open document replaces the file only while it is still as `read` found it (its stamp and
// its bytes); otherwise XmlWriterClose returns 0, says nothing, and XmlWriterMoved() is true
// until the next open.
void XmlWriterRequireUnchanged(const FileRead& read);
bool XmlWriterMoved();

}  // namespace nivalo
