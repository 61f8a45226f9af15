// A picture drawn for one screen size shown on a screen of another (a size that the skin does
// not list): scaled as large as the screen takes it without changing its proportions, centred,
// black around it. Nearest-neighbour, as the window back end's renderer scales.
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
  int32_t width() const { return int32_t(columns_.size()); }
  int32_t height() const { return int32_t(rows_.size()); }

  // The picture, rows of `pictureWidth` RGB565 pixels, onto the whole screen whose native pixel
  // (x, y) lies at `origin` + x * xPitch + y * yPitch.
  void Present(const uint16_t* picture, uint8_t* origin, int32_t xPitch, int32_t yPitch) const;

  // Screen pixels to picture pixels in the positions of the stylus, button and wheel events
  // from `first` on; a point on the black border lies outside the picture.
  void ToPicture(std::vector<InputEvent>& events, size_t first) const;

 private:
  bool scaled_ = false;
  int32_t screenWidth_ = 0, screenHeight_ = 0, pictureWidth_ = 0, pictureHeight_ = 0;
  int32_t left_ = 0, top_ = 0;
  std::vector<int32_t> columns_, rows_;  // the picture's column and row each screen one shows
};

}  // namespace platform
