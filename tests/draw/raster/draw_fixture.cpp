#include <gtest/gtest.h>
#include <png.h>

#include "draw_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace nivalo {

TestCanvas::TestCanvas(int w, int h, uint16_t bg)
    : width(w), height(h), background(bg), pixels(size_t(w) * h, bg) {
  view.width = w;
  view.height = h;
  view.xStep = 2;
  view.yStep = 2 * w;
  view.bits = reinterpret_cast<uint8_t*>(pixels.data());
  view.format = PIXEL_FORMAT_565;
  canvas.Attach(view);
}

std::vector<std::string> TestCanvas::Picture(uint16_t ink) const {
  std::vector<std::string> rows;
  for (int y = 0; y < height; ++y) {
    std::string row;
    for (int x = 0; x < width; ++x) {
      uint16_t p = At(x, y);
      row += p == background ? '.' : p == ink ? '#' : '+';
    }
    rows.push_back(row);
  }
  return rows;
}

int TestCanvas::CountChanged() const {
  int n = 0;
  for (uint16_t p : pixels) n += p != background;
  return n;
}

namespace {
bool WritePng(const std::string& path, int w, int h, const std::vector<uint16_t>& px) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(size_t(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      uint16_t p = px[size_t(y) * w + x];
      uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
      row[x * 3] = uint8_t(r << 3 | r >> 2);
      row[x * 3 + 1] = uint8_t(g << 2 | g >> 4);
      row[x * 3 + 2] = uint8_t(b << 3 | b >> 2);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

bool ReadPng(const std::string& path, int* w, int* h, std::vector<uint16_t>* px) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_read_info(png, info);
  *w = int(png_get_image_width(png, info));
  *h = int(png_get_image_height(png, info));
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_palette_to_rgb(png);
  png_read_update_info(png, info);
  std::vector<uint8_t> row(png_get_rowbytes(png, info));
  px->assign(size_t(*w) * *h, 0);
  for (int y = 0; y < *h; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (int x = 0; x < *w; ++x) {
      uint32_t r = row[x * 3], g = row[x * 3 + 1], b = row[x * 3 + 2];
      (*px)[size_t(y) * *w + x] = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  std::fclose(f);
  return true;
}
}  // namespace

::testing::AssertionResult MatchesGolden(const std::string& name, const TestCanvas& c) {
  const std::string path = std::string(NIVALO_SOURCE_DIR) + "/tests/golden/" + name + ".png";
  const char* update = std::getenv("NIVALO_UPDATE_GOLDEN");
  int w = 0, h = 0;
  std::vector<uint16_t> expected;
  if ((update && *update == '1') || !ReadPng(path, &w, &h, &expected)) {
    if (!WritePng(path, c.width, c.height, c.pixels))
      return ::testing::AssertionFailure() << "cannot write " << path;
    return ::testing::AssertionSuccess() << "wrote " << path;
  }
  if (w != c.width || h != c.height)
    return ::testing::AssertionFailure() << name << ": golden is " << w << "x" << h << ", canvas "
                                         << c.width << "x" << c.height;
  int count = 0, fx = -1, fy = -1;
  std::vector<uint16_t> diff(expected.size(), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (expected[size_t(y) * w + x] != c.pixels[size_t(y) * w + x]) {
        if (count++ == 0) fx = x, fy = y;
        diff[size_t(y) * w + x] = 0xF800;
      }
  if (count == 0) return ::testing::AssertionSuccess();
  WritePng(name + "_actual.png", w, h, c.pixels);
  WritePng(name + "_expected.png", w, h, expected);
  WritePng(name + "_diff.png", w, h, diff);
  char buf[160];
  std::snprintf(buf, sizeof buf, "%s: %d pixels differ, first at (%d, %d): actual 0x%04X, golden 0x%04X",
                name.c_str(), count, fx, fy, c.pixels[size_t(fy) * w + fx], expected[size_t(fy) * w + fx]);
  return ::testing::AssertionFailure() << buf << " (images written as " << name << "_*.png)";
}

std::string PointsLiteral(const std::vector<POINT>& points) {
  std::ostringstream s;
  s << "{";
  for (size_t i = 0; i < points.size(); ++i) s << (i ? ", " : "") << "{" << points[i].x << ", " << points[i].y << "}";
  s << "}";
  return s.str();
}

}  // namespace nivalo
