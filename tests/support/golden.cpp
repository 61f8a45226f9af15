/*
 * Compares a rendered RGB image with a stored PNG and turns the outcome into a gtest assertion
 * result. The RGB565 overload only converts its pixels and passes them to the RGB one, which
 * either rewrites the golden or reads it, checks the size and then counts differing pixels. Images
 * go to the failure folder only on a size or pixel mismatch.
 */
#include "support/golden.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace nivalo {

namespace testing_support {

namespace {

// Only the exact value "1" switches to writing; an unset variable, "0" or "true" leaves the
// comparison on.
bool UpdateRequested() {
  const char* v = std::getenv("NIVALO_UPDATE_GOLDEN");
  return v && std::string_view(v) == "1";
}

// Both images must have the same size: the loop is bounded by the golden's bytes and indexes the
// actual image with the same offsets.
platform::RgbImage DiffImage(const platform::RgbImage& actual, const platform::RgbImage& expected) {
  platform::RgbImage diff = expected;
  for (size_t i = 0; i + 2 < diff.rgb.size(); i += 3) {
    const bool differs = actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
                         actual.rgb[i + 2] != expected.rgb[i + 2];
    if (differs) {
      diff.rgb[i] = 255;
      diff.rgb[i + 1] = 0;
      diff.rgb[i + 2] = 0;
    } else {
      // Dividing the sum of three channels by 9 gives a third of their mean, so white (765 / 9)
      // becomes 85 and the full red stands out.
      const uint8_t grey = uint8_t((expected.rgb[i] + expected.rgb[i + 1] + expected.rgb[i + 2]) / 9);
      diff.rgb[i] = diff.rgb[i + 1] = diff.rgb[i + 2] = grey;
    }
  }
  return diff;
}

}  // namespace

std::string GoldenPath(const std::string& name) {
  return std::string(NIVALO_SOURCE_DIR) + "/tests/golden/" + name + ".png";
}

std::string GoldenFailureFolder() {
  // The error_code overloads report a failure without throwing, so the caller still gets to return
  // its assertion result.
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::current_path(ec) / "golden-failures";
  std::filesystem::create_directories(dir, ec);
  return dir.string() + "/";
}

::testing::AssertionResult MatchesGolden(const std::string& name, const platform::RgbImage& actual) {
  const std::string path = GoldenPath(name);
  if (UpdateRequested()) {
    if (!platform::WritePngRgb(path, actual))
      return ::testing::AssertionFailure() << "cannot write the golden " << path;
    return ::testing::AssertionSuccess() << "wrote the golden " << path;
  }
  platform::RgbImage expected;
  if (!platform::ReadPngRgb(path, expected))
    return ::testing::AssertionFailure()
           << "golden " << path << " is missing or unreadable; run the test with "
           << "NIVALO_UPDATE_GOLDEN=1 to write it, then review and commit it";
  // This must come before the pixel loop, which uses one index for both images.
  if (expected.width != actual.width || expected.height != actual.height) {
    const std::string out = GoldenFailureFolder() + name + ".actual.png";
    platform::WritePngRgb(out, actual);
    return ::testing::AssertionFailure() << name << ": the image is " << actual.width << "x"
                                         << actual.height << ", the golden " << expected.width
                                         << "x" << expected.height << "; wrote " << out;
  }
  int differing = 0;
  size_t first = 0;
  for (size_t p = 0; p * 3 < actual.rgb.size(); ++p) {
    const size_t i = p * 3;
    if (actual.rgb[i] != expected.rgb[i] || actual.rgb[i + 1] != expected.rgb[i + 1] ||
        actual.rgb[i + 2] != expected.rgb[i + 2]) {
      // The post-increment makes the test true for the first difference only, so first keeps the
      // lowest pixel index.
      if (differing++ == 0) first = p;
    }
  }
  if (differing == 0) return ::testing::AssertionSuccess();
  const std::string base = GoldenFailureFolder() + name;
  platform::WritePngRgb(base + ".actual.png", actual);
  platform::WritePngRgb(base + ".expected.png", expected);
  platform::WritePngRgb(base + ".diff.png", DiffImage(actual, expected));
  const size_t i = first * 3;
  char colours[96];
  std::snprintf(colours, sizeof colours, "actual #%02X%02X%02X, golden #%02X%02X%02X", actual.rgb[i],
                actual.rgb[i + 1], actual.rgb[i + 2], expected.rgb[i], expected.rgb[i + 1],
                expected.rgb[i + 2]);
  // The index becomes column and row: pixel 500 of an image 240 wide is at (20, 2).
  return ::testing::AssertionFailure()
         << name << ": " << differing << " pixels differ from " << path << ", the first at ("
         << first % size_t(actual.width) << ", " << first / size_t(actual.width) << "): " << colours
         << "; wrote " << base << ".actual.png, .expected.png and .diff.png";
}

::testing::AssertionResult MatchesGolden(const std::string& name, int32_t width, int32_t height,
                                         const std::vector<uint16_t>& pixels) {
  platform::RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb.resize(size_t(width) * size_t(height) * 3);
  // Surplus pixels are ignored, and with too few the rest of the image stays zero, which is black.
  for (size_t p = 0; p < size_t(width) * size_t(height) && p < pixels.size(); ++p)
    platform::Rgb565ToRgb(pixels[p], &image.rgb[p * 3]);
  return MatchesGolden(name, image);
}

}  // namespace testing_support

}  // namespace nivalo
