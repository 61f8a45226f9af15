// Great-circle distance and the texts of angles, positions, times of day and durations.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/app_types.h"
#include "platform/clock.h"

namespace nivalo {

// Radius in metres of the sphere every distance of the program is measured on.
constexpr double kEarthRadius = 6.37e6;

// Distance in metres on the kEarthRadius sphere between two (longitude, latitude) points.
float GreatCircleDistance(FloatPoint a, FloatPoint b);
// Degrees, minutes and seconds text such as 55°45'00" (seconds rounded, carries up to 360 -> 0).
// Minutes appear when forced or when minutes or seconds are not 0; seconds when both flags are
// set or when they are not 0.
void FormatDegrees(float degrees, char16_t* out, size_t capacity, bool forceMinutes,
                   bool forceSeconds);
// Latitude and longitude with hemisphere words, each followed by a line feed; longitudes of 180
// and more are written as 360 - lon and west.
void FormatLatLon(float latitude, float longitude, char16_t* out, size_t capacity);
// "hh:mm:ss" or "hh:mm".
void FormatTimeOfDay(const platform::SystemTime& time, char16_t* out, size_t capacity,
                     bool noSeconds);
// "45 c", "02:05 c", "01:02:05"; with noSeconds only hours and minutes.
void FormatDuration(float seconds, char16_t* out, size_t capacity, bool noSeconds);
// Advances the time of day by `seconds` (wrapping at midnight); the date and the milliseconds
// stay as they are.
void AddSecondsToTime(platform::SystemTime& time, uint32_t seconds);

}  // namespace nivalo
