// Status codes, flags and small value types of the 16-bit graphics layer.
#pragma once
#include <cstdint>

#include "app/app_types.h"

namespace nivalo {

// The few device types the layer needs, defined once here.
using COLORREF = uint32_t;  // 0x00BBGGRR
using HRESULT = int32_t;

// Rectangles and points are the application's; the device names stay for this layer's callers.
using RECT = IntRect;
using POINT = IntPoint;

constexpr HRESULT GfxStatus(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT GFX_OK = 0;
constexpr HRESULT GFX_S_FRAME_LATE = GfxStatus(0x486600F0);
constexpr HRESULT GFX_E_INVALIDARG = GfxStatus(0x80070057);
constexpr HRESULT GFX_E_OUTOFMEMORY = GfxStatus(0x8007000E);
constexpr HRESULT GFX_E_WRONG_STATE = GfxStatus(0xC8660010);
constexpr HRESULT GFX_E_NO_DIB = GfxStatus(0xC8660020);
constexpr HRESULT GFX_E_DC_OUT = GfxStatus(0xC8660030);
constexpr HRESULT GFX_E_DC_FAILED = GfxStatus(0xC8660040);
constexpr HRESULT GFX_E_FILE_NOT_FOUND = GfxStatus(0xC8660060);
constexpr HRESULT GFX_E_BAD_IMAGE = GfxStatus(0xC8660070);
constexpr HRESULT GFX_E_NOT_INITIALISED = GfxStatus(0xC8660080);
constexpr HRESULT GFX_E_DISPLAY_SURFACE = GfxStatus(0xC8660090);
constexpr HRESULT GFX_E_WRONG_MODE = GfxStatus(0xC86600A0);
constexpr HRESULT GFX_E_ALREADY_OPEN = GfxStatus(0xC86600B0);
constexpr HRESULT GFX_E_LOCKED = GfxStatus(0xC86600C0);
constexpr HRESULT GFX_E_INPUT_OPEN = GfxStatus(0xC86600D0);
constexpr HRESULT GFX_E_CLIPPED = GfxStatus(0xC86600E0);
constexpr HRESULT GFX_E_BAD_ORIENTATION = GfxStatus(0xC8660100);
constexpr HRESULT GFX_E_NOT_16BIT = GfxStatus(0xC8660110);
constexpr HRESULT GFX_E_NO_GAPI = GfxStatus(0xC8660120);
constexpr HRESULT GFX_E_UNSUPPORTED = GfxStatus(0xC8660130);
constexpr HRESULT GFX_E_NOT_DISPLAY_MEMORY = GfxStatus(0xC8660140);
constexpr HRESULT GFX_E_DISPLAY_LOST = GfxStatus(0xC8660150);
constexpr HRESULT GFX_E_NATIVE_ORIENTATION = GfxStatus(0xC8660170);

// Display orientations (single bits; 1 and 8 keep the native width and height).
constexpr uint32_t ORIENT_0 = 1;
constexpr uint32_t ORIENT_90 = 2;
constexpr uint32_t ORIENT_270 = 4;
constexpr uint32_t ORIENT_180 = 8;
constexpr bool SwapsAxes(uint32_t o) { return o == ORIENT_90 || o == ORIENT_270; }

// Display format flags (GAPI style).
constexpr uint32_t FORMAT_LANDSCAPE = 0x08;
constexpr uint32_t FORMAT_DIRECT = 0x20;
constexpr uint32_t FORMAT_555 = 0x40;
constexpr uint32_t FORMAT_565 = 0x80;
constexpr uint32_t FORMAT_444 = 0x200;

// Surface kinds and flags.
constexpr uint32_t SURFACE_KIND_ORDINARY = 1;
constexpr uint32_t SURFACE_KIND_DISPLAY = 2;
constexpr uint32_t SURFACE_CLEAR = 0x1;
constexpr uint32_t SURFACE_ALPHA_AS_GREY = 0x2;
constexpr uint32_t SURFACE_NO_BOUNDS_CHECK = 0x4;
constexpr uint32_t SURFACE_NATIVE_ORIENTATION = 0x8;
constexpr uint32_t SURFACE_SYSTEM_MEMORY = 0x100;
constexpr uint32_t SURFACE_DISPLAY_MEMORY = 0x200;
constexpr uint32_t SURFACE_DISPLAY_MEMORY_A = 0x400;
constexpr uint32_t SURFACE_DISPLAY_MEMORY_B = 0x800;
constexpr uint32_t SURFACE_MEMORY_KINDS = 0xF00;
constexpr uint32_t SURFACE_LOCKED = 0x1000;
constexpr uint32_t SURFACE_SEPARATE_BACK_BUFFER = 0x4000;

// Blit flags; several bits mean different things for Blit and StretchBlit.
constexpr uint32_t BLIT_COLOUR_KEY = 0x1;
constexpr uint32_t BLIT_SOLID_COLOUR = 0x2;
constexpr uint32_t BLIT_ALPHA = 0x4;
constexpr uint32_t BLIT_EFFECT_STRENGTH = 0x8;
constexpr uint32_t BLIT_MULTIPLY = 0x10;
constexpr uint32_t BLIT_SCREEN = 0x20;
constexpr uint32_t BLIT_OVERLAY = 0x40;
constexpr uint32_t BLIT_HUE_ROTATE = 0x100;
constexpr uint32_t BLIT_TINT = 0x200;
constexpr uint32_t BLIT_MIRROR_X = 0x10;
constexpr uint32_t BLIT_MIRROR_Y = 0x20;
constexpr uint32_t BLIT_ROTATE = 0x100;
constexpr uint32_t BLIT_ZOOM = 0x200;
constexpr uint32_t BLIT_CENTRE = 0x400;

// Line and fill flags.
constexpr uint32_t DRAW_ALPHA = 0x1;
constexpr uint32_t DRAW_ANTIALIAS = 0x2;

// The argument block of the drawing calls; the meaning of each word depends on the call.
struct BlitParams {
  uint32_t word[6] = {0, 0, 0, 0, 0, 0};
};

constexpr COLORREF RGB(uint32_t r, uint32_t g, uint32_t b) {
  return (r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16);
}

constexpr uint16_t ColourTo565(COLORREF c) {
  const uint32_t r = c & 0xFF, g = (c >> 8) & 0xFF, b = (c >> 16) & 0xFF;
  return static_cast<uint16_t>((b >> 3) | ((g >> 2) << 5) | ((r >> 3) << 11));
}

// Rounds up to even: buffers have even width and height.
constexpr int32_t EvenUp(int32_t n) { return (n + 1) & ~1; }

// Rectangle helpers (exclusive rectangles).
constexpr bool RectIsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }
constexpr RECT NormalisedRect(const RECT& r) {
  return {r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
          r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top};
}
// The rectangle lies inside a w x h surface.
constexpr bool RectInside(const RECT& r, int32_t w, int32_t h) {
  return r.left >= 0 && r.top >= 0 && r.right <= w && r.bottom <= h && r.left <= r.right &&
         r.top <= r.bottom;
}

}  // namespace nivalo
