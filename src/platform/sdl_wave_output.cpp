// The SDL2 wave output: the audio callback pulls the written buffers in order and reports
// each one done when its last byte has been handed to the sound card. SDL converts the PCM
// format to whatever the card plays.
#include <SDL.h>

#include <deque>

#include "platform/wave_output.h"

namespace platform {
namespace {

class SdlWaveOutput : public WaveOutput {
 public:
  ~SdlWaveOutput() override { Close(); }

  const char* Name() const override { return "sdl"; }
  std::string Describe() const override {
    const char* driver = device_ ? SDL_GetCurrentAudioDriver() : nullptr;
    return std::string("sdl (SDL2 audio") + (driver ? std::string(", ") + driver : "") + ")";
  }

  bool Open(const PcmFormat& format, DoneCallback done) override {
    Close();
    if (format.formatTag != 1 || format.bitsPerSample != 16 || format.channels == 0 ||
        format.channels > 8 || format.samplesPerSecond == 0 ||
        format.samplesPerSecond > 0x7FFFFFFF) {
      error_ = "unsupported PCM format";
      return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      error_ = std::string("SDL audio: ") + SDL_GetError();
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = int(format.samplesPerSecond);
    want.format = AUDIO_S16SYS;  // the decoder's 16-bit samples are in host order
    want.channels = uint8_t(format.channels);
    want.samples = 2048;
    want.callback = &SdlWaveOutput::Callback;
    want.userdata = this;
    done_ = std::move(done);
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (device_ == 0) {
      error_ = std::string("SDL audio: ") + SDL_GetError();
      done_ = nullptr;
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
  }

  bool Write(const uint8_t* data, size_t size) override {
    if (device_ == 0) return false;
    SDL_LockAudioDevice(device_);
    queue_.push_back({data, size, 0});
    SDL_UnlockAudioDevice(device_);
    return true;
  }

  void Reset() override {
    if (device_ == 0) return;
    // Holding the device lock waits out a running callback, so no completion comes late.
    SDL_LockAudioDevice(device_);
    size_t pending = queue_.size();
    queue_.clear();
    SDL_UnlockAudioDevice(device_);
    for (size_t i = 0; i < pending; ++i) done_();
  }

  void Close() override {
    if (device_ == 0) return;
    Reset();
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    done_ = nullptr;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }

 private:
  struct Pending {
    const uint8_t* data;
    size_t size;
    size_t played;
  };

  // Runs on SDL's audio thread with the device lock held.
  static void Callback(void* user, Uint8* stream, int length) {
    auto* self = static_cast<SdlWaveOutput*>(user);
    size_t wanted = size_t(length);
    size_t filled = 0;
    while (filled < wanted && !self->queue_.empty()) {
      Pending& p = self->queue_.front();
      size_t n = std::min(wanted - filled, p.size - p.played);
      SDL_memcpy(stream + filled, p.data + p.played, n);
      filled += n;
      p.played += n;
      if (p.played == p.size) {
        self->queue_.pop_front();
        self->done_();
      }
    }
    if (filled < wanted) SDL_memset(stream + filled, 0, wanted - filled);  // silence
  }

  SDL_AudioDeviceID device_ = 0;
  std::deque<Pending> queue_;
  DoneCallback done_;
};

}  // namespace

std::unique_ptr<WaveOutput> CreateSdlWaveOutput() { return std::make_unique<SdlWaveOutput>(); }

}  // namespace platform
