// Shared pieces of the XML tests: files in a temporary program folder, UTF-16 encoders, the log.
#pragma once

#include <cstdint>
#include <string>

#include "app/text_util.h"
#include "app/tracer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace xml_test {

// UTF-16 little-endian code units as bytes, optionally after the byte-order mark FF FE.
inline std::string Utf16Le(std::u16string_view text, bool byteOrderMark = true) {
  return (byteOrderMark ? std::string("\xFF\xFE", 2) : std::string()) + EncodeUtf16Le(text);
}

inline std::string Utf16Be(std::u16string_view text) {
  std::string out("\xFE\xFF", 2);
  for (char16_t c : text) {
    out += char(c >> 8);
    out += char(c & 0xFF);
  }
  return out;
}

inline std::string Utf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

// A temporary program folder whose log is open for the test's life.
class ProgramFolder {
 public:
  ProgramFolder() { TracerOpen((folder_.device() + u"tracer.txt").c_str()); }
  ~ProgramFolder() { TracerClose(); }

  std::u16string Path(const std::string& name) const {
    return folder_.device() + platform::Utf8ToUtf16(name);
  }
  std::u16string Write(const std::string& name, const std::string& bytes) const {
    folder_.WriteFile(name, bytes);
    return Path(name);
  }
  std::string Read(const std::string& name) const { return folder_.ReadFile(name); }
  bool Exists(const std::string& name) const { return platform::FileExists(Path(name)); }
  std::string Log() const { return folder_.ReadFile("tracer.txt"); }
  const testing_support::TempFolder& folder() const { return folder_; }

 private:
  testing_support::TempFolder folder_;
};

inline std::string SourceData(const std::string& name) {
  return std::string(NIVALO_SOURCE_DIR) + "/tests/app/xml/data/" + name;
}

}  // namespace xml_test

}  // namespace nivalo
