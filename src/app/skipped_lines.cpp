/*
 * Counts the skipped lines of one text file and logs the first kLogged of them; Finish, which the
 * destructor also calls, adds the total once, and only if some lines went unlogged.
 */
#include "app/skipped_lines.h"

#include "app/tracer.h"

namespace nivalo {

void SkippedLines::Skip(size_t lineNumber, const char* reason) {
  if (++count_ <= kLogged)
    TracerPrintf(1, "%s: line %zu skipped (%s)\n", file_.c_str(), lineNumber, reason);
}

void SkippedLines::NoLineEnd(size_t lineNumber, bool taken) {
  if (taken)
    TracerPrintf(1, "%s: line %zu has no line end: taken\n", file_.c_str(), lineNumber);
  else
    Skip(lineNumber, "cut: no line end");
}

void SkippedLines::Finish() {
  if (finished_) return;
  finished_ = true;
  if (count_ > kLogged)
    TracerPrintf(1, "%s: %zu lines skipped in all, only the first %zu logged\n", file_.c_str(),
                 count_, kLogged);
}

}  // namespace nivalo
