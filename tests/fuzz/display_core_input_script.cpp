// Input scripts (NIVALO_INPUT) are read from outside: any bytes must parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/input_source.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto script = platform::ScriptedInput::Parse(
      std::string_view(reinterpret_cast<const char*>(data), size), error);
  if (script) {
    std::vector<platform::InputEvent> events;
    script->Poll(0xFFFFFFFFu, events);
  }
  return 0;
}
