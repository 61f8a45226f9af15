// Fuzz target: the check of a library file against its own ELF headers, made before the loader
// maps it. Whatever the bytes, it reads none past their end and says either nothing or why the
// file is cut short.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = platform::ElfImageFault(data, size);
  if (!fault.empty() && fault.rfind("cut short: ", 0) != 0) std::abort();
  return 0;
}
