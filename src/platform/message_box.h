// The device's message box: on Linux the text goes to the log hook, to stderr and to the
// sinks that a display back end or a test installs.
#pragma once
#include <functional>
#include <string>
#include <string_view>

namespace platform {

using MessageSink = std::function<void(std::u16string_view caption, std::u16string_view text)>;

void ShowMessageBox(std::u16string_view caption, std::u16string_view text);

// One line for the log alone (through the log hook; nothing when none is installed).
void WriteToLog(const std::string& line);

// The log writer installs this hook; a display back end may install the visible sink.
void SetMessageLogHook(std::function<void(const std::string& line)> hook);
void SetMessageDisplaySink(MessageSink sink);
// Tests install a recorder; while one is installed nothing goes to stderr.
void SetMessageRecorder(MessageSink sink);

}  // namespace platform
