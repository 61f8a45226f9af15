// BMP decoding: 1, 4, 8 and 24 bits, uncompressed (bottom-up or top-down) or RLE8/RLE4.
// Every size, offset, palette index and run is checked against the data and the image.
#include <algorithm>
#include <cstdlib>

#include "display/image_loader.h"
#include "display/surface.h"

namespace nivalo {

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t kNoCompression = 0;
constexpr uint32_t kRle8 = 1;
constexpr uint32_t kRle4 = 2;

// Header facts after checking: width and rows are positive, and rows has lost the sign of the
// height, which topDown keeps.
struct BmpLayout {
  int32_t width = 0;
  int32_t rows = 0;
  bool topDown = false;
  uint32_t bitsPerPixel = 0;
  uint32_t compression = 0;
  size_t pixelsAt = 0;
  uint16_t palette[256] = {};
  uint32_t paletteSize = 0;  // entries that indexes may use
};

// Reads and checks the headers and the colour table.
HRESULT ReadLayout(const uint8_t* data, size_t size, BmpForm form, BmpLayout& out) {
  // A file has 14 bytes before the info header; the other form starts directly with it and has no
  // stored pixel offset.
  const size_t infoAt = form == BmpForm::File ? 14 : 0;
  if (size < infoAt + 40) return GFX_E_BAD_IMAGE;
  const uint32_t pixelOffset = form == BmpForm::File ? U32(data + 10) : 0;
  if (form == BmpForm::File && pixelOffset == 0) return GFX_E_BAD_IMAGE;

  const uint8_t* info = data + infoAt;
  // Headers of 40, 52, 56, 108 (V4) and 124 (V5) bytes share the first 40; the colour table
  // follows the whole header.
  const uint32_t headerSize = U32(info);
  if (headerSize < 40 || headerSize > size - infoAt) return GFX_E_BAD_IMAGE;
  const int32_t width = static_cast<int32_t>(U32(info + 4));
  const int32_t height = static_cast<int32_t>(U32(info + 8));
  out.bitsPerPixel = U16(info + 14);
  out.compression = U32(info + 16);
  const uint32_t coloursUsed = U32(info + 32);

  if (width <= 0 || width > kMaxImageSide) return GFX_E_BAD_IMAGE;
  // The lower bound also keeps the most negative 32-bit value away from std::abs, which could not
  // represent its result.
  if (height == 0 || height < -kMaxImageSide || height > kMaxImageSide) return GFX_E_BAD_IMAGE;
  out.width = width;
  out.rows = std::abs(height);
  out.topDown = height < 0;

  switch (out.bitsPerPixel) {
    case 1:
    case 4:
    case 8:
    case 24: break;
    default: return GFX_E_BAD_IMAGE;  // 16 and 32 bits (bit fields) are not supported
  }
  const bool rle = out.compression == kRle8 || out.compression == kRle4;
  if (out.compression == kRle8 && out.bitsPerPixel != 8) return GFX_E_BAD_IMAGE;
  if (out.compression == kRle4 && out.bitsPerPixel != 4) return GFX_E_BAD_IMAGE;
  if (!rle && out.compression != kNoCompression) return GFX_E_BAD_IMAGE;
  if (rle && out.topDown) return GFX_E_BAD_IMAGE;  // RLE bitmaps are bottom-up by definition

  uint64_t entries = coloursUsed;
  // A count of 0 means a full table, such as 16 entries for 4 bits. At 24 bits a stated table is
  // only skipped.
  if (out.bitsPerPixel <= 8 && entries == 0) entries = uint64_t(1) << out.bitsPerPixel;
  const uint64_t tableAt = infoAt + headerSize;
  if (tableAt + entries * 4 > size) return GFX_E_BAD_IMAGE;
  if (out.bitsPerPixel <= 8) {
    // An 8-bit image that states 300 colours uses 256 of them, but the pixels after the table are
    // still looked for behind all 300.
    out.paletteSize = static_cast<uint32_t>(std::min<uint64_t>(entries, 1u << out.bitsPerPixel));
    for (uint32_t i = 0; i < out.paletteSize; ++i) {
      const uint8_t* e = data + tableAt + 4 * i;
      // Table entries are stored blue, green, red, so the bytes are passed in reverse; 24-bit
      // pixels have the same order.
      out.palette[i] = PackRgb565(e[2], e[1], e[0]);
    }
  }
  out.pixelsAt = form == BmpForm::File ? pixelOffset : static_cast<size_t>(tableAt + entries * 4);
  if (out.pixelsAt >= size) return GFX_E_BAD_IMAGE;
  return GFX_OK;
}

HRESULT DecodeRows(const BmpLayout& bmp, const uint8_t* data, DecodeTarget& target) {
  // Rows are padded to 4 bytes: 5 pixels of 24 bits give (120 + 31) >> 3 = 18, cut down to 16 for
  // 15 bytes of data. The reads below have no bounds check of their own and rely on the size test
  // in DecodeBmp.
  const uint64_t rowBytes = ((uint64_t(bmp.bitsPerPixel) * uint64_t(bmp.width) + 31) >> 3) & ~3ull;
  for (int32_t r = 0; r < bmp.rows; ++r) {
    const uint8_t* row = data + bmp.pixelsAt + uint64_t(r) * rowBytes;
    const int32_t y = bmp.topDown ? r : bmp.rows - 1 - r;
    for (int32_t x = 0; x < bmp.width; ++x) {
      uint32_t index;
      switch (bmp.bitsPerPixel) {
        case 24: {
          const uint8_t* p = row + 3 * x;
          target.Put(x, y, PackRgb565(p[2], p[1], p[0]));
          continue;
        }
        case 8: index = row[x]; break;
        // The left pixel is in the high four bits; at 1 bit the leftmost pixel is the top bit.
        case 4: index = (row[x / 2] >> ((x % 2) ? 0 : 4)) & 0x0F; break;
        default: index = (row[x / 8] >> (7 - x % 8)) & 1; break;
      }
      // A short colour table leaves indexes without an entry; such a pixel fails the image instead
      // of showing a zero colour.
      if (index >= bmp.paletteSize) return GFX_E_BAD_IMAGE;
      target.Put(x, y, bmp.palette[index]);
    }
  }
  return GFX_OK;
}

// RLE8 and RLE4. Rows count from the bottom; pixels that fall outside the image are dropped.
// The data must end with the end-of-bitmap escape: a bitmap cut short is damaged.
HRESULT DecodeRle(const BmpLayout& bmp, const uint8_t* data, size_t size, DecodeTarget& target) {
  const bool rle4 = bmp.compression == kRle4;
  int64_t x = 0, y = 0;
  size_t p = bmp.pixelsAt;
  // Advances x even for pixels that are dropped, so runs past the right edge do not wrap. A bad
  // palette index stops the decoding.
  auto put = [&](uint32_t index) {
    if (index >= bmp.paletteSize) return false;
    target.Put(x, bmp.rows - 1 - y, bmp.palette[index]);
    ++x;
    return true;
  };
  // p never exceeds size at this point, so the unsigned subtraction cannot wrap; each branch that
  // moves p keeps it so.
  while (size - p >= 2) {
    const uint32_t count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {
      for (uint32_t i = 0; i < count; ++i) {
        // An RLE4 run alternates the two halves of the byte, high half first: count 5 with value
        // 0x12 gives 1, 2, 1, 2, 1.
        const uint32_t index = !rle4 ? value : (i % 2 ? value & 0x0F : value >> 4);
        if (!put(index)) return GFX_E_BAD_IMAGE;
      }
      continue;
    }
    switch (value) {
      case 0:  // end of line
        x = 0;
        ++y;
        break;
      case 1:  // end of bitmap
        return GFX_OK;
      // Moves right and up without drawing; the skipped pixels keep what the cleared surface
      // holds.
      case 2:  // delta
        if (size - p < 2) return GFX_E_BAD_IMAGE;
        x += data[p];
        y += data[p + 1];
        p += 2;
        break;
      default: {  // absolute run, padded to a whole number of 16-bit words
        // Five RLE4 pixels take 3 bytes, and the padding below then moves p on by 4.
        const size_t bytes = rle4 ? (value + 1) / 2 : value;
        if (size - p < bytes) return GFX_E_BAD_IMAGE;
        for (uint32_t i = 0; i < value; ++i) {
          const uint32_t index = !rle4 ? data[p + i] : (i % 2 ? data[p + i / 2] & 0x0F : data[p + i / 2] >> 4);
          if (!put(index)) return GFX_E_BAD_IMAGE;
        }
        p += bytes + (bytes & 1);
        if (p > size) return GFX_E_BAD_IMAGE;
        break;
      }
    }
  }
  // Reached when the data ends before the end-of-bitmap escape.
  return GFX_E_BAD_IMAGE;
}

}  // namespace

HRESULT DecodeBmp(uint32_t flags, Surface* surface, const uint8_t* data, size_t size,
                  BmpForm form) {
  if (!data || size == 0) return GFX_E_INVALIDARG;
  BmpLayout bmp;
  if (HRESULT hr = ReadLayout(data, size, form, bmp); hr != GFX_OK) return hr;
  const bool rle = bmp.compression == kRle8 || bmp.compression == kRle4;
  // Uncompressed rows have a known total size, checked once here. RLE data has none, so DecodeRle
  // checks each step as it reads.
  if (!rle) {
    const uint64_t rowBytes = ((uint64_t(bmp.bitsPerPixel) * uint64_t(bmp.width) + 31) >> 3) & ~3ull;
    if (bmp.pixelsAt + rowBytes * uint64_t(bmp.rows) > size) return GFX_E_BAD_IMAGE;
  }
  DecodeTarget target;
  // Begun only after the header checks, so a bad header never reaches the surface. The clear
  // matters for RLE, which may leave pixels unwritten.
  if (HRESULT hr = target.Begin(surface, flags | SURFACE_CLEAR, bmp.width, bmp.rows); hr != GFX_OK) {
    return hr;
  }
  const HRESULT hr = rle ? DecodeRle(bmp, data, size, target) : DecodeRows(bmp, data, target);
  // Called even when decoding failed, so that Begin is always matched; the decoding error takes
  // precedence over the status of End.
  const HRESULT unlocked = target.End();
  return hr != GFX_OK ? hr : unlocked;
}

}  // namespace nivalo
