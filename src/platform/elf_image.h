// The file checks that come before a library is mapped. The system loader maps every loadable
// segment of a library straight from the file, trusting its program headers; a library cut
// short is mapped past its end, and the first touch of such a page kills the process with a
// bus error instead of failing the load.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Why the whole file `data` of `size` bytes does not hold what its ELF headers say it holds
// (its program header table, or the file bytes of a loadable segment, lie past its end: "cut
// short: ..."; its dynamic segment lies outside its loadable segments or the file: "damaged:
// ..."), or is an ELF file for another machine, class or byte order ("built for another
// machine: ..."); empty when none of these holds. A file that is no ELF file, or whose headers
// the loader refuses by themselves, is left to the loader's own message (empty).
std::string ElfImageFault(const uint8_t* data, size_t size);

}  // namespace platform
