// The voice prompt player: Ogg Vorbis files queued by full path (prompts live under
// "sound\route\" and "sound\Warn\" of the program folder), decoded with Tremor to 16-bit PCM
// and played back to back through the wave output. A queue thread takes the names in order
// and a decode thread decodes them; up to four 64 KB buffers are queued on the device, so
// the files of a phrase follow each other without a gap.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/wave_output.h"

namespace nivalo {

// One Ogg Vorbis stream being decoded to 16-bit PCM in host byte order.
class OggStream {
 public:
  static constexpr uint32_t kChunkSize = 65536;  // one decoded chunk, one device buffer
  static constexpr uint32_t kReadSize = 32768;   // the most one decoder call delivers

  OggStream();
  ~OggStream();
  OggStream(const OggStream&) = delete;
  OggStream& operator=(const OggStream&) = delete;

  // Opens the stream on a file opened "rb", which the stream then owns (closed on failure
  // too), or on memory that must outlive the stream. False when it is no Ogg Vorbis stream
  // or its stream information is unusable; Error() names the reason.
  bool OpenFile(FILE* file);
  bool OpenMemory(const uint8_t* data, size_t size);

  uint16_t Channels() const { return channels_; }
  uint32_t Rate() const { return rate_; }

  // Fills a chunk of kChunkSize bytes: decoder reads of up to kReadSize bytes until at least
  // kReadSize bytes are in it, the stream ends or `stop` is set. Returns the bytes filled.
  // Ended() tells whether the stream is done (its end, or damage that stops decoding).
  uint32_t FillChunk(uint8_t* chunk, const std::atomic<bool>& stop);
  bool Ended() const { return ended_; }
  // The decoder met damage (a hole or a broken link); what came before it was delivered.
  bool Damaged() const { return damaged_; }
  const std::string& Error() const { return error_; }

 private:
  struct Source;
  struct Decoder;
  bool Start();

  std::unique_ptr<Source> source_;
  std::unique_ptr<Decoder> decoder_;
  uint16_t channels_ = 0;
  uint32_t rate_ = 0;
  bool ended_ = false;
  bool damaged_ = false;
  std::string error_;
};

class SoundPlayer {
 public:
  using OutputFactory = std::function<std::unique_ptr<platform::WaveOutput>()>;

  static constexpr int kBufferCount = 5;
  static constexpr uint32_t kBufferSize = OggStream::kChunkSize;
  static constexpr uint32_t kMaxQueuedBuffers = 4;

  // The one player of the program, on the wave output NIVALO_AUDIO chooses.
  static SoundPlayer& Instance();

  // The factory makes the wave output each time the device is opened.
  explicit SoundPlayer(OutputFactory factory);
  // Stops and joins both threads and resets and closes the output.
  ~SoundPlayer();
  SoundPlayer(const SoundPlayer&) = delete;
  SoundPlayer& operator=(const SoundPlayer&) = delete;

  // Appends a file to the queue; it plays once the queue runs (Play). Returns 1.
  int Enqueue(const std::u16string& path);
  // Starts the queue when it is not running; it runs until it is empty.
  void Play();
  // Stops taking files from the queue (the queued names stay), resets the output and lets
  // the device go; the next file played opens it again. Returns 1.
  int StopQueue();
  // Waits until the queue has stopped running and no file is playing; false on time-out.
  bool WaitIdle(uint32_t timeoutMs);

 private:
  bool PlayFile(const std::u16string& path);
  bool Write(const uint8_t* data, uint32_t size);
  bool OpenDevice(uint16_t channels, uint32_t rate, uint16_t bits);
  void WaveCallback();  // WOM_DONE: the device has finished a buffer
  // waveOutReset, release of every buffer, and the device goes.
  void ReleaseOutput();
  void QueueThread();
  void DecodeThread();

  const OutputFactory factory_;

  // Output: the device, its buffers and the two buffer counters.
  std::mutex outputMutex_;  // guards output_, buffers_ and the two indexes
  std::unique_ptr<platform::WaveOutput> output_;
  std::unique_ptr<uint8_t[]> buffers_;
  int nextWrite_ = 0;
  int nextRelease_ = 0;
  // A leaf lock: taken by the device's completion callback, never held while calling out.
  std::mutex doneMutex_;
  std::condition_variable doneChanged_;
  uint32_t buffersWritten_ = 0;  // queued on the device and not yet released
  uint32_t buffersDone_ = 0;     // of those, the ones the device has finished

  // Format of the first file, kept for the whole run (set by the queue thread only).
  bool formatFixed_ = false;
  uint16_t channels_ = 0;
  uint32_t rate_ = 0;

  // Queue and decoder hand-over.
  std::mutex mutex_;  // guards everything below but the stop flags' reads
  std::condition_variable changed_;
  std::deque<std::u16string> queue_;
  bool queueRunning_ = false;
  bool queueStop_ = false;
  bool playing_ = false;
  std::unique_ptr<OggStream> next_;  // the file handed to the decode thread
  std::string nextName_;
  std::atomic<bool> decodeStop_{false};

  std::thread queueThread_;
  std::thread decodeThread_;
};

}  // namespace nivalo
