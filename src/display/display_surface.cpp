/*
 * Shows frames on a device's frame buffer by copying a back buffer onto it. Open first settles the
 * native size, pitches and format in the DeviceState that the other methods read; LayOut then
 * derives this surface's size and layout from them, and FrameBufferBase its address. Present
 * copies the back buffer, ends the frame and fetches the address again for the next one. Suspend
 * and Resume use the SURFACE_LOCKED flag as their mark, and SetOrientation lays out both surfaces
 * anew while the native geometry stays as it is.
 */
#include "display/display_surface.h"

#include "display/bitmap_font.h"
#include "platform/text.h"

namespace nivalo {

namespace {

bool StartsWithNoCase(const std::u16string& text, std::u16string_view prefix) {
  return text.size() >= prefix.size() &&
         platform::EqualsNoCase(std::u16string_view(text).substr(0, prefix.size()), prefix);
}

// DMDO value of the display-settings query to an orientation; 0 for an unknown value.
uint32_t OrientationOfDmdo(uint32_t dmdo) {
  // A value such as 3 is no orientation and gives 0. SelectDisplayPath turns that 0 into ORIENT_0,
  // whereas QueryOrientation keeps the old value.
  switch (dmdo) {
    case 0: return ORIENT_0;
    case 1: return ORIENT_90;
    case 2: return ORIENT_180;
    case 4: return ORIENT_270;
    default: return 0;
  }
}

bool SingleOrientation(uint32_t o) {
  return o == ORIENT_0 || o == ORIENT_90 || o == ORIENT_270 || o == ORIENT_180;
}

}  // namespace

// The tables hold (native, current) pairs and cover all 12 pairs of different orientation bits, so
// Unknown comes only from a value that is not a single orientation. Native ORIENT_0 with current
// ORIENT_90 is (1, 2), a QuarterA turn; the reverse, (2, 1), is QuarterB.
OrientationTurn TurnBetween(uint32_t n, uint32_t c) {
  if (n == c) return OrientationTurn::None;
  auto is = [n, c](std::initializer_list<std::pair<uint32_t, uint32_t>> pairs) {
    for (auto& p : pairs) {
      if (p.first == n && p.second == c) return true;
    }
    return false;
  };
  if (is({{1, 8}, {4, 2}, {8, 1}, {2, 4}})) return OrientationTurn::Half;
  if (is({{1, 2}, {4, 1}, {8, 4}, {2, 8}})) return OrientationTurn::QuarterA;
  if (is({{1, 4}, {4, 8}, {8, 2}, {2, 1}})) return OrientationTurn::QuarterB;
  return OrientationTurn::Unknown;
}

int SelectDisplayPath(uint32_t openFlags, DeviceState& s, DisplayWindow& window,
                      uint32_t gapiFlags) {
  if (window.OsVersion() < 421) return window.GxOpenDisplay(gapiFlags);
  platform::RawFrameBufferInfo info;
  // The raw path needs a complete 16-bit description of the buffer. A failed query or a zero
  // stride, size or pointer falls back to GAPI instead of failing the open.
  if (!window.QueryRawFrameBuffer(info) || info.bitsPerPixel != 16 || info.xStride == 0 ||
      info.yStride == 0 || info.width == 0 || info.height == 0 || !info.framePointer) {
    return window.GxOpenDisplay(gapiFlags);
  }
  // A side above 320 pixels goes through GAPI unless the opener sets bit 0x8000; 320 itself may
  // still take the raw path.
  if ((info.width > 320 || info.height > 320) && !(openFlags & 0x8000)) {
    return window.GxOpenDisplay(gapiFlags);
  }
  if (StartsWithNoCase(window.OemInfo(), u"Hewlett-Packard Company")) {
    std::u16string name;
    if (window.PlatformName(name) && platform::EqualsNoCase(name, u"NorthStar Platform")) {
      return window.GxOpenDisplay(gapiFlags);
    }
  }
  // Set only after every test that chooses GAPI, because GapiMode, GetDisplayProperties and
  // FrameBufferBase branch on it.
  s.rawFrameBuffer = true;
  uint32_t dmdo = 0;
  if (window.QueryDisplayOrientation(dmdo)) {
    uint32_t o = OrientationOfDmdo(dmdo);
    if (!o) o = ORIENT_0;
    s.nativeOrientation = o;
    s.currentOrientation = o;
  }
  return 1;
}

platform::DisplayProperties GetDisplayProperties(DeviceState& s, DisplayWindow& window) {
  if (!s.rawFrameBuffer) return window.GxGetDisplayProperties();
  platform::RawFrameBufferInfo info;
  if (!window.QueryRawFrameBuffer(info)) return {};
  platform::DisplayProperties p{info.width,        info.height, info.xStride, info.yStride,
                                info.bitsPerPixel, info.format == 2 ? 0x60u : 0xA0u};
  // Some devices report the size of the other orientation: the stride along x tells.
  if (std::abs(info.xStride) >= 4 && info.width == std::abs(info.xStride) / 2) {
    // An x step of 640 bytes skips 320 pixels, the length of one contiguous column. A width
    // reported as 320 is then really the height.
    std::swap(p.width, p.height);
  } else if (std::abs(info.yStride) >= 4 && info.height == std::abs(info.yStride) / 2) {
    // The same test along y: a y step of 480 bytes means rows of 240 pixels, so a reported height
    // of 240 is really the width.
    std::swap(p.width, p.height);
  }
  return p;
}

int64_t FrameBufferBaseOffset(const DeviceState& s) {
  // Pitches are in bytes; halving them gives steps in 16-bit pixels, the unit of the result.
  const int64_t W = s.width, H = s.height, a = s.xPitch >> 1, b = s.yPitch >> 1;
  if (s.xPitch > 0 && s.yPitch < 0) return H - 1;
  // x runs towards lower addresses, so the last column starts the buffer. A width of 240 with
  // xPitch -640 gives 239 * 320 = 76480 pixels.
  if (s.xPitch < 0 && s.yPitch > 0) return -(W - 1) * a;
  if (s.xPitch > 0 && s.yPitch > 0) return 0;
  // With both axes reversed, native (0, 0) is the last pixel: 240 x 320 with pitches -2 and -480
  // gives 239 + 319 * 240 = 76799.
  return W - 1 - (H - 1) * b;
}

// Only the native orientation changes here. The current one and the layout stay, so what shifts is
// the turn that TransformPoint applies.
void QueryOrientation(DeviceState& s) {
  if (!s.rawFrameBuffer || !s.window) return;
  uint32_t dmdo = 0;
  if (!s.window->QueryDisplayOrientation(dmdo)) return;
  if (uint32_t o = OrientationOfDmdo(dmdo)) s.nativeOrientation = o;
}

DisplaySurface::DisplaySurface(GraphicsDevice* device)
    : Surface(device), backBuffer_(std::make_unique<Surface>(device)) {
  kind_ = SURFACE_KIND_DISPLAY;
}

DisplaySurface::~DisplaySurface() {
  Close();
  backBuffer_.reset();
}

// Both tests are needed: in quirk mode Open skips SelectDisplayPath, so rawFrameBuffer is not set
// there although the display was not opened through GAPI.
bool DisplaySurface::GapiMode() const {
  const DeviceState* s = state();
  return s && !s->rawFrameBuffer && s->quirk != 1;
}

// On the GAPI path this also begins a frame through GxBeginDraw, so it is no plain getter: Present
// calls GxEndDraw before it asks for the address again.
uint16_t* DisplaySurface::FrameBufferBase() const {
  DeviceState* s = state();
  uint8_t* native = nullptr;
  if (s->quirk == 1) {
    // Never the device address itself: the back end supplies memory standing for it.
    native = s->window->FixedFrameBuffer(kQuirkFrameBufferAddress,
                                         {s->width, s->height, s->xPitch, s->yPitch,
                                          s->bitsPerPixel, s->format});
  } else if (s->rawFrameBuffer) {
    platform::RawFrameBufferInfo info;
    if (s->window->QueryRawFrameBuffer(info)) native = info.framePointer;
  } else {
    native = s->window->GxBeginDraw();
  }
  if (!native) return nullptr;
  return reinterpret_cast<uint16_t*>(native) - FrameBufferBaseOffset(*s);
}

// Needs the native size, pitches and current orientation in the state first. A 240 x 320 display
// becomes 320 x 240 under ORIENT_90 or ORIENT_270, while LayoutFromPitches still gets the native
// size.
void DisplaySurface::LayOut() {
  const DeviceState* s = state();
  const uint32_t o = s->currentOrientation;
  width_ = SwapsAxes(o) ? s->height : s->width;
  height_ = SwapsAxes(o) ? s->width : s->height;
  layout_ = LayoutFromPitches(o, s->width, s->height, s->xPitch >> 1, s->yPitch >> 1);
  stamp_ = o;
}

HRESULT DisplaySurface::Open(uint32_t flags, DisplayWindow* window, uint32_t, uint32_t, uint32_t,
                             uint32_t, uint32_t bitsPerPixel) {
  DeviceState* s = state();
  if (!s) return GFX_E_NOT_INITIALISED;
  if (!window || !window->WindowExists()) return GFX_E_INVALIDARG;
  if (bitsPerPixel != 0 && bitsPerPixel != 16) return GFX_E_INVALIDARG;
  if (s->open) return GFX_E_ALREADY_OPEN;
  if (HRESULT hr = GapiLibrary::Load(window); hr != GFX_OK) return hr;
  s->openFlags = flags;
  if (StartsWithNoCase(window->OemInfo(), u"Compaq iPAQ H38")) s->quirk = 1;
  s->caps[0] = 1;
  s->caps[1] = s->caps[2] = 0;
  s->window = window;
  platform::DisplayProperties p;
  if (s->quirk == 1) {
    // Fixed geometry: columns are contiguous (y step of 2 bytes) and x runs backwards by 640
    // bytes. 0xA8 is FORMAT_565 | FORMAT_DIRECT | FORMAT_LANDSCAPE.
    p = {240, 320, -640, 2, 16, 0xA8};
  } else {
    if (!SelectDisplayPath(flags, *s, *window, 1)) {
      s->window = nullptr;
      return GFX_E_NOT_16BIT;
    }
    p = GetDisplayProperties(*s, *window);
  }
  // Read after the path is chosen, since that decides the mode. From here on a failure must also
  // close the GAPI display.
  const bool gapi = GapiMode();
  if (p.bitsPerPixel != 16) {
    if (gapi) window->GxCloseDisplay();
    s->window = nullptr;
    return GFX_E_NOT_16BIT;
  }
  if (gapi) window->GxIsDisplayDRAMBuffer();
  // The properties come from the device: one axis must be contiguous and the sizes sane
  // before any address is derived from them.
  const int64_t ax = std::abs(int64_t(p.xPitch)), ay = std::abs(int64_t(p.yPitch));
  // The axis with the larger step spans the whole buffer: 240 columns of 640 bytes make 153600
  // bytes, which is 240 * 320 * 2.
  const uint64_t bytes = ay > ax ? uint64_t(p.height) * ay : uint64_t(p.width) * ax;
  if (p.width <= 0 || p.height <= 0 || p.width > 0x7FFF || p.height > 0x7FFF ||
      (ax != 2 && ay != 2) || bytes > 0xFFFFFFFFu) {
    if (gapi) window->GxCloseDisplay();
    s->window = nullptr;
    return GFX_E_NOT_16BIT;
  }
  s->width = p.width;
  s->height = p.height;
  s->xPitch = p.xPitch;
  s->yPitch = p.yPitch;
  s->bitsPerPixel = p.bitsPerPixel;
  s->format = p.format;
  bufferSize_ = static_cast<uint32_t>(bytes);
  LayOut();
  s->frameBracketing = s->quirk != 1;
  // Set before the back buffer exists because Close shuts the GAPI display only when open and
  // frameBracketing are both set; the failure branch below relies on that.
  s->open = true;
  flags_ |= SURFACE_SEPARATE_BACK_BUFFER;
  // Without a back buffer nothing could ever be drawn: the open fails instead of leaving a
  // black screen.
  HRESULT hr = backBuffer_->Create(SURFACE_SYSTEM_MEMORY | SURFACE_CLEAR, width_, height_);
  if (hr == GFX_OK) {
    pixels_ = FrameBufferBase();
    if (!pixels_) hr = GFX_E_NOT_16BIT;
  }
  if (hr != GFX_OK) {
    // Undoes everything set so far. Only running out of memory keeps its own status; other
    // failures are reported as GFX_E_NOT_16BIT.
    Close();
    return hr == GFX_E_OUTOFMEMORY ? hr : GFX_E_NOT_16BIT;
  }
  s->drawingAddress = backBuffer_->pixels();
  backBuffer_->FillRect(nullptr, 0, 0, nullptr);
  BuildSystemFonts(*s, s->systemFontColour);
  return GFX_OK;
}

HRESULT DisplaySurface::Close() {
  DeviceState* s = state();
  if (!s) return GFX_OK;
  // Worked out before open and frameBracketing are cleared below, or the GAPI display would stay
  // open. The state may also belong to a surface that was never opened, and then no GAPI call is
  // made.
  const bool closeGapi = s->open && s->frameBracketing && GapiMode();
  s->open = false;
  CleanUp();
  kind_ = SURFACE_KIND_DISPLAY;
  if (backBuffer_) backBuffer_->CleanUp();
  if (closeGapi && s->window) s->window->GxCloseDisplay();
  s->window = nullptr;
  s->drawingAddress = nullptr;
  s->frameBracketing = false;
  s->caps[0] = s->caps[1] = s->caps[2] = 0;
  return GFX_OK;
}

HRESULT DisplaySurface::Present() {
  DeviceState* s = state();
  if (!s || !s->open) return GFX_E_NOT_INITIALISED;
  // Suspend sets the same flag, so presenting while suspended ends here too.
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  if (!s->window->WindowExists()) return GFX_E_NOT_INITIALISED;
  // The copy's status is passed on, but the frame bracket is closed and reopened either way.
  const HRESULT hr = Blit(0, 0, backBuffer_.get(), nullptr, 0, nullptr);
  if (s->frameBracketing && GapiMode()) {
    s->window->GxEndDraw();
  } else {
    s->window->RawFramePresented();
  }
  // The address is fetched anew for each frame, both for GAPI and for the raw frame buffer. In
  // quirk mode frameBracketing is false and the address from Open stays in use.
  if (s->frameBracketing) pixels_ = FrameBufferBase();
  return hr;
}

// The pointer stays owned by this surface. Close cleans the back buffer up but keeps the object,
// which lives until the destructor.
Surface* DisplaySurface::GetBackBuffer() const {
  const DeviceState* s = state();
  if (!s || !s->open || !s->window || !s->window->WindowExists()) return nullptr;
  return backBuffer_.get();
}

// The flag blocks Present, SetOrientation and a second Suspend until Resume clears it; Resume
// without it gives GFX_E_WRONG_STATE.
HRESULT DisplaySurface::Suspend() {
  DeviceState* s = state();
  if (!s || !s->open) return GFX_E_NOT_INITIALISED;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  if (!s->window->WindowExists()) return GFX_E_NOT_INITIALISED;
  flags_ |= SURFACE_LOCKED;
  if (GapiMode()) s->window->GxSuspend();
  return GFX_OK;
}

HRESULT DisplaySurface::Resume() {
  DeviceState* s = state();
  if (!s || !s->open) return GFX_E_NOT_INITIALISED;
  if (!(flags_ & SURFACE_LOCKED)) return GFX_E_WRONG_STATE;
  if (!s->window->WindowExists()) return GFX_E_NOT_INITIALISED;
  QueryOrientation(*s);
  flags_ &= ~SURFACE_LOCKED;
  if (GapiMode()) s->window->GxResume();
  return GFX_OK;
}

HRESULT DisplaySurface::SetOrientation(uint32_t orientation) {
  DeviceState* s = state();
  if (!s) return GFX_E_NOT_INITIALISED;
  if (flags_ & SURFACE_LOCKED) return GFX_E_LOCKED;
  // Values with several orientation bits would give no layout: refused like no bit at all.
  if (!SingleOrientation(orientation & 15)) return GFX_E_BAD_ORIENTATION;
  // Before Open the value is only stored, and LayOut uses it later unless the raw path's
  // orientation query replaces it. Bits above the low four are dropped, so 0x12 counts as
  // ORIENT_90.
  s->currentOrientation = orientation & 15;
  if (!s->open) return GFX_OK;
  LayOut();
  Surface& back = *backBuffer_;
  // A quarter turn only exchanges width and height, so the pixel count is unchanged and no new
  // Create is made. The old clip was in the old axes and is dropped.
  if (back.width_ != width_ || back.height_ != height_) {
    back.clip_ = {};
    back.width_ = width_;
    back.height_ = height_;
  }
  if (back.storage_) back.LayoutSystemSurface();
  BuildSystemFonts(*s, s->systemFontColour);
  return GFX_OK;
}

HRESULT DisplaySurface::GetOrientation(uint32_t* out) const {
  if (!out) return GFX_E_INVALIDARG;
  const DeviceState* s = state();
  *out = s ? s->currentOrientation : ORIENT_0;
  return GFX_OK;
}

// Turns a point from native to current axes in place, using the current width and height. Native
// (10, 20) on a 240 x 320 display becomes (229, 299) for Half, (299, 10) for QuarterA and (20,
// 229) for QuarterB. Points outside the screen are not clamped.
HRESULT DisplaySurface::TransformPoint(POINT* p) const {
  if (!p) return GFX_E_INVALIDARG;
  const DeviceState* s = state();
  if (!s || !s->open) return GFX_E_NOT_INITIALISED;
  const int32_t W = width_, H = height_;
  switch (TurnBetween(s->nativeOrientation, s->currentOrientation)) {
    case OrientationTurn::Half:
      p->x = W - 1 - p->x;
      p->y = H - 1 - p->y;
      break;
    case OrientationTurn::QuarterA:
      std::swap(p->x, p->y);
      p->x = W - 1 - p->x;
      break;
    case OrientationTurn::QuarterB:
      std::swap(p->x, p->y);
      p->y = H - 1 - p->y;
      break;
    default:
      break;
  }
  return GFX_OK;
}

// caps[0] is not reported, and Open clears the other two, so the result right after opening is 0.
HRESULT DisplaySurface::GetCaps(uint32_t* out) const {
  if (!out) return GFX_E_INVALIDARG;
  const DeviceState* s = state();
  if (!s || !s->open) return GFX_E_NOT_INITIALISED;
  *out = (s->caps[1] ? 0x1u : 0u) | (s->caps[2] ? 0x10u : 0u);
  return GFX_OK;
}

// No path returns GFX_OK: a lost display is told by GFX_E_DISPLAY_LOST alone. Restore clears the
// mark and still returns GFX_E_UNSUPPORTED.
HRESULT DisplaySurface::CheckLost() const {
  const DeviceState* s = state();
  if (!s || !s->open) return GFX_E_NOT_INITIALISED;
  return s->lost ? GFX_E_DISPLAY_LOST : GFX_E_UNSUPPORTED;
}

HRESULT DisplaySurface::Restore() {
  DeviceState* s = state();
  if (!s || !s->open) return GFX_E_NOT_INITIALISED;
  s->lost = false;
  return GFX_E_UNSUPPORTED;
}

}  // namespace nivalo
