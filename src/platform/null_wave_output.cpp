// The null wave output: accepts every format and finishes every buffer at once.
#include "platform/wave_output.h"

namespace platform {
namespace {

class NullWaveOutput : public WaveOutput {
 public:
  const char* Name() const override { return "null"; }
  std::string Describe() const override { return "null (the sound is discarded)"; }
  bool Open(const PcmFormat&, DoneCallback done) override {
    done_ = std::move(done);
    return true;
  }
  bool Write(const uint8_t*, size_t) override {
    if (!done_) return false;
    done_();
    return true;
  }
  void Reset() override {}
  void Close() override { done_ = nullptr; }

 private:
  DoneCallback done_;
};

}  // namespace

std::unique_ptr<WaveOutput> CreateNullWaveOutput() { return std::make_unique<NullWaveOutput>(); }

}  // namespace platform
