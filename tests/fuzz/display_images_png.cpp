// Fuzz target: PNG decoding into a surface of an open headless display.
#include "fuzz_image_screen.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_images::Screen& screen = fuzz_images::GetScreen();
  Surface surface(&screen.device);
  DecodePng(SURFACE_SYSTEM_MEMORY, &surface, data, size);
  DecodePng(SURFACE_SYSTEM_MEMORY | SURFACE_ALPHA_AS_GREY, &surface, data, size);
  return 0;
}
