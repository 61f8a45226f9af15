// Ogg Vorbis input to the voice prompt player's decode path: open the stream, read its
// format, decode it chunk by chunk as the decode thread does.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "routing/sound_player.h"

using namespace nivalo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OggStream stream;
  if (!stream.OpenMemory(data, size)) return 0;
  if (stream.Channels() == 0 || stream.Rate() == 0) __builtin_trap();
  static const std::unique_ptr<uint8_t[]> chunk(new uint8_t[OggStream::kChunkSize]);
  std::atomic<bool> stop{false};
  // A small input can still describe hours of audio: decode a bounded amount.
  uint64_t total = 0;
  while (!stream.Ended() && total < (8u << 20)) {
    uint32_t n = stream.FillChunk(chunk.get(), stop);
    if (n >= OggStream::kChunkSize) __builtin_trap();
    total += n;
  }
  return 0;
}
