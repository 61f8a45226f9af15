/*
 * Drives a derived program from opened display to orderly exit. Run opens the display and key
 * input, calls the derived class's start-up hooks, then loops: it handles a front request or exit
 * signal, feeds polled input through HandleEvent, and lets StepFrame draw and pace one frame. The
 * Request methods only set fields that the loop acts on later, so a hook can call them in the
 * middle of a frame. GoInactive and GoActive switch active_, which decides whether input is taken,
 * frames run and the picture is presented.
 */
#include "navigator/app_framework.h"

#include "app/format.h"
#include "app/tracer.h"
#include "platform/clock.h"
#include "platform/exit_signal.h"
#include "platform/instance_lock.h"
#include "platform/message_box.h"

namespace nivalo {

AppFramework::AppFramework(platform::DisplayBackend* window,
                           std::unique_ptr<platform::InputSource> input,
                           const AppStartupParams& params)
    : window_(window), input_(std::move(input)), params_(params) {
  frameLimit_ = platform::FrameLimit();
  device_ = std::make_unique<GraphicsDevice>();
  display_ = std::make_unique<DisplaySurface>(device_.get());
  keyInput_ = std::make_unique<KeyInput>(device_.get());
  frameTimer_ = std::make_unique<FrameTimer>(device_.get());
}

AppFramework::~AppFramework() {
  // The timer, key input and display were each built on device_'s raw pointer, so the device goes
  // last.
  frameTimer_.reset();
  keyInput_.reset();
  display_.reset();
  device_.reset();
}

HRESULT AppFramework::RequestExit() {
  exitRequested_ = 1;
  return 0;
}

HRESULT AppFramework::RequestMinimize() {
  minimizeRequested_ = 1;
  return 0;
}

HRESULT AppFramework::SetFrameSkip(uint32_t count) {
  // Zero is refused and leaves a count already set as it is. An accepted count replaces the rest
  // of an earlier one and is not added to it.
  if (count == 0) return E_FAIL_STATUS;
  framesToSkip_ = count;
  return 0;
}

HRESULT AppFramework::SetFrameRate(uint32_t framesPerSecond) {
  uint32_t caps = 0;
  display_->GetCaps(&caps);
  // The rate is kept in params_ because GoActive and a display mode change restart the timer from
  // there. Once OpenDisplay has switched pacing off, a display reporting 0x10 gets 0 whatever rate
  // is asked for.
  params_.framesPerSecond = (caps & 0x10) && pacingDisabled_ ? 0 : framesPerSecond;
  frameTimer_->Start(params_.framesPerSecond);
  return 0;
}

HRESULT AppFramework::RequestDisplayMode(uint32_t orientation) {
  // Requests made before the next step collapse into one, since the last orientation overwrites
  // the others and StepFrame applies it once.
  params_.orientation = orientation;
  displayModePending_ = 1;
  return 0;
}

// Only stores the text, replacing an earlier one; ShowError puts it on screen. The two graphics
// codes below have wording of their own that takes the place of the caller's text.
HRESULT AppFramework::FormatError(const char16_t* text, HRESULT code) {
  if (!text) {
    errorText_ = u"Invalid error code description.";
    return E_FAIL_STATUS;
  }
  if (code == GFX_E_NOT_16BIT) {
    errorText_ = u"This application requires a 16-bit Pocket PC or Smartphone.";
  } else if (code == GFX_E_NO_GAPI) {
    errorText_ =
        u"Missing or incorrect file: \"gx.dll\". Please copy this file to the \\windows folder "
        u"on this device.";
  } else {
    errorText_ = text;
    // The cast gives %x an unsigned value: code 0x80004005 adds a second line "Error
    // code=0x80004005.", while code 0 adds none.
    if (code != 0) errorText_ += FormatWide(u"\nError code=0x%x.", static_cast<uint32_t>(code));
  }
  return 0;
}

HRESULT AppFramework::OpenDisplay() {
  if (params_.orientation != 0) {
    if (HRESULT hr = display_->SetOrientation(params_.orientation); hr < 0) {
      FormatError(u"Could not change display mode.", hr);
      return hr;
    }
  }
  if (HRESULT hr = display_->Open(params_.displayFlags, window_, 0, 0, 0, 0, 0); hr < 0) {
    FormatError(u"Could not open display.", hr);
    return hr;
  }
  uint32_t caps = 0;
  display_->GetCaps(&caps);
  // Both the start-up flag and the display's capability are needed. The default flags 0x8020 lack
  // 0x1000, so the requested rate stays in force with them.
  if ((params_.displayFlags & 0x1000) && (caps & 0x10)) {
    pacingDisabled_ = 1;
    params_.framesPerSecond = 0;
  }
  return 0;
}

void AppFramework::ShowError() {
  if (!errorText_.empty()) platform::ShowMessageBox(u"Error", errorText_);
}

HRESULT AppFramework::Run() {
  if (!device_ || !display_ || !keyInput_ || !frameTimer_ || !device_->IsValid()) {
    FormatError(u"Out of memory.", 0);
    ShowError();
    return E_FAIL_STATUS;
  }
  if (!window_ || params_.title.empty()) {
    FormatError(u"Invalid configuration.", 0);
    ShowError();
    return E_FAIL_STATUS;
  }
  // The window exists already (the platform created it); one instance is the entry point's
  // lock, and the front request of a second start, noted from before the lock was taken, arrives
  // as the restore message.
  if (HRESULT hr = OpenDisplay(); hr < 0) {
    ShowError();
    return hr;
  }
  if (HRESULT hr = keyInput_->Open(); hr < 0) {
    // The display is already open here, so it is closed before this early return, which skips the
    // shutdown at the end of Run.
    display_->Close();
    ShowError();
    return hr;
  }

  HRESULT result = 0;
  exitRequested_ = 0;
  // A failing hook sets the exit flag as well as the result, so later hooks and the loop are
  // skipped but the shutdown below still runs. A hook that calls RequestExit takes the same path
  // with result 0.
  if (HRESULT hr = BeforeInit(); hr < 0) exitRequested_ = 1, result = hr;
  if (!exitRequested_)
    if (HRESULT hr = Startup(display_.get()); hr < 0) exitRequested_ = 1, result = hr;
  if (!exitRequested_)
    if (HRESULT hr = Restore(display_.get()); hr < 0) exitRequested_ = 1, result = hr;
  frameTimer_->Start(params_.framesPerSecond);

  while (!exitRequested_) {
    if (platform::InstanceLock::TakeFrontRequest()) HandleMessage(WindowMessage::Restore);
    if (int signal = platform::TakeExitSignal()) {
      TracerPrintf(1, "Signal %d: the program ends as its exit command ends it\n", signal);
      HandleMessage(WindowMessage::Close);
      break;
    }
    events_.clear();
    if (input_) input_->Poll(frameNumber_, events_);
    for (const platform::InputEvent& e : events_) {
      HandleEvent(e);
      // Events left in this batch are dropped once an exit is asked for, and no further frame is
      // stepped.
      if (exitRequested_) break;
    }
    if (exitRequested_) break;
    if (HRESULT hr = StepFrame(); hr < 0) {
      exitRequested_ = 1;
      result = hr;
    }
  }

  // AtExit runs while the display and key input are still open, and also after a failed start-up
  // hook, so an override can't assume that Startup finished.
  AtExit();
  display_->Close();
  keyInput_->Close();
  ShowError();
  // A start-up or frame that failed is reported as such; a clean exit answers 0.
  return result < 0 ? result : 0;
}

HRESULT AppFramework::StepFrame() {
  ++frameNumber_;
  if (displayModePending_) {
    if (HRESULT hr = display_->SetOrientation(params_.orientation); hr < 0) {
      FormatError(u"Could not change display mode.", hr);
      return hr;
    }
    if (HRESULT hr = Startup(display_.get()); hr < 0) return hr;
    if (HRESULT hr = Restore(display_.get()); hr < 0) return hr;
    frameTimer_->Start(params_.framesPerSecond);
    // Cleared only after the orientation, Startup, Restore and the timer restart have gone
    // through; a failure before this returns a negative result, which ends the loop.
    displayModePending_ = 0;
  }
  if (minimizeRequested_) {
    // Cleared first, because Paint presents nothing while a minimise is pending.
    minimizeRequested_ = 0;
    HandleMessage(WindowMessage::Minimize);
  }
  bool running = active_ || params_.runWhileInactive;
  if (running) {
    // A skipped step leaves out ProcessFrame but still waits on the timer. With a count of 2, the
    // next two running steps draw nothing and the third draws.
    if (framesToSkip_ != 0) {
      --framesToSkip_;
    } else {
      HRESULT hr = ProcessFrame(display_->GetBackBuffer(), frameFlags_);
      ++framesProcessed_;
      if (hr < 0) return hr;
      if (frameLimit_ != 0 && framesProcessed_ >= frameLimit_) exitRequested_ = 1;
    }
  }
  // The flags are rebuilt after ProcessFrame, so a frame is handed those set by the step before
  // it.
  frameFlags_ &= ~kFrameLate;
  if (running && frameTimer_->WaitFrame() == GFX_S_FRAME_LATE) frameFlags_ |= kFrameLate;
  frameFlags_ &= ~kBackFromIdle;
  if (!running) {
    platform::SleepMs(250);
    wasIdle_ = 1;
  } else if (wasIdle_) {
    frameFlags_ |= kBackFromIdle;
    wasIdle_ = 0;
  }
  frameFlags_ &= ~kDisplayRestored;
  // Checked only while active, as GoInactive has suspended the display otherwise.
  if (active_ && display_->CheckLost() == GFX_E_DISPLAY_LOST) {
    display_->Restore();
    if (HRESULT hr = Restore(display_.get()); hr < 0) return hr;
    frameFlags_ |= kDisplayRestored;
  }
  platform::SleepMs(0);
  return 0;
}

void AppFramework::GoInactive(bool minimizeWindow) {
  // Makes a repeated call harmless, such as a Hidden event arriving after the program minimised
  // its own window.
  if (!active_) return;
  // The hook runs before anything is closed, with active() still true. GoActive mirrors this:
  // Activate comes after the keys and display are back.
  Deactivate();
  active_ = 0;
  if (minimizeWindow) window_->MinimizeWindow();
  keyInput_->Close();
  display_->Suspend();
}

void AppFramework::GoActive() {
  if (active_) return;
  keyInput_->Open();
  display_->Resume();
  active_ = 1;
  Activate();
  frameTimer_->Start(params_.framesPerSecond);
}

void AppFramework::HandleMessage(WindowMessage message) {
  switch (message) {
    case WindowMessage::Minimize:
      GoInactive(true);
      break;
    case WindowMessage::Restore:
      GoActive();
      window_->BringToFront();
      Paint();
      break;
    case WindowMessage::Activate:
      GoActive();
      Paint();
      break;
    case WindowMessage::Paint:
      Paint();
      break;
    case WindowMessage::Close:
      exitRequested_ = 1;
      break;
  }
}

void AppFramework::Paint() {
  // The back buffer holds the last picture drawn, also what was drawn while the window was away.
  if (active_ && !minimizeRequested_) display_->Present();
}

void AppFramework::HandleEvent(const platform::InputEvent& event) {
  using Kind = platform::InputEvent::Kind;
  KeyMap keys;
  POINT p{event.x, event.y};
  switch (event.kind) {
    case Kind::Quit:
      HandleMessage(WindowMessage::Close);
      break;
    case Kind::Hidden:
      // A window the system hid suspends the program whatever its stay-in-front choice; it is
      // away already, so it is not minimised once more.
      GoInactive(false);
      break;
    case Kind::Shown:
      HandleMessage(WindowMessage::Activate);
      break;
    case Kind::Exposed:
      HandleMessage(WindowMessage::Paint);
      break;
    case Kind::ButtonDown:
      // The button number arrives in event.key; the stylus events below set 1 themselves.
      stylusButton_ = static_cast<int>(event.key);
      break;
    case Kind::ButtonUp:
      stylusButton_ = 0;
      break;
    case Kind::KeyDown:
      keyInput_->GetKeys(&keys);
      if (event.key != 0x84) KeyDown(event.key, &keys);
      break;
    case Kind::KeyUp:
      keyInput_->GetKeys(&keys);
      KeyUp(event.key, &keys);
      break;
    case Kind::StylusDown:
      // Set before the hook, so stylusButton() reads 1 inside StylusDown and, likewise, 0 inside
      // StylusUp.
      stylusButton_ = 1;
      display_->TransformPoint(&p);
      StylusDown(p.x, p.y);
      break;
    case Kind::StylusUp:
      stylusButton_ = 0;
      display_->TransformPoint(&p);
      StylusUp(p.x, p.y);
      break;
    case Kind::StylusMove:
      if (!active_) break;
      display_->TransformPoint(&p);
      StylusMove(p.x, p.y);
      break;
    case Kind::Wheel: {
      if (!active_ || !wheelHandler_) break;
      display_->TransformPoint(&p);
      using E = platform::InputEvent;
      // For a wheel event, key holds a mask of modifiers, and each tested bit becomes a byte of 0
      // or 1.
      auto bit = [&](uint32_t b) { return static_cast<uint8_t>((event.key & b) ? 1 : 0); };
      WheelModifiers m;
      m.shift = bit(E::kWheelShift);
      m.control = bit(E::kWheelControl);
      m.left = bit(E::kWheelLeft);
      m.right = bit(E::kWheelRight);
      m.middle = bit(E::kWheelMiddle);
      m.extra1 = bit(E::kWheelExtra1);
      m.extra2 = bit(E::kWheelExtra2);
      wheelHandler_(this, &m, event.delta, p.x, p.y);
      break;
    }
  }
}

}  // namespace nivalo
