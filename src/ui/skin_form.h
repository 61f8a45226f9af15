// Forms and panels: a SkinForm holds child elements and routes events to them with a capture
// rule; a TextPanel is a free-standing text box with its own font, optional pre-rendered
// surface, fitting and a show-then-fade timer; an InfoTextPanel is a TextPanel shaped as a
// speech bubble pointing at a place on the map.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "ui/text_control.h"
#include "ui/ui_element.h"

namespace nivalo {

class DeviceFont;
class DisplaySurface;
class ScreenPicture;
class Surface;
class SurfaceCanvas;

class SkinForm : public UiElement {
 public:
  // With a background file name, the picture is loaded and placed at the top-left corner.
  SkinForm(const RECT& rect, GraphicsDevice* device, DisplaySurface* display,
           const char16_t* backgroundFile);
  ~SkinForm() override;
  void ProcessEvent(UiEvent* e) override;
  void Draw() override;

  // Children are not owned; they are offered events from the last added to the first.
  int AddChild(UiElement* child);
  UiElement* FindChild(uint16_t childId) const;
  UiElement* CapturedChild() const { return captured_; }
  const std::list<UiElement*>& Children() const { return children_; }
  bool HasBackground() const { return background_ != nullptr; }

 private:
  std::list<UiElement*> children_;
  UiElement* captured_ = nullptr;
  DisplaySurface* display_;
  std::unique_ptr<ScreenPicture> background_;
};

class TextPanel : public UiElement {
 public:
  TextPanel(GraphicsDevice* device, const RECT& rect, DisplaySurface* display);
  ~TextPanel() override;
  void Draw() override;

  void CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour);
  void SetFontRef(DeviceFont* font);
  void SetForegroundColor(COLORREF colour);
  void SetBackgroundColor(COLORREF colour) { backgroundColor_ = colour; }
  void SetOutlineColor(COLORREF colour) { outlineColor_ = colour; }
  void SetText(const char16_t* text);
  void SetUseSurface(bool on);
  void SetAutoFit(bool on);
  void SetSize(int32_t width, int32_t height);
  void SetDensity(int32_t value);
  void SetSizeToText(bool on) { sizeToText_ = on ? 1 : 0; }
  void SetShowTime(uint32_t ms) { showTime_ = ms; }
  void SetFadeTime(uint32_t ms) { fadeTime_ = ms; }
  void SetAlpha(uint8_t alpha) { alpha_ = alpha; }
  void SetAnchor(int32_t x, int32_t y) {
    anchorX_ = x;
    anchorY_ = y;
  }
  void StartTimer();
  // Whether the panel must be redrawn.
  bool Tick();

  const char16_t* Text() const { return hasText_ ? text_.c_str() : nullptr; }
  const std::vector<TextLine>& Lines() const { return lines_; }
  int32_t TextWidth() const { return textWidth_; }
  int32_t TextHeight() const { return textHeight_; }
  uint8_t Alpha() const { return alpha_; }
  bool TimerRunning() const { return timerRunning_; }
  DeviceFont* GetFont() const { return font_; }
  Surface* OwnSurface() const { return surface_.get(); }
  uint32_t RenderCount() const { return renderCount_; }

 protected:
  void MeasureLines();
  void SizeToText();
  void Render();
  void Fit();
  // The centre line and top of the text by the alignments.
  void Placement(int32_t* cx, int32_t* y) const;

  int32_t density_ = 96;
  COLORREF textColor_ = 0;
  COLORREF backgroundColor_ = 0xC0C0C0;
  COLORREF outlineColor_ = 0;
  uint8_t alpha_ = 255;
  uint8_t targetAlpha_ = 255;
  DeviceFont* font_ = nullptr;
  std::u16string text_;
  bool hasText_ = false;
  uint8_t ownsFont_ = 0;
  int32_t anchorX_;
  int32_t anchorY_;
  int32_t textWidth_ = 0;
  int32_t textHeight_ = 0;
  uint8_t useSurface_ = 0;
  uint8_t sizeToText_ = 1;
  uint32_t showTime_ = 3000;
  uint32_t startTick_ = 0;
  uint32_t fadeTime_ = 1000;
  uint8_t timerRunning_ = 0;
  std::vector<TextLine> lines_;
  int32_t fitWidth_ = 0;
  int32_t fitHeight_ = 0;
  uint8_t fit_ = 0;
  DisplaySurface* display_;
  std::unique_ptr<Surface> surface_;
  std::unique_ptr<SurfaceCanvas> canvas_;
  uint32_t renderCount_ = 0;
};

class InfoTextPanel : public TextPanel {
 public:
  InfoTextPanel(GraphicsDevice* device, const RECT& rect, DisplaySurface* display);
  ~InfoTextPanel() override;
  void Draw() override;

  // Places the bubble next to `point` inside `bounds`, with a pointer towards the point when
  // there is room above or below it.
  void Layout(const POINT& point, const RECT& bounds);

  bool HasPointer() const { return hasPointer_; }
  const POINT* Triangle() const { return triangle_; }
  const POINT* Outline() const { return outline_; }

  int32_t pointerWidth = 20;

 private:
  POINT triangle_[3]{};
  POINT outline_[8]{};
  uint8_t hasPointer_ = 0;
};

}  // namespace nivalo
