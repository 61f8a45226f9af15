// Fuzz target: the signature dispatch and the other formats (JPEG, GIF) through stb_image.
#include "fuzz_image_screen.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_images::Screen& screen = fuzz_images::GetScreen();
  Surface surface(&screen.device);
  surface.SetColourKey(0xFF00FF);
  DecompressOtherImage(SURFACE_SYSTEM_MEMORY, &surface, data, size);
  DecodeImage(screen.device.state(), SURFACE_SYSTEM_MEMORY, &surface, data, size);
  return 0;
}
