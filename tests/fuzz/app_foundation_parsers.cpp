// Feeds arbitrary text to the number and comma-list parsers that read values from XML files,
// and to the code-page conversion, checking what must hold for every input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/app_types.h"
#include "app/numbers.h"
#include "app/text_util.h"
#include "platform/text.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));
  }

  IntPoint point = ParsePoint(text);
  IntRect rect = ParseRect(text);
  if (rect.left != point.x) std::abort();
  (void)ParseFloatPair(text);
  (void)ParseIntWS(text);
  (void)ParseDoubleWS(text);
  (void)ParseDoubleW(text.c_str());
  (void)ParseHexW(text);
  (void)ParseHexA(bytes);

  std::string narrow = WideToNarrow(text);
  if (narrow.size() > 255) std::abort();
  // The cut text is a prefix of the whole conversion, never a broken sequence.
  std::string whole = platform::Utf16ToUtf8(text);
  if (whole.compare(0, narrow.size(), narrow) != 0) std::abort();
  if (platform::Utf8PrefixLength(narrow, narrow.size()) != narrow.size()) std::abort();
  (void)NarrowToWide(bytes);
  return 0;
}
