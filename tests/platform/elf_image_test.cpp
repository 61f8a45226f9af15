// A library is checked against its own ELF headers before it is mapped: one cut short, or whose
// dynamic segment lies outside what is mapped, is refused with its name, where the loader would
// die of a bus error or a segmentation fault; one for another machine is named as such, where the
// loader would say the file is not there.
#include "platform/elf_image.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <link.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/dynamic_library.h"
#include "platform/files.h"
#include "support/temp_folder.h"

namespace platform {
namespace {

using nivalo::testing_support::TempFolder;
using Bytes = std::vector<uint8_t>;
// A sanitizer build's test program is larger than any plug-in.
constexpr FileBound kTestProgram{"a test program", int64_t(1) << 30};

// The machine this test program, and so every library it may load, is built for.
uint16_t OwnMachine() {
  static const uint16_t machine = [] {
    Bytes self;
    EXPECT_TRUE(ReadWholeFile(DevicePath("/proc/self/exe"), self, kTestProgram));
    ElfW(Ehdr) header{};
    if (self.size() >= sizeof header) std::memcpy(&header, self.data(), sizeof header);
    return header.e_machine;
  }();
  return machine;
}

TEST(ElfImage, ALibraryCutShortIsRefusedWithItsNameAndTheWholeOneLoads) {
  Bytes library;
  ASSERT_TRUE(ReadWholeFile(DevicePath(NIVALO_PROGRAM_DIR "/Plugins/Herald/Herald.so"), library, bound::kPlugInLibrary));
  TempFolder folder;
  {
    folder.WriteFile("Whole.so", std::string(library.begin(), library.end()));
    DynamicLibrary whole;
    ASSERT_TRUE(whole.Load(folder.device() + u"Whole.so")) << whole.Error();
    EXPECT_NE(whole.Symbol("pluginPreInitMethod"), nullptr);
  }
  // Where the file bytes of its loadable segments end: past that lie only the section headers
  // and whatever debug information the build kept, which the loader never reads.
  ElfW(Ehdr) header;
  ASSERT_GE(library.size(), sizeof header);
  std::memcpy(&header, library.data(), sizeof header);
  size_t loadedEnd = 0;
  for (size_t i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment;
    const size_t at = header.e_phoff + i * sizeof segment;
    ASSERT_LE(at + sizeof segment, library.size());
    std::memcpy(&segment, library.data() + at, sizeof segment);
    if (segment.p_type == PT_LOAD)
      loadedEnd = std::max<size_t>(loadedEnd, segment.p_offset + segment.p_filesz);
  }
  ASSERT_GT(loadedEnd, 0u);
  // 1 %: the program headers are cut; the rest: the loadable segments are.
  for (int percent : {1, 10, 50, 70}) {
    SCOPED_TRACE(percent);
    const std::string name = "Cut" + std::to_string(percent) + ".so";
    folder.WriteFile(name, std::string(library.begin(), library.begin() + loadedEnd * percent / 100));
    DynamicLibrary cut;
    EXPECT_FALSE(cut.Load(folder.device() + std::u16string(name.begin(), name.end())));
    EXPECT_FALSE(cut.IsLoaded());
    EXPECT_EQ(cut.Error().rfind(folder.Path(name) + ": cut short: ", 0), 0u) << cut.Error();
  }
}

// The headers of a real library, changed in place: each forged copy is refused with its name and
// why, and the unchanged one still loads.
TEST(ElfImage, AForgedLibraryIsRefusedWithItsNameBeforeTheLoaderReadsIt) {
  Bytes library;
  ASSERT_TRUE(ReadWholeFile(DevicePath(NIVALO_PROGRAM_DIR "/Plugins/Herald/Herald.so"), library, bound::kPlugInLibrary));
  ElfW(Ehdr) header;
  ASSERT_GE(library.size(), sizeof header);
  std::memcpy(&header, library.data(), sizeof header);
  ASSERT_LE(header.e_phoff + header.e_phnum * sizeof(ElfW(Phdr)), library.size());
  auto dynamicAt = [&]() -> size_t {
    for (size_t i = 0; i < header.e_phnum; ++i) {
      ElfW(Phdr) segment;
      const size_t at = header.e_phoff + i * sizeof segment;
      std::memcpy(&segment, library.data() + at, sizeof segment);
      if (segment.p_type == PT_DYNAMIC) return at;
    }
    return 0;
  }();
  ASSERT_NE(dynamicAt, 0u);
  struct Case {
    const char* name;
    size_t at;  // where the forged field lies
    uint64_t value;
    size_t width;
    const char* reason;
  };
  const uint16_t otherMachine = header.e_machine == EM_X86_64 ? EM_AARCH64 : EM_X86_64;
  const Case cases[] = {
      {"dynamic segment mapped far past the loaded ones", dynamicAt + offsetof(ElfW(Phdr), p_vaddr),
       0x40000000, sizeof(ElfW(Addr)), "damaged: "},
      {"dynamic segment past the end of the file", dynamicAt + offsetof(ElfW(Phdr), p_offset),
       library.size(), sizeof(ElfW(Off)), "damaged: "},
      {"another machine", offsetof(ElfW(Ehdr), e_machine), otherMachine, 2,
       "built for another machine: "},
      {"another class", EI_CLASS, sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64, 1,
       "built for another machine: "},
      {"another byte order", EI_DATA,
       __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2MSB : ELFDATA2LSB, 1,
       "built for another machine: "},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes forged = library;
    std::memcpy(forged.data() + c.at, &c.value, c.width);  // this machine's byte order
    folder.WriteFile("Forged.so", std::string(forged.begin(), forged.end()));
    DynamicLibrary plugin;
    EXPECT_FALSE(plugin.Load(folder.device() + u"Forged.so"));
    EXPECT_FALSE(plugin.IsLoaded());
    EXPECT_EQ(plugin.Error().rfind(folder.Path("Forged.so") + ": " + c.reason, 0), 0u)
        << plugin.Error();
  }
  folder.WriteFile("Whole.so", std::string(library.begin(), library.end()));
  DynamicLibrary whole;
  EXPECT_TRUE(whole.Load(folder.device() + u"Whole.so")) << whole.Error();
}

// A library of one loadable segment, made field by field for this machine's class.
struct Library {
  ElfW(Ehdr) header{};
  std::vector<ElfW(Phdr)> segments;
  size_t size = 4096;

  Library() {
    std::memcpy(header.e_ident, ELFMAG, SELFMAG);
    header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
    header.e_ident[EI_DATA] = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;
    header.e_ident[EI_VERSION] = EV_CURRENT;
    header.e_type = ET_DYN;
    header.e_machine = OwnMachine();
    header.e_version = EV_CURRENT;
    header.e_ehsize = sizeof header;
    header.e_phoff = sizeof header;
    header.e_phentsize = sizeof(ElfW(Phdr));
    ElfW(Phdr) load{};
    load.p_type = PT_LOAD;
    load.p_offset = 0;
    load.p_filesz = load.p_memsz = 4096;
    segments.push_back(load);
  }
  // A dynamic segment of 64 bytes at byte 1024, mapped there too.
  ElfW(Phdr)& AddDynamic() {
    ElfW(Phdr) entries{};
    entries.p_type = PT_DYNAMIC;
    entries.p_offset = entries.p_vaddr = 1024;
    entries.p_filesz = entries.p_memsz = 64;
    segments.push_back(entries);
    return segments.back();
  }
  Bytes File() {
    header.e_phnum = uint16_t(segments.size());
    Bytes file(size, 0);
    std::memcpy(file.data(), &header, std::min(sizeof header, size));
    for (size_t i = 0; i < segments.size(); ++i) {
      const size_t at = header.e_phoff + i * sizeof(ElfW(Phdr));
      if (at <= size && sizeof(ElfW(Phdr)) <= size - at) std::memcpy(file.data() + at, &segments[i], sizeof(ElfW(Phdr)));
    }
    return file;
  }
};

TEST(ElfImage, TheHeadersMustLieInTheFileAndEveryLoadableSegmentToo) {
  struct Case {
    const char* name;
    void (*change)(Library&);
    bool refused;
  };
  const Case cases[] = {
      {"whole", [](Library&) {}, false},
      {"segment ends at the file's end", [](Library& l) { l.segments[0].p_offset = 96; l.segments[0].p_filesz = 4000; }, false},
      {"segment one byte past the end", [](Library& l) { l.segments[0].p_filesz = 4097; }, true},
      {"segment starts past the end", [](Library& l) { l.segments[0].p_offset = 8192; l.segments[0].p_filesz = 0; }, true},
      {"offset and size wrap around",
       [](Library& l) { l.segments[0].p_offset = 16; l.segments[0].p_filesz = ~ElfW(Off)(0) - 8; }, true},
      {"second segment past the end",
       [](Library& l) { l.segments.push_back(l.segments[0]); l.segments[1].p_offset = 4000; }, true},
      {"what is not loaded may lie anywhere",
       [](Library& l) { l.segments.push_back(l.segments[0]); l.segments[1].p_type = PT_NOTE; l.segments[1].p_offset = 1 << 20; }, false},
      {"program headers past the end", [](Library& l) { l.header.e_phoff = 4090; }, true},
      {"program headers wrap around", [](Library& l) { l.header.e_phoff = ~ElfW(Off)(0) - 16; }, true},
      {"more program headers than the file holds", [](Library& l) { l.segments.resize(80, l.segments[0]); }, true},
      {"only the ELF header", [](Library& l) { l.size = sizeof l.header; }, true},
      // Refused by the loader from the header alone, before it maps anything.
      {"shorter than an ELF header", [](Library& l) { l.size = 20; l.segments[0].p_filesz = 1 << 20; }, false},
      {"no ELF file", [](Library& l) { l.header.e_ident[EI_MAG1] = 'X'; l.segments[0].p_filesz = 1 << 20; }, false},
      {"other program header size", [](Library& l) { l.header.e_phentsize = 32; l.segments[0].p_filesz = 1 << 20; }, false},
      // The loader would pass over it as if it were not there.
      {"other class", [](Library& l) { l.header.e_ident[EI_CLASS] = sizeof(void*) == 8 ? ELFCLASS32 : ELFCLASS64; }, true},
      {"other byte order", [](Library& l) { l.header.e_ident[EI_DATA] ^= ELFDATA2LSB ^ ELFDATA2MSB; }, true},
      {"other machine", [](Library& l) { l.header.e_machine ^= 1; }, true},
      // The loader reads the dynamic entries where they are mapped.
      {"dynamic segment inside the loaded one", [](Library& l) { l.AddDynamic(); }, false},
      {"dynamic segment ends where the loaded one does", [](Library& l) { l.AddDynamic().p_vaddr = 4096 - 64; }, false},
      {"dynamic segment inside the second loaded one",
       [](Library& l) {
         l.segments.push_back(l.segments[0]);
         l.segments[1].p_vaddr = 1 << 20;
         l.AddDynamic().p_vaddr = (1 << 20) + 100;
       },
       false},
      {"dynamic segment mapped far away", [](Library& l) { l.AddDynamic().p_vaddr = 0x40000000; }, true},
      {"dynamic segment overhangs the loaded one", [](Library& l) { l.AddDynamic().p_vaddr = 4096 - 32; }, true},
      {"dynamic segment mapped before the loaded one",
       [](Library& l) { l.segments[0].p_vaddr = 8192; l.AddDynamic(); }, true},
      {"dynamic segment wraps around",
       [](Library& l) { l.AddDynamic().p_memsz = ~ElfW(Xword)(0) - 512; }, true},
      {"dynamic segment past the end of the file", [](Library& l) { l.AddDynamic().p_offset = 4090; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Library library;
    c.change(library);
    const Bytes file = library.File();
    const std::string fault = ElfImageFault(file.data(), file.size());
    EXPECT_EQ(!fault.empty(), c.refused) << fault;
  }
  EXPECT_EQ(ElfImageFault(nullptr, 0), "");
}

}  // namespace
}  // namespace platform
