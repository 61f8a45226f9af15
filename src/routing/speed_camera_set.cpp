#include "routing/speed_camera_set.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>

#include "platform/files.h"
#include "routing/sound_player.h"

namespace nivalo {
namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi with "C" rules: blanks, a sign, digits; 0 when nothing parses; saturates.
int32_t FieldInt(const char* field) {
  while (IsBlank(*field)) ++field;
  bool negative = false;
  if (*field == '+' || *field == '-') negative = *field++ == '-';
  int64_t value = 0;
  for (; *field >= '0' && *field <= '9'; ++field) {
    value = value * 10 + (*field - '0');
    if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return int32_t(value);
}

// atof with "C" rules whatever the process locale; false when the field holds no finite number.
bool FieldDecimal(const char* field, double* out) {
  while (IsBlank(*field)) ++field;
  if (*field == '+') ++field;
  const char* end = field + std::strlen(field);
  double value = 0;
  if (std::from_chars(field, end, value).ec != std::errc() || !std::isfinite(value)) return false;
  *out = value;
  return true;
}

// A coordinate in degrees as map units; false outside the range of the axis.
bool Coordinate(const char* field, double range, int32_t* out) {
  double degrees = 0;
  if (!FieldDecimal(field, &degrees) || std::fabs(degrees) > range) return false;
  *out = int32_t(degrees * double(SpeedCameraSet::kUnitsPerDegree));
  return true;
}

std::u16string Widen(const char* text) {
  std::u16string wide;
  for (; *text; ++text) wide.push_back(char16_t(static_cast<unsigned char>(*text)));
  return wide;
}

// Drops the rest of a line that did not fit the buffer.
void SkipRestOfLine(FILE* file) {
  int c;
  while ((c = std::fgetc(file)) != EOF && c != '\n') {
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
  int32_t x = 0, y = 0;
  if (!Coordinate(fields[0], 180.0, &x) || !Coordinate(fields[1], 90.0, &y)) return false;
  camera.x = x;
  camera.y = y;
  camera.kind = FieldInt(fields[2]);
  camera.speedLimit = uint16_t(FieldInt(fields[3]));
  camera.speedText = camera.speedLimit != 0 ? Widen(fields[3]) : std::u16string();
  camera.directionType = uint8_t(FieldInt(fields[4]));
  camera.symbol = int16_t(FieldInt(fields[5]));
  camera.extraRadius = 0;
  return true;
}

int SpeedCameraSet::ParseLine(FILE* file, SpeedCamera& camera) {
  camera.symbol = -1;
  char line[kMaxLine + 2];
  if (!std::fgets(line, sizeof line, file)) return -1;
  size_t length = std::strlen(line);
  const bool ended = length > 0 && line[length - 1] == '\n';
  if (!ended && !std::feof(file)) {
    // Longer than a line may be: this line only is passed over.
    SkipRestOfLine(file);
    return 0;
  }
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) line[--length] = 0;
  if (length == 0) return 0;
  return ParseText(line, camera) ? 1 : 0;
}

bool SpeedCameraSet::LoadStream(FILE* file) {
  // Cameras of an earlier load stay; the grid takes new ones one by one then.
  const bool fresh = items_.empty();
  loaded_ = 1;
  char header[kMaxLine + 2];
  if (std::fgets(header, sizeof header, file) && !std::strchr(header, '\n')) SkipRestOfLine(file);
  for (;;) {
    SpeedCamera parsed;
    const int r = ParseLine(file, parsed);
    if (r < 0) break;
    if (r != 1) continue;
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
  FILE* file = platform::OpenFile(path, "rb");
  if (!file) return false;
  const bool ok = LoadStream(file);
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
