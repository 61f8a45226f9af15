#include "platform/elf_image.h"

#include <elf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

// The linker's name for the ELF header of the running program, which is mapped with it.
#if UINTPTR_MAX == UINT64_MAX
extern "C" const Elf64_Ehdr __ehdr_start;
#else
extern "C" const Elf32_Ehdr __ehdr_start;
#endif

namespace platform {

namespace {

#if UINTPTR_MAX == UINT64_MAX
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
using Dyn = Elf64_Dyn;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
using Dyn = Elf32_Dyn;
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

uint16_t OwnMachine() { return __ehdr_start.e_machine; }

// "machine 40, 32-bit, little-endian" from the identification bytes and the e_machine field,
// which lie at the same place in either class, stored in the file's own byte order.
std::string MachineOf(const unsigned char* ident, const uint8_t* header) {
  const uint8_t* field = header + offsetof(Elf32_Ehdr, e_machine);
  const bool big = ident[EI_DATA] == ELFDATA2MSB;
  const unsigned machine = big ? (field[0] << 8 | field[1]) : (field[1] << 8 | field[0]);
  const char* bits = ident[EI_CLASS] == ELFCLASS32   ? "32-bit"
                     : ident[EI_CLASS] == ELFCLASS64 ? "64-bit"
                                                     : "unknown class";
  const char* order = big                              ? "big-endian"
                      : ident[EI_DATA] == ELFDATA2LSB ? "little-endian"
                                                      : "unknown byte order";
  return "machine " + std::to_string(machine) + ", " + bits + ", " + order;
}

}  // namespace

std::string ElfImageFault(const uint8_t* data, size_t size) {
  // The headers are copied out: the file's bytes need not be aligned for them.
  Ehdr header;
  if (data == nullptr || size < sizeof header) return {};
  std::memcpy(&header, data, sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) return {};
  // The loader passes over a library for another machine as if the file were not there.
  if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kByteOrder ||
      header.e_machine != OwnMachine()) {
    const auto* own = reinterpret_cast<const uint8_t*>(&__ehdr_start);
    return "built for another machine: " + MachineOf(header.e_ident, data) +
           " (this program runs on " + MachineOf(__ehdr_start.e_ident, own) + ")";
  }
  if (header.e_phentsize != sizeof(Phdr)) return {};
  const uint64_t tableBytes = uint64_t(header.e_phnum) * sizeof(Phdr);
  if (!Within(header.e_phoff, tableBytes, size)) {
    return "cut short: its program headers (" + std::to_string(tableBytes) + " bytes at byte " +
           std::to_string(header.e_phoff) + ") lie past the end of the " + std::to_string(size) +
           "-byte file";
  }
  std::vector<Phdr> segments(header.e_phnum);
  if (tableBytes != 0) std::memcpy(segments.data(), data + header.e_phoff, tableBytes);
  for (const Phdr& segment : segments) {
    if (segment.p_type != PT_LOAD || Within(segment.p_offset, segment.p_filesz, size)) continue;
    return "cut short: a loadable segment of " + std::to_string(segment.p_filesz) +
           " bytes at byte " + std::to_string(segment.p_offset) + " lies past the end of the " +
           std::to_string(size) + "-byte file";
  }
  // The loader reads the dynamic entries where the segment says they are mapped, until the
  // terminating entry, before it can check a single one of them.
  for (const Phdr& dynamic : segments) {
    if (dynamic.p_type != PT_DYNAMIC) continue;
    const uint64_t length = std::max<uint64_t>(dynamic.p_memsz, sizeof(Dyn));
    const bool mapped = std::any_of(segments.begin(), segments.end(), [&](const Phdr& load) {
      return load.p_type == PT_LOAD && dynamic.p_vaddr >= load.p_vaddr &&
             Within(dynamic.p_vaddr - load.p_vaddr, length, load.p_memsz);
    });
    if (!mapped || !Within(dynamic.p_offset, dynamic.p_filesz, size)) {
      return "damaged: its dynamic segment (" + std::to_string(dynamic.p_memsz) +
             " bytes at address " + std::to_string(dynamic.p_vaddr) + ", " +
             std::to_string(dynamic.p_filesz) + " bytes at byte " +
             std::to_string(dynamic.p_offset) + ") lies outside " +
             (mapped ? "the " + std::to_string(size) + "-byte file" : "its loadable segments");
    }
  }
  return {};
}

}  // namespace platform
