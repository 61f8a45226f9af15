// Fuzz target: the check of a library file against its own ELF headers, made before the loader
// maps it. Whatever the bytes, it reads none past their end and says either nothing or one of
// its reasons for refusing the file.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/elf_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string fault = platform::ElfImageFault(data, size);
  if (fault.empty()) return 0;
  for (const char* reason : {"cut short: ", "damaged: ", "built for another machine: "})
    if (fault.rfind(reason, 0) == 0) return 0;
  std::abort();
}
