#include "platform/picture_fit.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace platform {

namespace {

// floor(a / b) for b > 0: a point left of the picture stays left of it.
int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// The weights of a screen pixel multiplied across both directions stay below this, so that
// the sums of a channel (at most 63 times it) fit 32 bits and the rounded division below is
// exact. Only a picture of more than this many pixels could reach it; it repeats pixels.
constexpr uint64_t kMaxWeight = uint64_t(1) << 25;
// With sums below 65 times the divisor d and d at most kMaxWeight, floor(2^57 / d) + 1 divides
// exactly: its error over a sum stays below 1 / d, less than the distance of any quotient's
// fraction from the next whole number, and the products stay within 64 bits.
constexpr uint32_t kShift = 57;

}  // namespace

// In units of 1 / (screen / g) picture pixel (g the two sizes' greatest common divisor), a
// screen pixel is picture / g wide and a picture pixel screen / g: every overlap is whole.
void PictureFit::Axis::Cover(int32_t screen, int32_t picture) {
  const int64_t g = std::gcd(int64_t(screen), int64_t(picture));
  const int64_t span = picture / g, unit = screen / g;
  total = uint32_t(span);
  first.resize(size_t(screen));
  start.assign(1, 0);
  weights.clear();
  for (int64_t i = 0; i < screen; ++i) {
    const int64_t from = i * span, to = from + span;
    first[size_t(i)] = int32_t(from / unit);
    for (int64_t k = from / unit; k * unit < to; ++k)
      weights.push_back(uint32_t(std::min(to, (k + 1) * unit) - std::max(from, k * unit)));
    start.push_back(uint32_t(weights.size()));
  }
}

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
  columns_.Cover(int32_t(w), pictureWidth);
  rows_.Cover(int32_t(h), pictureHeight);
  const uint64_t weight = uint64_t(columns_.total) * rows_.total;
  if (weight > 1 && weight <= kMaxWeight) {
    divider_ = (uint64_t(1) << kShift) / weight + 1;
    shift_ = kShift;
  }
}

// Screen row y of the picture (0 its top), `width` pixels; `sums` holds three times the
// picture's width.
void PictureFit::ScaleRow(const uint16_t* picture, int32_t y, uint32_t* sums, uint16_t* out) const {
  const int32_t w = width();
  if (divider_ == 0) {
    const uint16_t* source = picture + int64_t(rows_.first[size_t(y)]) * pictureWidth_;
    for (int32_t x = 0; x < w; ++x) out[x] = source[columns_.first[size_t(x)]];
    return;
  }
  // Down the rows first, each channel of each picture column, then across.
  const size_t pw = size_t(pictureWidth_);
  uint32_t* r = sums;
  uint32_t* g = r + pw;
  uint32_t* b = g + pw;
  const uint32_t* weight = rows_.weights.data() + rows_.start[size_t(y)];
  const uint32_t taps = rows_.start[size_t(y) + 1] - rows_.start[size_t(y)];
  for (uint32_t t = 0; t < taps; ++t) {
    const uint16_t* source = picture + (int64_t(rows_.first[size_t(y)]) + t) * pictureWidth_;
    const uint32_t k = weight[t];
    if (t == 0) {
      for (size_t x = 0; x < pw; ++x) {
        const uint32_t p = source[x];
        r[x] = k * (p >> 11);
        g[x] = k * ((p >> 5) & 63);
        b[x] = k * (p & 31);
      }
      continue;
    }
    for (size_t x = 0; x < pw; ++x) {
      const uint32_t p = source[x];
      r[x] += k * (p >> 11);
      g[x] += k * ((p >> 5) & 63);
      b[x] += k * (p & 31);
    }
  }
  const uint64_t half = (uint64_t(columns_.total) * rows_.total) / 2;
  for (int32_t x = 0; x < w; ++x) {
    const uint32_t from = columns_.start[size_t(x)], to = columns_.start[size_t(x) + 1];
    const size_t c = size_t(columns_.first[size_t(x)]);
    uint64_t sr = half, sg = half, sb = half;
    for (uint32_t t = from; t < to; ++t) {
      const uint32_t k = columns_.weights[t];
      const size_t at = c + (t - from);
      sr += k * r[at];
      sg += k * g[at];
      sb += k * b[at];
    }
    out[x] = uint16_t(((sr * divider_) >> shift_) << 11 | ((sg * divider_) >> shift_) << 5 |
                      ((sb * divider_) >> shift_));
  }
}

void PictureFit::Present(const uint16_t* picture, uint8_t* origin, int32_t xPitch,
                         int32_t yPitch) const {
  if (!scaled_ || !picture || !origin) return;
  const int32_t right = left_ + width(), bottom = top_ + height();
  std::vector<uint16_t> line(static_cast<size_t>(width()));
  std::vector<uint32_t> sums(divider_ ? 3 * size_t(pictureWidth_) : 0);
  for (int32_t y = 0; y < screenHeight_; ++y) {
    uint8_t* row = origin + int64_t(y) * yPitch;
    const bool inside = y >= top_ && y < bottom;
    if (xPitch == 2 && (reinterpret_cast<uintptr_t>(row) & 1) == 0) {
      // Rows of contiguous pixels, as every back end but an odd test layout has them.
      auto* out = reinterpret_cast<uint16_t*>(row);
      if (!inside) {
        std::fill(out, out + screenWidth_, uint16_t(0));
        continue;
      }
      std::fill(out, out + left_, uint16_t(0));
      ScaleRow(picture, y - top_, sums.data(), out + left_);
      std::fill(out + right, out + screenWidth_, uint16_t(0));
      continue;
    }
    if (inside) ScaleRow(picture, y - top_, sums.data(), line.data());
    for (int32_t x = 0; x < screenWidth_; ++x) {
      const uint16_t v = inside && x >= left_ && x < right ? line[size_t(x - left_)] : 0;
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
