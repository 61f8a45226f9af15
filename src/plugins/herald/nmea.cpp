#include "plugins/herald/nmea.h"

#include <charconv>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

namespace herald {
namespace {

// ---- Field scanner ------------------------------------------------------------------------

// Walks a sentence field by field. A field runs to the next ',' or '*' or the end of the text;
// the separator is overwritten with a terminator, so each field is a string of its own. Past the
// end every further field is empty.
class FieldScanner {
 public:
  explicit FieldScanner(char* line) : next_(line), end_(line + std::strlen(line)) {}

  const char* Next() {
    char* field = next_;
    while (next_ < end_ && *next_ != ',' && *next_ != '*') ++next_;
    if (next_ < end_) *next_++ = '\0';
    return field;
  }
  // Characters of the text not yet split into fields.
  size_t RestLength() const { return size_t(end_ - next_); }

 private:
  char* next_;
  char* const end_;
};

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi of at most `count` characters from `from` (never past the field's end): blanks, a sign,
// digits; 0 when nothing parses. Saturates instead of overflowing.
int32_t SliceInt(const char* field, size_t from = 0, size_t count = SIZE_MAX) {
  size_t length = std::strlen(field);
  if (from >= length) return 0;
  const char* p = field + from;
  const char* end = p + (count < length - from ? count : length - from);
  while (p < end && IsBlank(*p)) ++p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  int64_t value = 0;
  for (; p < end && *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + (*p - '0');
    if (value > INT32_MAX) value = int64_t(INT32_MAX) + 1;
  }
  if (negative) value = -value;
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return int32_t(value);
}

// atof of at most `count` characters from `from`, with "C" rules whatever the process locale;
// 0 when nothing parses. "nan", "inf" and "infinity" are text, not numbers, for the receiver as
// for the host (and hex floats stop after their "0"): they give 0 too.
double SliceDecimal(const char* field, size_t from = 0, size_t count = SIZE_MAX) {
  size_t length = std::strlen(field);
  if (from >= length) return 0;
  const char* p = field + from;
  const char* end = p + (count < length - from ? count : length - from);
  while (p < end && IsBlank(*p)) ++p;
  if (p < end && *p == '+') ++p;
  double value = 0;
  if (std::from_chars(p, end, value).ec != std::errc() || !std::isfinite(value)) return 0;
  return value;
}

// The single-precision value the fix stores; 0 for a value beyond the float range, so the host
// is never handed an infinity.
float FixFloat(double value) { return std::fabs(value) <= double(FLT_MAX) ? float(value) : 0.0f; }

// ---- Sentences ----------------------------------------------------------------------------

// $GPRMC,123519.25,A,4807.038,N,01131.000,E,022.4,084.4,200510,003.1,W*6A
void ParseRmc(NmeaState& s, FieldScanner& f) {
  const char* time = f.Next();
  const char* status = f.Next();
  const char* lat = f.Next();
  const char* northSouth = f.Next();
  const char* lon = f.Next();
  const char* eastWest = f.Next();
  const char* knots = f.Next();
  const char* course = f.Next();
  const char* date = f.Next();

  if (status[0] != 'A') {
    // Losing the signal hands the host one empty record, once.
    if (s.fix.fix != 0) {
      s.fix = GpsFix{};
      s.fixIsNew = 1;
    }
    return;
  }
  float latitude = float(SliceInt(lat, 0, 2)) + FixFloat(SliceDecimal(lat, 2, 7)) * (1.0f / 60.0f);
  if (northSouth[0] == 'S') latitude = -latitude;
  float longitude = float(SliceInt(lon, 0, 3)) + FixFloat(SliceDecimal(lon, 3, 7)) * (1.0f / 60.0f);
  if (eastWest[0] == 'W') longitude = -longitude;

  s.fix.hour = uint8_t(SliceInt(time, 0, 2));
  s.fix.minute = uint8_t(SliceInt(time, 2, 2));
  s.fix.second = uint8_t(SliceInt(time, 4, 2));
  size_t timeLength = std::strlen(time);
  // Tenths, hundredths or thousandths, as many digits as the receiver gives, held in
  // milliseconds, as the host reads the field: ".1", ".10" and ".100" are all 100 ms, so that
  // fixes of a 5-20 Hz receiver are as far apart as their times say.
  constexpr int32_t kMillisecondsPerDigit[] = {100, 10, 1};
  const int32_t fraction =
      timeLength >= 8 && timeLength <= 10
          ? SliceInt(time, 7) * kMillisecondsPerDigit[timeLength - 8]
          : 0;
  s.fix.fraction = fraction >= 0 && fraction <= 999 ? uint16_t(fraction) : 0;
  s.fix.day = uint8_t(SliceInt(date, 0, 2));
  s.fix.month = uint8_t(SliceInt(date, 2, 2));
  s.fix.year = SliceInt(date, 4, 2) + 2000;
  s.fix.speed = FixFloat(SliceDecimal(knots) * 1.852);
  s.fix.course = course[0] != '\0' ? FixFloat(SliceDecimal(course)) : -1.0f;

  // A receiver that reports 'A' before it has a position sends zeros: keep the last position.
  if (longitude != 0 && latitude != 0) {
    s.fixIsNew = 1;
    s.fix.fix = 1;
    s.fix.longitude = longitude;
    s.fix.latitude = latitude;
  }
}

// $GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47
void ParseGga(NmeaState& s, FieldScanner& f) {
  const char* field[10];
  for (int i = 1; i <= 9; ++i) field[i] = f.Next();
  // Only a plain GPS fix carries the altitude; differential (2) and others leave it.
  if (field[6][0] == '1') s.fix.altitude = FixFloat(SliceDecimal(field[9]));
}

void PublishSatellites(NmeaState& s) {
  for (int32_t prn : s.usedPrns) {
    if (prn == -1) continue;
    for (int32_t i = 0; i < s.workingCount; ++i) {
      if (s.working[i].prn == prn) {
        s.working[i].used = 1;
        break;
      }
    }
  }
  std::memcpy(s.published, s.working, sizeof(s.published));
  s.publishedCount = uint32_t(s.expectedCount);
  s.satellitesAreNew = 1;
}

// $GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00*74
void ParseGsv(NmeaState& s, FieldScanner& f) {
  int32_t messages = SliceInt(f.Next());
  int32_t number = SliceInt(f.Next());
  int32_t inView = SliceInt(f.Next());

  if (number != s.expectedMessage) {
    if (number == messages) s.expectedMessage = 1;  // a message was lost: drop the cycle
    return;
  }
  ++s.expectedMessage;
  if (number == 1) {
    std::memset(s.working, 0, sizeof(s.working));
    s.workingCount = 0;
    // The count from the receiver sizes the published table: keep it within 0..24.
    s.expectedCount = inView < 0 ? 0 : inView > kSatelliteTableSize ? kSatelliteTableSize : inView;
  }
  // Another group follows only when more than the two checksum digits are left.
  while (f.RestLength() > 2) {
    int32_t prn = SliceInt(f.Next());
    int32_t elevation = SliceInt(f.Next());
    int32_t azimuth = SliceInt(f.Next());
    int32_t snr = SliceInt(f.Next());
    if (s.workingCount < s.expectedCount) {
      SatelliteInfo& entry = s.working[s.workingCount++];
      entry = SatelliteInfo{};
      entry.prn = uint16_t(prn);
      entry.azimuth = int16_t(azimuth);
      entry.elevation = elevation;
      entry.snr = snr;
    }
  }
  if (number == messages) {
    for (int32_t i = 0; i < s.workingCount; ++i) s.working[i].used = 0;
    PublishSatellites(s);
    s.expectedMessage = 1;
  }
}

// $GPGSA,A,3,04,05,,09,12,,,24,,,,,2.5,1.3,2.1*39
void ParseGsa(NmeaState& s, FieldScanner& f) {
  f.Next();  // selection mode
  const char* mode = f.Next();
  if (mode[0] == '1') s.fix.fix = 0;
  else if (mode[0] == '2') s.fix.fix = 2;
  else if (mode[0] == '3') s.fix.fix = 3;
  for (int32_t& prn : s.usedPrns) {
    const char* field = f.Next();
    prn = field[0] != '\0' ? SliceInt(field) : -1;
  }
  // No flag: these reach the host with the next position that $GPRMC flags.
  float* dops[] = {&s.fix.pdop, &s.fix.hdop, &s.fix.vdop};
  for (float* dop : dops) {
    const char* field = f.Next();
    if (field[0] != '\0') *dop = FixFloat(SliceDecimal(field));
  }
}

struct SentenceRow {
  const char* name;
  void (*parse)(NmeaState&, FieldScanner&);
};
constexpr SentenceRow kSentences[] = {
    {"$GPRMC", ParseRmc},
    {"$GPGGA", ParseGga},
    {"$GPGSV", ParseGsv},
    {"$GPGSA", ParseGsa},
};

// Value of one checksum digit, upper- or lower-case; other bytes give their low four bits.
uint8_t HexDigitValue(signed char c) { return uint8_t(c > '9' ? (c & 15) + 9 : c & 15); }

// Splits the pending bytes into lines. Each complete line whose checksum matches goes to the
// parser; the bytes after the last line end stay pending and are scanned again, from their
// first byte, with the next chunk.
void AssembleLines(NmeaState& s) {
  char line[kLineSize];
  uint32_t length = 0;
  bool inSentence = false;
  bool afterStar = false;
  bool overflow = false;  // the line outgrew the buffer: dropped up to the next '$' or '\n'
  uint8_t received = 0;
  uint8_t computed = 0;

  const uint8_t* bytes = s.input + s.pendingOffset;
  uint32_t consumed = 0;
  auto store = [&](char c) {
    if (length + 1 < uint32_t(kLineSize)) {
      line[length++] = c;
    } else {
      overflow = true;
      inSentence = false;
    }
  };
  for (uint32_t i = 0; i < s.pendingCount; ++i) {
    signed char c = static_cast<signed char>(bytes[i]);
    switch (c) {
      case '\n': {
        line[length] = '\0';
        consumed = i + 1;
        bool complete = !overflow;
        length = 0;
        inSentence = afterStar = overflow = false;
        // The checksums are cleared only by '$': a line without one is compared with the last
        // sentence's values and reaches the parser as text that names no sentence.
        if (complete && received == computed) {
          std::lock_guard<std::mutex> guard(s.lock);
          NmeaParseSentence(s, line);
        }
        break;
      }
      case '\r':
        break;
      case '$':
        line[0] = '$';
        length = 1;
        inSentence = true;
        afterStar = overflow = false;
        received = computed = 0;
        break;
      case '*':
        store('*');  // also outside a sentence
        afterStar = true;
        break;
      default:
        if (!inSentence) break;
        store(c);
        if (!inSentence) break;  // just overflowed
        if (afterStar) {
          received = uint8_t((received << 4) | HexDigitValue(c));
        } else {
          computed = uint8_t(computed ^ uint8_t(c));
        }
        break;
    }
  }
  s.pendingOffset += consumed;
  s.pendingCount -= consumed;
}

}  // namespace

NmeaState::NmeaState() { NmeaReset(*this); }

void NmeaReset(NmeaState& s) {
  s.pendingOffset = 0;
  s.pendingCount = 0;
  s.fix = GpsFix{};
  for (int32_t& prn : s.usedPrns) prn = 0;
  std::memset(s.working, 0, sizeof(s.working));
  std::memset(s.published, 0, sizeof(s.published));
  s.publishedCount = 0;
  s.workingCount = 0;
  s.expectedCount = 0;
  s.fixIsNew = 0;
  s.satellitesAreNew = 0;
  s.expectedMessage = 1;
}

int32_t NmeaDetect(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr || length <= 3) return 0;
  static const char kTalkers[][2] = {{'G', 'P'}, {'P', 'S'}, {'M', 'i'}, {'T', 'O'}};
  for (int32_t i = 0; i + 3 < length; ++i) {
    if (bytes[i] != '$') continue;
    for (const auto& talker : kTalkers) {
      if (bytes[i + 1] == uint8_t(talker[0]) && bytes[i + 2] == uint8_t(talker[1])) return 1;
    }
  }
  return 0;
}

void NmeaFeedBytes(NmeaState& s, const uint8_t* bytes, uint32_t length) {
  if (bytes == nullptr) length = 0;
  if (s.pendingOffset > 0 && s.pendingCount == 0) s.pendingOffset = 0;
  if (s.pendingOffset > 0 && s.pendingCount > 0 &&
      uint64_t(s.pendingOffset) + s.pendingCount + length >= kInputSize) {
    std::memmove(s.input, s.input + s.pendingOffset, s.pendingCount);
    s.pendingOffset = 0;
  }
  if (uint64_t(s.pendingOffset) + s.pendingCount + length < kInputSize) {
    if (length > 0) std::memcpy(s.input + s.pendingOffset + s.pendingCount, bytes, length);
    s.pendingCount += length;
  } else {
    // The chunk is dropped; the sentence begun in the pending bytes stays, to be completed by
    // later chunks. Pending bytes hold no line end, and every '$' starts the line afresh, so
    // what lies before their last '$' can never reach the parser: dropping it leaves room, and
    // bytes without a line end can never fill the buffer for good. A sentence start that has
    // already outgrown the line buffer goes as well.
    const uint8_t* pending = s.input + s.pendingOffset;
    uint32_t start = s.pendingCount;
    while (start > 0 && pending[start - 1] != '$') --start;
    const uint32_t keep = start > 0 ? s.pendingCount - (start - 1) : 0;
    if (keep <= uint32_t(kLineSize)) {
      s.pendingOffset += s.pendingCount - keep;
      s.pendingCount = keep;
    } else {
      s.pendingCount = 0;
    }
  }
  AssembleLines(s);
}

void NmeaParseSentence(NmeaState& s, char* line) {
  FieldScanner fields(line);
  const char* name = fields.Next();
  for (const SentenceRow& row : kSentences) {
    if (std::strcmp(name, row.name) == 0) {
      row.parse(s, fields);
      return;
    }
  }
}

bool NmeaTakeFix(NmeaState& s, GpsFix* out) {
  if (out == nullptr) return false;
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.fixIsNew) return false;
  *out = s.fix;
  s.fixIsNew = 0;
  return true;
}

bool NmeaTakeSatellites(NmeaState& s, SatelliteInfo* table, int32_t* count) {
  if (table == nullptr || count == nullptr) return false;
  std::lock_guard<std::mutex> guard(s.lock);
  if (!s.satellitesAreNew) return false;
  std::memcpy(table, s.published, sizeof(s.published));
  *count = int32_t(s.publishedCount);
  s.satellitesAreNew = 0;
  return true;
}

}  // namespace herald
