#include "text3d_fixture.h"

#include <cstring>
#include <filesystem>

#include "support/golden.h"

namespace nivalo {

std::vector<uint16_t> ReadView(const PixelView& v) {
  std::vector<uint16_t> out;
  out.reserve(size_t(v.width) * v.height);
  for (int32_t y = 0; y < v.height; ++y)
    for (int32_t x = 0; x < v.width; ++x) {
      uint16_t p;
      std::memcpy(&p, v.bits + int64_t(y) * v.yStep + int64_t(x) * v.xStep, 2);
      out.push_back(p);
    }
  return out;
}

::testing::AssertionResult MatchesGolden(const std::string& name, const PixelView& view) {
  return testing_support::MatchesGolden(name, view.width, view.height, ReadView(view));
}

std::string DejaVuSansPath() {
  const std::string inProgram = std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf";
  if (std::filesystem::exists(inProgram)) return inProgram;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

}  // namespace nivalo
