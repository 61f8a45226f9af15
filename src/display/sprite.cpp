/*
 * Cuts one image into a grid of equally sized frames and draws the selected one at the sprite's
 * position. The image is either a borrowed view or, in ScreenSprite, a loaded bitmap the sprite
 * owns; both ways end in SetFrameRect, which goes back to the first frame, so a frame is selected
 * after the image is set. The draw calls read the source corner that SelectFrame leaves, and
 * ownsImage_ decides whether a replaced image is released.
 */
#include "display/sprite.h"

#include "display/image_bitmap.h"
#include "display/picture.h"
#include "display/surface.h"

namespace nivalo {

bool Sprite::SetSize(int32_t width, int32_t height) {
  if (!image_.bits) return false;
  SetFrameRect(width, height);
  return true;
}

void Sprite::SetFrameRect(int32_t width, int32_t height) {
  // A size counts only when both parts are non-zero: 32 x 0 makes the whole image one frame.
  const bool given = width != 0 && height != 0;
  frameWidth_ = given ? width : image_.width;
  frameHeight_ = given ? height : image_.height;
  sourceX_ = sourceY_ = 0;
}

bool Sprite::SetFrameSize(int32_t width, int32_t height) {
  frameWidth_ = width;
  frameHeight_ = height;
  return true;
}

bool Sprite::SetImageFrames(const PixelView& view, int32_t width, int32_t height) {
  if (ownsImage_) ReleaseImage();
  if (!view.owner) return false;
  image_ = view;
  // The view's bitmap stays the caller's, so the sprite must not release it.
  ownsImage_ = false;
  SetFrameRect(width, height);
  return true;
}

bool Sprite::SetImage(const PixelView& view) {
  const bool keep = frameWidth_ != 0 && frameHeight_ != 0;
  return SetImageFrames(view, keep ? frameWidth_ : 0, keep ? frameHeight_ : 0);
}

bool Sprite::SelectFrame(int32_t index) {
  if (!image_.bits || frameWidth_ == 0) return false;
  // With a 128 pixel wide image and 32 pixel frames, index 6 is column 2 of row 1.
  const int32_t perRow = image_.width / frameWidth_;
  if (perRow == 0) return false;
  sourceX_ = frameWidth_ * (index % perRow);
  sourceY_ = frameHeight_ * (index / perRow);
  if (sourceY_ > image_.height - frameHeight_) {
    sourceY_ = image_.height - frameHeight_;
    return false;
  }
  return true;
}

int Sprite::DrawOn(const PixelView& target) {
  // These edges are the frame's last column and row; ScreenSprite::Draw passes exclusive ones.
  const RECT frame{sourceX_, sourceY_, sourceX_ + frameWidth_ - 1, sourceY_ + frameHeight_ - 1};
  const POINT at{x, y};
  BlitParams params;
  params.word[1] = alpha_;
  const bool translucent = alpha_ < 255;
  return PixelView::Blit(&target, &at, &image_, &frame,
                         translucent ? BLIT_COLOUR_KEY | BLIT_ALPHA : BLIT_COLOUR_KEY,
                         translucent ? &params : nullptr, nullptr);
}

int Sprite::Draw() { return target_ ? DrawOn(*target_) : -1; }

ScreenSprite::ScreenSprite(GraphicsDevice* device, DisplaySurface* display) : device_(device) {
  backBuffer_ = DescribeBackBuffer(display);
  if (display) target_ = &backBuffer_;
}

ScreenSprite::~ScreenSprite() {
  // Released here because a virtual call from the base destructor would no longer reach this
  // class.
  if (ownsImage_) ReleaseImage();
}

void ScreenSprite::ReleaseImage() {
  ReleaseImageBitmap(&image_);
  ownsImage_ = false;
}

bool ScreenSprite::LoadResource(uint32_t id, int32_t width, int32_t height) {
  if (ownsImage_) ReleaseImage();
  // Set before loading, so whatever a failed load leaves is still released later.
  ownsImage_ = true;
  const COLORREF key = kMagentaKey;
  LoadResourceImageBitmap(&image_, device_, id, &key);
  if (!image_.owner) return false;
  SetFrameRect(width, height);
  return true;
}

bool ScreenSprite::LoadFile(const char16_t* name, int32_t width, int32_t height) {
  if (ownsImage_) ReleaseImage();
  ownsImage_ = true;
  const COLORREF key = kMagentaKey;
  LoadImageBitmap(&image_, device_, name, &key);
  if (!image_.owner) return false;
  SetFrameRect(width, height);
  return true;
}

int ScreenSprite::Draw() {
  if (!target_ || !target_->owner) return GFX_E_NOT_INITIALISED;
  if (!image_.owner) return GFX_E_NOT_INITIALISED;
  const RECT frame{sourceX_, sourceY_, sourceX_ + frameWidth_, sourceY_ + frameHeight_};
  if (alpha_ < 255) {
    // Same size as the frame, so the stretch runs at factor one.
    const RECT to{x, y, x + frameWidth_, y + frameHeight_};
    BlitParams params;
    params.word[1] = alpha_;
    return target_->owner->StretchBlit(&to, image_.owner, &frame, BLIT_COLOUR_KEY | BLIT_ALPHA,
                                       &params);
  }
  return target_->owner->Blit(x, y, image_.owner, &frame, BLIT_COLOUR_KEY, nullptr);
}

}  // namespace nivalo
