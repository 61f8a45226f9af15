/*
 * Moves a position through the map's stream. Reads are served by the read-ahead window, which
 * seeks and loads from the map only when it lacks the bytes, while skipping and seeking change the
 * position alone.
 */
#include "mapdata/map_reader.h"

#include <algorithm>

#include "mapdata/map_file.h"

namespace nivalo {

MapStreamReader::MapStreamReader(MapFile& map, uint64_t position)
    : map_(map), pos_(position), size_(map.StreamSize()) {}

bool MapStreamReader::Bytes(void* dst, size_t n) {
  if (n > remaining()) return false;
  return window_.Copy(pos_, size_, dst, n, [this](uint64_t at, uint8_t* buffer, size_t want) {
    return map_.Seek(at) ? map_.Read(buffer, want) : size_t(0);
  });
}

bool MapStreamReader::Skip(uint64_t n) {
  if (n > remaining()) return false;
  pos_ += n;
  return true;
}

bool MapStreamReader::SeekTo(uint64_t position) {
  if (position > size_) return false;
  pos_ = position;
  return true;
}

}  // namespace nivalo
