// favorites.xml and peers.xml each refuse a well-formed file of another kind (its root element
// is not theirs): the check both lists' tests share.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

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

}  // namespace testing_support
}  // namespace nivalo
