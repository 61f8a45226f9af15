// The Linux frame-buffer back end (/dev/fb0): the raw frame-buffer path. The device memory is
// mapped and written directly; the GAPI calls work on the same mapping. Keys, touch screen and
// mouse come from the kernel's input devices.
#pragma once
#include <memory>
#include <string>

#include "platform/display_backend.h"
#include "platform/evdev_input.h"
#include "platform/picture_fit.h"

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
  int GxEndDraw() override {
    RawFramePresented();
    return 1;
  }
  DisplayProperties GxGetDisplayProperties() override;

  bool QueryRawFrameBuffer(RawFrameBufferInfo& info) override {
    info = reply_;
    return true;
  }
  // A scaled picture is drawn into memory of its own and copied onto the screen when presented.
  void RawFramePresented() override;
  bool SetPictureSize(int32_t width, int32_t height) override;
  void ScreenToPicture(std::vector<InputEvent>& events, size_t first) const override {
    fit_.ToPicture(events, first);
  }
  // Nothing lies behind the program on the frame buffer: minimised, the screen is blanked like
  // a screen switched off, and the next press or key brings the program back.
  void MinimizeWindow() override { Blank(true); }
  void BringToFront() override { Blank(false); }
  void SetScreenPower(bool on) override { Blank(!on); }
  void PollInput(std::vector<InputEvent>& events) override;


 private:
  FbDisplay() = default;
  void Blank(bool blank);

  bool blank_ = false;
  bool swallowRelease_ = false;
  int fd_ = -1;
  void* map_ = nullptr;
  size_t mapLength_ = 0;
  RawFrameBufferInfo screen_;  // the device memory
  RawFrameBufferInfo reply_;   // what the program draws into: the screen or the picture
  PictureFit fit_;
  std::vector<uint16_t> picture_;
  std::unique_ptr<EvdevInput> input_;
};

}  // namespace platform
