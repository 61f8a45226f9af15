// Recorded GPS tracks read from OziExplorer track files (".plt"): the source of the
// demonstration and emulation positions, of the start position, and of track routes.
//
// File: six header lines, then one point a line: latitude, longitude, code, altitude in feet,
// date (days since 30 December 1899, the time as the fraction), further fields unused. Fields are
// separated by commas; a field is taken only when a comma follows it, so the date needs a sixth
// field after it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "plugin_api/plugin_api.h"

namespace nivalo {

class MapPolyline;

// A track point has the layout of a fix: course -1, dilutions and date 0, fix byte 1, speed
// derived from the previous point.
using TrackPoint = GpsFix;

// Central angle in radians between two (longitude, latitude) points in degrees.
double GreatCircleAngle(double longitude1, double latitude1, double longitude2, double latitude2);

class Track {
 public:
  static constexpr size_t kMaxLineLength = 255;
  static constexpr int kHeaderLines = 6;
  static constexpr float kNoAltitude = -777.0f;  // the format's "altitude not known"

  Track() = default;

  void Reset();
  // True when at least one point was read. A last line without its line end is logged naming
  // the file: read when it holds every field, else skipped as cut.
  bool Load(std::u16string_view path);
  // The same from an open stream (not closed here); `name` heads its log lines.
  bool LoadStream(FILE* stream, const std::string& name = "track");
  // Hands out the points endlessly; `restarted` is 1 for the first point.
  bool NextEmulatedFix(GpsFix* out, uint8_t* restarted);
  // The point at the cursor (false at the end, no wrap); `out` is cleared first.
  bool NextPoint(GpsFix* out);
  uint32_t Count() const { return static_cast<uint32_t>(points_.size()); }
  const std::vector<TrackPoint>& Points() const { return points_; }
  // The points from the cursor on as a polyline in units of 2^zoom a turn, repeats dropped.
  bool ToPolyline(uint8_t zoom, MapPolyline* polyline);
  // Releases the points (after the conversion to a polyline).
  void Clear();
  // -1 at the end of the stream, 0 for a line that gives no point, 1 for a point.
  int ParseLine(FILE* stream, TrackPoint* point);
  // Parses one line's text (without or with its line end). A point outside +-90 degrees of
  // latitude or +-180 of longitude gives none; `skipped` then gets the reason for the log.
  int ParseText(char* line, TrackPoint* point, const char** skipped = nullptr);

  // Cut the text at the next comma and convert the field before it; without a comma nothing is
  // converted and the end of the text is returned. False in `ok` when the field is not a number.
  static char* CutFloat(char* text, float* out, bool* ok = nullptr);
  static char* CutDouble(char* text, double* out, bool* ok = nullptr);

 private:
  std::vector<TrackPoint> points_;
  uint32_t loaded_ = 0;
  float previousLongitude_ = 0.0f;
  float previousLatitude_ = 0.0f;
  double previousDate_ = 0.0;
  uint32_t cursor_ = 0;
};

}  // namespace nivalo
