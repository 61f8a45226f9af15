// The display and input services of the device, as the graphics layer sees them.
//
// The graphics layer opens the screen through one of two device paths: the GAPI calls
// (GXOpenDisplay, GXBeginDraw, ...) or the raw frame-buffer escape. A back end stands in for
// both, and for the device facts the path choice depends on. Each back end owns its frame
// buffer memory; the graphics layer only writes pixels into it between begin and end of a
// frame. Back ends: sdl (a window), fb (/dev/fb0), headless (memory, optional PNG snapshots).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// GAPI's GXDisplayProperties: six 32-bit words.
struct DisplayProperties {
  int32_t width = 0;
  int32_t height = 0;
  int32_t xPitch = 0;  // bytes between horizontally adjacent native pixels (signed)
  int32_t yPitch = 0;  // bytes between vertically adjacent native pixels (signed)
  int32_t bitsPerPixel = 0;
  uint32_t format = 0;  // 0x40 555, 0x80 565, 0x200 444, | 0x20 direct colour, | 0x08 landscape
  bool operator==(const DisplayProperties&) const = default;
};

// The reply to the raw frame-buffer escape (GETRAWFRAMEBUFFER).
struct RawFrameBufferInfo {
  uint16_t format = 0;  // 1 = 565, 2 = 555, 3 = other
  uint16_t bitsPerPixel = 0;
  uint8_t* framePointer = nullptr;  // native pixel (0, 0)
  int32_t xStride = 0;
  int32_t yStride = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// GAPI's GXKeyList: eight entries of a virtual-key code and a screen point, 96 bytes.
struct KeyListEntry {
  int16_t vkCode = 0;
  int32_t x = 0;
  int32_t y = 0;
};
struct KeyList {
  KeyListEntry up, down, left, right, a, b, c, start;
};
static_assert(sizeof(KeyList) == 96);

// Virtual-key codes of the device keys the back ends report.
constexpr int16_t VK_RETURN_KEY = 0x0D;
constexpr int16_t VK_ESCAPE_KEY = 0x1B;
constexpr int16_t VK_LEFT_KEY = 0x25;
constexpr int16_t VK_UP_KEY = 0x26;
constexpr int16_t VK_RIGHT_KEY = 0x27;
constexpr int16_t VK_DOWN_KEY = 0x28;
constexpr int16_t VK_F1_KEY = 0x70;  // F1..F4 follow
KeyList DefaultKeyList();

// One input event for the frame loop: a device key, the stylus or the mouse wheel.
struct InputEvent {
  // Hidden and Shown: the window was minimised or brought back (the program suspends and
  // resumes). Exposed: the window's picture was lost and is wanted again. StylusMove also comes
  // for a mouse moved with no button held, as the pointer's position. ButtonDown and ButtonUp:
  // the right or middle mouse button (`key`), at the pointer.
  enum class Kind : uint8_t {
    KeyDown, KeyUp, StylusDown, StylusMove, StylusUp, Quit, Hidden, Shown, Wheel, ButtonDown,
    ButtonUp, Exposed
  };
  // ButtonDown and ButtonUp: which button, as the framework counts them.
  static constexpr uint32_t kButtonRight = 2, kButtonMiddle = 3;
  // Wheel: the keys and buttons held, as bits of `key`.
  static constexpr uint32_t kWheelLeft = 0x1, kWheelRight = 0x2, kWheelShift = 0x4,
                            kWheelControl = 0x8, kWheelMiddle = 0x10, kWheelExtra1 = 0x20,
                            kWheelExtra2 = 0x40;
  Kind kind = Kind::Quit;
  uint32_t key = 0;  // virtual-key code for key events; held keys and buttons for the wheel
  int32_t x = 0;     // stylus or pointer position in native screen pixels
  int32_t y = 0;
  int32_t delta = 0;  // wheel turn, 120 a notch, positive away from the user
  bool operator==(const InputEvent&) const = default;
};

class DisplayBackend {
 public:
  virtual ~DisplayBackend() = default;
  virtual const char* Name() const = 0;

  // --- Device facts, read while the display path is chosen.
  // Platform version as major * 100 + minor.
  virtual uint32_t OsVersion() { return 502; }
  // The OEM text (SPI_GETOEMINFO).
  virtual std::u16string OemInfo();
  // The value "Name" under HKEY_LOCAL_MACHINE\Platform; false when the key or value is missing.
  virtual bool PlatformName(std::u16string& name) {
    (void)name;
    return false;
  }
  // IsWindow of the window the display is opened on.
  virtual bool WindowExists() { return true; }

  // --- GAPI path. GapiLoad binds the library; false means it or an entry point is missing.
  virtual bool GapiLoad() = 0;
  virtual int GxOpenDisplay(uint32_t flags) = 0;  // nonzero on success
  virtual int GxCloseDisplay() = 0;
  // Opens a drawing frame; returns native pixel (0, 0) of the frame buffer.
  virtual uint8_t* GxBeginDraw() = 0;
  // Ends the drawing frame: what was written becomes visible.
  virtual int GxEndDraw() = 0;
  virtual DisplayProperties GxGetDisplayProperties() = 0;
  virtual int GxSuspend() { return 1; }
  virtual int GxResume() { return 1; }
  virtual int GxIsDisplayDRAMBuffer() { return 0; }
  virtual int GxOpenInput() { return 1; }
  virtual int GxCloseInput() { return 1; }
  virtual KeyList GxGetDefaultKeys(int options) {
    (void)options;
    return DefaultKeyList();
  }

  // --- Raw frame-buffer path.
  // The escape; false when the device does not answer it.
  virtual bool QueryRawFrameBuffer(RawFrameBufferInfo& info) = 0;
  // The display-settings orientation query (DMDO value 0, 1, 2, 4); false when the function
  // is missing or the query does not succeed.
  virtual bool QueryDisplayOrientation(uint32_t& dmdo) {
    (void)dmdo;
    return false;
  }
  // A frame was copied into the raw frame buffer (no GAPI bracket exists on this path).
  virtual void RawFramePresented() {}

  // --- The fixed frame buffer of a quirk device: memory standing for the device address of
  // native pixel (0, 0), laid out as `props` says. The device address itself is never used;
  // null when this back end cannot stand in for it.
  virtual uint8_t* FixedFrameBuffer(uintptr_t deviceAddress, const DisplayProperties& props) {
    (void)deviceAddress;
    (void)props;
    return nullptr;
  }

  // --- The window.
  // ShowWindow SW_MINIMIZE: the window makes way for other programs until the user brings it
  // back (a Shown event) or BringToFront is called.
  virtual void MinimizeWindow() {}
  // SetForegroundWindow: the window comes back in front of the others.
  virtual void BringToFront() {}
  // The display-power escape: off blanks the screen until it is switched on again or the user
  // brings the window back; what is drawn meanwhile is kept for then.
  virtual void SetScreenPower(bool on) { (void)on; }

  // --- A picture of another size than the screen (a size the skin does not list), asked for
  // before the display opens: from then on the display properties, the frame buffer and the
  // positions of the input are those of the picture, which the screen shows scaled as large as
  // it fits, centred, black around it. False when the back end cannot show it.
  virtual bool SetPictureSize(int32_t width, int32_t height) {
    (void)width;
    (void)height;
    return false;
  }
  // Screen pixels to picture pixels in the events from `first` on, for input that does not come
  // through PollInput (a script's taps are screen positions).
  virtual void ScreenToPicture(std::vector<InputEvent>& events, size_t first) const {
    (void)events;
    (void)first;
  }

  // --- Input: appends the events that arrived since the last call.
  virtual void PollInput(std::vector<InputEvent>& events) { (void)events; }
};

// The input from `first` on of a screen that went dark in the program's absence (minimised
// where nothing lies behind it, or switched off). While the screen is `blank`, a press or key
// is taken as the wish to see the program again and becomes a Shown event; no other input
// reaches the program, which could not be seen, nor does the release of the waking press
// (`swallowRelease` stays set until it came). True when a press woke the screen.
bool WakeOnPress(std::vector<InputEvent>& events, size_t first, bool blank, bool& swallowRelease);

// Reads NIVALO_DISPLAY (sdl|fb|headless; default sdl when a display server is present, else
// headless) and NIVALO_SCREEN (WxH, default 480x640) and creates the back end. On an unknown
// name or a back end that cannot start, `error` says why (listing the valid names) and the
// result is null.
std::unique_ptr<DisplayBackend> CreateDisplayBackend(std::string& error);

// Parses "WxH"; false for anything else or sizes outside 1..8192.
bool ParseScreenSize(const char* text, int32_t& width, int32_t& height);

}  // namespace platform
