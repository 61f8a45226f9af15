/*
 * Draws the text, picture strips and fill bar of the screen controls into the display's back
 * buffer, and steps a multi-state button through its states when it is tapped. Text is either
 * copied or borrowed, then measured with the current font, cut or split into lines, aligned in the
 * rectangle and drawn run by run. Buttons and images cut a strip into frames when they are built,
 * may take their size from one frame, and select a frame before drawing; buttons then put their
 * caption on top. Images known by an id are fetched from the image cache again at each draw. No
 * text appears until a font has been set.
 */
#include "ui/text_control.h"

#include <algorithm>

#include "display/display_surface.h"
#include "display/image_bitmap.h"
#include "display/image_cache.h"
#include "display/picture.h"
#include "display/sprite.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "app/numbers.h"
#include "ui/ui_paint.h"

namespace nivalo {

namespace {

// Counts the units before the terminating zero; a null text counts as empty.
size_t WideLength(const char16_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  return n;
}

bool HasLineFeed(const char16_t* text) {
  if (!text) return false;
  for (; *text; ++text)
    if (*text == u'\n') return true;
  return false;
}

// A surface described as a strip image with the magenta key; all zero without a surface.
PixelView MagentaView(Surface* surface) {
  PixelView view;
  const COLORREF key = kMagentaKey;
  // Unlock runs only after MeasureImage has succeeded, so a surface that could not be measured is
  // not unlocked.
  if (surface && MeasureImage(&view, surface, &key) == GFX_OK) surface->Unlock();
  return view;
}

// Frames across and down of a strip: 0 without image or frame size.
int32_t StripFrames(const ScreenSprite* s) {
  // The divisions drop partial frames at the edges: a 130 x 64 strip with 32 x 32 frames gives 4 *
  // 2 = 8.
  if (!s || !s->image().bits || s->frameWidth() <= 0 || s->frameHeight() <= 0) return 0;
  return (s->image().width / s->frameWidth()) * (s->image().height / s->frameHeight());
}

// Places an icon strip over the image rectangle: centred with both offsets 0.
void PlaceIcon(ScreenSprite* icon, const RECT& imageRect, int32_t xOffset, int32_t yOffset) {
  // Two zero offsets mean "centre", not the corner: over an image from x 10 to 74, an icon frame
  // 20 wide lands at 42 - 10 = 32. One nonzero offset is enough to count both from the top-left
  // corner.
  if (xOffset == 0 && yOffset == 0) {
    icon->x = (imageRect.left + imageRect.right) / 2 - icon->frameWidth() / 2;
    icon->y = (imageRect.top + imageRect.bottom) / 2 - icon->frameHeight() / 2;
  } else {
    icon->x = imageRect.left + xOffset;
    icon->y = imageRect.top + yOffset;
  }
}

// Returns null without a file name or when loading fails, so a caller that stores the result also
// loses its previous icon. The position is worked out once from imageRect, which must therefore be
// set before the call.
std::unique_ptr<ScreenSprite> LoadIcon(GraphicsDevice* device, DisplaySurface* display,
                                       const char16_t* file, const RECT& imageRect,
                                       int32_t xOffset, int32_t yOffset) {
  auto icon = std::make_unique<ScreenSprite>(device, display);
  if (!file || !icon->LoadFile(file, 0, 0)) return nullptr;
  PlaceIcon(icon.get(), imageRect, xOffset, yOffset);
  return icon;
}

}  // namespace

// ---- TextControl -----------------------------------------------------------------------------

TextControl::TextControl(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display)
    : UiElement(graphicsDevice, r), display_(display) {
  RecomputeInner();
}

// A font is deleted here only if CreateFont made it; one given to SetFontRef stays with its owner.
TextControl::~TextControl() {
  if (ownsFont_) delete font_;
}

// inner_ is the clip box used by Draw and has to follow each change of rect or of the margins,
// which is why the setters below all end here.
void TextControl::RecomputeInner() {
  inner_ = RECT{rect.left + marginX_, rect.top + marginY_, rect.right - marginX_,
                rect.bottom - marginY_};
  // Margins wider than the box would turn it inside out, so the far edge falls back to the outer
  // one: from 10 to 50 with a margin of 30, left is 40, right would be 20 and becomes 50.
  if (inner_.right < inner_.left) inner_.right = rect.right;
  if (inner_.bottom < inner_.top) inner_.bottom = rect.bottom;
}

void TextControl::SetRect(const RECT& r) {
  UiElement::SetRect(r);
  RecomputeInner();
}
void TextControl::SetWidth(int32_t width) {
  UiElement::SetWidth(width);
  RecomputeInner();
}
void TextControl::SetHeight(int32_t height) {
  UiElement::SetHeight(height);
  RecomputeInner();
}
void TextControl::MoveX(int32_t x) {
  UiElement::MoveX(x);
  RecomputeInner();
}
void TextControl::MoveY(int32_t y) {
  UiElement::MoveY(y);
  RecomputeInner();
}

// Signs are dropped, so a negative margin still moves the clip box inwards.
void TextControl::SetMargins(int32_t x, int32_t y) {
  marginX_ = std::abs(x);
  marginY_ = std::abs(y);
  RecomputeInner();
}

// The control borrows this font: the caller must keep it alive for as long as the control may draw
// or measure with it.
void TextControl::SetFontRef(DeviceFont* font) {
  if (ownsFont_) delete font_;
  font_ = font;
  ownsFont_ = 0;
}

void TextControl::CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour) {
  if (ownsFont_) delete font_;
  font_ = new DeviceFont(device, 0);
  font_->LoadFontFile(fontFile, pixelSize);
  font_->SetDrawFlags(8);
  font_->SetTextColor(colour, 1);
  ownsFont_ = 1;
  // An owned text keeps its measured size between frames, so a new font has to refresh it here. A
  // borrowed text needs no such step because Draw measures it each time.
  if (ownsText_ && text_) Measure();
}

// The offsets take effect only on an axis aligned with alignOffset; the other alignments ignore
// them.
void TextControl::SetTextAt(int32_t x, int32_t y, const char16_t* text) {
  textOffsetX_ = x;
  textOffsetY_ = y;
  SetText(text);
}

// Splits the text at line feeds and measures each piece; the width is that of the widest line, the
// height the sum of all. The lines point into `text`, so they are valid only while that buffer
// stays unchanged. `text` must not be null.
bool MeasureTextLines(DeviceFont& font, const char16_t* text, std::vector<TextLine>& lines,
                      int32_t* width, int32_t* height) {
  lines.clear();
  *width = *height = 0;
  const char16_t* start = text;
  for (const char16_t* p = text;; ++p) {
    // The terminating zero also ends a piece, so the last line needs no line feed after it.
    if (*p != u'\n' && *p != 0) continue;
    const int32_t length = static_cast<int32_t>(p - start);
    // Empty pieces add neither a line nor height: "AB\n\nC" gives two lines, of lengths 2 and 1.
    if (length > 0) {
      TextLine line{0, 0, start, length};
      if (!font.MeasureTextExtent(start, length, &line.width, &line.height)) {
        *width = *height = 0;
        return false;
      }
      lines.push_back(line);
      *width = std::max(*width, line.width);
      *height += line.height;
    }
    if (*p == 0) break;
    start = p + 1;
  }
  return true;
}

// Sizes are zeroed first, so after a failure they read as "not measured" and Draw tries again. A
// single line leaves lines_ alone; text with line feeds refills it for the multi-line branch of
// Draw.
bool TextControl::Measure() {
  measuredWidth_ = measuredHeight_ = 0;
  if (!font_ || !text_) return false;
  if (!multiLine_) {
    int32_t w = 0, h = 0;
    if (!font_->MeasureTextExtent(text_, 0, &w, &h)) return false;
    measuredWidth_ = w;
    measuredHeight_ = h;
    return true;
  }
  int32_t width = 0, height = 0;
  if (!MeasureTextLines(*font_, text_, lines_, &width, &height)) return false;
  measuredWidth_ = width;
  measuredHeight_ = height;
  return true;
}

void TextControl::SetText(const char16_t* text) {
  multiLine_ = HasLineFeed(text) ? 1 : 0;
  // Given its own buffer back, the control keeps it and refreshes what depends on the content: the
  // length, the line feed flag and, for several lines, the pieces in lines_.
  if (ownsText_ && text && text == text_) {
    textLength_ = static_cast<int32_t>(WideLength(text_));
    if (multiLine_) Measure();
    return;
  }
  // The new text may lie inside the old buffer: copy it before the old one goes.
  std::u16string copy = text ? std::u16string(text) : std::u16string();
  // Everything derived from the old text goes before the buffer is replaced, above all lines_,
  // whose pointers lead into it. With a null text the control stays in this empty state and Draw
  // returns early.
  ownedText_.clear();
  text_ = nullptr;
  textLength_ = 0;
  measuredWidth_ = measuredHeight_ = 0;
  lines_.clear();
  if (text) {
    ownedText_ = std::move(copy);
    text_ = ownedText_.c_str();
    textLength_ = static_cast<int32_t>(ownedText_.size());
    // Without a font the sizes stay 0, which makes Draw measure the text once a font is there.
    if (font_) Measure();
  }
  ownsText_ = 1;
}

// Borrows the buffer instead of copying it, for text that changes in place. The caller must keep
// it alive and terminated; Draw reads its length and line feeds afresh, so a change needs no
// further call.
void TextControl::SetTextRef(const char16_t* buffer) {
  multiLine_ = HasLineFeed(buffer) ? 1 : 0;
  ownedText_.clear();
  ownedText_.shrink_to_fit();
  lines_.clear();
  text_ = buffer;
  textLength_ = static_cast<int32_t>(WideLength(buffer));
  ownsText_ = 0;
  measuredWidth_ = measuredHeight_ = 0;
}

void TextControl::SetTextColor(COLORREF colour) { textColor_ = colour; }

// Draws one piece of a line at a position already aligned. The view of the back buffer is taken
// anew for each run, and without one the run is skipped. font_ must be set, which Draw checks
// first.
void TextControl::DrawRun(int32_t x, int32_t y, const char16_t* text, int32_t length) {
  const PixelView view = detail::BackBufferView(display_);
  if (!view.bits) return;
  if (font_->IsCacheEnabled()) font_->DrawCachedText(view, x, y, text, length);
  else font_->DrawText(view, x, y, text, length);
}

// Builds in cut_ the longest start of the text that fits into `room` together with an ellipsis,
// and returns its width. Draw calls it only when the whole text is too wide, which is what makes
// textLength_ a valid upper bound for the search.
bool TextControl::CutToRoom(int32_t room, int32_t* width) {
  constexpr char16_t kEllipsis = u'\u2026';
  auto cutAt = [&](int32_t n) {
    cut_.assign(text_, size_t(n));
    cut_.push_back(kEllipsis);
    int32_t w = 0, h = 0;
    // A failed measurement counts as one pixel too wide, so the search moves to a shorter start.
    return font_->MeasureTextExtent(cut_.c_str(), 0, &w, &h) ? w : room + 1;
  };
  // If not even the ellipsis alone fits, nothing is shown: Draw sets the length to 0 on this
  // result.
  if (cutAt(0) > room) {
    cut_.clear();
    return false;
  }
  // The widest start that fits: lo always fits, hi never does.
  int32_t lo = 0, hi = textLength_;
  // With ten letters and an ellipsis of 8 pixels each and a room of 50, the probes are 5 (48,
  // fits), 7 (64) and 6 (56), which leaves 5. The last probe may have been too long, so cut_ is
  // built once more after the loop, without spaces before the ellipsis.
  while (hi - lo > 1) {
    const int32_t mid = lo + (hi - lo) / 2;
    (cutAt(mid) <= room ? lo : hi) = mid;
  }
  while (lo > 0 && text_[lo - 1] == u' ') --lo;
  *width = cutAt(lo);
  return true;
}

void TextControl::Draw() {
  if (!visible || !font_ || !text_) return;
  // A borrowed font can serve several controls, so highlight, colour and clip box are set at each
  // draw and nothing is assumed about what the previous user left.
  font_->SetHighlight(uint32_t(highlightStart_), uint32_t(highlightCount_), highlightColor_,
                      highlightBackground_);
  font_->SetTextColor(textColor_, 1);
  if (clipToInner_) font_->SetClipRect(inner_);
  else font_->ClearClipRect();

  // A borrowed buffer may have changed since the last frame: its length too.
  if (!ownsText_) {
    textLength_ = static_cast<int32_t>(WideLength(text_));
    multiLine_ = HasLineFeed(text_) ? 1 : 0;
  }
  const int32_t width = rect.right - rect.left;
  const int32_t height = rect.bottom - rect.top;
  if (!multiLine_) {
    // Only an owned text that already has a size skips the measuring; borrowed text is measured in
    // each frame because its content may differ.
    if (!(measuredWidth_ && measuredHeight_ && ownsText_)) Measure();
    int32_t w = measuredWidth_;
    const int32_t h = measuredHeight_;
    if (!ownsText_) measuredWidth_ = measuredHeight_ = 0;
    // A live value (a long street name) would run into the field beside it: it is cut to the
    // box, whatever the alignment places it at.
    const char16_t* shown = text_;
    int32_t shownLength = textLength_;
    // A box without width sets no limit, so a control given only a position shows its text in
    // full.
    if (width > 0 && w > width && textLength_ > 0) {
      if (!CutToRoom(width, &w)) shownLength = 0;
      shown = cut_.c_str();
      if (shownLength) shownLength = static_cast<int32_t>(cut_.size());
    }
    int32_t x = rect.left, y = rect.top;
    // shift_ is added when the run is drawn, and alignOffset subtracts it here, so it cancels out:
    // with left 10, offset 4 and shift 6, x is 8 and the text lands at 14. The other alignments do
    // move by shift_.
    switch (hAlign) {
      case alignOffset: x = rect.left + textOffsetX_ - shift_; break;
      case alignStart: x = rect.left; break;
      case alignCentre: x = rect.left + (width - w) / 2; break;
      default: x = rect.right - w; break;
    }
    switch (vAlign) {
      case alignOffset: y = rect.top + textOffsetY_; break;
      case alignStart: y = rect.top; break;
      case alignCentre: y = rect.top + (height - h) / 2; break;
      default: y = rect.bottom - h; break;
    }
    if (shownLength > 0) DrawRun(x + shift_, y, shown, shownLength);
  } else {
    if (measuredWidth_ == 0 || measuredHeight_ == 0 || !ownsText_) Measure();
    const int32_t w = measuredWidth_, h = measuredHeight_;
    int32_t cx;
    // cx is the middle of the text block, and each line is centred on it. With alignStart, left 10
    // and a widest line of 80, cx is 50: that line starts at 10 and one of 40 starts at 30.
    switch (hAlign) {
      case alignOffset: cx = rect.left + w / 2 + textOffsetX_ - shift_; break;
      case alignStart: cx = rect.left + w / 2; break;
      case alignCentre: cx = (rect.left + rect.right) / 2; break;
      default: cx = rect.right - w / 2; break;
    }
    int32_t y;
    switch (vAlign) {
      case alignOffset: y = rect.top + textOffsetY_; break;
      case alignStart: y = rect.top; break;
      case alignCentre: y = rect.top + (height - h) / 2; break;
      default: y = rect.bottom - h; break;
    }
    for (const TextLine& line : lines_) {
      DrawRun(cx + shift_ - line.width / 2, y, line.start, line.length);
      y += line.height;
    }
    if (!ownsText_) measuredWidth_ = measuredHeight_ = 0;
  }
  // Highlight and clip box are taken off again so that the next control drawing with the same font
  // does not inherit them.
  font_->SetHighlightLength(0);
  font_->ClearClipRect();
}

// ---- Button ----------------------------------------------------------------------------------

void Button::TakeImage(const PixelView* view, const char16_t* file, int32_t frameWidth,
                       int32_t frameHeight) {
  // Either frame measure being 0 makes the image a single picture; Draw then selects no frame.
  wholeImage_ = (frameWidth == 0 || frameHeight == 0) ? 1 : 0;
  image_ = std::make_unique<ScreenSprite>(device, display_);
  const int32_t fw = wholeImage_ ? 0 : frameWidth, fh = wholeImage_ ? 0 : frameHeight;
  const bool ok = view ? image_->SetImageFrames(*view, fw, fh) : image_->LoadFile(file, fw, fh);
  if (!ok) {
    image_.reset();
    // The bottom edge lies above the top edge, which is the mark Draw tests to skip the picture
    // and the icon while still showing the caption.
    imageRect_ = RECT{0, 0, -1, -1};
    return;
  }
  image_->x = rect.left;
  image_->y = rect.top;
  image_->SelectFrame(0);
  const int32_t w = image_->frameWidth(), h = image_->frameHeight();
  // Right and bottom both 0 mean that only a position was given, and the size comes from one
  // frame. At (20, 30) with a 48 x 32 frame, rect becomes 20, 30, 67, 61 and imageRect_ 20, 30,
  // 68, 62.
  if (rect.right == 0 && rect.bottom == 0) {
    UiElement::SetRect(RECT{rect.left, rect.top, rect.left + w - 1, rect.top + h - 1});
    RecomputeInner();
  }
  imageRect_ = RECT{rect.left, rect.top, rect.left + w, rect.top + h};
}

Button::Button(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display,
               Surface* image, int32_t frameWidth, int32_t frameHeight)
    : TextControl(graphicsDevice, r, display) {
  const PixelView view = MagentaView(image);
  TakeImage(&view, nullptr, frameWidth, frameHeight);
}

Button::Button(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display,
               const char16_t* imageFile, int32_t frameWidth, int32_t frameHeight)
    : TextControl(graphicsDevice, r, display) {
  if (imageFile) {
    TakeImage(nullptr, imageFile, frameWidth, frameHeight);
  } else {
    wholeImage_ = (frameWidth == 0 || frameHeight == 0) ? 1 : 0;
  }
}

Button::Button(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display,
               int32_t imageId, int32_t frameWidth, int32_t frameHeight)
    : TextControl(graphicsDevice, r, display), imageId_(imageId) {
  // A negative id asks the cache for nothing, and TakeImage then gets a view without pixels.
  Surface* surface = imageId >= 0 ? GetImageCache().GetImage(imageId) : nullptr;
  const PixelView view = MagentaView(surface);
  TakeImage(&view, nullptr, frameWidth, frameHeight);
}

Button::~Button() = default;

bool Button::HasImage() const { return image_ && image_->image().bits; }

void Button::SetIcon(const char16_t* file, int32_t xOffset, int32_t yOffset) {
  icon_ = LoadIcon(device, display_, file, imageRect_, xOffset, yOffset);
}

// Moves the picture and the control's own rectangle together, so taps and caption follow the
// image; SetRect also renews the clip box.
void Button::SetImageRect(const RECT& r) {
  imageRect_ = r;
  if (image_) {
    image_->x = r.left;
    image_->y = r.top;
  }
  SetRect(r);
}

void Button::Draw() {
  // The cache may have dropped the image since the last frame; without it again now the strip
  // would still name the freed surface.
  bool hasImage = image_ != nullptr;
  if (imageId_ >= 0 && image_) {
    Surface* surface = GetImageCache().GetImage(imageId_);
    hasImage = surface && image_->SetImage(MagentaView(surface));
  }
  // The check comes after the cache lookup, so a hidden button refreshes its strip too.
  if (!visible) return;
  // A button whose image could not be loaded still shows its caption, so it stays usable.
  if (imageRect_.bottom >= imageRect_.top) {
    if (!wholeImage_) {
      // stylusInside serves as the frame number: frame 0 is the normal look, frame 1 the one shown
      // while it is 1.
      if (image_) image_->SelectFrame(int32_t(stylusInside));
      if (icon_) icon_->SelectFrame(int32_t(stylusInside));
    }
    if (hasImage) image_->Draw();
    if (icon_) icon_->Draw();
  }
  // A disabled button keeps its picture but loses its caption.
  if (enabled) TextControl::Draw();
}

// ---- StateButton -----------------------------------------------------------------------------

StateButton::StateButton(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display,
                         Surface* image, int32_t frameWidth, int32_t frameHeight,
                         uint32_t stateCount)
    : TextControl(graphicsDevice, r, display), stateCount_(stateCount) {
  image_ = std::make_unique<ScreenSprite>(graphicsDevice, display);
  const bool whole = frameWidth == 0 || frameHeight == 0;
  if (!image_->SetImageFrames(MagentaView(image), whole ? 0 : frameWidth,
                              whole ? 0 : frameHeight)) {
    image_.reset();
    return;
  }
  image_->x = rect.left;
  image_->y = rect.top;
  image_->SelectFrame(0);
  // With no states the control takes the size of the whole strip, otherwise that of one frame: a
  // 96 x 32 strip with 32 x 32 frames gives a width of 96 or 32. imageRect_ below is one frame in
  // both cases.
  const int32_t w = stateCount == 0 ? image_->image().width : image_->frameWidth();
  const int32_t h = stateCount == 0 ? image_->image().height : image_->frameHeight();
  if (rect.right == 0 && rect.bottom == 0) {
    SetRect(RECT{rect.left, rect.top, rect.left + w - 1, rect.top + h - 1});
  }
  imageRect_ = RECT{rect.left, rect.top, rect.left + image_->frameWidth(),
                    rect.top + image_->frameHeight()};
}

StateButton::~StateButton() = default;

void StateButton::SetIcon(const char16_t* file, int32_t xOffset, int32_t yOffset) {
  icon_ = LoadIcon(device, display_, file, imageRect_, xOffset, yOffset);
}

// The meaning of a and b depends on the event: for a press or release b is x and a is y, while for
// a move b packs both coordinates and a carries flags. `handled` is counted up, not set, when the
// button uses an event.
void StateButton::ProcessEvent(UiEvent* e) {
  if (!visible || !enabled) return;
  switch (e->type) {
    case uiPress:
      if (Contains(e->b, e->a)) {
        pressed = 1;
        ++e->handled;
      }
      break;
    case uiRelease:
      if (pressed) {
        // Steps to the next state and wraps after the last: with three states 0, 1, 2 and then 0
        // again. The check for 0 is needed because stateCount_ - 1 would wrap round in unsigned
        // arithmetic.
        if (stateCount_ > 0) currentState = currentState + 1 > stateCount_ - 1 ? 0 : currentState + 1;
        if (Contains(e->b, e->a)) {
          // currentState has already moved on, so the handler that runs is that of the state just
          // entered. A state without a handler is allowed, and the release still counts as
          // handled.
          if (currentState < stateHandlers.size() && stateHandlers[currentState]) {
            stateHandlers[currentState](this, e->b, e->handled, e->b, e->a, 0);
          }
          ++e->handled;
        }
        pressed = 0;
      }
      break;
    case uiMove:
      // Moves count only after a press inside the button and while the lowest bit of a is set.
      if (pressed && (e->a & 1)) {
        const int32_t x = PackedX(e->b), y = PackedY(e->b);
        if (Contains(x, y)) {
          ++e->handled;
          if (moveHandler) moveHandler(this, e->a, x, y);
        }
      }
      break;
    case uiPaint:
      // The hook replaces the normal drawing, so it has to call Draw itself if it wants the usual
      // look.
      if (paintHook) paintHook(this, e, uiPaint);
      else Draw();
      break;
    default:
      break;
  }
}

void StateButton::Draw() {
  if (!visible) return;
  if (imageRect_.bottom >= imageRect_.top) {
    // Without states the strip stays on frame 0, selected in the constructor.
    if (stateCount_ != 0) {
      if (image_) image_->SelectFrame(int32_t(currentState));
      if (icon_) icon_->SelectFrame(int32_t(currentState));
    }
    if (image_) image_->Draw();
    if (icon_) icon_->Draw();
  }
  if (enabled) TextControl::Draw();
}

// ---- ImageControl ----------------------------------------------------------------------------

ImageControl::ImageControl(GraphicsDevice* graphicsDevice, const RECT& r,
                           DisplaySurface* display, Surface* image, int32_t frameWidth,
                           int32_t frameHeight)
    : TextControl(graphicsDevice, r, display) {
  wholeImage_ = (frameWidth == 0 || frameHeight == 0) ? 1 : 0;
  image_ = std::make_unique<ScreenSprite>(graphicsDevice, display);
  if (!image_->SetImageFrames(MagentaView(image), wholeImage_ ? 0 : frameWidth,
                              wholeImage_ ? 0 : frameHeight)) {
    image_.reset();
    return;
  }
  image_->x = rect.left;
  image_->y = rect.top;
  image_->SelectFrame(0);
  if (rect.right == 0 && rect.bottom == 0) {
    SetRect(RECT{rect.left, rect.top, rect.left + image_->frameWidth() - 1,
                 rect.top + image_->frameHeight() - 1});
  }
  imageRect_ = RECT{rect.left, rect.top, rect.left + image_->frameWidth(),
                    rect.top + image_->frameHeight()};
}

ImageControl::ImageControl(GraphicsDevice* graphicsDevice, const RECT& r,
                           DisplaySurface* display, int32_t imageId, int32_t frameWidth,
                           int32_t frameHeight)
    : TextControl(graphicsDevice, r, display), imageId_(imageId) {
  wholeImage_ = (frameWidth == 0 || frameHeight == 0) ? 1 : 0;
  image_ = std::make_unique<ScreenSprite>(graphicsDevice, display);
  image_->SetFrameSize(wholeImage_ ? 0 : frameWidth, wholeImage_ ? 0 : frameHeight);
  image_->x = rect.left;
  image_->y = rect.top;
  // The requested frame size is used here, so the control gets its rectangle even if the cache
  // cannot deliver the image yet. For a whole image no size is known at this point and rect stays
  // as given.
  if (rect.right == 0 && rect.bottom == 0 && !wholeImage_) {
    SetRect(RECT{rect.left, rect.top, rect.left + frameWidth - 1, rect.top + frameHeight - 1});
  }
  // The result can be ignored because Draw fetches the image again each time.
  FetchCachedImage();
}

ImageControl::~ImageControl() = default;

// Tells whether there is a picture to draw now, renewing the strip from the cache when the control
// has an image id. A negative id means there is nothing to fetch, so only the pixels already held
// count.
bool ImageControl::FetchCachedImage() {
  if (!image_) return false;
  if (imageId_ < 0) return image_->image().bits != nullptr;
  Surface* surface = GetImageCache().GetImage(imageId_);
  if (!surface) return false;
  // The cache may have reloaded the image: keep the selected frame.
  const int32_t sx = image_->sourceX(), sy = image_->sourceY();
  // Zeros for a whole image let the frame follow the size of the picture just fetched, instead of
  // holding on to the former one.
  const int32_t fw = wholeImage_ ? 0 : image_->frameWidth();
  const int32_t fh = wholeImage_ ? 0 : image_->frameHeight();
  if (!image_->SetImageFrames(MagentaView(surface), fw, fh)) return false;
  if (image_->frameWidth() > 0) {
    const int32_t perRow = image_->image().width / image_->frameWidth();
    // Turns the saved source position back into a frame number: with three 32 x 32 frames per row,
    // position (64, 32) gives 1 * 3 + 2 = 5.
    if (perRow > 0) image_->SelectFrame(sy / std::max(image_->frameHeight(), 1) * perRow +
                                        sx / image_->frameWidth());
  }
  return true;
}

int32_t ImageControl::FrameCount() const { return StripFrames(image_.get()); }

bool ImageControl::SelectFrame(int32_t index) {
  // Only negative numbers are refused here; the upper end is left to the strip, whose answer is
  // returned.
  if (!image_ || index < 0) return false;
  return image_->SelectFrame(index);
}

void ImageControl::Draw() {
  // Without the image now (unloaded and not loadable) nothing is drawn: the strip may still
  // name the surface the cache freed.
  if (FetchCachedImage() && visible) image_->Draw();
}

// ---- LabelControl ----------------------------------------------------------------------------

LabelControl::LabelControl(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display)
    : TextControl(graphicsDevice, r, display) {
  // With these alignments the text starts at the left edge and only the vertical offset of
  // SetTextAt counts.
  hAlign = alignStart;
  vAlign = alignOffset;
}

LabelControl::~LabelControl() = default;

void LabelControl::Draw() { TextControl::Draw(); }

// ---- ProgressBar -----------------------------------------------------------------------------

ProgressBar::ProgressBar(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display)
    : TextControl(graphicsDevice, r, display) {}

ProgressBar::~ProgressBar() = default;

// Clamps to the limits in force at the time of the call, so they should be set before the value.
void ProgressBar::SetValue(int32_t value) {
  if (value > maximum) value_ = maximum;
  else if (value < minimum) value_ = minimum;
  else value_ = value;
}

void ProgressBar::Draw() {
  Surface* back = display_ ? display_->GetBackBuffer() : nullptr;
  if (!back) return;
  // The outer cases also protect the division: it is reached only with value_ strictly between the
  // limits, so the divisor is above 0.
  float f;
  if (value_ <= minimum) f = 0.0f;
  else if (value_ >= maximum) f = 1.0f;
  else f = float(value_ - minimum) / float(maximum - minimum);
  const int32_t w = rect.right - rect.left;
  // For limits 0 and 200, value 50 and a box from 10 to 110, f is 0.25 and r is 35: the fill
  // covers 10 to 35, and the rest, from 36 to 110, is painted in frameColor.
  const int32_t r = rect.left + static_cast<int32_t>(float(w) * f);
  detail::FillBackBuffer(display_, RECT{rect.left, rect.top, r, rect.bottom}, fillColor);
  detail::FrameBackBuffer(display_, RECT{rect.left, rect.top, r, rect.bottom}, frameColor);
  detail::FillBackBuffer(display_, RECT{r + 1, rect.top, rect.left + w, rect.bottom}, frameColor);
  if (showPercentage) {
    // The percentage is cut, not rounded, so 0.999 shows as "99 %". It replaces any text set on
    // the bar, and is drawn last so that the fill does not cover it.
    const std::u16string text =
        std::u16string(IntToWString(static_cast<int32_t>(f * 100.0f))) + u" %";
    SetText(text.c_str());
    TextControl::Draw();
  }
}

}  // namespace nivalo
