// The record through which other code addresses 16-bit surface memory.
#pragma once
#include <cstdint>

class Surface;

// Pixel format numbers of a view.
enum PixelFormatNumber : int32_t { PIXEL_FORMAT_444 = 1, PIXEL_FORMAT_555 = 2, PIXEL_FORMAT_565 = 4 };

struct PixelView {
  int32_t width = 0;
  int32_t height = 0;
  int32_t xStep = 0;        // bytes from one pixel to the next on a row (may be negative)
  int32_t yStep = 0;        // bytes from one row to the next (may be negative)
  uint8_t* bits = nullptr;  // pixel of logical (0, 0)
  int32_t format = 0;       // PixelFormatNumber, 0 = unknown
  uint32_t colorKey = 0;    // COLORREF 0x00BBGGRR
  Surface* owner = nullptr; // null for memory the view allocated itself
};
