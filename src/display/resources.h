// Bitmap resources compiled into the program: a module is a table of (id, type, bytes).
// Surface::LoadResource finds its data here the way the device finds it in the program file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nivalo {

// Resource types; 0 passed to Surface::LoadResource also means a bitmap.
constexpr uint32_t RT_BITMAP = 2;
constexpr uint32_t RT_RCDATA = 10;

// The program icon, also kept as a bitmap.
constexpr uint32_t IDB_PROGRAM_ICON = 101;

struct ResourceEntry {
  uint32_t id = 0;
  uint32_t type = 0;
  std::vector<uint8_t> data;  // a bitmap resource starts with its info header
};

struct ResourceModule {
  std::vector<ResourceEntry> entries;
};

// The program's own module (the module handle passed for "the program file").
const ResourceModule* ProgramModule();

// The entry of `id` and `type` in `module`, or null.
const ResourceEntry* FindModuleResource(const void* module, uint32_t id, uint32_t type);

}  // namespace nivalo
