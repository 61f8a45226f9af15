// Small image files made byte by byte (BMP) or with libpng (PNG) for the loader tests.
#pragma once
#include <png.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace nivalo {

namespace image_test {

using Bytes = std::vector<uint8_t>;

inline void Put16(Bytes& b, uint32_t v) {
  b.push_back(uint8_t(v));
  b.push_back(uint8_t(v >> 8));
}
inline void Put32(Bytes& b, uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
inline void Poke32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A BMP: info header of `headerSize` bytes (zero-filled past 40), colour table of 0xRRGGBB
// entries, then `pixels` as stored.
struct Bmp {
  Bmp(int32_t w, int32_t h, uint16_t bpp, uint32_t compression_ = 0, uint32_t header = 40,
      std::vector<uint32_t> colours = {})
      : width(w), height(h), bitsPerPixel(bpp), compression(compression_), headerSize(header),
        palette(std::move(colours)) {}
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down
  uint16_t bitsPerPixel = 8;
  uint32_t compression = 0;
  uint32_t headerSize = 40;
  std::vector<uint32_t> palette;
  int64_t coloursUsed = -1;  // -1: the palette's size
  Bytes pixels;

  Bytes Info() const {
    Bytes b;
    Put32(b, headerSize);
    Put32(b, uint32_t(width));
    Put32(b, uint32_t(height));
    Put16(b, 1);
    Put16(b, bitsPerPixel);
    Put32(b, compression);
    Put32(b, uint32_t(pixels.size()));
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, coloursUsed < 0 ? uint32_t(palette.size()) : uint32_t(coloursUsed));
    Put32(b, 0);
    b.resize(headerSize >= 40 ? headerSize : 40, 0);
    for (uint32_t c : palette) {
      b.push_back(uint8_t(c));
      b.push_back(uint8_t(c >> 8));
      b.push_back(uint8_t(c >> 16));
      b.push_back(0);
    }
    return b;
  }
  // The file form: 14-byte file header, headers, table, pixel data.
  Bytes File() const {
    const Bytes info = Info();
    Bytes b{'B', 'M'};
    Put32(b, uint32_t(14 + info.size() + pixels.size()));
    Put32(b, 0);
    Put32(b, uint32_t(14 + info.size()));
    b.insert(b.end(), info.begin(), info.end());
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
  // The resource form: info header, table, pixel data.
  Bytes Resource() const {
    Bytes b = Info();
    b.insert(b.end(), pixels.begin(), pixels.end());
    return b;
  }
};

// Uncompressed rows of `bpp` bits, stored bottom-up unless `topDown`; value(x, y) is a palette
// index, or 0xRRGGBB for 24 bits.
inline Bytes EncodeRows(int32_t w, int32_t h, int bpp, bool topDown,
                        const std::function<uint32_t(int32_t, int32_t)>& value) {
  const size_t rowBytes = ((size_t(bpp) * w + 31) >> 3) & ~size_t(3);
  Bytes out;
  for (int32_t r = 0; r < h; ++r) {
    const int32_t y = topDown ? r : h - 1 - r;
    Bytes row(rowBytes, 0);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t v = value(x, y);
      switch (bpp) {
        case 1: row[x / 8] |= uint8_t((v & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= uint8_t((v & 15) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = uint8_t(v); break;
        case 24:
          row[3 * x] = uint8_t(v);
          row[3 * x + 1] = uint8_t(v >> 8);
          row[3 * x + 2] = uint8_t(v >> 16);
          break;
        default: throw std::logic_error("depth");
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

// A PNG written by libpng: `rows` hold the packed samples of each row as libpng expects them.
struct Png {
  Png(uint32_t w, uint32_t h, int type, int depth)
      : width(w), height(h), colourType(type), bitDepth(depth) {}
  uint32_t width = 0;
  uint32_t height = 0;
  int colourType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  std::vector<uint32_t> palette;  // 0xRRGGBB
  Bytes transparency;             // tRNS for palette images
  std::vector<Bytes> rows;

  Bytes Encode() const {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
      png_destroy_write_struct(&png, &info);
      throw std::runtime_error("png write");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
          auto* o = static_cast<Bytes*>(png_get_io_ptr(p));
          o->insert(o->end(), data, data + n);
        },
        nullptr);
    png_set_IHDR(png, info, width, height, bitDepth, colourType,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> pal;
    for (uint32_t c : palette) pal.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    if (!pal.empty()) png_set_PLTE(png, info, pal.data(), int(pal.size()));
    if (!transparency.empty()) {
      png_set_tRNS(png, info, transparency.data(), int(transparency.size()), nullptr);
    }
    png_write_info(png, info);
    const int passes = interlaced ? png_set_interlace_handling(png) : 1;
    for (int pass = 0; pass < passes; ++pass) {
      for (const Bytes& row : rows) png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
  }
};

}  // namespace image_test

}  // namespace nivalo
