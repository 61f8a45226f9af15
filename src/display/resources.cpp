/*
 * Builds the program icon as a 4-bit bitmap resource in memory and finds resources by id and type.
 * BitmapFromArt turns the character art and palette into header, colour table and pixel rows,
 * appended through the Put helpers. ProgramModule wraps the result in a one-entry table, which
 * FindModuleResource can search through an untyped module pointer.
 */
#include "display/resources.h"

#include <array>
#include <string_view>

namespace nivalo {

namespace {

// The icon as character art: each character is an index into kIconPalette.
constexpr std::array<std::string_view, 16> kIconArt = {
    "0000000000000000",  //
    "0000000220000000",  //
    "0000002332000000",  //
    "0000023333200000",  //
    "0000233333320000",  //
    "0002333113332000",  //
    "0023331111333200",  //
    "0233311111133320",  //
    "0000311111130000",  //
    "0000311111130000",  //
    "0000311111130000",  //
    "0000311111130000",  //
    "0000311111130000",  //
    "0000333333330000",  //
    "0000000000000000",  //
    "0000000000000000",  //
};
// Blue, green, red, reserved: magenta (the skin's colour key), white, dark blue, orange.
constexpr uint8_t kIconPalette[4][4] = {
    {0xFF, 0x00, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0}, {0x80, 0x30, 0x10, 0}, {0x10, 0x80, 0xF0, 0}};

// Low byte first whatever the host's byte order: 40 becomes the bytes 40, 0, 0, 0.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// A 4-bit bitmap resource: info header, colour table, rows bottom-up.
std::vector<uint8_t> BitmapFromArt() {
  const int32_t w = 16, h = static_cast<int32_t>(kIconArt.size());
  // Rows are padded to 4 bytes: 16 pixels are 64 bits, (64 + 31) >> 3 is 11, and the mask gives 8.
  const uint32_t rowBytes = ((4 * w + 31) >> 3) & ~3u;
  std::vector<uint8_t> out;
  Put32(out, 40);
  Put32(out, w);
  Put32(out, h);
  Put16(out, 1);
  Put16(out, 4);
  Put32(out, 0);             // no compression
  Put32(out, rowBytes * h);  // image size
  Put32(out, 2835);
  Put32(out, 2835);
  Put32(out, 4);  // colours used
  Put32(out, 0);
  for (const auto& entry : kIconPalette) out.insert(out.end(), entry, entry + 4);
  for (int32_t y = h - 1; y >= 0; --y) {
    std::vector<uint8_t> row(rowBytes, 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint8_t index = static_cast<uint8_t>(kIconArt[y][x] - '0');
      // The left pixel of a pair takes the high half of the byte: art 2 then 3 gives 0x23.
      row[x / 2] |= (x % 2) ? index : static_cast<uint8_t>(index << 4);
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

}  // namespace

const ResourceModule* ProgramModule() {
  // Built on the first call and kept until the program ends, so pointers into it stay valid.
  static const ResourceModule module{{{IDB_PROGRAM_ICON, RT_BITMAP, BitmapFromArt()}}};
  return &module;
}

const ResourceEntry* FindModuleResource(const void* module, uint32_t id, uint32_t type) {
  if (!module) return nullptr;
  // The cast is unchecked: a non-null module has to point to a ResourceModule. The first match
  // wins.
  for (const ResourceEntry& e : static_cast<const ResourceModule*>(module)->entries) {
    if (e.id == id && e.type == type) return &e;
  }
  return nullptr;
}

}  // namespace nivalo
