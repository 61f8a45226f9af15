// Controls that show a caption: the text base and the image-bearing controls standing on it
// (push button, state button, image strip, label, progress bar).
//
// A control either owns a copy of its text or shows a caller's buffer by reference (screen
// variables); a borrowed text is measured again at every draw, so a buffer whose content
// changes is always placed correctly.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/graphics.h"
#include "display/pixel_view.h"
#include "ui/ui_element.h"

namespace nivalo {

class DeviceFont;
class DisplaySurface;
class ScreenSprite;
class Surface;

// One line of a multi-line text: its extent and the characters it covers.
struct TextLine {
  int32_t width = 0;
  int32_t height = 0;
  const char16_t* start = nullptr;
  int32_t length = 0;
};

// Splits a text at its line feeds (empty lines dropped) and measures each line; the widest line
// and the sum of the heights go to width and height. False when the font cannot measure a line.
bool MeasureTextLines(DeviceFont& font, const char16_t* text, std::vector<TextLine>& lines,
                      int32_t* width, int32_t* height);

class TextControl : public UiElement {
 public:
  TextControl(GraphicsDevice* device, const RECT& rect, DisplaySurface* display);
  ~TextControl() override;                                               // 0
  void SetRect(const RECT& r) override;                                  // 2
  void SetWidth(int32_t width) override;                                 // 3
  void SetHeight(int32_t height) override;                               // 4
  void MoveX(int32_t x) override;                                        // 5
  void MoveY(int32_t y) override;                                        // 6
  void Draw() override;                                                  // 7
  virtual void SetFontRef(DeviceFont* font);                             // 8
  virtual void CreateFont(const char* fontFile, int32_t pixelSize, COLORREF colour);  // 9
  virtual void SetTextAt(int32_t x, int32_t y, const char16_t* text);    // 10
  virtual void SetText(const char16_t* text);                            // 11
  virtual void SetTextRef(const char16_t* buffer);                       // 12
  virtual void SetTextColor(COLORREF colour);                            // 13

  void SetMargins(int32_t x, int32_t y);
  void SetStyleWord0(int32_t start) { highlightStart_ = start; }
  void SetHighlightCount(int32_t count) { highlightCount_ = count; }
  void SetShift(int32_t shift) { shift_ = shift; }
  void SetClipToInner(bool on) { clipToInner_ = on ? 1 : 0; }
  void SetBackgroundColor(COLORREF c) { backgroundColor_ = c; }
  void SetFrameColor(COLORREF c) { frameColor_ = c; }

  const char16_t* Text() const { return text_; }
  int32_t TextLength() const { return textLength_; }
  bool OwnsText() const { return ownsText_; }
  bool IsMultiLine() const { return multiLine_; }
  const std::vector<TextLine>& Lines() const { return lines_; }
  int32_t MeasuredWidth() const { return measuredWidth_; }
  int32_t MeasuredHeight() const { return measuredHeight_; }
  const RECT& InnerRect() const { return inner_; }
  DeviceFont* GetFont() const { return font_; }
  COLORREF TextColor() const { return textColor_; }
  int32_t HighlightStart() const { return highlightStart_; }
  int32_t HighlightCount() const { return highlightCount_; }
  DisplaySurface* Display() const { return display_; }

 protected:
  void RecomputeInner();
  // Measures the text into the measured size (and the lines when multi-line); false when a
  // measurement failed.
  bool Measure();
  // Draws text at (x, y) of the back buffer with the font's cached or direct drawing.
  void DrawRun(int32_t x, int32_t y, const char16_t* text, int32_t length);
  // Cuts the single-line text to the longest start that, followed by "…", is at most `room`
  // pixels wide, into cut_; its width goes to *width. False when not even "…" fits.
  bool CutToRoom(int32_t room, int32_t* width);

  uint8_t ownsFont_ = 0;
  uint8_t ownsText_ = 1;
  uint8_t multiLine_ = 0;
  const char16_t* text_ = nullptr;
  std::u16string ownedText_;
  std::u16string cut_;  // the shown start of a text too wide for the box, reused every frame
  std::vector<TextLine> lines_;
  int32_t textLength_ = 0;
  int32_t textOffsetX_ = 0;
  int32_t textOffsetY_ = 0;
  int32_t measuredWidth_ = 0;
  int32_t measuredHeight_ = 0;
  int32_t shift_ = 0;
  int32_t highlightStart_ = 0;
  int32_t highlightCount_ = 0;
  COLORREF highlightColor_ = 0xFF0000;
  COLORREF highlightBackground_ = 0x00FFFF;
  COLORREF textColor_ = 0;
  COLORREF backgroundColor_ = 0xFFFFFF;
  COLORREF frameColor_ = 0;
  RECT inner_{};
  int32_t marginX_ = 1;
  int32_t marginY_ = 1;
  DisplaySurface* display_;
  DeviceFont* font_ = nullptr;
  uint8_t clipToInner_ = 0;
};

// A push button: a two-frame image strip (normal, pressed) with an optional icon and caption.
// Without its image (not loadable) it still draws its caption.
class Button : public TextControl {
 public:
  // The surface's pixels are borrowed.
  Button(GraphicsDevice* device, const RECT& rect, DisplaySurface* display, Surface* image,
         int32_t frameWidth, int32_t frameHeight);
  // A null or unreadable file leaves the button without image.
  Button(GraphicsDevice* device, const RECT& rect, DisplaySurface* display,
         const char16_t* imageFile, int32_t frameWidth, int32_t frameHeight);
  // An image of the image cache, fetched again at every draw; negative = none.
  Button(GraphicsDevice* device, const RECT& rect, DisplaySurface* display, int32_t imageId,
         int32_t frameWidth, int32_t frameHeight);
  ~Button() override;
  void Draw() override;

  // A second strip drawn over the image: centred in the image rectangle when both offsets are
  // 0, else at those offsets from its top-left corner. On failure the icon is dropped.
  void SetIcon(const char16_t* file, int32_t xOffset, int32_t yOffset);
  void SetImageRect(const RECT& r);
  const RECT& ImageRect() const { return imageRect_; }
  bool HasImage() const;
  bool WholeImage() const { return wholeImage_; }
  ScreenSprite* GetSprite() const { return image_.get(); }

 private:
  void TakeImage(const PixelView* view, const char16_t* file, int32_t frameWidth,
                 int32_t frameHeight);

  uint8_t wholeImage_ = 0;
  int32_t imageId_ = -1;
  std::unique_ptr<ScreenSprite> image_;
  std::unique_ptr<ScreenSprite> icon_;
  RECT imageRect_{0, 0, -1, -1};
};

// A button that cycles through states on each release: one frame and one handler per state.
class StateButton : public TextControl {
 public:
  StateButton(GraphicsDevice* device, const RECT& rect, DisplaySurface* display, Surface* image,
              int32_t frameWidth, int32_t frameHeight, uint32_t stateCount);
  ~StateButton() override;
  void ProcessEvent(UiEvent* e) override;
  void Draw() override;

  void SetIcon(const char16_t* file, int32_t xOffset, int32_t yOffset);
  const RECT& ImageRect() const { return imageRect_; }
  uint32_t StateCount() const { return stateCount_; }
  ScreenSprite* GetSprite() const { return image_.get(); }

  uint32_t currentState = 0;
  std::vector<UiHandler> stateHandlers;

 private:
  std::unique_ptr<ScreenSprite> image_;
  std::unique_ptr<ScreenSprite> icon_;
  RECT imageRect_{0, 0, -1, -1};
  uint32_t stateCount_ = 0;
};

// An image strip whose frame the program selects (manoeuvre and battery indicators).
class ImageControl : public TextControl {
 public:
  ImageControl(GraphicsDevice* device, const RECT& rect, DisplaySurface* display, Surface* image,
               int32_t frameWidth, int32_t frameHeight);
  ImageControl(GraphicsDevice* device, const RECT& rect, DisplaySurface* display,
               int32_t imageId, int32_t frameWidth, int32_t frameHeight);
  ~ImageControl() override;
  void Draw() override;

  // Frames across times frames down; 0 without image or frame size.
  int32_t FrameCount() const;
  bool SelectFrame(int32_t index);
  ScreenSprite* GetSprite() const { return image_.get(); }

 private:
  // Gives the strip the cache's image again; false when there is none to draw.
  bool FetchCachedImage();

  int32_t imageId_ = -1;
  std::unique_ptr<ScreenSprite> image_;
  RECT imageRect_{0, 0, -1, -1};
  uint8_t wholeImage_ = 0;
};

// Plain text, left and top aligned.
class LabelControl : public TextControl {
 public:
  LabelControl(GraphicsDevice* device, const RECT& rect, DisplaySurface* display);
  ~LabelControl() override;
  void Draw() override;
};

// The loading bar of start-up: filled part, rest, and the percentage as its caption.
class ProgressBar : public TextControl {
 public:
  ProgressBar(GraphicsDevice* device, const RECT& rect, DisplaySurface* display);
  ~ProgressBar() override;
  void Draw() override;

  // Clamped to minimum..maximum.
  void SetValue(int32_t value);
  int32_t Value() const { return value_; }

  int32_t maximum = 100;
  int32_t minimum = 0;
  uint8_t showPercentage = 1;
  COLORREF fillColor = 0xFF0000;
  COLORREF frameColor = 0xFFFFFF;

 private:
  int32_t value_ = 0;
};

}  // namespace nivalo
