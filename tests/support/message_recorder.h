// Records message boxes instead of showing them.
#pragma once
#include <string>
#include <vector>

#include "platform/message_box.h"

namespace nivalo {

namespace testing_support {

// The installed callback captures this, so the recorder must outlive every message box raised
// meanwhile.
class MessageRecorder {
 public:
  struct Message {
    std::u16string caption;
    std::u16string text;
  };
  MessageRecorder() {
    platform::SetMessageRecorder([this](std::u16string_view c, std::u16string_view t) {
      // The views are copied into owned strings, so messages stay readable after the call that
      // raised them returns.
      messages.push_back({std::u16string(c), std::u16string(t)});
    });
  }
  ~MessageRecorder() { platform::SetMessageRecorder(nullptr); }
  std::vector<Message> messages;
};

}  // namespace testing_support

}  // namespace nivalo
