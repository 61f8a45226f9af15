/*
 * Drains the kernel's event streams and folds them into the program's input events. OpenDevices
 * hands usable descriptors to AddDevice; Poll reads each one until nothing is left and passes
 * every record to Take. Keys and wheel turns are appended as they are read, while touches, moves
 * and buttons are noted in members and appended when the kernel closes the report. Those members
 * belong to the object, not to a device, so a touch screen and a mouse share one pointer.
 */
#include "platform/evdev_input.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/input.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace platform {

namespace {

// Bits count from the lowest bit of the first word: with 64-bit words, bit 70 is bit 6 of word 1.
bool HasBit(const unsigned long* bits, unsigned bit) {
  const unsigned per = 8 * sizeof(unsigned long);
  return (bits[bit / per] >> (bit % per)) & 1UL;
}

}  // namespace

// A size below 1 becomes 1, so the last pixel, size - 1, is never negative in Clamp and Scale. A
// mouse's first move sets out from the middle.
EvdevInput::EvdevInput(int32_t width, int32_t height)
    : width_(width > 0 ? width : 1), height_(height > 0 ? height : 1) {
  x_ = width_ / 2;
  y_ = height_ / 2;
}

EvdevInput::~EvdevInput() {
  for (Device& d : devices_) ::close(d.fd);
}

int EvdevInput::OpenDevices() {
  DIR* dir = ::opendir("/dev/input");
  if (!dir) return 0;
  int opened = 0;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::strncmp(entry->d_name, "event", 5) != 0) continue;
    const std::string path = std::string("/dev/input/") + entry->d_name;
    // Poll reads until the kernel has nothing more, so a blocking descriptor would stall the frame
    // loop there.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    unsigned long types[(EV_MAX + 8 * sizeof(unsigned long)) / (8 * sizeof(unsigned long))] = {};
    if (::ioctl(fd, EVIOCGBIT(0, sizeof types), types) < 0 ||
        !(HasBit(types, EV_KEY) || HasBit(types, EV_ABS) || HasBit(types, EV_REL))) {
      ::close(fd);
      continue;
    }
    // Both stay 0 to 0 when the device lacks the axis or the query fails; Scale takes that as no
    // range.
    AxisRange x, y;
    input_absinfo info{};
    if (HasBit(types, EV_ABS) && ::ioctl(fd, EVIOCGABS(ABS_X), &info) == 0)
      x = {info.minimum, info.maximum};
    if (HasBit(types, EV_ABS) && ::ioctl(fd, EVIOCGABS(ABS_Y), &info) == 0)
      y = {info.minimum, info.maximum};
    AddDevice(fd, x, y);
    ++opened;
  }
  ::closedir(dir);
  return opened;
}

void EvdevInput::AddDevice(int fd, AxisRange x, AxisRange y) {
  Device d;
  d.fd = fd;
  d.x = x;
  d.y = y;
  devices_.push_back(std::move(d));
}

uint32_t EvdevInput::VirtualKeyOf(uint16_t code) {
  switch (code) {
    case KEY_UP: return uint32_t(VK_UP_KEY);
    case KEY_DOWN: return uint32_t(VK_DOWN_KEY);
    case KEY_LEFT: return uint32_t(VK_LEFT_KEY);
    case KEY_RIGHT: return uint32_t(VK_RIGHT_KEY);
    case KEY_ENTER:
    case KEY_KPENTER: return uint32_t(VK_RETURN_KEY);
    case KEY_ESC: return uint32_t(VK_ESCAPE_KEY);
    case KEY_BACKSPACE: return 0x08;
    case KEY_TAB: return 0x09;
    case KEY_SPACE: return 0x20;
    case KEY_F1: return uint32_t(VK_F1_KEY);
    case KEY_F2: return uint32_t(VK_F1_KEY) + 1;
    case KEY_F3: return uint32_t(VK_F1_KEY) + 2;
    case KEY_F4: return uint32_t(VK_F1_KEY) + 3;
    default: break;
  }
  // The key codes run from 1 to 9 and then 0, so 0 is handled apart. KEY_3 gives '1' + 2, which is
  // '3'.
  if (code >= KEY_1 && code <= KEY_9) return uint32_t('1' + (code - KEY_1));
  if (code == KEY_0) return '0';
  // The letter keys lie in the keyboard's rows, not in the alphabet's order.
  static const struct {
    uint16_t first;
    const char* letters;
  } kRows[] = {{KEY_Q, "QWERTYUIOP"}, {KEY_A, "ASDFGHJKL"}, {KEY_Z, "ZXCVBNM"}};
  for (const auto& row : kRows) {
    const size_t n = std::strlen(row.letters);
    // Codes within a row are consecutive: KEY_E is KEY_Q + 2, and letters[2] is 'E'.
    if (code >= row.first && code < row.first + n) return uint32_t(row.letters[code - row.first]);
  }
  return 0;
}

namespace {

// Takes 64 bits so that a position plus a reported step cannot overflow before it is cut to 0 ..
// size - 1.
int32_t Clamp(int64_t v, int32_t size) { return int32_t(v < 0 ? 0 : v >= size ? size - 1 : v); }

}  // namespace

int32_t EvdevInput::Scale(int32_t value, AxisRange range, int32_t size) const {
  if (range.maximum <= range.minimum) return Clamp(value, size);
  // The range's ends land on the first and last pixel: for 0 to 4095 on 800 pixels, 2048 gives
  // 2048 * 799 / 4095 = 399, and 4095 gives 799.
  const int64_t span = int64_t(range.maximum) - range.minimum;
  return Clamp((int64_t(value) - range.minimum) * (size - 1) / span, size);
}

void EvdevInput::Take(const Device& device, uint16_t type, uint16_t code, int32_t value,
                      std::vector<InputEvent>& events) {
  InputEvent out;
  switch (type) {
    case EV_KEY:
      if (code == BTN_TOUCH || code == BTN_LEFT) {
        // Only noted, since the position may still follow in the same report. A release counts
        // even when its press came in this report, so a quick tap yields both a down and an up; a
        // release without a press is dropped.
        if (value == 1 && !down_) pressed_ = true;
        if (value == 0 && (down_ || pressed_)) released_ = true;
        break;
      }
      if (code == BTN_RIGHT || code == BTN_MIDDLE) {
        const uint32_t button =
            code == BTN_RIGHT ? InputEvent::kButtonRight : InputEvent::kButtonMiddle;
        if (value == 1) buttonsPressed_ |= 1u << button;
        if (value == 0) buttonsReleased_ |= 1u << button;
        break;
      }
      // A key held down repeats; the frame loop reads held keys itself.
      if (value == 2) break;
      out.key = VirtualKeyOf(code);
      if (out.key == 0) break;
      out.kind = value ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
      events.push_back(out);
      break;
    case EV_ABS:
      if (code == ABS_X || code == ABS_MT_POSITION_X) {
        x_ = Scale(value, device.x, width_);
      } else if (code == ABS_Y || code == ABS_MT_POSITION_Y) {
        y_ = Scale(value, device.y, height_);
      } else {
        break;
      }
      moved_ = true;
      break;
    case EV_REL:
      if (code == REL_X) {
        x_ = Clamp(int64_t(x_) + value, width_);
        moved_ = pointerMoved_ = true;
      } else if (code == REL_Y) {
        y_ = Clamp(int64_t(y_) + value, height_);
        moved_ = pointerMoved_ = true;
      } else if (code == REL_WHEEL && value != 0) {
        // A device may report any count of notches; no wheel turns a thousand in one report.
        out.kind = InputEvent::Kind::Wheel;
        out.delta = (value < -1000 ? -1000 : value > 1000 ? 1000 : value) * 120;
        out.x = x_;
        out.y = y_;
        // down_ and held_ change only when a report ends, so these flags show the buttons as the
        // last finished report left them.
        if (down_) out.key |= InputEvent::kWheelLeft;
        if (held_ & (1u << InputEvent::kButtonRight)) out.key |= InputEvent::kWheelRight;
        if (held_ & (1u << InputEvent::kButtonMiddle)) out.key |= InputEvent::kWheelMiddle;
        events.push_back(out);
      }
      break;
    case EV_SYN:
      if (code != SYN_REPORT) break;
      // One report: a touch starts where it lands, moves, then ends where it was lifted. A touch
      // screen's position counts while it is touched or a button is held; a mouse's pointer
      // always moves, as the right-button drag measures from its last position.
      out.x = x_;
      out.y = y_;
      // A press takes the place of a move in the same report, as the down event already carries
      // the final position.
      if (pressed_) {
        out.kind = InputEvent::Kind::StylusDown;
        events.push_back(out);
        down_ = true;
      } else if (moved_ && (down_ || held_ != 0 || pointerMoved_)) {
        out.kind = InputEvent::Kind::StylusMove;
        events.push_back(out);
      }
      for (const uint32_t button : {InputEvent::kButtonRight, InputEvent::kButtonMiddle}) {
        const uint32_t bit = 1u << button;
        out.key = button;
        // Press before release, so a click inside one report gives both; held_ filters out
        // repeated presses and stray releases.
        if ((buttonsPressed_ & bit) && !(held_ & bit)) {
          out.kind = InputEvent::Kind::ButtonDown;
          events.push_back(out);
          held_ |= bit;
        }
        if ((buttonsReleased_ & bit) && (held_ & bit)) {
          out.kind = InputEvent::Kind::ButtonUp;
          events.push_back(out);
          held_ &= ~bit;
        }
      }
      out.key = 0;
      buttonsPressed_ = buttonsReleased_ = 0;
      if (released_) {
        out.kind = InputEvent::Kind::StylusUp;
        events.push_back(out);
        down_ = false;
      }
      // Cleared even when no event came of them, or a move over an untouched screen would surface
      // in a later report.
      pressed_ = released_ = moved_ = pointerMoved_ = false;
      break;
    default:
      break;
  }
}

void EvdevInput::Poll(std::vector<InputEvent>& events) {
  for (size_t i = 0; i < devices_.size();) {
    Device& d = devices_[i];
    bool gone = false;
    for (;;) {
      uint8_t buffer[64 * sizeof(input_event)];
      // A tail shorter than one event goes to the front of the next read: with 24-byte events, 100
      // bytes give four events and keep 4 bytes. The tail never fills the buffer, so the read
      // length is never 0, whose result would look like a lost device.
      const size_t kept = d.partial.size();
      if (kept) std::memcpy(buffer, d.partial.data(), kept);
      const ssize_t n = ::read(d.fd, buffer + kept, sizeof buffer - kept);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // No more for now; anything else means the device is gone.
        gone = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
      }
      const size_t total = kept + size_t(n), whole = total / sizeof(input_event);
      for (size_t k = 0; k < whole; ++k) {
        input_event e;
        std::memcpy(&e, buffer + k * sizeof e, sizeof e);
        Take(d, e.type, e.code, e.value, events);
      }
      d.partial.assign(buffer + whole * sizeof(input_event), buffer + total);
    }
    if (gone) {
      ::close(d.fd);
      // The next device moves into slot i, so i is not advanced; `d` no longer names the closed
      // device.
      devices_.erase(devices_.begin() + std::ptrdiff_t(i));
    } else {
      ++i;
    }
  }
}

}  // namespace platform
