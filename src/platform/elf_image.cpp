#include "platform/elf_image.h"

#include <elf.h>

#include <cstring>

namespace platform {

namespace {

#if UINTPTR_MAX == UINT64_MAX
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kByteOrder = ELFDATA2LSB;
#else
constexpr unsigned char kByteOrder = ELFDATA2MSB;
#endif

// True when [offset, offset + length) lies within a file of `size` bytes.
bool Within(uint64_t offset, uint64_t length, uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

std::string ElfImageFault(const uint8_t* data, size_t size) {
  // The headers are copied out: the file's bytes need not be aligned for them.
  Ehdr header;
  if (data == nullptr || size < sizeof header) return {};
  std::memcpy(&header, data, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != kClass ||
      header.e_ident[EI_DATA] != kByteOrder || header.e_phentsize != sizeof(Phdr)) {
    return {};
  }
  const uint64_t tableBytes = uint64_t(header.e_phnum) * sizeof(Phdr);
  if (!Within(header.e_phoff, tableBytes, size)) {
    return "cut short: its program headers (" + std::to_string(tableBytes) + " bytes at byte " +
           std::to_string(header.e_phoff) + ") lie past the end of the " + std::to_string(size) +
           "-byte file";
  }
  for (uint32_t i = 0; i < header.e_phnum; ++i) {
    Phdr segment;
    std::memcpy(&segment, data + header.e_phoff + uint64_t(i) * sizeof(Phdr), sizeof segment);
    if (segment.p_type != PT_LOAD || Within(segment.p_offset, segment.p_filesz, size)) continue;
    return "cut short: a loadable segment of " + std::to_string(segment.p_filesz) +
           " bytes at byte " + std::to_string(segment.p_offset) + " lies past the end of the " +
           std::to_string(size) + "-byte file";
  }
  return {};
}

}  // namespace platform
