// The Linux frame-buffer back end (/dev/fb0): the raw frame-buffer path. The device memory is
// mapped and written directly; the GAPI calls work on the same mapping. Keys, touch screen and
// mouse come from the kernel's input devices.
#pragma once
#include <memory>
#include <string>

#include "platform/display_backend.h"
#include "platform/evdev_input.h"

namespace platform {

class FbDisplay : public DisplayBackend {
 public:
  static std::unique_ptr<FbDisplay> Create(const char* device, std::string& error);
  ~FbDisplay() override;
  const char* Name() const override { return "fb"; }

  bool GapiLoad() override { return true; }
  int GxOpenDisplay(uint32_t) override { return 1; }
  int GxCloseDisplay() override { return 1; }
  uint8_t* GxBeginDraw() override { return reply_.framePointer; }
  int GxEndDraw() override { return 1; }
  DisplayProperties GxGetDisplayProperties() override;

  bool QueryRawFrameBuffer(RawFrameBufferInfo& info) override {
    info = reply_;
    return true;
  }
  // Nothing lies behind the program on the frame buffer: minimised, the screen is blanked like
  // a screen switched off, and the next press or key brings the program back.
  void MinimizeWindow() override { Blank(true); }
  void BringToFront() override { Blank(false); }
  void SetScreenPower(bool on) override { Blank(!on); }
  void PollInput(std::vector<InputEvent>& events) override;

  // The input from `first` on. While the screen is `blank`, a press or key is taken as the wish
  // to see the program again and becomes a Shown event; nothing else reaches the program, which
  // could not be seen, nor does the release of the waking press (`swallowRelease` stays set
  // until it came). True when a press woke the screen.
  static bool WakeOnPress(std::vector<InputEvent>& events, size_t first, bool blank,
                          bool& swallowRelease);

 private:
  FbDisplay() = default;
  void Blank(bool blank);

  bool blank_ = false;
  bool swallowRelease_ = false;
  int fd_ = -1;
  void* map_ = nullptr;
  size_t mapLength_ = 0;
  RawFrameBufferInfo reply_;
  std::unique_ptr<EvdevInput> input_;
};

}  // namespace platform
