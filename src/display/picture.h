// Pictures: an image placed at a position and drawn onto a target view, optionally
// translucent. ScreenPicture loads its image and draws onto the display's back buffer.
#pragma once
#include <cstdint>

#include "display/graphics.h"
#include "display/pixel_view.h"

namespace nivalo {

class DisplaySurface;
class GraphicsDevice;

constexpr COLORREF kMagentaKey = 0xFF00FF;

class Picture {
 public:
  Picture() = default;
  virtual ~Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;

  virtual void LoadResource(uint32_t) {}
  virtual bool SetImage(const PixelView&, bool) { return true; }
  virtual void LoadFile(const char16_t*) {}
  virtual void SetColourKeyMagenta() {}
  // Draws the whole image at (x, y), keyed, blended when alpha is below 255.
  virtual bool DrawOn(const PixelView& target);
  virtual bool Draw() { return DrawOn(target_); }

  void GetPixelView(PixelView* out) const { *out = image_; }
  void SetAlpha(uint8_t alpha) {
    if (image_.owner) alpha_ = alpha;
  }
  uint8_t alpha() const { return alpha_; }
  bool ownsImage() const { return ownsImage_; }
  void SetTarget(const PixelView& target) { target_ = target; }

  int32_t x = 0;  // position on the target, in its pixels
  int32_t y = 0;

 protected:
  PixelView target_;
  PixelView image_;
  bool ownsImage_ = false;
  uint8_t alpha_ = 255;
};

class ScreenPicture : public Picture {
 public:
  // The default target is the back buffer of `display` as it is now (none without a display).
  ScreenPicture(GraphicsDevice* device, DisplaySurface* display);
  ~ScreenPicture() override;

  void LoadResource(uint32_t id) override;
  bool SetImage(const PixelView& view, bool owns) override;
  void LoadFile(const char16_t* name) override;
  void SetColourKeyMagenta() override;
  bool DrawOn(const PixelView& target) override;
  bool Draw() override { return DrawOn(target_); }

 private:
  void ReleaseOwnedImage();
  GraphicsDevice* device_;
};

// The back buffer of `display` described as a view (unlocked again); all zero without one.
PixelView DescribeBackBuffer(DisplaySurface* display);

}  // namespace nivalo
