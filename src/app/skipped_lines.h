// The log lines of a text file's damaged lines. The first few are each logged with their line
// number and reason; after them only a count is kept and logged once when the file is done, so
// a file full of junk cannot flood tracer.txt or slow the start-up down.
#pragma once

#include <cstddef>
#include <string>

namespace nivalo {

class SkippedLines {
 public:
  static constexpr size_t kLogged = 5;

  // `file` heads every line: the file's name, or what it holds when it has none.
  explicit SkippedLines(std::string file) : file_(std::move(file)) {}
  ~SkippedLines() { Finish(); }
  SkippedLines(const SkippedLines&) = delete;
  SkippedLines& operator=(const SkippedLines&) = delete;

  // One skipped line (numbered from 1) and why, such as "damaged" or "no number".
  void Skip(size_t lineNumber, const char* reason);
  // The file's last line, which has no line end: `taken` when it held every field, so it was
  // read; otherwise it was cut and is skipped.
  void NoLineEnd(size_t lineNumber, bool taken);
  // Logs the count when lines went unlogged; later calls log nothing more.
  void Finish();
  size_t Count() const { return count_; }

 private:
  std::string file_;
  size_t count_ = 0;
  bool finished_ = false;
};

}  // namespace nivalo
