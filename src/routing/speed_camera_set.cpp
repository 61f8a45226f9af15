#include "routing/speed_camera_set.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/numbers.h"
#include "app/skipped_lines.h"
#include "mapdata/map_types.h"
#include "platform/files.h"
#include "platform/text.h"
#include "routing/sound_player.h"

namespace nivalo {
namespace {

// atoi with "C" rules. An empty field reads as 0; false for one that holds text but no number.
bool FieldInt(const char* field, int32_t* out) {
  *out = 0;
  const std::string_view text(field);
  return text.find_first_not_of(" \t\n\v\f\r") == std::string_view::npos ||
         ParseLeadingIntA(text, out);
}

// A coordinate in degrees as map units, scaled in double precision; false outside the range of
// the axis. The file's scale is a little above the world's 2^26 units to 360 degrees, so the
// ends of an axis are held to the world's edge.
bool Coordinate(const char* field, double range, int32_t* out) {
  double degrees = 0;
  if (!ParseFiniteDecimalA(field, &degrees) || std::fabs(degrees) > range) return false;
  const double edge = range * (double(int64_t(1) << 26) / 360.0);
  *out = int32_t(std::clamp(degrees * kUnitsPerDegree, -edge, edge));
  return true;
}

std::u16string Widen(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide.push_back(char16_t(static_cast<unsigned char>(*text)));
  return wide;
}

// Reads up to and without the next line feed, NUL bytes included (they make the line no text,
// they do not end it). Keeps enough of a longer line to tell that it is too long; false at the
// end of the stream. `ended` tells whether a line feed ended the line.
bool ReadRawLine(FILE* file, std::string& line, bool* ended = nullptr) {
  line.clear();
  int c = std::getc(file);
  if (ended) *ended = false;
  if (c == EOF) return false;
  for (; c != EOF && c != '\n'; c = std::getc(file))
    if (line.size() <= SpeedCameraSet::kMaxLine + 1) line.push_back(char(c));
  if (ended) *ended = c == '\n';
  return true;
}

// The fields a camera line has: position, type, limit, direction type and direction.
constexpr size_t kCameraFields = 6;

const char* Reason(SpeedCameraSet::LineResult result) {
  switch (result) {
    case SpeedCameraSet::LineResult::kTooLong: return "longer than 255 characters";
    case SpeedCameraSet::LineResult::kNotText: return "not text";
    default: return "no camera";
  }
}

}  // namespace

SpeedCameraSet::SpeedCameraSet() = default;
SpeedCameraSet::~SpeedCameraSet() = default;

char* SpeedCameraSet::CutField(char* text) {
  char* comma = std::strchr(text, ',');
  if (!comma) return text + std::strlen(text);
  *comma = '\0';
  return comma + 1;
}

// 37.5,55.75,1,60,0,90,Tverskaya street
bool SpeedCameraSet::ParseText(char* line, SpeedCamera& camera) {
  char* fields[6];
  char* rest = line;
  for (char*& field : fields) {
    field = rest;
    rest = CutField(rest);
  }
  int32_t x = 0, y = 0, type = 0, limit = 0, directionType = 0, direction = 0;
  if (!Coordinate(fields[0], 180.0, &x) || !Coordinate(fields[1], 90.0, &y) ||
      !FieldInt(fields[2], &type) || !FieldInt(fields[3], &limit) ||
      !FieldInt(fields[4], &directionType) || !FieldInt(fields[5], &direction))
    return false;
  camera.x = x;
  camera.y = y;
  camera.kind = type;
  camera.speedLimit = uint16_t(limit);
  camera.speedText = camera.speedLimit != 0 ? Widen(fields[3]) : std::u16string();
  camera.directionType = uint8_t(directionType);
  camera.symbol = int16_t(direction);
  camera.extraRadius = 0;
  return true;
}

SpeedCameraSet::LineResult SpeedCameraSet::ReadLine(FILE* file, SpeedCamera& camera,
                                                    bool* ended) {
  camera.symbol = -1;
  std::string line;
  bool lineEnd = false;
  const bool read = ReadRawLine(file, line, &lineEnd);
  if (ended) *ended = lineEnd;
  if (!read) return LineResult::kEnd;
  while (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.empty()) return LineResult::kEmpty;
  if (line.size() > kMaxLine) return LineResult::kTooLong;
  if (line.find('\0') != std::string::npos) return LineResult::kNotText;
  // Where the file stops inside a line, a field may be cut short: a last line without its line
  // end is read only when it holds every field (a cut limit or coordinate would read as another
  // number).
  if (!lineEnd && size_t(std::count(line.begin(), line.end(), ',')) + 1 < kCameraFields)
    return LineResult::kCut;
  return ParseText(line.data(), camera) ? LineResult::kCamera : LineResult::kMalformed;
}

int SpeedCameraSet::ParseLine(FILE* file, SpeedCamera& camera) {
  const LineResult result = ReadLine(file, camera);
  return result == LineResult::kEnd ? -1 : result == LineResult::kCamera ? 1 : 0;
}

bool SpeedCameraSet::LoadStream(FILE* file, const std::string& name) {
  // Cameras of an earlier load stay; the grid takes new ones one by one then.
  const bool fresh = items_.empty();
  loaded_ = 1;
  std::string header;
  ReadRawLine(file, header);
  SkippedLines skipped(name);
  for (size_t lineNumber = 2;; ++lineNumber) {
    SpeedCamera parsed;
    bool ended = false;
    const LineResult result = ReadLine(file, parsed, &ended);
    if (result == LineResult::kEnd) break;
    if (result == LineResult::kEmpty) continue;
    if (result == LineResult::kCut) {
      skipped.NoLineEnd(lineNumber, false);
      continue;
    }
    if (result != LineResult::kCamera) {
      skipped.Skip(lineNumber, Reason(result));
      continue;
    }
    if (!ended) skipped.NoLineEnd(lineNumber, true);
    if (fresh)
      items_.push_back(std::make_unique<SpeedCamera>(parsed));
    else
      AddItem(std::make_unique<SpeedCamera>(parsed));
  }
  if (items_.empty()) {
    loaded_ = 0;
    return false;
  }
  if (fresh) RebuildGrid();
  return true;
}

bool SpeedCameraSet::Load(const std::u16string& path) {
  FILE* file = platform::OpenFile(path, platform::bound::kSpeedCameras);
  if (!file) return false;
  const bool ok = LoadStream(file, platform::Utf16ToUtf8(path));
  std::fclose(file);
  return ok;
}

void SpeedCameraSet::SetSoundFolder(const std::u16string& folder) {
  soundFolder_ = folder;
  if (!soundFolder_.empty() && soundFolder_.back() != u'\\') soundFolder_ += u'\\';
}

const char16_t* SpeedCameraSet::KindFile(int32_t type) {
  switch (type) {
    case 1:
    case 2: return u"camera.ogg";
    case 3: return u"red_semaphore.ogg";
    case 4: return u"speed_piece_of_road.ogg";
    case 150: return u"counter_motion.ogg";
    default: return u"ambush.ogg";
  }
}

const char16_t* SpeedCameraSet::LimitFile(uint16_t limit) {
  static const char16_t* const kFiles[] = {u"10kmph.ogg",  u"20kmph.ogg",  u"30kmph.ogg",
                                           u"40kmph.ogg",  u"50kmph.ogg",  u"60kmph.ogg",
                                           u"70kmph.ogg",  u"80kmph.ogg",  u"90kmph.ogg",
                                           u"100kmph.ogg", u"110kmph.ogg", u"120kmph.ogg"};
  if (limit > 120) return u"120and_more_kmph.ogg";
  // 1..10 the first file, then one file for each ten up to 120.
  return kFiles[limit <= 10 ? 0 : (limit - 1) / 10];
}

bool SpeedCameraSet::Warn(const SpeedCamera& camera, int32_t /*distance*/) {
  if (!HasCurrent()) return false;
  QueueWarning(KindFile(camera.Type()), camera.speedLimit);
  return true;
}

void SpeedCameraSet::QueueWarning(const char16_t* file, uint16_t limit) {
  auto enqueue = [this](const char16_t* name) {
    const std::u16string path = soundFolder_ + name;
    if (output_.enqueue)
      output_.enqueue(path);
    else
      SoundPlayer::Instance().Enqueue(path);
  };
  enqueue(file);
  if (limit > 0) {
    enqueue(u"limit.ogg");
    enqueue(LimitFile(limit));
  }
  if (output_.play)
    output_.play();
  else if (!output_.enqueue)
    SoundPlayer::Instance().Play();
}

}  // namespace nivalo
