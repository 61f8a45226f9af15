// The OziExplorer track file (.plt, version 2.1 text) as trailkeep writes it, and the paths of
// its files. Pure functions, so they can be tested without loading the plug-in.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "plugin_api/plugin_api.h"

namespace trailkeep {

// Days since 30 December 1899 with the time of day as the fraction (the OLE date).
double TrackDateValue(int year, int month, int day, int hour, int minute, int second);

// The six header lines; `description` is the track's name in line 5, its commas written as ';'
// and its control characters as blanks so that it stays one field of one line.
std::string TrackHeader(std::string_view description);

// One point line of a fix: latitude, longitude, new-segment flag, altitude in feet, date value,
// date, time, speed, PDOP, HDOP, VDOP, ending in CR LF. Numbers follow "C" rules.
std::string TrackPointLine(const GpsFix& fix, int newSegment);

// Device-form name of a new track file: the tracks path as a plain prefix, then the local time
// as "YYYY-MM-DD_hh-mm-ss", then "_<serial>" when serial > 1, then ".plt".
std::u16string TrackFileName(std::u16string_view tracksPath, const std::tm& localTime, int serial);

// The default tracks path "\" (the device's root folder) stands for the program's own "Tracks"
// folder on Linux.
bool IsDefaultTracksPath(std::u16string_view tracksPath);

// Native path of a device-form name: backslashes become '/', UTF-16 becomes UTF-8. A name under
// the default tracks path is placed in `programFolder` + "Tracks/", a relative name (from an
// empty or relative tracks path) in `programFolder` (native, ending in '/').
std::string NativeTrackPath(std::u16string_view tracksPath, std::u16string_view fileName,
                            const std::string& programFolder);

std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace trailkeep
