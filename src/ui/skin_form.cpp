/*
 * Containers and boxes for a skin screen: a form that passes events and drawing on to its
 * children, a text box, and a bubble built on that text box. In TextPanel a new text is measured,
 * the rectangle follows it, and in surface mode the text is rendered once into a private surface
 * that Draw then blits; otherwise Draw paints straight into the back buffer. The font is set
 * before the text, and a bubble is laid out after it. StartTimer and repeated Tick calls drive the
 * fade.
 */
#include "ui/skin_form.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "display/display_surface.h"
#include "display/image_bitmap.h"
#include "display/picture.h"
#include "display/surface.h"
#include "draw/device_font.h"
#include "draw/surface_canvas.h"
#include "platform/clock.h"
#include "ui/ui_paint.h"

namespace nivalo {

// ---- SkinForm --------------------------------------------------------------------------------

SkinForm::SkinForm(const RECT& r, GraphicsDevice* graphicsDevice, DisplaySurface* display,
                   const char16_t* backgroundFile)
    : UiElement(graphicsDevice, r), display_(display) {
  if (backgroundFile) {
    background_ = std::make_unique<ScreenPicture>(graphicsDevice, display);
    background_->LoadFile(backgroundFile);
    background_->x = r.left;
    background_->y = r.top;
  }
}

SkinForm::~SkinForm() = default;

int SkinForm::AddChild(UiElement* child) {
  children_.push_back(child);
  return 1;
}

UiElement* SkinForm::FindChild(uint16_t childId) const {
  for (UiElement* child : children_) {
    if (child && child->id == childId) return child;
  }
  return nullptr;
}

// An event counts as taken when e->handled differs from its value on entry, not when it is
// non-zero. A captured child with capturesFirst gets the first chance; if it declines, the loop
// offers it the event again in its normal turn.
void SkinForm::ProcessEvent(UiEvent* e) {
  if (!visible || !enabled) return;
  const int32_t h = e->handled;
  if (captured_ && captured_->capturesFirst) captured_->ProcessEvent(e);
  UiElement* found = nullptr;
  if (e->handled == h) {
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      if (!*it) continue;
      (*it)->ProcessEvent(e);
      if (e->handled != h) {
        found = *it;
        break;
      }
    }
  }
  // The capture moves to a child that took the event in the loop. With no taker it stays where it
  // was, as it does when the captured child took the event first.
  if (!captured_ || found) captured_ = found;
  for (UiElement* child : children_) {
    if (child) child->pressed = 0;
  }
  if (captured_) captured_->pressed = 1;
}

void SkinForm::Draw() {
  if (!visible) return;
  if (background_) background_->Draw();
  for (UiElement* child : children_) {
    if (child) child->Draw();
  }
}

// ---- TextPanel -------------------------------------------------------------------------------

TextPanel::TextPanel(GraphicsDevice* graphicsDevice, const RECT& r, DisplaySurface* display)
    : UiElement(graphicsDevice, r),
      anchorX_(r.left),
      anchorY_(r.top),
      display_(display),
      surface_(std::make_unique<Surface>(graphicsDevice)),
      canvas_(std::make_unique<SurfaceCanvas>(graphicsDevice, display)) {
  hAlign = alignOffset;
  vAlign = alignOffset;
}

TextPanel::~TextPanel() {
  if (ownsFont_) delete font_;
}

void TextPanel::CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour) {
  textColor_ = colour;
  if (ownsFont_) delete font_;
  font_ = new DeviceFont(device, 0);
  font_->LoadFontFile(fontFile, pixelSize);
  font_->SetDrawFlags(8);
  font_->SetTextColor(colour, 1);
  ownsFont_ = 1;
}

void TextPanel::SetFontRef(DeviceFont* font) {
  // The caller keeps ownership of this font, which must outlive its use here. Neither font setter
  // measures the text again, so set the font before the text.
  if (ownsFont_) delete font_;
  font_ = font;
  ownsFont_ = 0;
}

void TextPanel::SetForegroundColor(COLORREF colour) {
  textColor_ = colour;
  if (font_) font_->SetTextColor(colour, 1);
}

void TextPanel::SetUseSurface(bool on) {
  if (uint8_t(on) == useSurface_) return;
  useSurface_ = on;
  if (!on && surface_) surface_->Release();
}

void TextPanel::SetAutoFit(bool on) {
  if (uint8_t(on) == fit_) return;
  fit_ = on;
  if (!on) {
    if (surface_) surface_->Release();
  } else {
    Render();
  }
}

void TextPanel::SetSize(int32_t width, int32_t height) {
  fitWidth_ = width;
  fitHeight_ = height;
  Render();
}

void TextPanel::SetDensity(int32_t value) {
  if (value == density_) return;
  density_ = value;
  Render();
}

// Each TextLine points into text_, so lines_ has to be rebuilt whenever text_ changes.
void TextPanel::MeasureLines() {
  lines_.clear();
  textWidth_ = textHeight_ = 0;
  if (!hasText_ || !font_) return;
  int32_t width = 0, height = 0;
  if (!MeasureTextLines(*font_, text_.c_str(), lines_, &width, &height)) return;
  textWidth_ = width;
  textHeight_ = height;
}

void TextPanel::SizeToText() {
  if (sizeToText_) SetRect(RECT{rect.left, rect.top, rect.left + textWidth_, rect.top + textHeight_});
}

void TextPanel::SetText(const char16_t* text) {
  if (text && hasText_ && text_ == text) return;
  if (!text && !hasText_) return;
  // The new text may lie inside the old one: copy it before the old one goes.
  std::u16string copy = text ? std::u16string(text) : std::u16string();
  text_.clear();
  hasText_ = false;
  lines_.clear();
  textWidth_ = textHeight_ = 0;
  if (surface_) surface_->Release();
  if (!text) return;
  text_ = std::move(copy);
  hasText_ = true;
  MeasureLines();
  SizeToText();
  Render();
}

void TextPanel::Fit() {
  if (!fit_ || fitWidth_ <= 0 || fitHeight_ <= 0 || lines_.empty() || !font_) return;
  const TextLine* widest = &lines_[0];
  for (const TextLine& line : lines_)
    if (line.width > widest->width) widest = &line;
  const int32_t w = widest->width;
  if (w == 0) return;
  int32_t s1 = static_cast<int32_t>(double(fitHeight_) / double(lines_.size()) + 0.5);
  const int32_t d = density_ + 96;
  if (d > 0 && s1 * 50.8 / d > 5.0) s1 = static_cast<int32_t>(d * 0.0984252 + 0.5);
  const int32_t f = font_->LineHeight();
  const int32_t s2 = static_cast<int32_t>(int64_t(fitWidth_) * f / w);
  int32_t size = 6;
  if (s2 > 5) {
    size = std::min(s2, s1);
    // Glyph widths need not scale evenly, so the chosen size is measured and lowered by 2 until
    // the line fits; 6 is the floor even if it does not.
    for (;;) {
      font_->SetSize(size);
      int32_t width = 0;
      font_->MeasureTextExtent(widest->start, widest->length, &width, nullptr);
      if (width <= fitWidth_ || size < 7) break;
      size -= 2;
      if (size <= 5) {
        size = 6;
        break;
      }
    }
  }
  if (f > 0 && std::abs(size - f) / float(f) > 0.2f) {
    font_->SetSize(size);
    MeasureLines();
  }
}

void TextPanel::Render() {
  if (!useSurface_ || !surface_) return;
  // Fitting may change the text's size, so it comes before the rectangle and the surface are
  // sized. If creation fails, the surface stays released and Draw paints directly.
  Fit();
  SizeToText();
  surface_->Release();
  if (lines_.empty() || !font_) return;
  if (surface_->Create(SURFACE_SYSTEM_MEMORY, textWidth_, textHeight_) != GFX_OK) return;
  surface_->SetColourKey(kMagentaKey);
  surface_->FillRect(nullptr, backgroundColor_, 0, nullptr);
  PixelView view;
  DescribeSurface(&view, surface_.get());
  if (!view.bits) return;
  font_->SetTextColor(textColor_, 1);
  int32_t y = 0;
  for (const TextLine& line : lines_) {
    font_->DrawText(view, textWidth_ / 2 - line.width / 2, y, line.start, line.length);
    y += line.height;
  }
  ++renderCount_;
}

// cx is the text's centre, so lines of different widths can be centred on it. With anchorX_ 10 and
// textWidth_ 80, cx is 50 and Draw blits from 50 - 40 = 10.
void TextPanel::Placement(int32_t* cx, int32_t* y) const {
  switch (hAlign) {
    case alignOffset: *cx = anchorX_ + textWidth_ / 2; break;
    case alignStart: *cx = rect.left + textWidth_ / 2; break;
    case alignCentre: *cx = (rect.left + rect.right) / 2; break;
    default: *cx = rect.right - textWidth_ / 2; break;
  }
  switch (vAlign) {
    case alignOffset: *y = anchorY_; break;
    case alignStart: *y = rect.top; break;
    case alignCentre: *y = rect.top + (rect.bottom - rect.top - textHeight_) / 2; break;
    default: *y = rect.bottom - textHeight_; break;
  }
}

void TextPanel::Draw() {
  if (!visible || !font_ || !hasText_) return;
  int32_t cx = 0, y = 0;
  Placement(&cx, &y);
  Surface* back = display_ ? display_->GetBackBuffer() : nullptr;
  if (!back) return;
  if (useSurface_ && surface_ && surface_->HasPixels()) {
    BlitParams params;
    params.word[1] = alpha_;
    back->Blit(cx - textWidth_ / 2, y, surface_.get(), nullptr, BLIT_COLOUR_KEY | BLIT_ALPHA,
               &params);
    return;
  }
  detail::FillBackBuffer(display_, rect, backgroundColor_, alpha_);
  const PixelView view = detail::BackBufferView(display_);
  if (!view.bits) return;
  font_->SetTextColor(textColor_, 1);
  for (const TextLine& line : lines_) {
    font_->DrawText(view, cx - line.width / 2, y, line.start, line.length);
    y += line.height;
  }
}

void TextPanel::StartTimer() {
  // A restart during the fade finds alpha_ already lowered, so the full value comes back from
  // targetAlpha_. The panel must be visible beforehand, or the next Tick ends the timer at once.
  if (timerRunning_) alpha_ = targetAlpha_;
  else targetAlpha_ = alpha_;
  startTick_ = platform::TickCount();
  timerRunning_ = 1;
}

bool TextPanel::Tick() {
  if (!timerRunning_) return false;
  // Unsigned subtraction keeps the elapsed time right when the tick counter wraps.
  const uint32_t e = platform::TickCount() - startTick_;
  if (e > showTime_ + fadeTime_ || !visible) {
    alpha_ = targetAlpha_;
    timerRunning_ = 0;
    visible = 0;
    return true;
  }
  if (e > showTime_) {
    // With showTime_ 3000, fadeTime_ 1000, targetAlpha_ 200 and e 3250, 750 * 200 / 1000 gives
    // 150. A fadeTime_ of 0 does not reach this division, because the first branch has then taken
    // any e above showTime_.
    alpha_ = static_cast<uint8_t>(uint64_t(showTime_ - e + fadeTime_) * targetAlpha_ / fadeTime_);
    return true;
  }
  return false;
}

// ---- InfoTextPanel ---------------------------------------------------------------------------

InfoTextPanel::InfoTextPanel(GraphicsDevice* graphicsDevice, const RECT& r,
                             DisplaySurface* display)
    : TextPanel(graphicsDevice, r, display) {}

InfoTextPanel::~InfoTextPanel() = default;

// Tries below the point, then above it, then gives up the pointer. With p.y 100, t 20 and h 40,
// below puts top at 122 if b.bottom is at least 164; above puts it at 38, with the same gap of 22.
// The size comes from the current rect, so call this after the text is set.
void InfoTextPanel::Layout(const POINT& p, const RECT& b) {
  const int32_t w = rect.right - rect.left, h = rect.bottom - rect.top, t = pointerWidth;
  hasPointer_ = 1;
  int32_t top;
  if (p.y + t + h + 4 <= b.bottom) top = p.y + t + 2;
  else if (p.y - t - h - 4 > b.top) top = p.y - t - h - 2;
  else {
    // Centred on the point, yet kept inside the bounds: what lies past them is covered.
    top = std::max(std::min(p.y - h / 2, b.bottom - h - 2), b.top + 2);
    hasPointer_ = 0;
  }
  int32_t left;
  if (p.x + w / 2 + 4 <= b.right) {
    if (p.x - w / 2 - 4 > b.left) left = p.x - w / 2;
    else if (p.x - w / 2 < b.left) left = b.left + 2;
    else left = b.left;
  } else {
    left = b.right - w - 2;
  }
  SetRect(RECT{left, top, left + w, top + h});
  // Moves text aligned by alignOffset along with the bubble.
  anchorX_ = left;
  anchorY_ = top;
  if (!hasPointer_) return;
  const bool onTop = p.y < rect.top;
  const int32_t edge = onTop ? rect.top : rect.bottom;
  const int32_t other = onTop ? rect.bottom : rect.top;
  const int32_t baseWidth = std::min(t, w);
  int32_t baseStart = p.x - baseWidth / 2;
  // Keeps the pointer's base on the edge: for a box from 200 to 300 and p.x 205, a base of 20
  // would start at 195 and is moved to 200.
  if (baseStart < rect.left) baseStart = rect.left;
  else if (baseStart + baseWidth > rect.right) baseStart = rect.right - baseWidth;
  const int32_t baseEnd = baseStart + baseWidth;
  triangle_[0] = POINT{baseStart, edge};
  triangle_[1] = p;
  triangle_[2] = POINT{baseEnd, edge};
  // Runs round the box and back through the tip, closing on the first point. The base itself gets
  // no line, so box and pointer look joined.
  outline_[0] = POINT{rect.right, edge};
  outline_[1] = POINT{rect.right, other};
  outline_[2] = POINT{rect.left, other};
  outline_[3] = POINT{rect.left, edge};
  outline_[4] = POINT{baseStart, edge};
  outline_[5] = p;
  outline_[6] = POINT{baseEnd, edge};
  outline_[7] = POINT{rect.right, edge};
}

void InfoTextPanel::Draw() {
  if (!visible) return;
  TextPanel::Draw();
  if (!hasPointer_) return;
  const PixelView view = detail::BackBufferView(display_);
  if (!view.bits || !canvas_->Attach(view)) return;
  canvas_->SetBrushColor(backgroundColor_);
  canvas_->FillPolygon(triangle_, 3);
  canvas_->SetPenColor(outlineColor_);
  canvas_->DrawPolyline(outline_, 8);
  canvas_->Detach();
}

}  // namespace nivalo
