// The application framework: owns the display, the key input and the frame timer on the
// platform window, runs the message loop and, between input events, one paced frame.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/display_surface.h"
#include "display/graphics_device.h"
#include "display/key_input.h"
#include "platform/display_backend.h"
#include "platform/input_source.h"

namespace nivalo {

constexpr HRESULT E_FAIL_STATUS = static_cast<HRESULT>(0x80004005u);

// What the entry point hands the framework.
struct AppStartupParams {
  std::u16string title;
  uint32_t framesPerSecond = 30;
  uint32_t displayFlags = 0x8020;  // 0x8010 for full screen
  uint32_t orientation = 1;        // 0 leaves the display's orientation alone
  uint32_t doubleClicks = 0;
  uint32_t runWhileInactive = 1;   // frames go on while the window is hidden
  uint32_t stayInFront = 0;        // 0: hide the program when it is deactivated
  int32_t width = 0;
  int32_t height = 0;
  uint32_t iconId = 101;
};

// The keys and buttons held during a wheel turn, one byte flag each.
struct WheelModifiers {
  uint8_t shift = 0, zero1 = 0, control = 0, left = 0, right = 0, middle = 0, zero2 = 0,
          extra1 = 0, extra2 = 0;
};

// The window messages the platform layer delivers that the framework handles itself: minimise
// (0x401), restore (0x402: also to the front), activation by the user, paint, close.
enum class WindowMessage { Minimize, Restore, Activate, Paint, Close };

class AppFramework {
 public:
  // Bit values of the frame flags handed to ProcessFrame.
  static constexpr uint32_t kFrameLate = 1, kBackFromIdle = 2, kDisplayRestored = 4;

  // `window` is the platform's display back end (not owned); `input` the frame loop's input.
  AppFramework(platform::DisplayBackend* window, std::unique_ptr<platform::InputSource> input,
               const AppStartupParams& params);
  virtual ~AppFramework();
  AppFramework(const AppFramework&) = delete;
  AppFramework& operator=(const AppFramework&) = delete;

  virtual HRESULT Run();
  virtual HRESULT RequestExit();
  virtual HRESULT RequestMinimize();
  virtual HRESULT SetFrameSkip(uint32_t count);
  virtual HRESULT SetFrameRate(uint32_t framesPerSecond);
  virtual HRESULT RequestDisplayMode(uint32_t orientation);
  virtual HRESULT FormatError(const char16_t* text, HRESULT code);

  virtual HRESULT Startup(DisplaySurface* display) = 0;
  virtual HRESULT Restore(DisplaySurface* display) = 0;
  virtual HRESULT ProcessFrame(Surface* backBuffer, uint32_t frameFlags) = 0;
  virtual HRESULT BeforeInit() { return 0; }
  virtual void AtExit() {}
  virtual void Deactivate() {}
  virtual void Activate() {}
  virtual HRESULT KeyDown(uint32_t key, const KeyMap* keys) { (void)key, (void)keys; return 0; }
  virtual HRESULT KeyUp(uint32_t key, const KeyMap* keys) { (void)key, (void)keys; return 0; }
  virtual HRESULT StylusDown(int32_t x, int32_t y) { (void)x, (void)y; return 0; }
  virtual HRESULT StylusUp(int32_t x, int32_t y) { (void)x, (void)y; return 0; }
  virtual HRESULT StylusDblClick(int32_t x, int32_t y) { (void)x, (void)y; return 0; }
  virtual HRESULT StylusMove(int32_t x, int32_t y) { (void)x, (void)y; return 0; }

  // One input event, as the window procedure handles its message.
  void HandleEvent(const platform::InputEvent& event);
  void HandleMessage(WindowMessage message);
  // One frame step of the loop; negative ends the loop.
  HRESULT StepFrame();

  // Called for each wheel turn while the program is active; null (the start) ignores the wheel.
  using WheelHandler = void (*)(AppFramework* framework, const WheelModifiers* modifiers,
                                int32_t delta, int32_t x, int32_t y);
  void SetWheelHandler(WheelHandler handler) { wheelHandler_ = handler; }

  bool active() const { return active_ != 0; }
  bool exitRequested() const { return exitRequested_ != 0; }
  const std::u16string& errorText() const { return errorText_; }
  uint32_t framesProcessed() const { return framesProcessed_; }

 protected:
  GraphicsDevice* graphicsDevice() const { return device_.get(); }
  DisplaySurface* display() const { return display_.get(); }
  KeyInput* keyInput() const { return keyInput_.get(); }
  platform::DisplayBackend* window() const { return window_; }
  const AppStartupParams& params() const { return params_; }
  bool minimizePending() const { return minimizeRequested_ != 0; }
  // 0 none, 1 left, 2 right, 3 middle: the button held on the stylus.
  int stylusButton() const { return stylusButton_; }

 private:
  HRESULT OpenDisplay();
  // Deactivation; `minimizeWindow`: the program takes its window away itself.
  void GoInactive(bool minimizeWindow);
  void GoActive();
  void Paint();
  void ShowError();

  platform::DisplayBackend* window_;
  std::unique_ptr<platform::InputSource> input_;
  AppStartupParams params_;
  int active_ = 1;
  int displayModePending_ = 0;
  uint32_t framesToSkip_ = 0;
  int exitRequested_ = 0;
  int minimizeRequested_ = 0;
  int wasIdle_ = 0;
  std::u16string errorText_;
  uint32_t frameFlags_ = 0;
  int pacingDisabled_ = 0;
  int stylusButton_ = 0;
  WheelHandler wheelHandler_ = nullptr;
  uint32_t frameNumber_ = 0;      // frames stepped, the input script's clock
  uint32_t framesProcessed_ = 0;  // frames handed to ProcessFrame
  uint32_t frameLimit_ = 0;       // NIVALO_FRAMES, 0 none
  std::vector<platform::InputEvent> events_;
  std::unique_ptr<GraphicsDevice> device_;
  std::unique_ptr<DisplaySurface> display_;
  std::unique_ptr<KeyInput> keyInput_;
  std::unique_ptr<FrameTimer> frameTimer_;
};

}  // namespace nivalo
