/*
 * Opens the window's key input, reports its key codes turned to suit the current orientation, and
 * paces frames by a millisecond clock. Open stores the key list and the open flag in the device's
 * state, where GetKeys reads them, so GetKeys fails before Open and after Close. The frame timer
 * shares none of this: Start sets up a schedule that each WaitFrame then follows.
 */
#include "display/key_input.h"

#include <cmath>

#include "display/display_surface.h"
#include "platform/clock.h"

namespace nivalo {

KeyInput::~KeyInput() {
  DeviceState* s = device_ ? device_->state() : nullptr;
  if (s && s->inputOpen) Close();
}

HRESULT KeyInput::Open() {
  DeviceState* s = device_ ? device_->state() : nullptr;
  if (!s) return GFX_E_NOT_INITIALISED;
  if (HRESULT hr = GapiLibrary::Load(s->window); hr != GFX_OK) return hr;
  if (s->inputOpen) return GFX_E_INPUT_OPEN;
  s->window->GxOpenInput();
  s->keyList = s->window->GxGetDefaultKeys(2);
  s->inputOpen = true;
  return GFX_OK;
}

HRESULT KeyInput::Close() {
  DeviceState* s = device_ ? device_->state() : nullptr;
  if (!s || !s->inputOpen) return GFX_E_WRONG_STATE;
  if (s->window) s->window->GxCloseInput();
  s->inputOpen = false;
  return GFX_OK;
}

// Needs a device with a state, which GetKeys checks before calling. Codes other than the four
// directions come back unchanged.
uint32_t KeyInput::RotateKey(uint32_t key) const {
  const DeviceState* s = device_->state();
  const platform::KeyList& k = s->keyList;
  // Codes compare as signed 16-bit values.
  const int16_t code = static_cast<int16_t>(key);
  const int16_t U = k.up.vkCode, D = k.down.vkCode, L = k.left.vkCode, R = k.right.vkCode;
  if (code != U && code != D && code != L && code != R) return key;
  // Going through uint16_t keeps a negative code from sign-extending: -1 becomes 0xFFFF, not
  // 0xFFFFFFFF.
  auto as = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
  switch (TurnBetween(s->nativeOrientation, s->currentOrientation)) {
    case OrientationTurn::Half:
      return as(code == L ? R : code == R ? L : code == U ? D : U);
    case OrientationTurn::QuarterA:
      // The last branch can only be down. QuarterB is the inverse of this mapping.
      return as(code == L ? D : code == R ? U : code == U ? L : R);
    case OrientationTurn::QuarterB:
      return as(code == L ? U : code == R ? D : code == U ? R : L);
    default:
      return key;
  }
}

HRESULT KeyInput::GetKeys(KeyMap* out) const {
  if (!out) return GFX_E_INVALIDARG;
  const DeviceState* s = device_ ? device_->state() : nullptr;
  if (!s || !s->inputOpen) return GFX_E_WRONG_STATE;
  const platform::KeyList& k = s->keyList;
  auto code = [](int16_t v) { return static_cast<uint32_t>(static_cast<uint16_t>(v)); };
  out->up = RotateKey(code(k.up.vkCode));
  out->down = RotateKey(code(k.down.vkCode));
  out->left = RotateKey(code(k.left.vkCode));
  out->right = RotateKey(code(k.right.vkCode));
  // Only directions turn with the screen; these four keep their codes.
  out->start = code(k.start.vkCode);
  out->a = code(k.a.vkCode);
  out->b = code(k.b.vkCode);
  out->c = code(k.c.vkCode);
  return GFX_OK;
}

// With a start of 0xFFFFFFF0 and now at 0x10, the wrapped branch gives 15 + 16 = 31.
uint32_t FrameTimer::Elapsed() const {
  const uint32_t now = platform::TickCount();
  // After a wrap of the tick count; this counts one millisecond less than the true distance,
  // as the device does.
  if (now < startTick_) return 0xFFFFFFFFu - startTick_ + now;
  return now - startTick_;
}

HRESULT FrameTimer::Start(uint32_t fps) {
  running_ = false;
  frameNumber_ = scheduleOffset_ = startTick_ = 0;
  msPerFrame_ = 0;
  pacing_ = fps != 0;
  if (pacing_) msPerFrame_ = static_cast<float>(1000.0 / fps);
  startTick_ = platform::TickCount();
  running_ = true;
  scheduleOffset_ = Elapsed();
  return GFX_OK;
}

HRESULT FrameTimer::WaitFrame() {
  if (!running_) return GFX_E_NOT_INITIALISED;
  const uint32_t e = Elapsed();
  ++frameNumber_;
  const float product = static_cast<float>(frameNumber_) * msPerFrame_;
  // The product is truncated, not the frame time, so fractions do not add up: at 60 fps frame 10
  // is due at 166 ms, not 160.
  const uint32_t target = scheduleOffset_ + static_cast<uint32_t>(product);
  if (!pacing_) return GFX_OK;
  // A late frame restarts the schedule from now instead of rushing to catch up: at 40 fps, a frame
  // due at 100 but reached at 130 makes the next one due at 155.
  if (e > target) {
    frameNumber_ = 0;
    scheduleOffset_ = Elapsed();
    return GFX_S_FRAME_LATE;
  }
  platform::SleepMs(target - e);
  return GFX_OK;
}

}  // namespace nivalo
