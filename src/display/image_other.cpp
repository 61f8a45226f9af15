// Formats other than PNG and BMP (JPEG and GIF) through stb_image, in place of the device's
// image decompression library. Transparent pixels take the surface's colour key, as the
// device library's transparent-colour override does.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_JPEG
#define STBI_ONLY_GIF
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
// Zeroed allocations: a JPEG may use a Huffman table it never defined, which the decoder would
// read from uninitialised memory; zeroed, such a table matches no code and the decode fails.
#include <cstdlib>
#define STBI_MALLOC(size) std::calloc(1, size)
#define STBI_REALLOC(p, size) std::realloc(p, size)
#define STBI_FREE(p) std::free(p)
// stb_image 2.27 may use more bits of a scan than its data held once a marker has ended it, and
// its next refill then shifts a zero byte by more than 31 bits: undefined behaviour, though only
// zeros would come in. Its refill is routed through RefillJpegBits below, which past the marker
// counts the zero bits in without shifting. The header's definition keeps its body under another
// name (the pasted token tells its parameter list from its calls, all on `j` or `z`: a call on
// any other name would not compile).
template <typename Jpeg>
static void RefillJpegBits(Jpeg* j);
#define stbi__grow_buffer_unsafe(arg) NIVALO_STBI_REFILL_##arg)
#define NIVALO_STBI_REFILL_stbi__jpeg StbiRefillJpegBits(stbi__jpeg
#define NIVALO_STBI_REFILL_j RefillJpegBits(j
#define NIVALO_STBI_REFILL_z RefillJpegBits(z
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
#undef stbi__grow_buffer_unsafe
#undef NIVALO_STBI_REFILL_stbi__jpeg
#undef NIVALO_STBI_REFILL_j
#undef NIVALO_STBI_REFILL_z

// What the header's refill does once a marker has ended the scan's data (it takes in zero bytes
// until more than 24 bits are held), without the shift.
template <typename Jpeg>
static void RefillJpegBits(Jpeg* j) {
  if (!j->nomore) return StbiRefillJpegBits(j);
  while (j->code_bits <= 24) j->code_bits += 8;
}

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "display/image_loader.h"
#include "display/surface.h"

namespace nivalo {

static_assert(STBI_MAX_DIMENSIONS == kMaxImageSide);

namespace {

// stb_image 2.27 builds a Huffman table from 16 code counts without checking that they add up
// to at most 256 symbols, and writes past its size list when they do not. Wherever the bytes
// FF C4 could be read as a table marker, its tables are checked first, the way the decoder
// would read them: tables follow each other for the segment's length, and bytes past the end
// read as 0. `cost[q]` is the stream length the decoder consumes from q before it meets a bad
// table (or kNever), so each marker is checked in constant time.
//
// A segment is at most 65533 bytes long, so a cost only matters below that: costs saturate at
// kFar, which also stands for "never", and the table takes two bytes per input byte.
bool JpegHuffmanCountsFit(const uint8_t* data, size_t size) {
  constexpr uint32_t kFar = UINT16_MAX;
  std::vector<uint16_t> cost(size + 1, kFar);
  for (size_t q = size; q-- > 0;) {
    uint32_t symbols = 0;
    for (size_t i = 1; i <= 16 && q + i < size; ++i) symbols += data[q + i];
    if (symbols > 256) {
      cost[q] = 0;
    } else {
      const size_t next = q + 17 + symbols;
      if (next < size && cost[next] != kFar) cost[q] = uint16_t(std::min(17 + symbols + cost[next], kFar));
    }
  }
  for (size_t i = 0; i + 3 < size; ++i) {
    if (data[i] != 0xFF || data[i + 1] != 0xC4) continue;
    const int64_t length = (data[i + 2] << 8 | data[i + 3]) - 2;
    if (i + 4 < size && int64_t(cost[i + 4]) < length) return false;
  }
  return true;
}

// The formats this path decodes, told by their first bytes, so that anything else is refused
// before any work proportional to its size. A GIF starts with "GIF87a" or "GIF89a"; a JPEG with
// FF D8, where the decoder skips any run of FF fill bytes before the D8, not only at the start.
enum class OtherFormat { None, Gif, Jpeg };

OtherFormat Recognise(const uint8_t* data, size_t size) {
  if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0 && (data[4] == '7' || data[4] == '9') &&
      data[5] == 'a')
    return OtherFormat::Gif;
  if (size < 2 || data[0] != 0xFF) return OtherFormat::None;
  size_t i = 1;
  while (i < size && data[i] == 0xFF) ++i;
  return i < size && data[i] == 0xD8 ? OtherFormat::Jpeg : OtherFormat::None;
}

// The decoder allocates its whole canvas (four bytes a pixel, for a GIF another nine) from the
// size a header declares, before it reads any pixel data: a file of a hundred bytes can claim
// 8000 x 8000. Only the first frame of a GIF is decoded, so the decoded size is width x height,
// bounded as every image's is. A JPEG codes each 8x8 block of its fullest component in at least
// one bit, so its bytes bound its pixels too (the decoder itself would fill missing data with
// grey). A GIF's canvas may lie mostly outside its frame, in its background colour: for it only
// the bound on pixels holds.
constexpr int64_t kJpegMostPixelsPerByte = 8 * 64;

bool DeclaredSizeFits(OtherFormat format, const uint8_t* data, size_t size) {
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, static_cast<int>(size), &width, &height, &channels)) return false;
  const int64_t pixels = int64_t(width) * height;
  if (width <= 0 || height <= 0 || pixels > kMaxImagePixels) return false;
  return format != OtherFormat::Jpeg || pixels <= kJpegMostPixelsPerByte * int64_t(size);
}

}  // namespace

HRESULT DecompressOtherImage(uint32_t flags, Surface* surface, const uint8_t* data,
                             size_t size) {
  if (!data || size == 0 || size > size_t(INT_MAX)) return GFX_E_BAD_IMAGE;
  const OtherFormat format = Recognise(data, size);
  if (format == OtherFormat::None) return GFX_E_BAD_IMAGE;
  if (format == OtherFormat::Jpeg && !JpegHuffmanCountsFit(data, size)) return GFX_E_BAD_IMAGE;
  if (!DeclaredSizeFits(format, data, size)) return GFX_E_BAD_IMAGE;
  int width = 0, height = 0, channels = 0;
  std::unique_ptr<stbi_uc, void (*)(void*)> pixels(
      stbi_load_from_memory(data, static_cast<int>(size), &width, &height, &channels, 4),
      stbi_image_free);
  if (!pixels) return GFX_E_BAD_IMAGE;
  COLORREF key = 0;
  surface->GetColourKey(&key);
  const uint16_t keyPixel = ColourTo565(key);
  DecodeTarget target;
  if (HRESULT hr = target.Begin(surface, flags, width, height); hr != GFX_OK) return hr;
  const stbi_uc* p = pixels.get();
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += 4) {
      target.Put(x, y, p[3] < 128 ? keyPixel : PackRgb565(p[0], p[1], p[2]));
    }
  }
  return target.End();
}

}  // namespace nivalo
