// The kernel's input events come from a device: whatever bytes arrive, the events handed on lie
// on the screen.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/evdev_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (size > 32768 || ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) != 0) return 0;
  platform::EvdevInput input(240, 320);
  // The first bytes choose the touch screen's ranges, the rest is the stream.
  platform::EvdevInput::AxisRange x{0, 4095}, y{0, 4095};
  if (size >= 4) {
    x.minimum = int8_t(data[0]) * 100;
    x.maximum = int8_t(data[1]) * 100;
    y.minimum = int8_t(data[2]) * 100;
    y.maximum = int8_t(data[3]) * 100;
  }
  input.AddDevice(fds[0], x, y);
  std::vector<platform::InputEvent> events;
  for (size_t at = 0; at < size;) {
    const ssize_t n = ::write(fds[1], data + at, size - at > 1000 ? 1000 : size - at);
    if (n <= 0) break;
    at += size_t(n);
    input.Poll(events);
  }
  ::close(fds[1]);
  input.Poll(events);
  for (const platform::InputEvent& e : events) {
    if (e.kind == platform::InputEvent::Kind::KeyDown || e.kind == platform::InputEvent::Kind::KeyUp)
      continue;
    if (e.x < 0 || e.x >= 240 || e.y < 0 || e.y >= 320) std::abort();
  }
  return 0;
}
