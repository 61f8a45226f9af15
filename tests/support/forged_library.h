// Forged copies of a real library, each with one field changed that the system loader trusts
// and that the headers' own checks do not cover: an entry of its dynamic table pointed far
// outside the library, or a size there made far too large, or a loadable segment moved over
// another. Each of them used to kill the process that loaded it (in dlopen, in dlclose or at
// its exit), or stop it with the loader's assertion.
#pragma once
#include <elf.h>
#include <link.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace nivalo::testing_support {

struct ForgedLibrary {
  std::string name;  // what was changed, fit for a file name
  std::vector<uint8_t> bytes;
};

// The forgeries of `library` (this machine's class and byte order). A listed dynamic entry the
// library lacks gives no forgery, so the caller compares the count with what it expects.
inline std::vector<ForgedLibrary> ForgeriesOf(const std::vector<uint8_t>& library) {
  std::vector<ForgedLibrary> forgeries;
  ElfW(Ehdr) header;
  if (library.size() < sizeof header) return forgeries;
  std::memcpy(&header, library.data(), sizeof header);
  if (header.e_phoff + uint64_t(header.e_phnum) * sizeof(ElfW(Phdr)) > library.size())
    return forgeries;
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  std::memcpy(segments.data(), library.data() + header.e_phoff, segments.size() * sizeof(ElfW(Phdr)));

  // Far past every segment of either plug-in, and in no mapping of the loading process.
  constexpr ElfW(Addr) kFarAway = 0x40000000;
  struct Field {
    ElfW(Sxword) tag;
    const char* name;
  };
  const Field fields[] = {
      {DT_STRTAB, "strtab-outside"},         {DT_SYMTAB, "symtab-outside"},
      {DT_GNU_HASH, "gnu-hash-outside"},     {DT_RELA, "rela-outside"},
      {DT_JMPREL, "jmprel-outside"},         {DT_INIT, "init-outside"},
      {DT_INIT_ARRAY, "init-array-outside"}, {DT_VERSYM, "versym-outside"},
      {DT_FINI_ARRAY, "fini-array-outside"}, {DT_RELASZ, "relasz-too-large"},
      {DT_PLTRELSZ, "pltrelsz-too-large"},   {DT_INIT_ARRAYSZ, "init-arraysz-too-large"},
      {DT_FINI_ARRAYSZ, "fini-arraysz-too-large"},
  };
  for (const ElfW(Phdr)& dynamic : segments) {
    if (dynamic.p_type != PT_DYNAMIC || dynamic.p_offset + dynamic.p_filesz > library.size())
      continue;
    for (const Field& field : fields) {
      for (uint64_t at = dynamic.p_offset; at + sizeof(ElfW(Dyn)) <= dynamic.p_offset + dynamic.p_filesz;
           at += sizeof(ElfW(Dyn))) {
        ElfW(Dyn) entry;
        std::memcpy(&entry, library.data() + at, sizeof entry);
        if (entry.d_tag == DT_NULL) break;
        if (entry.d_tag != field.tag) continue;
        entry.d_un.d_ptr = kFarAway;
        ForgedLibrary forged{field.name, library};
        std::memcpy(forged.bytes.data() + at, &entry, sizeof entry);
        forgeries.push_back(std::move(forged));
        break;
      }
    }
  }
  // A loadable segment after the first, one that does not hold the dynamic table (the headers'
  // own check refuses that move), mapped at the start of the first, its address still matching
  // its file offset within a page as the loader demands.
  auto holdsDynamic = [&](const ElfW(Phdr)& load) {
    for (const ElfW(Phdr)& dynamic : segments)
      if (dynamic.p_type == PT_DYNAMIC && dynamic.p_vaddr >= load.p_vaddr &&
          dynamic.p_vaddr < load.p_vaddr + load.p_memsz)
        return true;
    return false;
  };
  int loads = 0;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (segments[i].p_type != PT_LOAD || ++loads < 2 || holdsDynamic(segments[i])) continue;
    ElfW(Phdr) moved = segments[i];
    moved.p_vaddr = moved.p_paddr = moved.p_align > 1 ? moved.p_offset % moved.p_align : 0;
    ForgedLibrary forged{"load-overlap", library};
    std::memcpy(forged.bytes.data() + header.e_phoff + i * sizeof moved, &moved, sizeof moved);
    forgeries.push_back(std::move(forged));
    break;
  }
  return forgeries;
}

// Flips bit `bit` of the first byte of the first dynamic entry of `library` tagged `tag`. Two
// flips the loader takes without a word: DT_PLTREL bit 3 (it then leaves the PLT unrelocated)
// and DT_INIT_ARRAY bit 6 (the library's constructors never run). False without such an entry.
inline bool FlipDynamicTag(std::vector<uint8_t>& library, ElfW(Sxword) tag, int bit) {
  ElfW(Ehdr) header;
  if (library.size() < sizeof header) return false;
  std::memcpy(&header, library.data(), sizeof header);
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    const uint64_t at = header.e_phoff + uint64_t(i) * sizeof segment;
    if (at + sizeof segment > library.size()) return false;
    std::memcpy(&segment, library.data() + at, sizeof segment);
    if (segment.p_type != PT_DYNAMIC) continue;
    for (uint64_t entry = segment.p_offset;
         entry + sizeof(ElfW(Dyn)) <= segment.p_offset + segment.p_filesz &&
         entry + sizeof(ElfW(Dyn)) <= library.size();
         entry += sizeof(ElfW(Dyn))) {
      ElfW(Dyn) dyn;
      std::memcpy(&dyn, library.data() + entry, sizeof dyn);
      if (dyn.d_tag == DT_NULL) return false;
      if (dyn.d_tag != tag) continue;
      library[entry] ^= uint8_t(1u << bit);
      return true;
    }
  }
  return false;
}

// Keeps only the first `kept` bytes of the file part of `library`'s read-only data segment (the
// loadable segment after the code, neither writable nor executable), as one flipped bit of its
// p_filesz does: the loader zero-fills the rest, and the library loads and runs with its
// constant data, its texts among them, made NUL bytes. False without such a segment or when it
// is no longer than that.
inline bool CutReadOnlyData(std::vector<uint8_t>& library, uint64_t kept) {
  ElfW(Ehdr) header;
  if (library.size() < sizeof header) return false;
  std::memcpy(&header, library.data(), sizeof header);
  bool afterCode = false;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    const uint64_t at = header.e_phoff + uint64_t(i) * sizeof segment;
    if (at + sizeof segment > library.size()) return false;
    std::memcpy(&segment, library.data() + at, sizeof segment);
    if (segment.p_type != PT_LOAD) continue;
    if ((segment.p_flags & PF_X) != 0) {
      afterCode = true;
      continue;
    }
    if (!afterCode || segment.p_flags != PF_R) continue;
    if (segment.p_filesz <= kept) return false;
    segment.p_filesz = kept;
    std::memcpy(library.data() + at, &segment, sizeof segment);
    return true;
  }
  return false;
}

// Damages what the loader reads when it resolves `name` in `library`, leaving every header,
// every table address and every other name sound: "gnu-hash-wild" points the name's hash
// bucket at a symbol far past the table (its Bloom filter bits set, so the bucket is read),
// "symtab-name-wild" puts the name's symbol's name far past the string table. Resolving that
// name then reads outside the library and ends the process; loading the library does not.
// False when the library lacks the tables or the name.
inline bool DamageNameLookup(std::vector<uint8_t>& library, const std::string& how,
                             const std::string& name) {
  ElfW(Ehdr) header;
  if (library.size() < sizeof header) return false;
  std::memcpy(&header, library.data(), sizeof header);
  std::vector<ElfW(Phdr)> segments;
  for (uint16_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    const uint64_t at = header.e_phoff + uint64_t(i) * sizeof segment;
    if (at + sizeof segment > library.size()) return false;
    std::memcpy(&segment, library.data() + at, sizeof segment);
    segments.push_back(segment);
  }
  // The file offset of an address in a loaded segment's file part; 0 when none holds it.
  auto offsetOf = [&](ElfW(Addr) address) -> uint64_t {
    for (const ElfW(Phdr)& s : segments)
      if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz)
        return address - s.p_vaddr + s.p_offset;
    return 0;
  };
  ElfW(Addr) gnuHash = 0, symtab = 0, strtab = 0;
  for (const ElfW(Phdr)& dynamic : segments) {
    if (dynamic.p_type != PT_DYNAMIC) continue;
    for (uint64_t at = dynamic.p_offset;
         at + sizeof(ElfW(Dyn)) <= dynamic.p_offset + dynamic.p_filesz &&
         at + sizeof(ElfW(Dyn)) <= library.size();
         at += sizeof(ElfW(Dyn))) {
      ElfW(Dyn) entry;
      std::memcpy(&entry, library.data() + at, sizeof entry);
      if (entry.d_tag == DT_NULL) break;
      if (entry.d_tag == DT_GNU_HASH) gnuHash = entry.d_un.d_ptr;
      if (entry.d_tag == DT_SYMTAB) symtab = entry.d_un.d_ptr;
      if (entry.d_tag == DT_STRTAB) strtab = entry.d_un.d_ptr;
    }
  }
  if (how == "gnu-hash-wild") {
    const uint64_t table = offsetOf(gnuHash);
    if (!table || table + 16 > library.size()) return false;
    uint32_t words[4];  // buckets, first hashed symbol, Bloom words, Bloom shift
    std::memcpy(words, library.data() + table, sizeof words);
    constexpr uint32_t kBits = 8 * sizeof(ElfW(Addr));
    const uint64_t bloom = table + 16, buckets = bloom + uint64_t(words[2]) * (kBits / 8);
    if (words[0] == 0 || words[2] == 0 || buckets + uint64_t(words[0]) * 4 > library.size())
      return false;
    uint32_t hash = 5381;
    for (const unsigned char c : name) hash = hash * 33 + c;
    ElfW(Addr) word;
    const uint64_t wordAt = bloom + uint64_t((hash / kBits) % words[2]) * (kBits / 8);
    std::memcpy(&word, library.data() + wordAt, sizeof word);
    word |= ElfW(Addr)(1) << (hash % kBits);
    word |= ElfW(Addr)(1) << ((hash >> words[3]) % kBits);
    std::memcpy(library.data() + wordAt, &word, sizeof word);
    const uint32_t wild = 0x7FFFFFF0u;
    std::memcpy(library.data() + buckets + 4 * uint64_t(hash % words[0]), &wild, 4);
    return true;
  }
  if (how != "symtab-name-wild") return false;
  // The symbol table runs up to the string table, which follows it in every library the build
  // links.
  const uint64_t symbols = offsetOf(symtab), strings = offsetOf(strtab);
  if (!symbols || strings <= symbols || strings > library.size()) return false;
  for (uint64_t at = symbols; at + sizeof(ElfW(Sym)) <= strings; at += sizeof(ElfW(Sym))) {
    ElfW(Sym) symbol;
    std::memcpy(&symbol, library.data() + at, sizeof symbol);
    const uint64_t text = strings + symbol.st_name;
    if (text + name.size() >= library.size() ||
        std::memcmp(library.data() + text, name.c_str(), name.size() + 1) != 0)
      continue;
    symbol.st_name = 0x7FFFFFF0u;
    std::memcpy(library.data() + at, &symbol, sizeof symbol);
    return true;
  }
  return false;
}

}  // namespace nivalo::testing_support
