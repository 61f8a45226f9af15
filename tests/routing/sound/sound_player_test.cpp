/*
 * Tests the path of a voice prompt from an Ogg Vorbis file through the decoder and the player's
 * queue to a wave output. Expected sound comes from decoding the same fixtures directly with
 * OggStream, so the player tests compare PCM bytes exactly. Two kinds of output stand behind the
 * player: a WAV file that finishes buffers by itself, for order and format, and a holding device
 * whose buffers the test finishes one at a time, for limits, stopping and shutdown. The player
 * works in the background, so a test waits for it to be idle or for buffers to be held before it
 * checks results.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "app/tracer.h"
#include "platform/files.h"
#include "platform/text.h"
#include "platform/wave_output.h"
#include "routing/sound_player.h"
#include "support/temp_folder.h"

namespace nivalo {

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kWaitMs = 20000;  // generous: only a hang fails

std::string Fixture(const std::string& name) {
  return std::string(NIVALO_SOURCE_DIR) + "/tests/routing/sound/data/" + name;
}
std::u16string DeviceFixture(const std::string& name) {
  return platform::DevicePath(Fixture(name));
}

Bytes ReadBytes(const std::string& path) {
  Bytes out;
  EXPECT_TRUE(platform::ReadWholeFile(platform::DevicePath(path), out, platform::bound::kSound)) << path;
  return out;
}

// The whole decoded PCM of a file, chunk by chunk as the player decodes it.
struct Decoded {
  uint16_t channels = 0;
  uint32_t rate = 0;
  Bytes pcm;
  std::vector<uint32_t> chunks;
};
// The stop flag stays false, so decoding runs to the end of the stream. FillChunk may return 0
// before the end, which is why the loop asks Ended and not the count. The chunk buffer is reused,
// so its bytes are copied out before the next call.
Decoded Decode(const std::string& name) {
  Decoded d;
  FILE* f = std::fopen(Fixture(name).c_str(), "rb");
  EXPECT_NE(f, nullptr) << name;
  OggStream stream;
  EXPECT_TRUE(stream.OpenFile(f)) << name << ": " << stream.Error();
  d.channels = stream.Channels();
  d.rate = stream.Rate();
  std::atomic<bool> stop{false};
  Bytes chunk(OggStream::kChunkSize);
  while (!stream.Ended()) {
    uint32_t n = stream.FillChunk(chunk.data(), stop);
    if (n == 0) continue;
    d.chunks.push_back(n);
    d.pcm.insert(d.pcm.end(), chunk.begin(), chunk.begin() + n);
  }
  EXPECT_FALSE(stream.Damaged()) << name;
  return d;
}

Bytes Concat(std::initializer_list<const Bytes*> parts) {
  Bytes out;
  for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
  return out;
}

// A WAV file's format fields and samples.
struct WavFile {
  uint16_t formatTag = 0, channels = 0, blockAlign = 0, bits = 0;
  uint32_t rate = 0, byteRate = 0;
  Bytes data;
};
// Reads n bytes, at most 4, with the lowest first, by starting at the highest: 0x22 0x56 gives
// 0x56, then 0x5622, which is 22050. The caller must make sure that at + n lies within b.
uint32_t Le(const Bytes& b, size_t at, int n) {
  uint32_t v = 0;
  for (int i = n - 1; i >= 0; --i) v = (v << 8) | b[at + i];
  return v;
}
WavFile ReadWav(const std::string& path) {
  Bytes b = ReadBytes(path);
  WavFile w;
  // The fields below sit at fixed offsets in a 44-byte header, so a shorter file must leave here
  // before they are read. The two length fields are checked against the real size: with 12 bytes
  // of samples the file has 56, and they must say 48 and 12.
  if (b.size() < 44) {
    ADD_FAILURE() << path << " has no WAV header";
    return w;
  }
  EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
  EXPECT_EQ(Le(b, 4, 4), b.size() - 8);
  EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
  EXPECT_EQ(std::string(b.begin() + 36, b.begin() + 40), "data");
  w.formatTag = uint16_t(Le(b, 20, 2));
  w.channels = uint16_t(Le(b, 22, 2));
  w.rate = Le(b, 24, 4);
  w.byteRate = Le(b, 28, 4);
  w.blockAlign = uint16_t(Le(b, 32, 2));
  w.bits = uint16_t(Le(b, 34, 2));
  EXPECT_EQ(Le(b, 40, 4), b.size() - 44);
  w.data.assign(b.begin() + 44, b.end());
  return w;
}

// Counts sign changes of a mono 16-bit signal: twice the tone's frequency per second.
double ToneFrequency(const Bytes& pcm, uint32_t rate) {
  // A 440 Hz tone of 6615 samples at 22050 lasts 0.3 s and changes sign about 264 times; 264 / 2 /
  // 0.3 gives 440. Zero counts as positive. Without samples the result is not a number, which a
  // nearness check refuses.
  size_t samples = pcm.size() / 2;
  int crossings = 0;
  int16_t last = 0;
  for (size_t i = 0; i < samples; ++i) {
    int16_t s;
    std::memcpy(&s, &pcm[i * 2], 2);
    if (i > 0 && ((last < 0) != (s < 0))) ++crossings;
    last = s;
  }
  return crossings / 2.0 / (double(samples) / rate);
}

// Opens the log in a temporary folder for the test and reads it back.
class LoggedTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(TracerOpen((folder_.device() + u"tracer.txt").c_str()), nullptr); }
  void TearDown() override { TracerClose(); }
  std::string Log() { return folder_.ReadFile("tracer.txt"); }
  testing_support::TempFolder folder_;
};

// A device that keeps the buffers until the test (or its own thread) finishes them, and
// checks that the player leaves a buffer alone while the device holds it.
class HoldingOutput : public platform::WaveOutput {
 public:
  // Kept apart from the output because the player owns and destroys that, while the test still
  // reads the record afterwards. The mutex guards the fields against the player's threads. Each
  // failed open uses up one of failOpens and is not counted in opens.
  struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::pair<const uint8_t*, Bytes>> held;  // pointer and its content at Write
    Bytes played;
    size_t maxHeld = 0;
    int opens = 0, closes = 0, failOpens = 0;
    bool clobbered = false;
    platform::PcmFormat format;
  };
  explicit HoldingOutput(Shared& s) : s_(s) {}
  const char* Name() const override { return "holding"; }
  std::string Describe() const override { return "holding (test)"; }
  bool Open(const platform::PcmFormat& format, DoneCallback done) override {
    std::lock_guard<std::mutex> lock(s_.mutex);
    if (s_.failOpens > 0) {
      --s_.failOpens;
      error_ = "no device (test)";
      return false;
    }
    ++s_.opens;
    s_.format = format;
    done_ = std::move(done);
    return true;
  }
  bool Write(const uint8_t* data, size_t size) override {
    {
      std::lock_guard<std::mutex> lock(s_.mutex);
      // The copy is taken at Write so that FinishOne can tell whether the player has written into
      // the buffer since; the pointer alone could not show it.
      s_.held.emplace_back(data, Bytes(data, data + size));
      s_.maxHeld = std::max(s_.maxHeld, s_.held.size());
    }
    s_.changed.notify_all();
    return true;
  }
  // Finishes the oldest held buffer as the device would; false when none is held.
  bool FinishOne() {
    {
      std::lock_guard<std::mutex> lock(s_.mutex);
      if (s_.held.empty()) return false;
      auto& [ptr, copy] = s_.held.front();
      if (std::memcmp(ptr, copy.data(), copy.size()) != 0) s_.clobbered = true;
      s_.played.insert(s_.played.end(), copy.begin(), copy.end());
      s_.held.pop_front();
    }
    // The callback runs with the mutex released. It enters the player, and if that led to a Write
    // or another call here while the lock was held, the thread would block on its own mutex.
    done_();
    return true;
  }
  void Reset() override {
    // Empties the list first and then reports each buffer as done, again outside the lock. These
    // buffers are not added to played, so a test can tell sound that was reset from sound that was
    // heard.
    size_t n;
    {
      std::lock_guard<std::mutex> lock(s_.mutex);
      n = s_.held.size();
      s_.held.clear();
    }
    for (size_t i = 0; i < n; ++i) done_();
  }
  void Close() override {
    // Reset takes the mutex itself, so it must run before the lock below.
    Reset();
    std::lock_guard<std::mutex> lock(s_.mutex);
    ++s_.closes;
  }

 private:
  Shared& s_;
  DoneCallback done_;
};

// A player on a HoldingOutput whose buffers the test finishes.
struct HeldPlayer {
  HoldingOutput::Shared shared;
  // Points to the latest output the factory made, which the player owns. It can be stale once the
  // player drops that output, so it is used only while buffers are held; Close empties that list.
  std::atomic<HoldingOutput*> device{nullptr};
  std::unique_ptr<SoundPlayer> player = std::make_unique<SoundPlayer>([this] {
    auto d = std::make_unique<HoldingOutput>(shared);
    device = d.get();
    return d;
  });

  size_t Held() {
    std::lock_guard<std::mutex> lock(shared.mutex);
    return shared.held.size();
  }
  // Waits until the device holds `n` buffers; false after the generous limit.
  bool WaitHeld(size_t n) {
    std::unique_lock<std::mutex> lock(shared.mutex);
    return shared.changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                   [&] { return shared.held.size() >= n; });
  }
  // Plays the device's buffers, letting the decoder run ahead until the device is full or
  // the decoder has nothing more, until the player is idle.
  void Drain() {
    for (;;) {
      {
        // Gives the decoder up to 20 ms to fill the device before one buffer is finished. This
        // keeps the device near its limit, so a player that queued too many would show in maxHeld.
        // A timeout is normal near the end of the queue. An empty device alone does not end the
        // loop, since the decoder may still be at work; the player must be idle too.
        std::unique_lock<std::mutex> lock(shared.mutex);
        shared.changed.wait_for(lock, std::chrono::milliseconds(20), [&] {
          return shared.held.size() >= SoundPlayer::kMaxQueuedBuffers;
        });
      }
      if (Held() > 0)
        device.load()->FinishOne();
      else if (player->WaitIdle(0))
        return;
    }
  }
};

// ---- Decoding ---------------------------------------------------------------------------

TEST(OggStream, DecodesFixturesToTheirLengthFormatAndTone) {
  struct Case {
    const char* file;
    uint16_t channels;
    uint32_t rate;
    uint32_t frames;  // samples per channel that sox wrote
    double tone;
  };
  const Case cases[] = {
      {"tone_a.ogg", 1, 22050, 6615, 440},
      {"tone_b.ogg", 1, 22050, 4410, 660},
      {"tone_long.ogg", 1, 22050, 44100, 330},
      {"tone_stereo.ogg", 2, 44100, 11025, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Decoded d = Decode(c.file);
    EXPECT_EQ(d.channels, c.channels);
    EXPECT_EQ(d.rate, c.rate);
    EXPECT_EQ(d.pcm.size(), size_t(c.frames) * c.channels * 2);
    // The stereo fixture has tone 0 and skips this check, because ToneFrequency reads the samples
    // as one channel.
    if (c.tone > 0) {
      EXPECT_NEAR(ToneFrequency(d.pcm, c.rate), c.tone, c.tone * 0.03);
    }
    // Every chunk but the last holds at least 32768 bytes and fits one device buffer.
    for (size_t i = 0; i < d.chunks.size(); ++i) {
      EXPECT_LE(d.chunks[i], OggStream::kChunkSize - 1);
      if (i + 1 < d.chunks.size()) {
        EXPECT_GE(d.chunks[i], OggStream::kReadSize);
      }
    }
  }
  EXPECT_EQ(Decode("tone_a.ogg").chunks.size(), 1u);  // shorter than 32768 bytes: one chunk
  EXPECT_GE(Decode("tone_long.ogg").chunks.size(), 2u);
}

TEST(OggStream, RefusesWhatIsNoOggVorbis) {
  Bytes damaged = ReadBytes(Fixture("damaged.ogg"));
  Bytes good = ReadBytes(Fixture("tone_a.ogg"));
  // The last case keeps 58 bytes: a 27-byte page header, one segment length and the 30-byte Vorbis
  // identification header. That part is valid, but the comment and setup headers are absent, so
  // opening must still fail.
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"text", Bytes{'n', 'o', 't', ' ', 'o', 'g', 'g'}},
      {"broken identification header", damaged},
      {"first page only", Bytes(good.begin(), good.begin() + 58)},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    OggStream s;
    EXPECT_FALSE(s.OpenMemory(bytes.data(), bytes.size()));
    EXPECT_FALSE(s.Error().empty());
    std::atomic<bool> stop{false};
    Bytes chunk(OggStream::kChunkSize);
    // A refused stream must count as ended and yield nothing, or a loop that runs until Ended,
    // like the one in Decode, would not stop.
    EXPECT_EQ(s.FillChunk(chunk.data(), stop), 0u);
    EXPECT_TRUE(s.Ended());
  }
}

// ---- Wave outputs -----------------------------------------------------------------------

TEST(WaveOutput, ChooserKnowsEachBackEndAndListsThemForAnUnknownName) {
  testing_support::TempFolder folder;
  std::string error;
  auto wav = platform::CreateWaveOutput("wav:" + folder.Path("x.wav"), &error);
  ASSERT_NE(wav, nullptr);
  EXPECT_STREQ(wav->Name(), "wav");
  EXPECT_NE(wav->Describe().find(folder.Path("x.wav")), std::string::npos);
  auto null = platform::CreateWaveOutput("null", &error);
  ASSERT_NE(null, nullptr);
  EXPECT_STREQ(null->Name(), "null");
  auto sdl = platform::CreateWaveOutput("sdl", &error);
  ASSERT_NE(sdl, nullptr);
  EXPECT_STREQ(sdl->Name(), "sdl");
  // A wav without a path and a null with an argument are refused like an unknown name. The error
  // is cleared each time so that an earlier message cannot satisfy the check.
  for (const char* bad : {"alsa", "wav", "null:x", ""}) {
    SCOPED_TRACE(bad);
    error.clear();
    EXPECT_EQ(platform::CreateWaveOutput(bad, &error), nullptr);
    for (const char* valid : {"sdl", "null", "wav:PATH"})
      EXPECT_NE(error.find(valid), std::string::npos) << error;
  }
}

TEST(WaveOutput, WavFileRecordsEveryBufferUnderTheOpenedFormat) {
  testing_support::TempFolder folder;
  auto out = platform::CreateWavFileWaveOutput(folder.Path("rec.wav"));
  int done = 0;
  ASSERT_TRUE(out->Open(platform::PcmFormat::Make(2, 44100, 16), [&] { ++done; }));
  const uint8_t a[] = {1, 2, 3, 4}, b[] = {5, 6, 7, 8, 9, 10, 11, 12};
  EXPECT_TRUE(out->Write(a, sizeof a));
  EXPECT_TRUE(out->Write(b, sizeof b));
  // The count is read without waiting, so this output must call back for each buffer before Write
  // returns.
  EXPECT_EQ(done, 2);
  WavFile w = ReadWav(folder.Path("rec.wav"));  // complete while still open
  EXPECT_EQ(w.formatTag, 1);
  EXPECT_EQ(w.channels, 2);
  EXPECT_EQ(w.rate, 44100u);
  EXPECT_EQ(w.byteRate, 44100u * 4);
  EXPECT_EQ(w.blockAlign, 4);
  EXPECT_EQ(w.bits, 16);
  EXPECT_EQ(w.data, (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  out->Close();
  // Creating the output succeeds even for a folder that does not exist; the failure comes from
  // Open.
  EXPECT_FALSE(platform::CreateWavFileWaveOutput(folder.Path("missing/rec.wav"))
                   ->Open(platform::PcmFormat::Make(1, 8000, 16), [] {}));
}

TEST(WaveOutput, SdlFinishesEachBufferOnceAndResetReturnsTheRest) {
  // SDL's dummy driver plays in real time into nothing, so this runs without a sound card.
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  auto out = platform::CreateSdlWaveOutput();
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  ASSERT_TRUE(out->Open(platform::PcmFormat::Make(1, 22050, 16), [&] {
    {
      std::lock_guard<std::mutex> lock(mutex);
      ++done;
    }
    changed.notify_all();
  })) << out->Error();
  // 4410 bytes are 2205 samples of 16 bits, or 0.1 s at 22050 a second.
  Bytes quiet(4410, 0);  // 0.1 s each
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(out->Write(quiet.data(), quiet.size()));
  {
    std::unique_lock<std::mutex> lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return done == 2; }));
  }
  Bytes longer(22050 * 2 * 5, 0);  // 5 s: still queued when reset
  EXPECT_TRUE(out->Write(longer.data(), longer.size()));
  EXPECT_TRUE(out->Write(longer.data(), longer.size()));
  // The test must not hold its mutex here, because the callback takes it. Both long buffers have
  // to be reported before Reset returns: the count goes from 2 to 4 and is checked below without a
  // wait.
  out->Reset();
  {
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(done, 4);
  }
  out->Close();
  EXPECT_FALSE(out->Write(quiet.data(), quiet.size()));  // closed
  EXPECT_FALSE(out->Open(platform::PcmFormat::Make(0, 22050, 16), [] {}));
  unsetenv("SDL_AUDIODRIVER");
}

// ---- The player -------------------------------------------------------------------------

class SoundPlayerTest : public LoggedTest {
 protected:
  SoundPlayer::OutputFactory WavTo(const std::string& path) {
    return [path] { return platform::CreateWavFileWaveOutput(path); };
  }
};

TEST_F(SoundPlayerTest, PlaysQueuedPromptsBackToBackAndSkipsMissingAndDamagedOnes) {
  std::string wav = folder_.Path("out.wav");
  {
    SoundPlayer player(WavTo(wav));
    player.Enqueue(DeviceFixture("tone_a.ogg"));
    player.Enqueue(DeviceFixture("missing.ogg"));
    player.Enqueue(DeviceFixture("tone_long.ogg"));
    player.Enqueue(DeviceFixture("damaged.ogg"));
    player.Enqueue(DeviceFixture("tone_b.ogg"));
    player.Play();
    ASSERT_TRUE(player.WaitIdle(kWaitMs));
  }
  WavFile w = ReadWav(wav);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.rate, 22050u);
  Bytes a = Decode("tone_a.ogg").pcm, l = Decode("tone_long.ogg").pcm, b = Decode("tone_b.ogg").pcm;
  // The recording must hold 6615 + 44100 + 4410 samples, 110250 bytes, in queue order. The missing
  // and the damaged file add nothing, not even silence.
  EXPECT_TRUE(w.data == Concat({&a, &l, &b})) << w.data.size() << " bytes recorded";
  std::string log = Log();
  // The log names the files as the callers do, in the device's path form.
  std::string missing = platform::Utf16ToUtf8(DeviceFixture("missing.ogg"));
  std::string damaged = platform::Utf16ToUtf8(DeviceFixture("damaged.ogg"));
  EXPECT_NE(log.find("Sound: cannot open " + missing + "\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Sound: skipped damaged file " + damaged + ": "), std::string::npos) << log;
  EXPECT_NE(log.find("recording the sound to " + wav), std::string::npos) << log;
}

TEST_F(SoundPlayerTest, FirstPromptFixesTheDeviceFormat) {
  std::string wav = folder_.Path("out.wav");
  {
    SoundPlayer player(WavTo(wav));
    player.Enqueue(DeviceFixture("tone_b.ogg"));
    player.Enqueue(DeviceFixture("tone_stereo.ogg"));
    player.Play();
    ASSERT_TRUE(player.WaitIdle(kWaitMs));
  }
  WavFile w = ReadWav(wav);
  EXPECT_EQ(w.channels, 1);
  EXPECT_EQ(w.rate, 22050u);
  Bytes b = Decode("tone_b.ogg").pcm, s = Decode("tone_stereo.ogg").pcm;
  // The stereo prompt's bytes follow unconverted under the mono 22050 header: 8820 bytes of the
  // first prompt, then 44100 of the second. The output is neither reopened nor resampled for it.
  EXPECT_TRUE(w.data == Concat({&b, &s}));
}

TEST_F(SoundPlayerTest, NothingPlaysBeforePlayAndAnEmptyQueueStaysSilent) {
  HeldPlayer p;
  p.player->Play();  // empty queue: the queue runs empty and stops
  ASSERT_TRUE(p.player->WaitIdle(kWaitMs));
  // The earlier Play must not linger: it ended with the empty queue, so a prompt added now waits
  // for the next Play and no output is created yet.
  p.player->Enqueue(DeviceFixture("tone_a.ogg"));
  ASSERT_TRUE(p.player->WaitIdle(kWaitMs));
  EXPECT_EQ(p.device.load(), nullptr);  // queued, but not started
  p.player->Play();
  ASSERT_TRUE(p.WaitHeld(1));
  p.Drain();
  EXPECT_EQ(p.shared.opens, 1);
  EXPECT_TRUE(p.shared.played == Decode("tone_a.ogg").pcm);
  EXPECT_EQ(p.shared.maxHeld, 1u);  // 13230 bytes of PCM: one buffer
}

TEST_F(SoundPlayerTest, KeepsAtMostFourBuffersOnTheDeviceAndNeverTouchesAHeldOne) {
  HeldPlayer p;
  // 88200 bytes of PCM each: three buffers a file, more than the device takes.
  for (int i = 0; i < 3; ++i) p.player->Enqueue(DeviceFixture("tone_long.ogg"));
  p.player->Enqueue(DeviceFixture("tone_a.ogg"));
  p.player->Play();
  // The four files make ten buffers, so the player has to stop at the limit and wait until Drain
  // frees room. Waiting here first proves that it reaches the limit; maxHeld below proves that it
  // does not pass it.
  ASSERT_TRUE(p.WaitHeld(SoundPlayer::kMaxQueuedBuffers));  // the decoder runs ahead, then waits
  p.Drain();
  Bytes l = Decode("tone_long.ogg").pcm, a = Decode("tone_a.ogg").pcm;
  EXPECT_TRUE(p.shared.played == Concat({&l, &l, &l, &a})) << p.shared.played.size();
  EXPECT_EQ(p.shared.maxHeld, SoundPlayer::kMaxQueuedBuffers);
  EXPECT_FALSE(p.shared.clobbered);
  EXPECT_EQ(p.shared.opens, 1);
}

TEST_F(SoundPlayerTest, DeviceOpenFailureIsLoggedAndALaterPromptTriesAgain) {
  HeldPlayer p;
  p.shared.failOpens = 1;
  p.player->Enqueue(DeviceFixture("tone_b.ogg"));
  p.player->Play();
  ASSERT_TRUE(p.player->WaitIdle(kWaitMs));
  EXPECT_EQ(p.shared.opens, 0);
  EXPECT_NE(Log().find("Sound: cannot open the wave output holding: no device (test)"),
            std::string::npos)
      << Log();

  // The prompt that met the failed open is lost, not retried: played below holds tone_a.ogg alone.
  // The player must have become idle instead of staying stuck, so that a new Enqueue and Play
  // start over with a fresh open.
  p.player->Enqueue(DeviceFixture("tone_a.ogg"));
  p.player->Play();
  ASSERT_TRUE(p.WaitHeld(1));
  p.Drain();
  EXPECT_EQ(p.shared.opens, 1);
  EXPECT_EQ(p.shared.format, platform::PcmFormat::Make(1, 22050, 16));
  EXPECT_TRUE(p.shared.played == Decode("tone_a.ogg").pcm);
}

TEST_F(SoundPlayerTest, StopQueueReleasesTheDeviceAndKeepsTheQueuedNames) {
  HeldPlayer p;
  for (int i = 0; i < 3; ++i) p.player->Enqueue(DeviceFixture("tone_long.ogg"));
  p.player->Enqueue(DeviceFixture("tone_a.ogg"));
  p.player->Play();
  // Full device: the first file is out, the decoder waits inside the second.
  ASSERT_TRUE(p.WaitHeld(SoundPlayer::kMaxQueuedBuffers));
  // The four held buffers are three of the first file and one of the second. Stopping throws them
  // away and abandons the rest of the second file, which has already left the queue.
  EXPECT_EQ(p.player->StopQueue(), 1);  // held buffers reset, the device goes
  ASSERT_TRUE(p.player->WaitIdle(kWaitMs));
  EXPECT_EQ(p.shared.closes, 1);
  EXPECT_TRUE(p.shared.played.empty());

  p.player->Play();  // the third file and tone_a.ogg are still queued; the device reopens
  // There is no WaitHeld before this, so Drain relies on the player not reporting idle between
  // Play and its first buffer; otherwise it would return with nothing played.
  p.Drain();
  EXPECT_EQ(p.shared.opens, 2);
  Bytes l = Decode("tone_long.ogg").pcm, a = Decode("tone_a.ogg").pcm;
  EXPECT_TRUE(p.shared.played == Concat({&l, &a})) << p.shared.played.size();
}

TEST_F(SoundPlayerTest, DestroyingThePlayerMidPromptEndsItsThreads) {
  HeldPlayer holder;
  HeldPlayer* p = &holder;
  for (int i = 0; i < 4; ++i) p->player->Enqueue(DeviceFixture("tone_long.ogg"));
  p->player->Play();
  // The device never finishes a buffer: the decoder waits for room when the player goes.
  ASSERT_TRUE(p->WaitHeld(SoundPlayer::kMaxQueuedBuffers));
  // The destructor has to wake the decoder from its wait for room, or this call would hang. The
  // checks below can still read shared because it belongs to the holder and outlives the player.
  // Closing resets the device, which leaves no buffer held.
  p->player.reset();
  EXPECT_EQ(p->shared.closes, 1);
  EXPECT_TRUE(p->shared.held.empty());
}

TEST(SoundPlayerInstance, IsOneStaticPlayer) {
  EXPECT_EQ(&SoundPlayer::Instance(), &SoundPlayer::Instance());
}

}  // namespace

}  // namespace nivalo
