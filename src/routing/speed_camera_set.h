// Speed cameras, red-light cameras, section controls and police posts read from "speedcam.txt",
// and the voice warning queued when the vehicle approaches one.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "mapdata/geo_object_set.h"

namespace nivalo {

class SpeedCamera : public GeoPoint {
 public:
  // x, y are the position; kind is the camera type (1 and 2 speed camera, 3 red light,
  // 4 section control, 150 oncoming traffic, other police post); symbol the watched direction
  // in compass degrees.
  int32_t Type() const { return kind; }
  int16_t Direction() const { return symbol; }

  std::u16string speedText;  // the limit as written in the file; empty for no limit
  uint32_t extraRadius = 0;  // metres added to the warning zone
  uint16_t speedLimit = 0;   // km/h, 0 none
  // 0 any direction of travel, 1 one sense along the camera's axis, 2 either sense.
  uint8_t directionType = 0;
};

class SpeedCameraSet : public GeoObjectSet {
 public:
  static constexpr size_t kMaxLine = 255;

  // What one line of the file gave.
  // kCut: the file's last line, without its line end and short of fields.
  enum class LineResult { kEnd, kEmpty, kCamera, kTooLong, kNotText, kMalformed, kCut };

  // Receives the warning files in order; the default hands them to SoundPlayer::Instance().
  struct PromptOutput {
    std::function<void(const std::u16string& path)> enqueue;
    std::function<void()> play;
  };

  SpeedCameraSet();
  ~SpeedCameraSet() override;

  // Replaces the cameras by those of the file; true when at least one was read. A line that
  // gives no camera is skipped with a log line naming `name` (the first few are logged, then
  // their number); a last line without its line end is logged too, read or skipped.
  bool Load(const std::u16string& path);
  bool LoadStream(FILE* file, const std::string& name = "speedcam.txt");
  bool IsLoaded() const { return loaded_ != 0; }

  // -1 at the end of the stream, 0 for a line that gives no camera, 1 when `camera` was filled.
  static int ParseLine(FILE* file, SpeedCamera& camera);
  // The same, telling why a line gave no camera; `ended` whether a line feed ended the line.
  static LineResult ReadLine(FILE* file, SpeedCamera& camera, bool* ended = nullptr);
  // Fills the camera from one line without its line end; false when the line is malformed: a
  // position that is no number on the globe, or a type, limit or direction that holds text but
  // no number (an empty or missing field reads as 0).
  static bool ParseText(char* line, SpeedCamera& camera);
  // Ends the field at the next comma and returns the text after it (the end without a comma).
  static char* CutField(char* text);

  void SetSoundFolder(const std::u16string& folder);
  const std::u16string& SoundFolder() const { return soundFolder_; }
  void SetPromptOutput(PromptOutput output) { output_ = std::move(output); }

  // Queues the warning for the camera's kind and limit; false when no camera is current.
  bool Warn(const SpeedCamera& camera, int32_t distance);
  void QueueWarning(const char16_t* file, uint16_t limit);
  // The file naming a limit: "10kmph.ogg" .. "120kmph.ogg", "120and_more_kmph.ogg".
  static const char16_t* LimitFile(uint16_t limit);
  static const char16_t* KindFile(int32_t type);

 private:
  uint32_t loaded_ = 0;
  std::u16string soundFolder_;
  PromptOutput output_;
};

}  // namespace nivalo
