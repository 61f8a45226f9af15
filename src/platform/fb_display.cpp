#include "platform/fb_display.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::unique_ptr<FbDisplay> FbDisplay::Create(const char* device, std::string& error) {
  std::unique_ptr<FbDisplay> d(new FbDisplay);
  d->fd_ = ::open(device, O_RDWR | O_CLOEXEC);
  if (d->fd_ < 0) {
    error = std::string(device) + " cannot be opened: " + std::strerror(errno);
    return nullptr;
  }
  fb_var_screeninfo var{};
  fb_fix_screeninfo fix{};
  if (::ioctl(d->fd_, FBIOGET_VSCREENINFO, &var) != 0 ||
      ::ioctl(d->fd_, FBIOGET_FSCREENINFO, &fix) != 0) {
    error = std::string(device) + " is not a frame buffer: " + std::strerror(errno);
    return nullptr;
  }
  const uint64_t bytesPerPixel = (var.bits_per_pixel + 7) / 8;
  // The visible area must lie inside the mapped memory before any pixel is addressed.
  const uint64_t last = (uint64_t(var.yoffset) + var.yres) * fix.line_length +
                        (uint64_t(var.xoffset) + var.xres) * bytesPerPixel;
  if (var.xres == 0 || var.yres == 0 || fix.line_length == 0 || last > fix.smem_len ||
      fix.line_length > 0x7FFFFFFF || var.xres > 0x7FFF || var.yres > 0x7FFF) {
    error = std::string(device) + " reports an unusable mode";
    return nullptr;
  }
  d->mapLength_ = fix.smem_len;
  d->map_ = ::mmap(nullptr, d->mapLength_, PROT_READ | PROT_WRITE, MAP_SHARED, d->fd_, 0);
  if (d->map_ == MAP_FAILED) {
    d->map_ = nullptr;
    error = std::string(device) + " cannot be mapped: " + std::strerror(errno);
    return nullptr;
  }
  RawFrameBufferInfo& r = d->reply_;
  const bool is565 = var.red.offset == 11 && var.red.length == 5 && var.green.length == 6;
  const bool is555 = var.red.offset == 10 && var.red.length == 5 && var.green.length == 5;
  r.format = is565 ? 1 : is555 ? 2 : 3;
  r.bitsPerPixel = static_cast<uint16_t>(var.bits_per_pixel);
  r.framePointer = static_cast<uint8_t*>(d->map_) + uint64_t(var.yoffset) * fix.line_length +
                   uint64_t(var.xoffset) * bytesPerPixel;
  r.xStride = static_cast<int32_t>(bytesPerPixel);
  r.yStride = static_cast<int32_t>(fix.line_length);
  r.width = static_cast<int32_t>(var.xres);
  r.height = static_cast<int32_t>(var.yres);
  // Without a readable input device the program still runs, driven by a script.
  d->input_ = std::make_unique<EvdevInput>(r.width, r.height);
  d->input_->OpenDevices();
  return d;
}

FbDisplay::~FbDisplay() {
  if (map_) ::munmap(map_, mapLength_);
  if (fd_ >= 0) ::close(fd_);
}

void FbDisplay::Blank(bool blank) {
  if (blank == blank_) return;
  blank_ = blank;
  if (::ioctl(fd_, FBIOBLANK, blank ? FB_BLANK_POWERDOWN : FB_BLANK_UNBLANK) == 0) return;
  // A driver without power control: black pixels instead. The program draws its picture
  // again when it comes back.
  if (blank) {
    for (int32_t y = 0; y < reply_.height; ++y)
      std::memset(reply_.framePointer + int64_t(y) * reply_.yStride, 0,
                  size_t(reply_.width) * size_t(reply_.xStride));
  }
}

bool FbDisplay::WakeOnPress(std::vector<InputEvent>& events, size_t first, bool blank,
                            bool& swallowRelease) {
  using Kind = InputEvent::Kind;
  bool woke = false;
  size_t kept = first;
  for (size_t i = first; i < events.size(); ++i) {
    const Kind k = events[i].kind;
    if (swallowRelease && (k == Kind::KeyUp || k == Kind::StylusUp || k == Kind::ButtonUp)) {
      swallowRelease = false;
      continue;
    }
    if (blank) {
      if (k == Kind::KeyDown || k == Kind::StylusDown || k == Kind::ButtonDown) {
        blank = false;
        woke = swallowRelease = true;
        events[kept++] = InputEvent{Kind::Shown};
      }
      continue;
    }
    events[kept++] = events[i];
  }
  events.resize(kept);
  return woke;
}

void FbDisplay::PollInput(std::vector<InputEvent>& events) {
  if (!input_) return;
  const size_t first = events.size();
  input_->Poll(events);
  if ((blank_ || swallowRelease_) && WakeOnPress(events, first, blank_, swallowRelease_))
    Blank(false);
}

DisplayProperties FbDisplay::GxGetDisplayProperties() {
  return {reply_.width, reply_.height, reply_.xStride, reply_.yStride, reply_.bitsPerPixel,
          reply_.format == 2 ? 0x60u : reply_.format == 1 ? 0xA0u : 0x20u};
}

}  // namespace platform
