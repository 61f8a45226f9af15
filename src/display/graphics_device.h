// The root object of the graphics layer and the state its surfaces share.
#pragma once
#include <cstdint>
#include <memory>

#include "display/graphics.h"
#include "platform/display_backend.h"

namespace nivalo {

class BitmapFont;

// The window the display is opened on: the back end that shows it.
using DisplayWindow = platform::DisplayBackend;

// The pixel operations the drawing loops are specialised on. They carry no state; the loops
// are templates over write and source modes (pixel_ops.h), so the table holds nothing further.
struct PixelOpTable {
  virtual ~PixelOpTable() = default;
};

// The built-in 5-row pixel font (characters 32..122).
struct BuiltinFont {
  static constexpr int kGlyphs = 91;
  uint8_t rows[5][kGlyphs] = {};
  uint8_t widths[kGlyphs] = {};
  int32_t filled = 0;  // glyphs filled in
};

struct DeviceState {
  DeviceState();
  ~DeviceState();

  int32_t width = 0;  // native size of the display
  int32_t height = 0;
  int32_t xPitch = 0;  // bytes, signed
  int32_t yPitch = 0;
  int32_t bitsPerPixel = 0;
  uint32_t format = 0;
  platform::KeyList keyList;
  DisplayWindow* window = nullptr;
  bool rawFrameBuffer = false;
  uint32_t nativeOrientation = ORIENT_0;
  uint16_t* drawingAddress = nullptr;
  bool open = false;
  bool inputOpen = false;
  bool frameBracketing = false;
  uint32_t caps[3] = {0, 0, 0};
  bool lost = false;
  uint32_t currentOrientation = ORIENT_0;
  uint32_t openFlags = 0;
  uint32_t quirk = 0;
  COLORREF systemFontColour = 0xFFFFFF;
  std::unique_ptr<PixelOpTable> pixelOps;
  std::unique_ptr<BitmapFont> plainFont;
  std::unique_ptr<BitmapFont> outlinedFont;
  BuiltinFont builtinFont;

  // Drawing needs a 565 display: 0x80 set and 0x40 clear.
  bool Is565() const { return (format & FORMAT_565) && !(format & FORMAT_555); }
};

class GraphicsDevice {
 public:
  GraphicsDevice();
  virtual ~GraphicsDevice();
  GraphicsDevice(const GraphicsDevice&) = delete;
  GraphicsDevice& operator=(const GraphicsDevice&) = delete;

  bool IsValid() const { return state_ != nullptr; }
  DeviceState* state() const { return state_.get(); }

 private:
  std::unique_ptr<DeviceState> state_;
};

}  // namespace nivalo
