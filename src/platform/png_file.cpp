/*
 * Writes and reads 8-bit RGB pictures through libpng: writing goes row by row through the classic
 * interface, whose errors come back by longjmp, reading through the simplified one, which returns
 * them.
 */
#include "platform/png_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <memory>

namespace platform {
namespace {
struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};
}  // namespace

bool WritePngRgb(const std::string& nativePath, const RgbImage& image) {
  if (image.width <= 0 || image.height <= 0 ||
      image.rgb.size() != size_t(image.width) * size_t(image.height) * 3) {
    return false;
  }
  std::unique_ptr<FILE, FileCloser> file(std::fopen(nativePath.c_str(), "wb"));
  if (!file) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // An error in any later libpng call jumps back here; png and info are set before this point and
  // not changed after it, so the cleanup sees valid values.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, info ? &info : nullptr);
    return false;
  }
  png_init_io(png, file.get());
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int32_t y = 0; y < image.height; ++y) {
    png_write_row(png, image.rgb.data() + size_t(y) * size_t(image.width) * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Rows may still sit in the stdio buffer, and the closer ignores the result of fclose, so a full
  // disk shows here.
  return std::fflush(file.get()) == 0;
}

bool ReadPngRgb(const std::string& nativePath, RgbImage& image) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, nativePath.c_str())) return false;
  img.format = PNG_FORMAT_RGB;
  // Checked before allocating: the largest picture accepted takes 16384 * 16384 * 3 = 805306368
  // bytes.
  if (img.width == 0 || img.height == 0 || img.width > 16384 || img.height > 16384) {
    png_image_free(&img);
    return false;
  }
  image.width = static_cast<int32_t>(img.width);
  image.height = static_cast<int32_t>(img.height);
  // With no background passed below, libpng blends transparent pixels onto what the buffer holds;
  // the zeros make that black.
  image.rgb.assign(PNG_IMAGE_SIZE(img), 0);
  if (!png_image_finish_read(&img, nullptr, image.rgb.data(), 0, nullptr)) {
    png_image_free(&img);
    return false;
  }
  return true;
}

}  // namespace platform
