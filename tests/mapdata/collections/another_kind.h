// favorites.xml and peers.xml each refuse a well-formed file of another kind (its root element
// is not theirs): the check both lists' tests share; and the files with nothing in them, which
// both read as an empty list.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "support/log_capture.h"
#include "support/temp_folder.h"

namespace nivalo {
namespace testing_support {

struct AnotherKind {
  const char* root;  // the file's root element
  std::string content;
};

// Writes the file, hands its path to `loadAddSave` (which loads it, adds a record and saves,
// checking each step), then expects the file as it was and the log naming it and its root.
inline void ExpectAnotherKindRefusedAndKept(
    const std::string& fileName, const std::string& listRoot, const AnotherKind& file,
    const std::function<void(const std::u16string& path)>& loadAddSave) {
  SCOPED_TRACE(file.root);
  TempFolder dir;
  dir.WriteFile(fileName, file.content);
  const LogCapture log;
  loadAddSave(dir.device() + platform::Utf8ToUtf16(fileName));
  EXPECT_EQ(dir.ReadFile(fileName), file.content);
  EXPECT_TRUE(log.Contains(fileName + " is not read: its root element is <" + file.root +
                           ">, not <" + listRoot + ">"))
      << log.Text();
}

// Documents that end before any element: 0 bytes, blanks, the XML declaration alone (in UTF-8,
// and in UTF-16 with its byte-order mark as the program writes it).
inline std::vector<std::string> EmptyXmlDocuments() {
  std::string utf16 = "\xFF\xFE";
  for (const char c : std::string("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n\r\n")) {
    utf16 += c;
    utf16 += '\0';
  }
  return {"", " \r\n", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", utf16};
}

}  // namespace testing_support
}  // namespace nivalo
