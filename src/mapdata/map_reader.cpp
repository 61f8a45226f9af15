#include "mapdata/map_reader.h"

#include <algorithm>

#include "mapdata/map_file.h"

MapStreamReader::MapStreamReader(MapFile& map, uint64_t position)
    : map_(map), pos_(position), size_(map.StreamSize()) {}

bool MapStreamReader::Fill() {
  bufStart_ = pos_;
  bufLen_ = 0;
  if (pos_ >= size_) return false;
  size_t want = size_t(std::min<uint64_t>(sizeof buf_, size_ - pos_));
  if (!map_.Seek(pos_)) return false;
  bufLen_ = map_.Read(buf_, want);
  return bufLen_ > 0;
}

bool MapStreamReader::Bytes(void* dst, size_t n) {
  uint8_t* out = static_cast<uint8_t*>(dst);
  if (n > remaining()) return false;
  while (n > 0) {
    if (pos_ < bufStart_ || pos_ >= bufStart_ + bufLen_) {
      if (!Fill()) return false;
    }
    size_t at = size_t(pos_ - bufStart_);
    size_t take = std::min(n, bufLen_ - at);
    std::memcpy(out, buf_ + at, take);
    out += take;
    pos_ += take;
    n -= take;
  }
  return true;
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
