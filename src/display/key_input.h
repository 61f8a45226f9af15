// Hardware keys through the GAPI input calls, and the frame-rate pacer of the main loop.
#pragma once
#include <cstdint>

#include "display/graphics_device.h"

namespace nivalo {

// Virtual-key codes of the device keys, direction keys turned to the screen orientation.
struct KeyMap {
  uint32_t up = 0, down = 0, left = 0, right = 0, start = 0, a = 0, b = 0, c = 0;
  bool operator==(const KeyMap&) const = default;
};

class KeyInput {
 public:
  explicit KeyInput(GraphicsDevice* device) : device_(device) {}
  virtual ~KeyInput();

  HRESULT Open();
  HRESULT Close();
  HRESULT GetKeys(KeyMap* out) const;
  // A direction key of the key list turned from the native to the current orientation.
  uint32_t RotateKey(uint32_t key) const;

 private:
  GraphicsDevice* device_;
};

class FrameTimer {
 public:
  explicit FrameTimer(GraphicsDevice* device) : device_(device) {}
  virtual ~FrameTimer() { running_ = false; }

  // (Re)starts the schedule; 0 frames per second means no pacing.
  HRESULT Start(uint32_t framesPerSecond);
  // Sleeps until the next frame is due; GFX_S_FRAME_LATE when it is already late.
  HRESULT WaitFrame();

  uint32_t frameNumber() const { return frameNumber_; }
  uint32_t scheduleOffset() const { return scheduleOffset_; }
  float millisecondsPerFrame() const { return msPerFrame_; }
  bool running() const { return running_; }
  // Milliseconds since Start, across a wrap of the tick count.
  uint32_t Elapsed() const;

 private:
  GraphicsDevice* device_;
  float msPerFrame_ = 0;
  uint32_t frameNumber_ = 0;
  uint32_t scheduleOffset_ = 0;
  uint32_t startTick_ = 0;
  bool pacing_ = false;
  bool running_ = false;
};

}  // namespace nivalo
