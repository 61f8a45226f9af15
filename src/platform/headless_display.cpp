/*
 * Keeps the screen in ordinary memory and hands out pointers into it, as a device would, through
 * the GAPI calls, the raw query or the fixed address. Allocate lays out that memory and sets the
 * origin from which pixels are addressed. While the picture is scaled, GxBeginDraw and the raw
 * query give a separate picture buffer instead, and FramePresented, where both ways of presenting
 * end, puts it on the screen.
 */
#include "platform/headless_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/png_file.h"

namespace platform {

HeadlessConfig HeadlessConfig::Portrait565(int32_t width, int32_t height) {
  HeadlessConfig c;
  c.props = {width, height, 2, width * 2, 16, 0xA0};
  return c;
}

HeadlessDisplay::HeadlessDisplay(const HeadlessConfig& config) : config_(config) {
  Allocate(config_.props);
}

// Sizes the memory so that every native pixel the pitches reach lies inside it.
void HeadlessDisplay::Allocate(const DisplayProperties& props) {
  layout_ = props;
  const int64_t w = std::max(props.width, 1), h = std::max(props.height, 1);
  int64_t lo = 0, hi = 0;
  // An offset changes evenly along each axis, so the four corners hold the extremes whatever the
  // signs of the pitches. For 240x320 with pitches 2 and -480, lo is 319 * -480 = -153120 and hi
  // is 239 * 2 = 478.
  for (int64_t x : {int64_t(0), w - 1}) {
    for (int64_t y : {int64_t(0), h - 1}) {
      const int64_t off = x * props.xPitch + y * props.yPitch;
      lo = std::min(lo, off);
      hi = std::max(hi, off);
    }
  }
  // The 2 is for the bytes of the pixel that starts at hi: 478 + 153120 + 2 = 153600. Pointers
  // handed out earlier must not be used after this.
  memory_.assign(static_cast<size_t>(hi - lo + 2), 0);
  origin_ = memory_.data() - lo;
}

bool HeadlessDisplay::PlatformName(std::u16string& name) {
  if (!config_.hasPlatformName) return false;
  name = config_.platformName;
  return true;
}

int HeadlessDisplay::GxOpenDisplay(uint32_t flags) {
  ++gapiOpen_;
  openFlags_ = flags;
  return 1;
}

int HeadlessDisplay::GxCloseDisplay() {
  ++gapiClose_;
  return 1;
}

uint8_t* HeadlessDisplay::GxBeginDraw() {
  ++beginDraw_;
  return fit_.Scaled() ? reinterpret_cast<uint8_t*>(picture_.data()) : origin_;
}

DisplayProperties HeadlessDisplay::GxGetDisplayProperties() {
  // Has to describe the buffer GxBeginDraw returns: while scaled, the picture, its rows packed
  // without gaps.
  if (!fit_.Scaled()) return config_.props;
  const int32_t w = fit_.pictureWidth();
  return {w, fit_.pictureHeight(), 2, w * 2, 16, 0xA0};
}

bool HeadlessDisplay::SetPictureSize(int32_t width, int32_t height) {
  fit_ = PictureFit(layout_.width, layout_.height, width, height);
  picture_.assign(fit_.Scaled() ? size_t(width) * size_t(height) : 0, 0);
  return true;
}

int HeadlessDisplay::GxEndDraw() {
  ++endDraw_;
  FramePresented();
  return 1;
}

int HeadlessDisplay::GxSuspend() {
  ++suspend_;
  return 1;
}

int HeadlessDisplay::GxResume() {
  ++resume_;
  return 1;
}

bool HeadlessDisplay::QueryRawFrameBuffer(RawFrameBufferInfo& info) {
  if (!config_.rawAvailable) return false;
  info = {};
  const DisplayProperties props = GxGetDisplayProperties();
  info.format = config_.rawFormat;
  info.bitsPerPixel = static_cast<uint16_t>(props.bitsPerPixel);
  info.framePointer = fit_.Scaled() ? reinterpret_cast<uint8_t*>(picture_.data()) : origin_;
  info.xStride = props.xPitch;
  info.yStride = props.yPitch;
  info.width = props.width;
  info.height = props.height;
  // Runs last, so a test can override what was filled in above.
  if (config_.editRawReply) config_.editRawReply(info);
  return true;
}

bool HeadlessDisplay::QueryDisplayOrientation(uint32_t& dmdo) {
  if (!config_.orientationQuery) return false;
  dmdo = config_.dmdo;
  return true;
}

uint8_t* HeadlessDisplay::FixedFrameBuffer(uintptr_t, const DisplayProperties& props) {
  if (!config_.fixedFrameBuffer) return nullptr;
  // Another layout gets fresh, zeroed memory; with the same one, what was drawn stays.
  if (!(props == layout_)) Allocate(props);
  return origin_;
}

uint16_t HeadlessDisplay::NativePixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= layout_.width || y >= layout_.height) return 0;
  uint16_t v;
  // The pitches need not keep pixels aligned to 2 bytes, so the bytes are copied out.
  std::memcpy(&v, origin_ + int64_t(x) * layout_.xPitch + int64_t(y) * layout_.yPitch, 2);
  return v;
}

void HeadlessDisplay::FramePresented() {
  ++presented_;
  // Must precede the snapshot, which reads the screen memory, not the picture.
  if (fit_.Scaled()) fit_.Present(picture_.data(), origin_, layout_.xPitch, layout_.yPitch);
  if (config_.snapshotFolder.empty()) return;
  RgbImage image;
  image.width = layout_.width;
  image.height = layout_.height;
  image.rgb.resize(size_t(image.width) * size_t(image.height) * 3);
  uint8_t* out = image.rgb.data();
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x, out += 3) Rgb565ToRgb(NativePixel(x, y), out);
  }
  char name[32];
  std::snprintf(name, sizeof name, "/frame_%05d.png", presented_);
  const std::string path = config_.snapshotFolder + name;
  if (!WritePngRgb(path, image)) std::fprintf(stderr, "Snapshot %s not written\n", path.c_str());
}

}  // namespace platform
