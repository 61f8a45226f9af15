// A picture drawn for one screen size shown on a screen of another (a size that the skin does
// not list): scaled as large as the screen takes it without changing its proportions, centred,
// black around it. Each screen pixel shows the average of the picture's pixels it covers, each
// weighted by the part of it covered (per channel of RGB565, rounded to nearest): shrunk, thin
// strokes of text keep their weight instead of dropping out; enlarged by a step that is not
// whole, the edges between pixels blend instead of standing in uneven steps. A whole-number
// enlargement covers one pixel at a time and so repeats pixels.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/display_backend.h"

namespace platform {

class PictureFit {
 public:
  // No picture of its own: the picture is the screen.
  PictureFit() = default;
  PictureFit(int32_t screenWidth, int32_t screenHeight, int32_t pictureWidth,
             int32_t pictureHeight);

  // The picture is not the screen.
  bool Scaled() const { return scaled_; }
  int32_t pictureWidth() const { return pictureWidth_; }
  int32_t pictureHeight() const { return pictureHeight_; }
  // Where the picture lies on the screen.
  int32_t left() const { return left_; }
  int32_t top() const { return top_; }
  int32_t width() const { return int32_t(columns_.first.size()); }
  int32_t height() const { return int32_t(rows_.first.size()); }

  // The picture, rows of `pictureWidth` RGB565 pixels, onto the whole screen whose native pixel
  // (x, y) lies at `origin` + x * xPitch + y * yPitch.
  void Present(const uint16_t* picture, uint8_t* origin, int32_t xPitch, int32_t yPitch) const;

  // Screen pixels to picture pixels in the positions of the stylus, button and wheel events
  // from `first` on; a point on the black border lies outside the picture.
  void ToPicture(std::vector<InputEvent>& events, size_t first) const;

 private:
  // The screen pixels of one direction over the picture's: screen pixel i covers the `taps`
  // picture pixels from first[i] on with the weights weights[i * taps] onward, which add up
  // to `total` (the screen pixel's width in the same unit).
  struct Axis {
    int32_t taps = 1;
    std::vector<int32_t> first;
    std::vector<uint32_t> weights;
    uint32_t total = 1;
    void Cover(int32_t screen, int32_t picture);
  };
  void ScaleRow(const uint16_t* picture, int32_t y, uint64_t* lanes, uint32_t* channels,
                uint16_t* out) const;

  bool scaled_ = false;
  int32_t screenWidth_ = 0, screenHeight_ = 0, pictureWidth_ = 0, pictureHeight_ = 0;
  int32_t left_ = 0, top_ = 0;
  Axis columns_, rows_;
  // Rounded division by columns_.total * rows_.total: (sum * divider_) >> 57. Zero when
  // every screen pixel lies within one picture pixel, which it then repeats.
  uint64_t divider_ = 0;
  std::vector<uint8_t> quotients_;  // of every sum, while the weights are small
};

}  // namespace platform
