// The screen: a display-owned surface over the device's frame buffer plus the back buffer
// all drawing goes into. Opened through the GAPI path or the raw frame-buffer path, chosen
// from the facts the back end reports.
#pragma once
#include <memory>

#include "display/graphics_device.h"
#include "display/surface.h"

namespace nivalo {

// How a current orientation is turned against the native one.
enum class OrientationTurn { None, Half, QuarterA, QuarterB, Unknown };
// QuarterA: (1,2) (4,1) (8,4) (2,8); QuarterB: (1,4) (4,8) (8,2) (2,1).
OrientationTurn TurnBetween(uint32_t native, uint32_t current);

// The device's fixed frame-buffer address on the quirk device; only a name for the back end.
constexpr uintptr_t kQuirkFrameBufferAddress = 0xAC0755A0;

// Binds the GAPI library of the back end.
struct GapiLibrary {
  static HRESULT Load(DisplayWindow* window) {
    return window && window->GapiLoad() ? GFX_OK : GFX_E_NO_GAPI;
  }
};

// Chooses GAPI or the raw frame buffer from the device facts; nonzero on success. Sets the
// raw-frame-buffer mode and, from the display-settings query, the orientations.
int SelectDisplayPath(uint32_t openFlags, DeviceState& state, DisplayWindow& window,
                      uint32_t gapiFlags);
// The display properties of the chosen path.
platform::DisplayProperties GetDisplayProperties(DeviceState& state, DisplayWindow& window);
// Offset in pixels of native pixel (0, 0) from the lowest frame-buffer address.
int64_t FrameBufferBaseOffset(const DeviceState& state);
// Re-reads the native orientation in raw-frame-buffer mode.
void QueryOrientation(DeviceState& state);

class DisplaySurface : public Surface {
 public:
  explicit DisplaySurface(GraphicsDevice* device);
  ~DisplaySurface() override;

  HRESULT Open(uint32_t flags, DisplayWindow* window, uint32_t unused1, uint32_t unused2,
               uint32_t unused3, uint32_t unused4, uint32_t bitsPerPixel);
  HRESULT Close();
  HRESULT Present();
  Surface* GetBackBuffer() const;
  HRESULT Suspend();
  HRESULT Resume();
  HRESULT SetOrientation(uint32_t orientation);
  HRESULT GetOrientation(uint32_t* out) const;
  HRESULT TransformPoint(POINT* point) const;
  HRESULT GetCaps(uint32_t* out) const;
  HRESULT CheckLost() const;
  HRESULT Restore();

 private:
  bool GapiMode() const;
  // Lowest frame-buffer address from the back end's current address of native (0, 0).
  uint16_t* FrameBufferBase() const;
  void LayOut();

  std::unique_ptr<Surface> backBuffer_;
};

}  // namespace nivalo
