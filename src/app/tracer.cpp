/*
 * Writes a time-stamped text log through one process-wide stream. TracerOpen installs the stream
 * and routes the platform's message log into it; the write functions format their text and hand it
 * to WriteLine, which stamps and flushes it. Text that arrives while no stream is open is dropped.
 */
#include "app/tracer.h"

#include <cstdarg>
#include <mutex>
#include <string>
#include <string_view>

#include "app/format.h"
#include "platform/clock.h"
#include "platform/device.h"
#include "platform/files.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace nivalo {

namespace {

// Every level passes, including -1.
constexpr uint32_t kLevelLimit = 0xFFFFFFFFu;

// Never destroyed, so writers running in static destructors after the log closed stay safe.
std::mutex& LogMutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

FILE* g_stream = nullptr;  // guarded by LogMutex()

bool LevelPasses(uint32_t level) { return level <= kLevelLimit; }

// Lets callers skip costly formatting when no log is open. The answer can be outdated once the
// lock is released, so WriteLine checks the stream again.
bool IsOpen() {
  std::lock_guard<std::mutex> lock(LogMutex());
  return g_stream != nullptr;
}

// Prefix and text go out as one write under the lock, so lines of different threads never mix.
void WriteLine(std::string_view text) {
  std::lock_guard<std::mutex> lock(LogMutex());
  if (!g_stream) return;
  // Read under the lock so that stamps follow the order of the lines; tick 5007 prints as "5.007 -
  // ". No line feed is added, so the caller's text must bring its own.
  uint32_t tick = platform::TickCount();
  std::string line = FormatNarrow("%d.%03d - ", static_cast<int>(tick / 1000),
                                  static_cast<int>(tick % 1000));
  line.append(text);
  std::fwrite(line.data(), 1, line.size(), g_stream);
  std::fflush(g_stream);
}

// The caller must hold LogMutex(), which is not recursive and so cannot be taken again here.
void CloseLocked() {
  if (!g_stream) return;
  std::fflush(g_stream);
  std::fclose(g_stream);
  g_stream = nullptr;
}

}  // namespace

// The tracer keeps ownership of the returned stream and closes it itself. A failed open returns
// null and still ends the previous log.
FILE* TracerOpen(const char16_t* path) {
  std::u16string_view target = path && *path ? std::u16string_view(path) : u"\\tracer.txt";
  FILE* stream = platform::OpenFile(target, "w");
  {
    std::lock_guard<std::mutex> lock(LogMutex());
    CloseLocked();  // a second open must not leak the first stream
    g_stream = stream;
  }
  if (stream) {
    // Installed after the lock is released, because the hook leads back to WriteLine, which takes
    // the same mutex.
    platform::SetMessageLogHook([](const std::string& line) { TracerWrite(0, line.c_str()); });
  } else {
    platform::SetMessageLogHook(nullptr);
  }
  return stream;
}

void TracerWrite(uint32_t level, const char* text) {
  if (!text || !LevelPasses(level)) return;
  WriteLine(text);
}

void TracerPrintf(uint32_t level, const char* fmt, ...) {
  if (!fmt || !LevelPasses(level) || !IsOpen()) return;
  va_list args;
  va_start(args, fmt);
  std::string text = VFormatNarrow(fmt, args);
  va_end(args);
  WriteLine(text);
}

void TracerPrintfW(uint32_t level, const char16_t* fmt, ...) {
  if (!fmt || !LevelPasses(level) || !IsOpen()) return;
  va_list args;
  va_start(args, fmt);
  std::u16string text = VFormatWide(fmt, args);
  va_end(args);
  WriteLine(platform::Utf16ToUtf8(text));
}

void TracerMemoryLine() {
  if (!IsOpen()) return;
  platform::MemoryStatus status = platform::GetMemoryStatus();
  // Bytes to units of 1048576: 157286400 prints as 150.000, while the total is cut to a whole
  // number by the shift.
  float freeMb = static_cast<float>(status.availableVirtual) * (1.0f / 1048576.0f);
  TracerPrintf(1, "Free memory %.3f of %d Mb.\n", static_cast<double>(freeMb),
               static_cast<int>(status.totalVirtual >> 20));
}

void TracerClose() {
  platform::SetMessageLogHook(nullptr);
  std::lock_guard<std::mutex> lock(LogMutex());
  CloseLocked();
}

}  // namespace nivalo
