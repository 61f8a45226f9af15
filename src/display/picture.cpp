/*
 * Draws a keyed image at a position, opaque or blended by its alpha. The base class works on raw
 * view memory, while ScreenPicture goes through the surfaces that own the two views. ScreenPicture
 * describes the back buffer once, at construction, and keeps that view as its default target.
 * Loading or setting an image first releases one it owns, and the destructor does the same.
 */
#include "display/picture.h"

#include "display/display_surface.h"
#include "display/image_bitmap.h"
#include "display/surface.h"

namespace nivalo {

PixelView DescribeBackBuffer(DisplaySurface* display) {
  PixelView view;
  Surface* back = display ? display->GetBackBuffer() : nullptr;
  if (MeasureImage(&view, back, nullptr) == GFX_OK && back) back->Unlock();
  return view;
}

bool Picture::DrawOn(const PixelView& target) {
  // PixelView::Blit takes inclusive rectangles, so an image 16 pixels wide spans 0 to 15.
  const RECT whole{0, 0, image_.width - 1, image_.height - 1};
  const POINT at{x, y};
  BlitParams params;
  params.word[1] = alpha_;
  // Alpha 255 would still blend at weight 63/64, so opaque drawing leaves the blend out.
  const bool translucent = alpha_ < 255;
  // A picture clipped away entirely gives 1 and still counts as drawn; -1 is the failure.
  return PixelView::Blit(&target, &at, &image_, &whole,
                         translucent ? BLIT_COLOUR_KEY | BLIT_ALPHA : BLIT_COLOUR_KEY,
                         translucent ? &params : nullptr, nullptr) >= 0;
}

ScreenPicture::ScreenPicture(GraphicsDevice* device, DisplaySurface* display) : device_(device) {
  target_ = DescribeBackBuffer(display);
}

ScreenPicture::~ScreenPicture() { ReleaseOwnedImage(); }

void ScreenPicture::ReleaseOwnedImage() {
  if (ownsImage_) ReleaseImageBitmap(&image_);
}

void ScreenPicture::LoadResource(uint32_t id) {
  ReleaseOwnedImage();
  const COLORREF key = kMagentaKey;
  LoadResourceImageBitmap(&image_, device_, id, &key);
  ownsImage_ = true;
}

void ScreenPicture::LoadFile(const char16_t* name) {
  ReleaseOwnedImage();
  const COLORREF key = kMagentaKey;
  LoadImageBitmap(&image_, device_, name, &key);
  ownsImage_ = true;
}

bool ScreenPicture::SetImage(const PixelView& view, bool owns) {
  ReleaseOwnedImage();
  image_ = view;
  if (!image_.owner) return false;
  SetColourKeyMagenta();
  ownsImage_ = owns;
  return true;
}

void ScreenPicture::SetColourKeyMagenta() {
  if (!image_.owner) return;
  image_.colorKey = kMagentaKey;
  image_.owner->SetColourKey(kMagentaKey);
}

bool ScreenPicture::DrawOn(const PixelView& target) {
  if (!image_.owner || !target.owner) return false;
  if (alpha_ < 255) {
    // Right and bottom lie one past the image here: x 5 and width 16 give 21.
    const RECT to{x, y, x + image_.width, y + image_.height};
    BlitParams params;
    params.word[1] = alpha_;
    return target.owner->StretchBlit(&to, image_.owner, nullptr, BLIT_COLOUR_KEY | BLIT_ALPHA,
                                     &params) == GFX_OK;
  }
  return target.owner->Blit(x, y, image_.owner, nullptr, BLIT_COLOUR_KEY, nullptr) == GFX_OK;
}

}  // namespace nivalo
