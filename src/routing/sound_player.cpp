/*
 * Turns queued sound files into PCM and feeds it to the wave output with two threads. The queue
 * thread pops a path, opens the stream and, if needed, the device, and hands the stream over in
 * next_ under mutex_. The decode thread takes it, fills one chunk at a time and passes it to
 * Write, which copies it into a ring of device buffers. playing_ keeps the queue thread from
 * opening the next file until the last one is decoded. Where two locks are needed, outputMutex_ is
 * taken before doneMutex_, which the device callback takes alone.
 */
#include "routing/sound_player.h"

#include <tremor/ivorbisfile.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "app/tracer.h"
#include "platform/files.h"
#include "platform/text.h"

namespace nivalo {

// ---- OggStream ------------------------------------------------------------------------------

// Where the compressed bytes come from: a file or memory.
struct OggStream::Source {
  // When set, the file is owned and closed by the destructor; the memory behind data is only
  // borrowed.
  FILE* file = nullptr;
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t pos = 0;

  ~Source() {
    if (file) std::fclose(file);
  }

  static size_t Read(void* dst, size_t size, size_t count, void* self) {
    auto* s = static_cast<Source*>(self);
    if (s->file) return std::fread(dst, size, count, s->file);
    if (size == 0) return 0;
    // Whole items only, as fread counts them: with 10 bytes left and a size of 4, 2 items are
    // copied and pos moves by 8. Seek keeps pos within the data, so the subtraction cannot wrap.
    size_t items = std::min(count, (s->size - s->pos) / size);
    if (items == 0) return 0;
    std::memcpy(dst, s->data + s->pos, items * size);
    s->pos += items * size;
    return items;
  }

  static int Seek(void* self, ogg_int64_t offset, int whence) {
    auto* s = static_cast<Source*>(self);
    if (s->file) return fseeko(s->file, off_t(offset), whence);
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? ogg_int64_t(s->pos)
                                                                    : ogg_int64_t(s->size);
    ogg_int64_t target = base + offset;
    // A target equal to the size is valid and makes the next Read return 0; one outside the data
    // leaves pos unchanged.
    if (target < 0 || target > ogg_int64_t(s->size)) return -1;
    s->pos = size_t(target);
    return 0;
  }

  static long Tell(void* self) {
    auto* s = static_cast<Source*>(self);
    return s->file ? long(ftello(s->file)) : long(s->pos);
  }
};

struct OggStream::Decoder {
  OggVorbis_File file{};
  // Set only after a successful open, so ov_clear is not run on a file that never opened.
  bool open = false;
  ~Decoder() {
    if (open) ov_clear(&file);
  }
};

OggStream::OggStream() = default;
OggStream::~OggStream() {
  decoder_.reset();  // the decoder reads through the source until it is cleared
  source_.reset();
}

bool OggStream::OpenFile(FILE* file) {
  source_ = std::make_unique<Source>();
  source_->file = file;
  return Start();
}

bool OggStream::OpenMemory(const uint8_t* data, size_t size) {
  source_ = std::make_unique<Source>();
  source_->data = data;
  source_->size = size;
  return Start();
}

bool OggStream::Start() {
  decoder_ = std::make_unique<Decoder>();
  // The source stays ours: no close entry, so a failed open does not close it behind us.
  ov_callbacks callbacks{&Source::Read, &Source::Seek, nullptr, &Source::Tell};
  int r = ov_open_callbacks(source_.get(), &decoder_->file, nullptr, 0, callbacks);
  if (r != 0) {
    error_ = "not an Ogg Vorbis stream (" + std::to_string(r) + ")";
    return false;
  }
  decoder_->open = true;
  const vorbis_info* info = ov_info(&decoder_->file, -1);
  // The format sizes the device's buffers: it must describe real 16-bit PCM.
  if (!info || info->channels < 1 || info->channels > 255 || info->rate < 1 ||
      info->rate > 1000000) {
    error_ = "unusable stream information";
    return false;
  }
  // The limits checked above make both conversions lossless.
  channels_ = uint16_t(info->channels);
  rate_ = uint32_t(info->rate);
  return true;
}

uint32_t OggStream::FillChunk(uint8_t* chunk, const std::atomic<bool>& stop) {
  uint32_t filled = 0;
  if (!decoder_ || !decoder_->open) {
    ended_ = true;
    return 0;
  }
  // A pass starts only below 32768 bytes and asks for at most 32768 more, so filled can reach
  // 65535 at most and stays within the 65536-byte chunk.
  while (filled < kReadSize && !ended_ && !stop) {
    int bitstream = 0;
    long n = ov_read(&decoder_->file, reinterpret_cast<char*>(chunk + filled), int(kReadSize),
                     &bitstream);
    if (n > 0) {
      filled += uint32_t(std::min<long>(n, kReadSize));
    } else if (n == 0) {
      ended_ = true;
    } else if (n == OV_HOLE) {
      damaged_ = true;  // a gap in the data: decoding goes on after it
    } else {
      damaged_ = true;  // a broken stream: what was decoded is kept, the rest is skipped
      ended_ = true;
    }
  }
  return filled;
}

// ---- SoundPlayer ----------------------------------------------------------------------------

SoundPlayer& SoundPlayer::Instance() {
  // The player is built once, on the first call, but the lambda runs at each opening of the
  // device, so an output that failed can be tried again later.
  static SoundPlayer player([] {
    std::string error;
    std::unique_ptr<platform::WaveOutput> output = platform::CreateWaveOutputFromEnvironment(&error);
    if (!output) TracerPrintf(1, "Sound: %s\n", error.c_str());
    return output;
  });
  return player;
}

SoundPlayer::SoundPlayer(OutputFactory factory)
    : factory_(std::move(factory)),
      buffers_(std::make_unique<uint8_t[]>(size_t(kBufferCount) * kBufferSize)) {
  decodeThread_ = std::thread(&SoundPlayer::DecodeThread, this);
  queueThread_ = std::thread(&SoundPlayer::QueueThread, this);
}

SoundPlayer::~SoundPlayer() {
  {
    // The queue thread ends first, so no new file can be handed over while the decode thread is
    // being stopped.
    std::lock_guard<std::mutex> lock(mutex_);
    queueStop_ = true;
  }
  changed_.notify_all();
  queueThread_.join();

  {
    std::lock_guard<std::mutex> lock(mutex_);
    decodeStop_ = true;
  }
  changed_.notify_all();
  {
    // decodeStop_ is not guarded by this lock. Passing through it means a waiting Write has either
    // yet to test the flag or is already asleep, so the notification below cannot fall between the
    // two.
    std::lock_guard<std::mutex> lock(doneMutex_);  // a Write waiting for a buffer sees it
  }
  doneChanged_.notify_all();
  decodeThread_.join();
  ReleaseOutput();
}

int SoundPlayer::Enqueue(const std::u16string& path) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(path);
  }
  changed_.notify_all();
  return 1;
}

void SoundPlayer::Play() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A running queue needs no wake-up: the queue thread tests for an empty queue and clears
    // queueRunning_ under this same lock, so a name added before this call is still found.
    if (queueRunning_) return;
    queueRunning_ = true;
  }
  changed_.notify_all();
}

int SoundPlayer::StopQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queueRunning_ = false;
  }
  changed_.notify_all();
  // A file already being decoded runs on to its end, with Write dropping its chunks for want of a
  // device.
  ReleaseOutput();
  return 1;
}

bool SoundPlayer::WaitIdle(uint32_t timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  // playing_ clears when the last chunk has gone to Write, so queued buffers may still be sounding
  // when this returns true.
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [this] { return !queueRunning_ && !playing_; });
}

void SoundPlayer::QueueThread() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return queueStop_ || queueRunning_; });
    if (queueStop_) return;
    if (queue_.empty()) {
      queueRunning_ = false;  // idle until the next Play
      changed_.notify_all();
      continue;
    }
    std::u16string path = std::move(queue_.front());
    queue_.pop_front();
    // PlayFile locks mutex_ itself, and Enqueue and StopQueue must not wait for its file and
    // device work.
    lock.unlock();
    PlayFile(path);  // a file that cannot be played is skipped
    lock.lock();
    changed_.wait(lock, [this] { return queueStop_ || !playing_; });
  }
}

bool SoundPlayer::PlayFile(const std::u16string& path) {
  std::string name = platform::Utf16ToUtf8(path);
  FILE* file = platform::OpenFile(path, platform::bound::kSound);
  if (!file) {
    TracerPrintf(1, "Sound: cannot open %s\n", name.c_str());
    return false;
  }
  auto stream = std::make_unique<OggStream>();
  if (!stream->OpenFile(file)) {
    TracerPrintf(1, "Sound: skipped damaged file %s: %s\n", name.c_str(),
                 stream->Error().c_str());
    return false;
  }
  // The first file fixes the device's format; later files are played in it.
  if (!formatFixed_) {
    formatFixed_ = true;
    channels_ = stream->Channels();
    rate_ = stream->Rate();
  }
  bool deviceOpen;
  {
    std::lock_guard<std::mutex> lock(outputMutex_);
    deviceOpen = output_ != nullptr;
  }
  if (!deviceOpen) OpenDevice(channels_, rate_, 16);  // after a failure, each file tries again

  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return queueStop_ || decodeStop_ || !playing_; });
  if (queueStop_ || decodeStop_) return false;
  next_ = std::move(stream);
  nextName_ = std::move(name);
  // Set under the same lock as next_, so the queue thread cannot take the file for finished before
  // it has begun.
  playing_ = true;
  lock.unlock();
  changed_.notify_all();
  return true;
}

void SoundPlayer::DecodeThread() {
  auto chunk = std::make_unique<uint8_t[]>(OggStream::kChunkSize);
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return decodeStop_ || next_ != nullptr; });
    if (decodeStop_) return;
    std::unique_ptr<OggStream> stream = std::move(next_);
    std::string name = std::move(nextName_);
    lock.unlock();
    while (!stream->Ended() && !decodeStop_) {
      uint32_t filled = stream->FillChunk(chunk.get(), decodeStop_);
      // The result is ignored: without a device the file is still decoded to its end.
      if (filled > 0 && !decodeStop_) Write(chunk.get(), filled);
    }
    if (stream->Damaged()) TracerPrintf(1, "Sound: damaged data skipped in %s\n", name.c_str());
    // The file is closed before playing_ lets the queue thread go on.
    stream.reset();
    lock.lock();
    playing_ = false;
    changed_.notify_all();
  }
}

bool SoundPlayer::OpenDevice(uint16_t channels, uint32_t rate, uint16_t bits) {
  std::lock_guard<std::mutex> lock(outputMutex_);
  if (output_) {
    output_->Close();
    output_.reset();
  }
  std::unique_ptr<platform::WaveOutput> output = factory_ ? factory_() : nullptr;
  if (!output) {
    TracerWrite(1, "Sound: no wave output\n");
    return false;
  }
  platform::PcmFormat format = platform::PcmFormat::Make(channels, rate, bits);
  if (!output->Open(format, [this] { WaveCallback(); })) {
    TracerPrintf(1, "Sound: cannot open the wave output %s: %s (a later prompt tries again)\n",
                 output->Name(), output->Error().c_str());
    return false;
  }
  TracerPrintf(1, "Sound: wave output %s, %u Hz, %u channel(s)\n", output->Describe().c_str(),
               unsigned(rate), unsigned(channels));
  {
    std::lock_guard<std::mutex> done(doneMutex_);
    buffersWritten_ = 0;
    buffersDone_ = 0;
  }
  nextWrite_ = nextRelease_ = 0;
  output_ = std::move(output);
  return true;
}

void SoundPlayer::WaveCallback() {
  {
    // outputMutex_ must not be taken here: ReleaseOutput holds it during Reset, which reports
    // buffers done, and the two would block each other.
    std::lock_guard<std::mutex> lock(doneMutex_);
    ++buffersDone_;
  }
  doneChanged_.notify_all();
}

bool SoundPlayer::Write(const uint8_t* data, uint32_t size) {
  if (size > kBufferSize) return false;
  {
    std::lock_guard<std::mutex> lock(outputMutex_);
    if (!output_) return false;  // no device: the sound is dropped
  }
  {
    // At most four buffers are queued on the device at a time.
    std::unique_lock<std::mutex> lock(doneMutex_);
    // outputMutex_ is free during the wait, so ReleaseOutput can reset the device. With 4 written
    // and 0 done this waits; one callback makes it 4 - 1 = 3 and lets it through.
    doneChanged_.wait(lock, [this] {
      return buffersWritten_ - buffersDone_ < kMaxQueuedBuffers || decodeStop_;
    });
    if (decodeStop_) return false;
  }
  std::lock_guard<std::mutex> lock(outputMutex_);
  if (!output_) return false;  // reset meanwhile
  {
    std::lock_guard<std::mutex> done(doneMutex_);
    // Both counters drop together, which leaves their difference unchanged: 4 written and 1 done
    // become 3 and 0, then the new buffer makes 4.
    while (buffersDone_ > 0) {  // the finished buffers are free again
      nextRelease_ = (nextRelease_ + 1) % kBufferCount;
      --buffersWritten_;
      --buffersDone_;
    }
    ++buffersWritten_;  // before the write: the device may finish it before Write returns
  }
  uint8_t* buffer = buffers_.get() + size_t(nextWrite_) * kBufferSize;
  std::memcpy(buffer, data, size);
  // doneMutex_ is not held here, so a completion reported during the call can be counted.
  if (!output_->Write(buffer, size)) {
    std::lock_guard<std::mutex> done(doneMutex_);
    --buffersWritten_;
    return false;
  }
  nextWrite_ = (nextWrite_ + 1) % kBufferCount;
  return true;
}

void SoundPlayer::ReleaseOutput() {
  std::lock_guard<std::mutex> lock(outputMutex_);
  if (output_) output_->Reset();  // every queued buffer is reported done
  {
    std::lock_guard<std::mutex> done(doneMutex_);
    buffersWritten_ = 0;
    buffersDone_ = 0;
  }
  // A Write waiting for a buffer wakes to zeroed counters, then blocks on outputMutex_ until the
  // device is gone and gives up.
  doneChanged_.notify_all();
  nextRelease_ = nextWrite_;
  if (output_) {
    output_->Close();
    output_.reset();
  }
}

}  // namespace nivalo
