// Keys, touch screen and mouse of a machine without a window system: the kernel's input devices
// (/dev/input/event*), read without blocking and turned into the frame loop's input events. A
// touch screen's absolute positions are scaled onto the screen; a mouse moves a pointer that
// stays on it, and its right and middle buttons are passed on.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display_backend.h"

namespace platform {

class EvdevInput {
 public:
  // The range an absolute axis reports (the device's minimum and maximum).
  struct AxisRange {
    int32_t minimum = 0;
    int32_t maximum = 0;
  };

  EvdevInput(int32_t width, int32_t height);
  ~EvdevInput();
  EvdevInput(const EvdevInput&) = delete;
  EvdevInput& operator=(const EvdevInput&) = delete;

  // Opens every /dev/input/event* this process may read that has keys, buttons or axes;
  // returns how many. Devices it may not read are left out.
  int OpenDevices();
  // Takes over an open descriptor of an event stream; the axis ranges scale absolute
  // positions (an empty range leaves them unscaled).
  void AddDevice(int fd, AxisRange x, AxisRange y);
  size_t DeviceCount() const { return devices_.size(); }

  // Appends what the devices reported since the last call. A device that went away is
  // closed and dropped.
  void Poll(std::vector<InputEvent>& events);

  // The virtual-key code of an input key code; 0 for keys the program has no use for.
  static uint32_t VirtualKeyOf(uint16_t code);

 private:
  struct Device {
    int fd = -1;
    AxisRange x, y;
    std::vector<uint8_t> partial;  // the start of an event the last read cut off
  };
  void Take(const Device& device, uint16_t type, uint16_t code, int32_t value,
            std::vector<InputEvent>& events);
  // An axis value on the screen's `size` pixels, kept on them.
  int32_t Scale(int32_t value, AxisRange range, int32_t size) const;

  int32_t width_, height_;
  std::vector<Device> devices_;
  // The pointer, the touch and the buttons between two synchronisation reports.
  int32_t x_ = 0, y_ = 0;
  bool down_ = false, pressed_ = false, released_ = false, moved_ = false;
  bool pointerMoved_ = false;  // a relative (mouse) move
  // Bit n: button n (InputEvent::kButtonRight, kButtonMiddle) held, pressed or released.
  uint32_t held_ = 0, buttonsPressed_ = 0, buttonsReleased_ = 0;
};

}  // namespace platform
