#include "text3d_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/png_file.h"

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
  platform::RgbImage actual;
  actual.width = view.width;
  actual.height = view.height;
  for (uint16_t p : ReadView(view)) {
    uint8_t rgb[3];
    platform::Rgb565ToRgb(p, rgb);
    actual.rgb.insert(actual.rgb.end(), rgb, rgb + 3);
  }
  const std::string path = std::string(NIVALO_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  const char* update = std::getenv("NIVALO_UPDATE_GOLDEN");
  if (update && std::string(update) == "1") {
    if (!platform::WritePngRgb(path, actual)) return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess();
  }
  platform::RgbImage expected;
  if (!platform::ReadPngRgb(path, expected))
    return ::testing::AssertionFailure() << "golden " << path << " is missing or unreadable";
  if (expected.width != actual.width || expected.height != actual.height)
    return ::testing::AssertionFailure() << "size " << actual.width << "x" << actual.height
                                         << ", golden " << expected.width << "x" << expected.height;
  int differ = 0, first = -1;
  for (size_t i = 0; i < actual.rgb.size(); ++i)
    if (actual.rgb[i] != expected.rgb[i]) {
      if (first < 0) first = int(i / 3);
      ++differ;
    }
  if (differ == 0) return ::testing::AssertionSuccess();
  platform::WritePngRgb(name + ".actual.png", actual);
  return ::testing::AssertionFailure() << differ << " channel values differ from " << path
                                       << ", first at (" << first % actual.width << ", "
                                       << first / actual.width << "); wrote " << name
                                       << ".actual.png";
}

std::string DejaVuSansPath() {
  const std::string inProgram = std::string(NIVALO_PROGRAM_DIR) + "/DejaVuSans.ttf";
  if (std::filesystem::exists(inProgram)) return inProgram;
  return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
}

}  // namespace nivalo
