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

// While a screen pixel's weights add up to at most this, every sum of a channel (below 64
// times it) fits 16 bits: the three channels lie side by side in one word (red lowest), one
// multiplication weighs all three, and a table holds the quotient of every sum.
constexpr uint64_t kMaxTableWeight = 1024;
constexpr int kLane = 16;
constexpr uint64_t kLaneMask = (uint64_t(1) << kLane) - 1;
constexpr uint64_t kLanes = 1 | uint64_t(1) << kLane | uint64_t(1) << 2 * kLane;

inline uint64_t Spread(uint32_t p) {
  return (p >> 11) | uint64_t((p >> 5) & 63) << kLane | uint64_t(p & 31) << 2 * kLane;
}

}  // namespace

// In units of 1 / (screen / g) picture pixel (g the two sizes' greatest common divisor), a
// screen pixel is picture / g wide and a picture pixel screen / g: every overlap is whole.
void PictureFit::Axis::Cover(int32_t screen, int32_t picture) {
  const int64_t g = std::gcd(int64_t(screen), int64_t(picture));
  const int64_t span = picture / g, unit = screen / g;
  total = uint32_t(span);
  taps = 1;
  for (int64_t i = 0; i < screen; ++i)
    taps = std::max(taps, int32_t(((i + 1) * span - 1) / unit - i * span / unit + 1));
  first.resize(size_t(screen));
  weights.assign(size_t(screen) * size_t(taps), 0);
  for (int64_t i = 0; i < screen; ++i) {
    // Every screen pixel takes `taps` picture pixels, the last ones kept inside the picture;
    // those it does not cover weigh 0.
    const int64_t from = i * span, to = from + span;
    const int64_t base = std::min(from / unit, int64_t(picture) - taps);
    first[size_t(i)] = int32_t(base);
    for (int64_t t = 0; t < taps; ++t) {
      const int64_t k = base + t;
      weights[size_t(i * taps + t)] =
          uint32_t(std::max<int64_t>(0, std::min(to, (k + 1) * unit) - std::max(from, k * unit)));
    }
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
    if (weight <= kMaxTableWeight) {
      quotients_.resize(size_t(64 * weight));
      for (uint64_t s = 0; s < quotients_.size(); ++s) quotients_[s] = uint8_t((s * divider_) >> kShift);
    }
  }
}

namespace {

// Across one row of the columns' sums `in`, side by side in one word; `taps` fixed when kTaps
// is not 0.
template <int kTaps>
void AcrossLanes(const uint64_t* in, const int32_t* first, const uint32_t* weights, int32_t taps,
                 int32_t width, uint64_t half, const uint8_t* quotient, uint16_t* out) {
  if (kTaps) taps = kTaps;
  for (int32_t x = 0; x < width; ++x, weights += taps) {
    const uint64_t* p = in + first[x];
    uint64_t s = half * kLanes;
    for (int32_t t = 0; t < taps; ++t) s += weights[t] * p[t];
    out[x] = uint16_t(quotient[s & kLaneMask] << 11 | quotient[(s >> kLane) & kLaneMask] << 5 |
                      quotient[s >> 2 * kLane]);
  }
}

}  // namespace

// Screen row y of the picture (0 its top), `width` pixels. The picture's columns are summed in
// `lanes`, one word each, while the quotients are in a table, else in `channels`, three
// 32-bit sums each.
void PictureFit::ScaleRow(const uint16_t* picture, int32_t y, uint64_t* lanes, uint32_t* channels,
                          uint16_t* out) const {
  const int32_t w = width();
  const int32_t* first = columns_.first.data();
  const int64_t top = rows_.first[size_t(y)];
  if (divider_ == 0) {
    const uint16_t* source = picture + top * pictureWidth_;
    for (int32_t x = 0; x < w; ++x) out[x] = source[first[x]];
    return;
  }
  // Down the rows first, each picture column's channels, then across.
  const size_t pw = size_t(pictureWidth_);
  const uint32_t* down = rows_.weights.data() + size_t(y) * size_t(rows_.taps);
  const uint32_t* across = columns_.weights.data();
  const uint64_t half = (uint64_t(columns_.total) * rows_.total) / 2;
  if (!quotients_.empty()) {
    for (int32_t t = 0; t < rows_.taps; ++t) {
      const uint16_t* source = picture + (top + t) * pictureWidth_;
      const uint64_t k = down[t];
      if (t == 0)
        for (size_t x = 0; x < pw; ++x) lanes[x] = k * Spread(source[x]);
      else if (k != 0)
        for (size_t x = 0; x < pw; ++x) lanes[x] += k * Spread(source[x]);
    }
    const uint8_t* q = quotients_.data();
    if (columns_.taps == 2) AcrossLanes<2>(lanes, first, across, 2, w, half, q, out);
    else AcrossLanes<0>(lanes, first, across, columns_.taps, w, half, q, out);
    return;
  }
  uint32_t* r = channels;
  uint32_t* g = r + pw;
  uint32_t* b = g + pw;
  for (int32_t t = 0; t < rows_.taps; ++t) {
    const uint16_t* source = picture + (top + t) * pictureWidth_;
    const uint32_t k = down[t];
    if (t > 0 && k == 0) continue;
    for (size_t x = 0; x < pw; ++x) {
      const uint32_t p = source[x];
      r[x] = (t ? r[x] : 0) + k * (p >> 11);
      g[x] = (t ? g[x] : 0) + k * ((p >> 5) & 63);
      b[x] = (t ? b[x] : 0) + k * (p & 31);
    }
  }
  for (int32_t x = 0; x < w; ++x, across += columns_.taps) {
    const size_t c = size_t(first[x]);
    uint32_t sr = uint32_t(half), sg = sr, sb = sr;
    for (int32_t t = 0; t < columns_.taps; ++t) {
      sr += across[t] * r[c + size_t(t)];
      sg += across[t] * g[c + size_t(t)];
      sb += across[t] * b[c + size_t(t)];
    }
    out[x] = uint16_t((sr * divider_) >> kShift << 11 | (sg * divider_) >> kShift << 5 |
                      (sb * divider_) >> kShift);
  }
}

void PictureFit::Present(const uint16_t* picture, uint8_t* origin, int32_t xPitch,
                         int32_t yPitch) const {
  if (!scaled_ || !picture || !origin) return;
  const int32_t right = left_ + width(), bottom = top_ + height();
  std::vector<uint16_t> line(static_cast<size_t>(width()));
  const bool table = !quotients_.empty();
  std::vector<uint64_t> lanes(table ? size_t(pictureWidth_) : 0);
  std::vector<uint32_t> channels(divider_ && !table ? 3 * size_t(pictureWidth_) : 0);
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
      ScaleRow(picture, y - top_, lanes.data(), channels.data(), out + left_);
      std::fill(out + right, out + screenWidth_, uint16_t(0));
      continue;
    }
    if (inside) ScaleRow(picture, y - top_, lanes.data(), channels.data(), line.data());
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
