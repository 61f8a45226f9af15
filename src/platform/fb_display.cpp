/*
 * Shows the program's picture on a Linux frame buffer and feeds it input. Create maps the screen's
 * memory and describes it in screen_; reply_ is the description the program gets. They are equal
 * until SetPictureSize asks for a size that needs scaling: then reply_ points at picture_, and
 * RawFramePresented copies each finished frame to the screen. PollInput takes positions the
 * opposite way, from screen to picture.
 */
#include "platform/fb_display.h"

#include <fcntl.h>
#include <linux/fb.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

// Returns null with `error` set on failure; the half-built object's destructor then releases
// whatever was already opened or mapped.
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
  // The upper bounds also keep the casts to int32_t below from turning a stride or size negative.
  if (var.xres == 0 || var.yres == 0 || fix.line_length == 0 || last > fix.smem_len ||
      fix.line_length > 0x7FFFFFFF || var.xres > 0x7FFF || var.yres > 0x7FFF) {
    error = std::string(device) + " reports an unusable mode";
    return nullptr;
  }
  d->mapLength_ = fix.smem_len;
  d->map_ = ::mmap(nullptr, d->mapLength_, PROT_READ | PROT_WRITE, MAP_SHARED, d->fd_, 0);
  if (d->map_ == MAP_FAILED) {
    // MAP_FAILED is not null, so the destructor would otherwise try to unmap it.
    d->map_ = nullptr;
    error = std::string(device) + " cannot be mapped: " + std::strerror(errno);
    return nullptr;
  }
  RawFrameBufferInfo& r = d->reply_;
  const bool is565 = var.red.offset == 11 && var.red.length == 5 && var.green.length == 6;
  const bool is555 = var.red.offset == 10 && var.red.length == 5 && var.green.length == 5;
  r.format = is565 ? 1 : is555 ? 2 : 3;
  r.bitsPerPixel = static_cast<uint16_t>(var.bits_per_pixel);
  // Skips the panning offset, so the pointer names the first visible pixel; unmapping needs map_,
  // the start of the mapping.
  r.framePointer = static_cast<uint8_t*>(d->map_) + uint64_t(var.yoffset) * fix.line_length +
                   uint64_t(var.xoffset) * bytesPerPixel;
  r.xStride = static_cast<int32_t>(bytesPerPixel);
  r.yStride = static_cast<int32_t>(fix.line_length);
  r.width = static_cast<int32_t>(var.xres);
  r.height = static_cast<int32_t>(var.yres);
  d->screen_ = r;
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
  // Set before the driver is asked, so the state holds even if the driver refuses.
  blank_ = blank;
  if (::ioctl(fd_, FBIOBLANK, blank ? FB_BLANK_POWERDOWN : FB_BLANK_UNBLANK) == 0) return;
  // A driver without power control: black pixels instead. The program draws its picture
  // again when it comes back.
  if (blank) {
    // Row by row, because a line may be longer than its visible pixels.
    for (int32_t y = 0; y < screen_.height; ++y)
      std::memset(screen_.framePointer + int64_t(y) * screen_.yStride, 0,
                  size_t(screen_.width) * size_t(screen_.xStride));
  }
}

bool FbDisplay::SetPictureSize(int32_t width, int32_t height) {
  // Only a 16-bit screen takes the picture's pixels as they are.
  if (screen_.bitsPerPixel != 16) return false;
  fit_ = PictureFit(screen_.width, screen_.height, width, height);
  // Starts again from the real screen, so the pixel format carries over and an earlier picture
  // size leaves no trace. Frame pointers handed out before this call may no longer be valid.
  reply_ = screen_;
  picture_.clear();
  if (!fit_.Scaled()) return true;
  // The picture's rows are packed: a width of 240 gives a yStride of 480 bytes.
  picture_.assign(size_t(width) * size_t(height), 0);
  reply_.framePointer = reinterpret_cast<uint8_t*>(picture_.data());
  reply_.xStride = 2;
  reply_.yStride = width * 2;
  reply_.width = width;
  reply_.height = height;
  return true;
}

void FbDisplay::RawFramePresented() {
  // A blanked screen without power control stays black.
  if (fit_.Scaled() && !blank_)
    fit_.Present(picture_.data(), screen_.framePointer, screen_.xStride, screen_.yStride);
}

void FbDisplay::PollInput(std::vector<InputEvent>& events) {
  if (!input_) return;
  // Events already in the list are left alone; only those this poll adds are converted to picture
  // positions.
  const size_t first = events.size();
  input_->Poll(events);
  fit_.ToPicture(events, first);
  if ((blank_ || swallowRelease_) && platform::WakeOnPress(events, first, blank_, swallowRelease_))
    Blank(false);
}

// Describes reply_, so with a scaled picture the caller sees the picture's size and strides, not
// the screen's.
DisplayProperties FbDisplay::GxGetDisplayProperties() {
  return {reply_.width, reply_.height, reply_.xStride, reply_.yStride, reply_.bitsPerPixel,
          reply_.format == 2 ? 0x60u : reply_.format == 1 ? 0xA0u : 0x20u};
}

}  // namespace platform
