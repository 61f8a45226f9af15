/*
 * Builds and tears down the state that a device's surfaces share. The state is stored only when
 * every part was allocated, so IsValid is false after any failed allocation here.
 */
#include "display/graphics_device.h"

#include <new>

#include "display/bitmap_font.h"

namespace nivalo {

DeviceState::DeviceState() { FillBuiltinFont(builtinFont); }
DeviceState::~DeviceState() = default;

GraphicsDevice::GraphicsDevice() {
  std::unique_ptr<DeviceState> state(new (std::nothrow) DeviceState);
  if (!state) return;
  state->pixelOps.reset(new (std::nothrow) PixelOpTable);
  if (!state->pixelOps) return;
  // The fonts are given this device while state_ is still null, so their constructors cannot use
  // state().
  state->plainFont.reset(new (std::nothrow) BitmapFont(this));
  state->outlinedFont.reset(new (std::nothrow) BitmapFont(this));
  if (!state->plainFont || !state->outlinedFont) return;
  state_ = std::move(state);
}

GraphicsDevice::~GraphicsDevice() {
  if (!state_) return;
  // The fonts are surfaces of this device: release them while the state still exists.
  state_->pixelOps.reset();
  state_->plainFont.reset();
  state_->outlinedFont.reset();
  state_.reset();
}

}  // namespace nivalo
