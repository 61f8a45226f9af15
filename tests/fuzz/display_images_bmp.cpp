// Fuzz target: BMP decoding, file and resource form, into a surface of an open headless display.
#include "fuzz_image_screen.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_images::Screen& screen = fuzz_images::GetScreen();
  Surface surface(&screen.device);
  DecodeBmp(SURFACE_SYSTEM_MEMORY, &surface, data, size, BmpForm::File);
  if (size > 14) DecodeBmp(SURFACE_SYSTEM_MEMORY, &surface, data + 14, size - 14, BmpForm::Resource);
  return 0;
}
