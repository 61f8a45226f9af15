// Fuzz target: how far a font file's own bytes reach, from its table directory (or a
// collection's), read through positioned reads of the input. Whatever the bytes, it reads none
// past their end and never reaches past them.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "draw/font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const nivalo::FontFileReader read = [&](uint64_t at, uint8_t* out, size_t n) {
    if (at > size || n > size - at) return false;
    if (n > 0) std::memcpy(out, data + at, n);
    return true;
  };
  if (nivalo::FontBytesExtent(read, size) > size) std::abort();
  return 0;
}
