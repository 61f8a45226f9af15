#include "routing/track.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "app/skipped_lines.h"
#include "mapdata/map_object.h"
#include "platform/files.h"
#include "platform/text.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"

namespace nivalo {

namespace {

constexpr float kMetresPerFoot = 0.3048f;
// Radians per day to km/h on the kEarthRadius sphere.
constexpr double kRadiansPerDayToKmh = 265.4166666666667;

void ClearPoint(TrackPoint* p) {
  *p = TrackPoint{};
  p->course = -1.0f;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A number in the C format filling the whole field apart from surrounding blanks; an empty
// field reads 0.
bool ParseField(const char* begin, const char* end, double* out) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  *out = 0.0;
  if (begin == end) return true;
  if (*begin == '+') ++begin;
  double v = 0.0;
  const auto result = std::from_chars(begin, end, v);
  if (result.ec != std::errc() || result.ptr != end || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

struct Cut {
  char* rest;          // the text after the comma, or the end of the text
  bool cut = false;    // a comma followed the field, so it was converted
  bool number = true;  // the field was a number (or empty)
  bool empty = false;
  double value = 0.0;
};

Cut CutNext(char* text) {
  Cut c;
  char* comma = std::strchr(text, ',');
  if (!comma) {
    c.rest = text + std::strlen(text);
    return c;
  }
  *comma = '\0';
  c.rest = comma + 1;
  c.cut = true;
  c.number = ParseField(text, comma, &c.value);
  const char* p = text;
  while (p < comma && IsBlank(*p)) ++p;
  c.empty = p == comma;
  return c;
}

bool RestIsLine(const char* rest) { return *rest != '\0' && *rest != '\n'; }

// Reads one line into `line`. -1 at the end of the stream; 0 for a line longer than the limit,
// which is consumed whole so the next call starts at the next line; 1 otherwise. `ended` tells
// whether a line feed ended the line.
int ReadLine(FILE* stream, std::string& line, bool* ended = nullptr) {
  line.clear();
  if (ended) *ended = false;
  int c = std::getc(stream);
  if (c == EOF) return -1;
  bool tooLong = false;
  for (; c != EOF; c = std::getc(stream)) {
    if (c == '\n') {
      if (ended) *ended = true;
      if (line.size() < Track::kMaxLineLength) line.push_back('\n');
      break;
    }
    if (line.size() < Track::kMaxLineLength)
      line.push_back(static_cast<char>(c));
    else
      tooLong = true;
  }
  return tooLong ? 0 : 1;
}

// A line's text up to a stray NUL, which ends it as in a C string.
void CutAtNul(std::string& line) { line.resize(std::strlen(line.c_str())); }

}  // namespace

double GreatCircleAngle(double longitude1, double latitude1, double longitude2, double latitude2) {
  constexpr double kDegToRad = 0.017453292519943295;
  const double phi1 = latitude1 * kDegToRad;
  const double phi2 = latitude2 * kDegToRad;
  const double c =
      std::cos((longitude2 - longitude1) * kDegToRad) * std::cos(phi2) * std::cos(phi1) +
      std::sin(phi2) * std::sin(phi1);
  if (c > 1.0) return 0.0;
  if (c < -1.0) return 3.141592653589793;
  return std::acos(c);
}

void Track::Reset() {
  points_.clear();
  loaded_ = 0;
  previousLongitude_ = 0.0f;
  previousLatitude_ = 0.0f;
  previousDate_ = 0.0;
  cursor_ = 0;
}

void Track::Clear() {
  points_.clear();
  points_.shrink_to_fit();
}

char* Track::CutFloat(char* text, float* out, bool* ok) {
  const Cut c = CutNext(text);
  if (c.cut) *out = static_cast<float>(c.value);
  if (ok) *ok = c.number;
  return c.rest;
}

char* Track::CutDouble(char* text, double* out, bool* ok) {
  const Cut c = CutNext(text);
  if (c.cut) *out = c.value;
  if (ok) *ok = c.number;
  return c.rest;
}

int Track::ParseText(char* line, TrackPoint* point, const char** skipped) {
  ClearPoint(point);
  if (skipped) *skipped = nullptr;
  if (line[0] == '\0' || line[0] == '\n') return 0;

  // Latitude and longitude must be numbers, altitude and date numbers or empty: a foreign or
  // damaged line gives no point rather than one at 0, 0. The code is not used.
  const Cut latitude = CutNext(line);
  if (!latitude.number || latitude.empty || !RestIsLine(latitude.rest)) return 0;
  const Cut longitude = CutNext(latitude.rest);
  if (!longitude.number || longitude.empty || !RestIsLine(longitude.rest)) return 0;
  const Cut code = CutNext(longitude.rest);
  if (!RestIsLine(code.rest)) return 0;
  const Cut altitude = CutNext(code.rest);
  if (!altitude.number || !RestIsLine(altitude.rest)) return 0;
  const Cut date = CutNext(altitude.rest);  // 0 unless a further field follows
  if (!date.number) return 0;
  // Checked in degrees, before the float and the map units: a latitude typed without its point
  // (5577047257) would be a point far off the world that a route through it has to cross.
  if (std::fabs(latitude.value) > 90.0 || std::fabs(longitude.value) > 180.0) {
    if (skipped) *skipped = "position outside the world";
    return 0;
  }

  point->latitude = static_cast<float>(latitude.value);
  point->longitude = static_cast<float>(longitude.value);
  // The format keeps altitudes in feet, -777 meaning none; fixes carry metres.
  const auto feet = static_cast<float>(altitude.value);
  point->altitude = feet == kNoAltitude ? kNoAltitude : feet * kMetresPerFoot;
  point->fix = 1;

  float speed = 0.0f;
  if (previousDate_ != 0.0) {
    const double dt = date.value - previousDate_;
    if (dt < 1e-7) return 1;  // same moment: the next speed is measured from the earlier point
    speed = static_cast<float>(
        GreatCircleAngle(previousLongitude_, previousLatitude_, point->longitude, point->latitude) /
        dt * kRadiansPerDayToKmh);
  }
  previousLongitude_ = point->longitude;
  previousLatitude_ = point->latitude;
  previousDate_ = date.value;
  point->speed = speed < 0.0f ? 0.0f : speed;
  return 1;
}

int Track::ParseLine(FILE* stream, TrackPoint* point) {
  ClearPoint(point);
  std::string line;
  const int read = ReadLine(stream, line);
  if (read <= 0) return read;
  CutAtNul(line);
  return ParseText(line.data(), point);
}

bool Track::LoadStream(FILE* stream, const std::string& name) {
  if (!stream) return false;
  loaded_ = 1;
  std::string line;
  for (int i = 0; i < kHeaderLines; ++i)
    if (ReadLine(stream, line) < 0) break;
  SkippedLines skipped(name);
  TrackPoint point;
  bool ended = true;
  for (size_t lineNumber = kHeaderLines + 1;; ++lineNumber) {
    const int read = ReadLine(stream, line, &ended);
    if (read < 0) break;
    CutAtNul(line);
    // Where the file stops inside a line, a field may be cut short: a last line without its
    // line end is read only when every field the point takes is whole, that is when a comma
    // follows its date.
    const bool whole = ended || std::count(line.begin(), line.end(), ',') >= 5;
    const char* reason = nullptr;
    const int r = read == 1 && whole ? ParseText(line.data(), &point, &reason) : 0;
    if (r == 1) points_.push_back(point);
    if (reason)
      skipped.Skip(lineNumber, reason);
    else if (!ended && !line.empty())
      skipped.NoLineEnd(lineNumber, r == 1);
  }
  if (!points_.empty()) return true;
  loaded_ = 0;
  return false;
}

bool Track::Load(std::u16string_view path) {
  FILE* f = platform::OpenFile(path, platform::bound::kTrack);
  if (!f) return false;
  const bool ok = LoadStream(f, platform::Utf16ToUtf8(path));
  std::fclose(f);
  return ok;
}

bool Track::NextEmulatedFix(GpsFix* out, uint8_t* restarted) {
  if (points_.empty() || !out) return false;
  if (cursor_ >= points_.size()) cursor_ = 0;
  *out = points_[cursor_];
  if (restarted) *restarted = cursor_ == 0 ? 1 : 0;
  if (++cursor_ >= points_.size()) cursor_ = 0;
  return true;
}

bool Track::NextPoint(GpsFix* out) {
  if (!out) return false;
  ClearPoint(out);
  if (cursor_ >= points_.size()) return false;
  *out = points_[cursor_++];
  return true;
}

bool Track::ToPolyline(uint8_t zoom, MapPolyline* polyline) {
  if (!polyline) return false;
  polyline->Reset();
  polyline->level = zoom;
  polyline->SetName(u"Track", 5);

  std::vector<MapPoint> shape;
  shape.reserve(Count());
  RectI bounds;
  const float turn = std::ldexp(1.0f, zoom);
  GpsFix p;
  while (NextPoint(&p)) {
    const MapPoint q{TruncToInt(turn * p.longitude * 0.0027777778f),
                     TruncToInt(turn * p.latitude * 0.0027777778f)};
    if (!shape.empty() && shape.back() == q) continue;
    if (shape.empty())
      bounds = RectI{q.x, q.y, q.x, q.y};
    else
      RectExtend(bounds, q);
    shape.push_back(q);
  }
  if (shape.empty()) return false;
  polyline->points.SetCount(static_cast<uint32_t>(shape.size()));
  for (uint32_t i = 0; i < shape.size(); ++i) polyline->points[i] = shape[i];
  polyline->bounds = bounds;
  return true;
}

}  // namespace nivalo
