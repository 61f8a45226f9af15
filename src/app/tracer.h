// The program's log, "tracer.txt": one line per event, written by every thread and by the
// plug-ins. Each line starts with the tick count as "seconds.milliseconds - ". The writers do
// nothing while no log is open, so library code and tests can call them freely.
#pragma once

#include <cstdint>
#include <cstdio>

namespace nivalo {

// Opens (creates or truncates) the log at a device path; a null or empty path opens
// "\tracer.txt". Returns the stream, or null when the file cannot be opened. Messages shown
// with platform::ShowMessageBox are copied into the log while it is open.
FILE* TracerOpen(const char16_t* path);

// Each writer writes one prefixed line at `level` (every level passes, including -1) and
// flushes. The callers end their texts with "\n"; nothing is added. A null text or format
// writes nothing.
void TracerWrite(uint32_t level, const char* text);
void TracerPrintf(uint32_t level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Wide form (the wide formatter's rules: %s takes a wide string); written as UTF-8. Offered to
// plug-ins as a host function.
void TracerPrintfW(uint32_t level, const char16_t* fmt, ...);

// "Free memory %.3f of %d Mb.\n" with the available and total virtual memory, at level 1.
void TracerMemoryLine();

// Flushes and closes the log; later writes write nothing.
void TracerClose();

}  // namespace nivalo
