// The most bytes a file of each kind the program reads may hold. A file over its kind's bound
// is refused by name and the program goes on as for a damaged file: the whole-file readers
// would take its size in memory, the line readers its length in start-up time. Each bound is
// what such a file can hold on a device, with room to spare; every reader names its kind's
// bound where it opens the file (OpenFile, ReadWholeFile, OpenForReading in files.h).
#pragma once
#include <cstdint>

namespace platform {

struct FileBound {
  const char* kind;  // as the refusal names it: "an image"
  int64_t bytes;
};

namespace bound {

inline constexpr int64_t kMiB = int64_t(1) << 20;

// The largest image the decoders make a surface for (2048 x 2048 pixels) at four bytes a pixel,
// stored without compression (a 32-bit BMP, a PNG of stored deflate blocks), with its headers.
inline constexpr FileBound kImage{"an image", 17 * kMiB};
// A TrueType or OpenType font or collection; those of the world's scripts stay under 32 MB.
inline constexpr FileBound kFont{"a font", 32 * kMiB};
// day.skn and night.skn: some hundred lines of styles.
inline constexpr FileBound kMapSkin{"a map skin", 1 * kMiB};
// The waypoint file: some hundred thousand lines of OziExplorer's fields.
inline constexpr FileBound kWaypoints{"a waypoint file", 32 * kMiB};
// favorites.xml, peers.xml: some hundred thousand records as XML.
inline constexpr FileBound kUserList{"a list", 64 * kMiB};
// config.xml and the plug-ins' settings: some hundred values.
inline constexpr FileBound kSettings{"a settings file", 1 * kMiB};
// lastroute.idx and saved routes: the 16-bit node count gives at most 65,535 records of 65
// bytes after the header (4.1 MB).
inline constexpr FileBound kRoute{"a route file", 5 * kMiB};
// A track (Tracks\*.plt, demo.plt): a point a second for weeks of driving, 60 bytes a line.
inline constexpr FileBound kTrack{"a track", 64 * kMiB};
// speedcam.txt: some hundred thousand cameras, a line each.
inline constexpr FileBound kSpeedCameras{"a speed camera list", 16 * kMiB};
// The language file: some thousand texts.
inline constexpr FileBound kLanguage{"a language file", 4 * kMiB};
// screen.xml and the menu files of the skin: forms, controls and their texts.
inline constexpr FileBound kScreens{"a screen description", 4 * kMiB};
// Small tables the program ships: vsa.xml, typesdesc.xml, the guide's descriptions.
inline constexpr FileBound kTable{"a data table", 4 * kMiB};
// Maps and the files beside them (address.idx, globadj.idx, map caches) are read block by
// block, never whole: the bound is the largest file of a memory card's FAT32.
inline constexpr FileBound kMap{"a map file", 4 * 1024 * kMiB - 1};
// A voice prompt or warning sound (Ogg Vorbis), streamed as it plays.
inline constexpr FileBound kSound{"a sound", 16 * kMiB};
// A plug-in library, read whole for its checks before it is loaded.
inline constexpr FileBound kPlugInLibrary{"a plug-in library", 64 * kMiB};

}  // namespace bound
}  // namespace platform
