// Style files (".skn") are outside input: any bytes must load without fault, and every style
// read back stays within the ranges the painters rely on.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mapview/map_skin.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MapSkin skin;
  skin.LoadText(std::string_view(reinterpret_cast<const char*>(data), size));
  for (uint32_t type = 0; type <= MapSkin::kLineStyleCount; ++type) {
    const LineStyle& s = skin.GetLineStyle(type);
    if (s.outerWidth > MapSkin::kMaxPenWidth || s.innerWidth > MapSkin::kMaxPenWidth ||
        s.outerColor > MapSkin::kMaxColor || s.innerColor > MapSkin::kMaxColor)
      std::abort();
  }
  for (uint32_t type = 0; type <= MapSkin::kAreaStyleCount; ++type)
    if (skin.GetAreaStyle(type).color > MapSkin::kMaxColor) std::abort();
  for (uint32_t i = 0; i < 5; ++i)
    if (skin.GetCommonColor(i) > MapSkin::kMaxColor) std::abort();
  return 0;
}
