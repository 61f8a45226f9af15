// The headless display back end: a frame buffer in memory, optionally saved as PNG files
// (frame_00001.png, ...) each time a frame is presented. Its device facts are configurable,
// so tests use it as the fake device for every display path.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/display_backend.h"
#include "platform/picture_fit.h"

namespace platform {

struct HeadlessConfig {
  DisplayProperties props;  // size, signed pitches, depth and format of the frame buffer
  uint32_t osVersion = 502;
  std::u16string oem = u"nivalo headless";
  bool hasPlatformName = false;
  std::u16string platformName;
  bool gapiAvailable = true;
  bool rawAvailable = true;
  uint16_t rawFormat = 1;  // escape reply format: 1 = 565, 2 = 555, 3 = other
  std::function<void(RawFrameBufferInfo&)> editRawReply;  // lets a test fake an odd reply
  bool orientationQuery = false;  // the display-settings query answers
  uint32_t dmdo = 0;              // its answer
  bool fixedFrameBuffer = true;   // stands in for a quirk device's fixed frame buffer
  std::string snapshotFolder;     // native folder for PNG snapshots; empty = none

  // A 565 frame buffer with rows of `width` pixels, top to bottom.
  static HeadlessConfig Portrait565(int32_t width, int32_t height);
};

class HeadlessDisplay : public DisplayBackend {
 public:
  explicit HeadlessDisplay(const HeadlessConfig& config);
  const char* Name() const override { return "headless"; }

  uint32_t OsVersion() override { return config_.osVersion; }
  std::u16string OemInfo() override { return config_.oem; }
  bool PlatformName(std::u16string& name) override;
  bool WindowExists() override { return windowExists_; }

  bool GapiLoad() override { return config_.gapiAvailable; }
  int GxOpenDisplay(uint32_t flags) override;
  int GxCloseDisplay() override;
  uint8_t* GxBeginDraw() override;
  int GxEndDraw() override;
  DisplayProperties GxGetDisplayProperties() override;
  int GxSuspend() override;
  int GxResume() override;

  void MinimizeWindow() override { ++minimize_; }
  void BringToFront() override { ++front_; }
  void SetScreenPower(bool on) override { screenOn_ = on; }

  bool QueryRawFrameBuffer(RawFrameBufferInfo& info) override;
  bool QueryDisplayOrientation(uint32_t& dmdo) override;
  void RawFramePresented() override { FramePresented(); }
  uint8_t* FixedFrameBuffer(uintptr_t deviceAddress, const DisplayProperties& props) override;

  // The snapshots are of the whole screen, the picture scaled on it.
  bool SetPictureSize(int32_t width, int32_t height) override;
  void ScreenToPicture(std::vector<InputEvent>& events, size_t first) const override {
    fit_.ToPicture(events, first);
  }

  // --- For tests and tools.
  void SetWindowExists(bool exists) { windowExists_ = exists; }
  HeadlessConfig& config() { return config_; }
  // Native pixel (x, y) of the screen (0 outside it).
  uint16_t NativePixel(int32_t x, int32_t y) const;
  int presentedFrames() const { return presented_; }
  int gapiOpenCalls() const { return gapiOpen_; }
  int gapiCloseCalls() const { return gapiClose_; }
  int beginDrawCalls() const { return beginDraw_; }
  int endDrawCalls() const { return endDraw_; }
  int suspendCalls() const { return suspend_; }
  int resumeCalls() const { return resume_; }
  uint32_t lastOpenFlags() const { return openFlags_; }
  int minimizeCalls() const { return minimize_; }
  int bringToFrontCalls() const { return front_; }
  bool screenOn() const { return screenOn_; }

 private:
  void Allocate(const DisplayProperties& props);
  void FramePresented();

  HeadlessConfig config_;
  DisplayProperties layout_;     // layout of the memory below
  std::vector<uint8_t> memory_;  // the frame buffer
  uint8_t* origin_ = nullptr;    // native pixel (0, 0)
  bool windowExists_ = true;
  int presented_ = 0, gapiOpen_ = 0, gapiClose_ = 0, beginDraw_ = 0, endDraw_ = 0;
  int suspend_ = 0, resume_ = 0, minimize_ = 0, front_ = 0;
  bool screenOn_ = true;
  uint32_t openFlags_ = 0;
  PictureFit fit_;
  std::vector<uint16_t> picture_;  // what the program draws into while the picture is scaled
};

}  // namespace platform
