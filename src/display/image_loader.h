// Decoding of image files and bitmap resources into surfaces: PNG through libpng, BMP (with
// RLE) by our own decoder, JPEG and GIF through stb_image. Pixels are stored as 565 in the
// surface's layout for the current orientation.
#pragma once
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

#include "display/graphics.h"
#include "display/pixel_view.h"

namespace nivalo {

class Surface;
struct DeviceState;

// Where a BMP keeps its headers: a file starts with the 14-byte file header, a bitmap resource
// with the info header.
enum class BmpForm { File, Resource };

// Images wider or taller than this are refused as damaged: no image of the program comes near
// it, and a forged header must not make us clear gigabytes.
constexpr int32_t kMaxImageSide = 8192;
// Nor may an image hold more pixels than this, checked before its surface is made. An image is
// drawn on a screen: the largest that screen.xml lists is 800x480 (384,000 pixels), and a skin
// image is at most a screen's picture or a strip of a control's frames. 2048x2048 holds ten
// frames of that screen, or two of a 1920x1080 one a user may add; its surface takes 8 MB.
constexpr int64_t kMaxImagePixels = int64_t(2048) * 2048;

// Signature dispatch shared by files and resources.
HRESULT DecodeImage(DeviceState* state, uint32_t flags, Surface* surface, const uint8_t* data,
                    size_t size);
HRESULT DecodeBmp(uint32_t flags, Surface* surface, const uint8_t* data, size_t size,
                  BmpForm form);
HRESULT DecodePng(uint32_t flags, Surface* surface, const uint8_t* data, size_t size);
// The same from `file`, read from where it stands as the rows are decoded; `size` is what is left
// of it.
HRESULT DecodePngFile(uint32_t flags, Surface* surface, FILE* file, size_t size);
// Every other format; the surface's colour key stands in for transparent pixels.
HRESULT DecompressOtherImage(uint32_t flags, Surface* surface, const uint8_t* data,
                             size_t size);

// A relative name is taken from the program's folder; "\..." (or "/...") and "X:\..." are used
// unchanged. GFX_E_FILE_NOT_FOUND when the result does not fit `capacity` characters.
HRESULT MakeModulePath(std::u16string* out, const char16_t* name, size_t capacity);

// 8-bit channels to 565 by truncation, as every decoder stores them.
constexpr uint16_t PackRgb565(uint32_t r, uint32_t g, uint32_t b) {
  return static_cast<uint16_t>(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | ((b & 0xFF) >> 3));
}

// A surface created for decoding and kept locked while the decoder writes into it; unlocked
// when this goes out of scope.
class DecodeTarget {
 public:
  DecodeTarget() = default;
  ~DecodeTarget();
  DecodeTarget(const DecodeTarget&) = delete;
  DecodeTarget& operator=(const DecodeTarget&) = delete;

  // Creates the surface at width x height with `flags` and locks it.
  HRESULT Begin(Surface* surface, uint32_t flags, int32_t width, int32_t height);
  HRESULT End();  // unlocks; the status of Surface::Unlock

  int32_t width() const { return view_.width; }
  int32_t height() const { return view_.height; }
  // Stores one pixel; positions outside the image are ignored.
  void Put(int64_t x, int64_t y, uint16_t value) {
    if (x < 0 || y < 0 || x >= view_.width || y >= view_.height) return;
    uint8_t* p = view_.bits + y * view_.yStep + x * view_.xStep;
    std::memcpy(p, &value, 2);
  }

 private:
  Surface* surface_ = nullptr;
  PixelView view_;
};

}  // namespace nivalo
