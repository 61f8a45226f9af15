// Minimal PNG reading and writing of 8-bit RGB images (snapshots and test goldens).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct RgbImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> rgb;  // width * height * 3, rows top to bottom
};

// Writes an RGB PNG to a native path; false on any failure.
bool WritePngRgb(const std::string& nativePath, const RgbImage& image);
// Reads a PNG (any colour type, converted to 8-bit RGB, alpha dropped); false on failure.
bool ReadPngRgb(const std::string& nativePath, RgbImage& image);

// 565 pixel to 8-bit channels, each widened by repeating its top bits.
inline void Rgb565ToRgb(uint16_t p, uint8_t* out) {
  uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
  out[0] = static_cast<uint8_t>((r << 3) | (r >> 2));
  out[1] = static_cast<uint8_t>((g << 2) | (g >> 4));
  out[2] = static_cast<uint8_t>((b << 3) | (b >> 2));
}

}  // namespace platform
