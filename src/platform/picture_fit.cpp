#include "platform/picture_fit.h"

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// floor(a / b) for b > 0: a point left of the picture stays left of it.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

}  // namespace

PictureFit::PictureFit(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
                       int32_t pictureHeight)
    : screenWidth_(screenWidth),
      screenHeight_(screenHeight),
      pictureWidth_(pictureWidth),
      pictureHeight_(pictureHeight) {
  scaled_ = screenWidth > 0 && screenHeight > 0 && pictureWidth > 0 && pictureHeight > 0 &&
            (screenWidth != pictureWidth || screenHeight != pictureHeight);
  if (!scaled_) return;
  // The side that fills the screen first sets the scale; the other keeps the proportions.
  int64_t w = screenWidth, h = screenHeight;
  if (int64_t(screenWidth) * pictureHeight <= int64_t(screenHeight) * pictureWidth)
    h = std::max<int64_t>(1, (int64_t(pictureHeight) * screenWidth + pictureWidth / 2) / pictureWidth);
  else
    w = std::max<int64_t>(1, (int64_t(pictureWidth) * screenHeight + pictureHeight / 2) / pictureHeight);
  left_ = int32_t((screenWidth - w) / 2);
  top_ = int32_t((screenHeight - h) / 2);
  columns_.resize(size_t(w));
  rows_.resize(size_t(h));
  for (int64_t i = 0; i < w; ++i) columns_[size_t(i)] = int32_t(i * pictureWidth / w);
  for (int64_t j = 0; j < h; ++j) rows_[size_t(j)] = int32_t(j * pictureHeight / h);
}

void PictureFit::Present(const uint16_t* picture, uint8_t* origin, int32_t xPitch,
                         int32_t yPitch) const {
  if (!scaled_ || !picture || !origin) return;
  const int32_t right = left_ + width(), bottom = top_ + height();
  for (int32_t y = 0; y < screenHeight_; ++y) {
    uint8_t* row = origin + int64_t(y) * yPitch;
    const bool inside = y >= top_ && y < bottom;
    const uint16_t* source = inside ? picture + int64_t(rows_[size_t(y - top_)]) * pictureWidth_
                                    : nullptr;
    if (xPitch == 2 && (reinterpret_cast<uintptr_t>(row) & 1) == 0) {
      // Rows of contiguous pixels, as every back end but an odd test layout has them.
      auto* out = reinterpret_cast<uint16_t*>(row);
      if (!inside) {
        std::fill(out, out + screenWidth_, uint16_t(0));
        continue;
      }
      std::fill(out, out + left_, uint16_t(0));
      for (int32_t x = left_; x < right; ++x) out[x] = source[columns_[size_t(x - left_)]];
      std::fill(out + right, out + screenWidth_, uint16_t(0));
      continue;
    }
    for (int32_t x = 0; x < screenWidth_; ++x) {
      const uint16_t v = inside && x >= left_ && x < right ? source[columns_[size_t(x - left_)]] : 0;
      std::memcpy(row + int64_t(x) * xPitch, &v, sizeof v);
    }
  }
}

void PictureFit::ToPicture(std::vector<InputEvent>& events, size_t first) const {
  if (!scaled_) return;
  using K = InputEvent::Kind;
  for (size_t i = first; i < events.size(); ++i) {
    InputEvent& e = events[i];
    if (e.kind != K::StylusDown && e.kind != K::StylusMove && e.kind != K::StylusUp &&
        e.kind != K::ButtonDown && e.kind != K::ButtonUp && e.kind != K::Wheel)
      continue;
    e.x = int32_t(FloorDiv((int64_t(e.x) - left_) * pictureWidth_, width()));
    e.y = int32_t(FloorDiv((int64_t(e.y) - top_) * pictureHeight_, height()));
  }
}

}  // namespace platform
