#include "app/tracer.h"

FILE* TracerOpen(const char16_t*) { return nullptr; }
void TracerWrite(uint32_t, const char*) {}
void TracerPrintf(uint32_t, const char*, ...) {}
void TracerPrintfW(uint32_t, const char16_t*, ...) {}
void TracerMemoryLine() {}
void TracerClose() {}
