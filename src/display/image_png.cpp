// PNG decoding through libpng (the system's version), from memory or as a file is read, into 565
// pixels.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "display/image_loader.h"
#include "display/surface.h"

namespace nivalo {

namespace {

// The image's bytes, in memory (`data`) or read from `file` as the decoder asks for them; `size`
// is how many there are.
struct PngSource {
  const uint8_t* data;
  FILE* file;
  size_t size;
  size_t position;
};

constexpr uint64_t kDeflateMostBytesPerByte = 1032;

void ReadFromSource(png_structp png, png_bytep out, png_size_t count) {
  auto* reader = static_cast<PngSource*>(png_get_io_ptr(png));
  if (count == 0) return;
  if (count > reader->size - reader->position) png_error(png, "Read Error");
  // A file cut while it is read ends short: a damaged image.
  if (reader->file) {
    if (std::fread(out, 1, count, reader->file) != count) png_error(png, "Read Error");
  } else {
    std::memcpy(out, reader->data + reader->position, count);
  }
  reader->position += count;
}

// libpng's own handlers print to stderr; a damaged image is reported by status only.
void OnPngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnPngWarning(png_structp, png_const_charp) {}

// Everything a longjmp may cut short lives here, outside the frame that calls setjmp.
struct PngJob {
  png_structp png = nullptr;
  png_infop info = nullptr;
  png_infop endInfo = nullptr;
  PngSource reader{};
  uint32_t flags = 0;
  Surface* surface = nullptr;
  DecodeTarget target;
  std::vector<uint8_t> row;
};

HRESULT RunPng(PngJob& job) {
  if (setjmp(png_jmpbuf(job.png))) return GFX_E_BAD_IMAGE;
  png_structp png = job.png;
  png_infop info = job.info;
  png_set_read_fn(png, &job.reader, ReadFromSource);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colourType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || interlace != PNG_INTERLACE_NONE) return GFX_E_BAD_IMAGE;
  // The rows (a filter byte and the samples each) are deflated into the IDAT chunks, which lie
  // in what is left of the file. Deflate gives at most 1032 bytes for each byte it reads: a
  // header that claims more rows than that is forged or cut, and is refused before the
  // surface for it is made.
  const uint64_t rawBytes = uint64_t(height) * (1 + uint64_t(png_get_rowbytes(png, info)));
  if (rawBytes > kDeflateMostBytesPerByte * uint64_t(job.reader.size - job.reader.position)) {
    return GFX_E_BAD_IMAGE;
  }

  png_set_strip_16(png);
  png_set_packing(png);
  if ((colourType == PNG_COLOR_TYPE_PALETTE && bitDepth <= 8) ||
      (colourType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) ||
      png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_expand(png);
  }
  if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
    png_set_gray_to_rgb(png);
  }
  png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  // Every row must now be red, green, blue, alpha bytes.
  if (png_get_rowbytes(png, info) != size_t(width) * 4 || png_get_channels(png, info) != 4 ||
      png_get_bit_depth(png, info) != 8) {
    return GFX_E_BAD_IMAGE;
  }

  const int32_t w = static_cast<int32_t>(width), h = static_cast<int32_t>(height);
  if (HRESULT hr = job.target.Begin(job.surface, job.flags | SURFACE_CLEAR, w, h); hr != GFX_OK) {
    return hr;
  }
  job.row.resize(size_t(width) * 4);
  const bool alphaAsGrey = job.flags & SURFACE_ALPHA_AS_GREY;
  for (int32_t y = 0; y < h; ++y) {
    png_read_row(png, job.row.data(), nullptr);
    const uint8_t* p = job.row.data();
    for (int32_t x = 0; x < w; ++x, p += 4) {
      job.target.Put(x, y, alphaAsGrey ? PackRgb565(p[3], p[3], p[3]) : PackRgb565(p[0], p[1], p[2]));
    }
  }
  return GFX_OK;
}

HRESULT DecodePngSource(uint32_t flags, Surface* surface, const PngSource& source) {
  PngJob job;
  job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
  if (!job.png) return GFX_E_OUTOFMEMORY;
  job.info = png_create_info_struct(job.png);
  job.endInfo = job.info ? png_create_info_struct(job.png) : nullptr;
  HRESULT hr = GFX_E_OUTOFMEMORY;
  if (job.info && job.endInfo) {
    job.reader = source;
    job.flags = flags;
    job.surface = surface;
    hr = RunPng(job);
    const HRESULT unlocked = job.target.End();
    if (hr == GFX_OK) hr = unlocked;
  }
  png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr,
                          job.endInfo ? &job.endInfo : nullptr);
  return hr;
}

}  // namespace

HRESULT DecodePng(uint32_t flags, Surface* surface, const uint8_t* data, size_t size) {
  if (!data || size == 0) return GFX_E_INVALIDARG;
  return DecodePngSource(flags, surface, {data, nullptr, size, 0});
}

HRESULT DecodePngFile(uint32_t flags, Surface* surface, FILE* file, size_t size) {
  if (!file || size == 0) return GFX_E_INVALIDARG;
  return DecodePngSource(flags, surface, {nullptr, file, size, 0});
}

}  // namespace nivalo
