// The WAV-file wave output: records every buffer, in the order written, into a RIFF WAVE
// file with the format of the last Open; each buffer is finished as soon as it is written.
// The header is kept up to date after every buffer, so the file is complete at any moment.
#include <algorithm>
#include <cstdio>

#include "platform/wave_output.h"

namespace platform {
namespace {

void Put16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}

class WavFileWaveOutput : public WaveOutput {
 public:
  explicit WavFileWaveOutput(std::string path) : path_(std::move(path)) {}
  ~WavFileWaveOutput() override { Close(); }

  const char* Name() const override { return "wav"; }
  std::string Describe() const override { return "wav (recording the sound to " + path_ + ")"; }

  bool Open(const PcmFormat& format, DoneCallback done) override {
    Close();
    file_ = std::fopen(path_.c_str(), "wb");
    if (!file_) {
      error_ = "cannot create " + path_;
      return false;
    }
    format_ = format;
    dataBytes_ = 0;
    if (!WriteHeader()) {
      error_ = "cannot write " + path_;
      Close();
      return false;
    }
    done_ = std::move(done);
    return true;
  }

  bool Write(const uint8_t* data, size_t size) override {
    if (!file_) return false;
    // A RIFF size field holds 32 bits; what does not fit is not recorded.
    if (uint64_t(dataBytes_) + size + 36 > 0xFFFFFFFFu) return false;
    if (std::fseek(file_, 0, SEEK_END) != 0 || std::fwrite(data, 1, size, file_) != size)
      return false;
    dataBytes_ += uint32_t(size);
    WriteHeader();
    done_();
    return true;
  }

  void Reset() override {}

  void Close() override {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    done_ = nullptr;
  }

 private:
  bool WriteHeader() {
    uint8_t h[44];
    std::copy_n("RIFF", 4, h);
    Put32(h + 4, 36 + dataBytes_);
    std::copy_n("WAVEfmt ", 8, h + 8);
    Put32(h + 16, 16);
    Put16(h + 20, format_.formatTag);
    Put16(h + 22, format_.channels);
    Put32(h + 24, format_.samplesPerSecond);
    Put32(h + 28, format_.averageBytesPerSecond);
    Put16(h + 32, format_.blockAlign);
    Put16(h + 34, format_.bitsPerSample);
    std::copy_n("data", 4, h + 36);
    Put32(h + 40, dataBytes_);
    return std::fseek(file_, 0, SEEK_SET) == 0 && std::fwrite(h, 1, sizeof h, file_) == sizeof h &&
           std::fflush(file_) == 0;
  }

  std::string path_;
  FILE* file_ = nullptr;
  PcmFormat format_;
  uint32_t dataBytes_ = 0;
  DoneCallback done_;
};

}  // namespace

std::unique_ptr<WaveOutput> CreateWavFileWaveOutput(const std::string& nativePath) {
  return std::make_unique<WavFileWaveOutput>(nativePath);
}

}  // namespace platform
