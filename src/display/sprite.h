// Sprites: a strip of equally sized frames of which one is drawn at a time. ScreenSprite
// loads its strip with the magenta colour key and draws onto the display's back buffer.
#pragma once
#include <cstdint>

#include "display/graphics.h"
#include "display/pixel_view.h"

namespace nivalo {

class DisplaySurface;
class GraphicsDevice;

class Sprite {
 public:
  Sprite() = default;
  virtual ~Sprite() = default;
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  virtual void ReleaseImage() {}
  // In the plain sprite both only size the frames of the image it already has.
  virtual bool LoadResource(uint32_t, int32_t width, int32_t height) { return SetSize(width, height); }
  virtual bool LoadFile(const char16_t*, int32_t width, int32_t height) { return SetSize(width, height); }
  // Draws the selected frame at (x, y), keyed, blended when alpha is below 255; the status of
  // PixelView::Blit.
  virtual int DrawOn(const PixelView& target);
  virtual int Draw();

  void SetFrameRect(int32_t width, int32_t height);
  bool SetFrameSize(int32_t width, int32_t height);
  bool SetImageFrames(const PixelView& view, int32_t width, int32_t height);
  bool SetImage(const PixelView& view);
  void SetAlpha(uint8_t alpha) { alpha_ = alpha; }
  bool SelectFrame(int32_t index);

  int32_t frameWidth() const { return frameWidth_; }
  int32_t frameHeight() const { return frameHeight_; }
  int32_t sourceX() const { return sourceX_; }
  int32_t sourceY() const { return sourceY_; }
  const PixelView& image() const { return image_; }
  bool ownsImage() const { return ownsImage_; }
  void SetTarget(const PixelView* target) { target_ = target; }

  int32_t x = 0;  // position on the target
  int32_t y = 0;

 protected:
  bool SetSize(int32_t width, int32_t height);

  int32_t frameWidth_ = 0;
  int32_t frameHeight_ = 0;
  int32_t sourceX_ = 0;
  int32_t sourceY_ = 0;
  const PixelView* target_ = nullptr;
  PixelView image_;
  uint8_t alpha_ = 255;
  bool ownsImage_ = false;
};

class ScreenSprite : public Sprite {
 public:
  ScreenSprite(GraphicsDevice* device, DisplaySurface* display);
  ~ScreenSprite() override;

  void ReleaseImage() override;
  bool LoadResource(uint32_t id, int32_t width, int32_t height) override;
  bool LoadFile(const char16_t* name, int32_t width, int32_t height) override;
  // Draws through the surface blits; the surface status.
  int Draw() override;

 private:
  GraphicsDevice* device_;
  PixelView backBuffer_;
};

}  // namespace nivalo
