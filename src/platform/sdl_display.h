// The SDL2 display back end: a window standing in for the GAPI display path. The frame buffer
// is memory in RGB565; each GXEndDraw uploads it to a streaming texture that is drawn scaled
// to the window. Keys arrive as the device's virtual-key codes, the mouse (and touch, which
// SDL turns into mouse events) as the stylus, its right and middle buttons as themselves.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/display_backend.h"
#include "platform/picture_fit.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlDisplay : public DisplayBackend {
 public:
  // Opens the window; null with `error` set when no display server can be reached.
  static std::unique_ptr<SdlDisplay> Create(int32_t width, int32_t height, std::string& error);
  ~SdlDisplay() override;
  const char* Name() const override { return "sdl"; }

  bool WindowExists() override { return window_ != nullptr && !closed_; }

  bool GapiLoad() override { return true; }
  int GxOpenDisplay(uint32_t flags) override;
  int GxCloseDisplay() override;
  uint8_t* GxBeginDraw() override;
  int GxEndDraw() override;
  DisplayProperties GxGetDisplayProperties() override;

  // The window answers no raw frame-buffer escape, so the GAPI path is always taken.
  bool QueryRawFrameBuffer(RawFrameBufferInfo&) override { return false; }

  // Where nothing takes the window away (an X server without a window manager), the window
  // goes dark after a while instead, as the frame buffer does, and the next press or key brings
  // the program back.
  void MinimizeWindow() override;
  void BringToFront() override;
  // Off draws the window black; it lights again when switched on or when the window is restored.
  void SetScreenPower(bool on) override;

  void PollInput(std::vector<InputEvent>& events) override;

  // The window keeps the screen's size.
  bool SetPictureSize(int32_t width, int32_t height) override;
  void ScreenToPicture(std::vector<InputEvent>& events, size_t first) const override {
    fit_.ToPicture(events, first);
  }

  // Draws the current frame buffer and reads the window's pixels back as RGB565 (tests).
  bool ReadBack(std::vector<uint16_t>& pixels, int32_t& width, int32_t& height);

  // A native folder where the window's last picture is saved as "window.png" when the display
  // closes (NIVALO_SNAPSHOT); empty for none.
  void SetSnapshotFolder(const std::string& folder) { snapshotFolder_ = folder; }

  // The virtual-key code of an SDL key code, 0 for keys the device does not have.
  static uint32_t VirtualKeyOf(int32_t sdlKey);

 private:
  SdlDisplay(int32_t width, int32_t height)
      : screenWidth_(width), screenHeight_(height), width_(width), height_(height) {}
  bool Render();

  int32_t screenWidth_, screenHeight_;
  int32_t width_, height_;  // the picture's
  PictureFit fit_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint16_t> frame_;   // the picture
  std::vector<uint16_t> screen_;  // the picture scaled onto the screen, when it is not the screen
  bool closed_ = false;
  bool blanked_ = false;
  bool minimizePending_ = false;  // asked to be iconified, not yet seen away
  uint32_t minimizeAsked_ = 0;    // when (SDL ticks)
  bool waitForPress_ = false;     // dark in the program's absence until a press
  bool swallowRelease_ = false;
  std::string snapshotFolder_;
};

}  // namespace platform
