// Wave output: the device's waveOut services (open with a PCM format and a completion
// callback, write buffers, reset, close). Back ends: sdl (the sound card through SDL2 audio),
// null (discards), wav (records what would be played into a WAV file, for tests).
// NIVALO_AUDIO=sdl|null|wav:PATH chooses; the default is sdl.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// WAVEFORMATEX for PCM: format tag 1, no extra bytes.
struct PcmFormat {
  uint16_t formatTag = 1;
  uint16_t channels = 0;
  uint32_t samplesPerSecond = 0;
  uint32_t averageBytesPerSecond = 0;  // blockAlign * samplesPerSecond
  uint16_t blockAlign = 0;             // channels * bitsPerSample / 8
  uint16_t bitsPerSample = 0;

  static PcmFormat Make(uint16_t channels, uint32_t rate, uint16_t bits);
  bool operator==(const PcmFormat&) const = default;
};

class WaveOutput {
 public:
  // WOM_DONE: called once for every buffer given to Write when the device is done with it,
  // possibly on the device's own thread and possibly before Write returns. It must not call
  // back into the output.
  using DoneCallback = std::function<void()>;

  virtual ~WaveOutput() = default;
  virtual const char* Name() const = 0;
  // What the output does, for the log ("recording to /tmp/x.wav").
  virtual std::string Describe() const = 0;

  // waveOutOpen. False (with the reason in Error()) when the device cannot play the format.
  virtual bool Open(const PcmFormat& format, DoneCallback done) = 0;
  // waveOutPrepareHeader + waveOutWrite: queues the buffer for playing. The memory stays the
  // caller's and must stay valid and unchanged until its completion callback.
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // waveOutReset: stops playing; every queued buffer is reported done before this returns.
  virtual void Reset() = 0;
  // waveOutClose: Reset, then releases the device. Open may be called again afterwards.
  virtual void Close() = 0;

  const std::string& Error() const { return error_; }

 protected:
  std::string error_;
};

std::unique_ptr<WaveOutput> CreateSdlWaveOutput();
std::unique_ptr<WaveOutput> CreateNullWaveOutput();
std::unique_ptr<WaveOutput> CreateWavFileWaveOutput(const std::string& nativePath);

// The back end a choice names ("sdl", "null", "wav:PATH"); null with a message listing the
// valid choices in `error` when the name is unknown.
std::unique_ptr<WaveOutput> CreateWaveOutput(std::string_view choice, std::string* error);
// The back end NIVALO_AUDIO names (sdl when unset).
std::unique_ptr<WaveOutput> CreateWaveOutputFromEnvironment(std::string* error);

}  // namespace platform
