/*
 * Sends messages to replaceable callbacks guarded by one mutex. Senders copy the callbacks under
 * the lock and call them after releasing it, so a callback may itself send or install without
 * deadlock. A replaced callback can therefore still run from a copy taken earlier.
 */
#include "platform/message_box.h"

#include <cstdio>
#include <mutex>

#include "platform/text.h"

namespace platform {
namespace {
std::mutex g_mutex;
std::function<void(const std::string&)> g_logHook;
MessageSink g_displaySink;
MessageSink g_recorder;
}  // namespace

void ShowMessageBox(std::u16string_view caption, std::u16string_view text) {
  std::function<void(const std::string&)> log;
  MessageSink display, recorder;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    log = g_logHook;
    display = g_displaySink;
    recorder = g_recorder;
  }
  std::string line = Utf16ToUtf8(caption) + ": " + Utf16ToUtf8(text);
  if (log) log(line + "\n");
  // A recorder takes the place of the display sink too; the log hook has already run.
  if (recorder) {
    recorder(caption, text);
    return;
  }
  std::fprintf(stderr, "%s\n", line.c_str());
  if (display) display(caption, text);
}

void WriteToLog(const std::string& line) {
  std::function<void(const std::string&)> log;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    log = g_logHook;
  }
  // Passed on as given: unlike ShowMessageBox, this adds no newline.
  if (log) log(line);
}

void SetMessageLogHook(std::function<void(const std::string&)> hook) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // An empty function uninstalls the hook, as senders test it before calling.
  g_logHook = std::move(hook);
}
void SetMessageDisplaySink(MessageSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_displaySink = std::move(sink);
}
void SetMessageRecorder(MessageSink sink) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_recorder = std::move(sink);
}

}  // namespace platform
