// Field-by-field little-endian reading of a map file's shared stream, in chunks, never past the
// end of the stream. Used under the map's lock.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "mapdata/map_types.h"

namespace nivalo {

class MapFile;

inline uint16_t ReadLe16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// A packed coordinate pair relative to the block base, at level 26 - shift, in level-26 units.
inline MapPoint UnpackPoint(uint16_t px, uint16_t py, MapPoint base, int shift) {
  uint32_t x = uint32_t(px) + uint32_t(base.x), y = uint32_t(py) + uint32_t(base.y);
  return {int32_t(x << shift), int32_t(y << shift)};
}

// A 4 KB read-ahead window over a seekable source of `size` bytes. A seek on the source drops
// its own buffer, and lookups seek for every probe, so readers keep this window instead.
// `load(position, buffer, want)` reads at most `want` bytes at `position` and returns the count.
class ReadAhead {
 public:
  template <class Load>
  bool Copy(uint64_t& pos, uint64_t size, void* dst, size_t n, Load&& load) {
    uint8_t* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
      if (pos < start_ || pos >= start_ + length_) {
        start_ = pos;
        length_ = 0;
        if (pos >= size) return false;
        length_ = load(pos, bytes_, size_t(std::min<uint64_t>(sizeof bytes_, size - pos)));
        if (length_ == 0) return false;
      }
      size_t at = size_t(pos - start_);
      size_t take = std::min(n, length_ - at);
      std::memcpy(out, bytes_ + at, take);
      out += take;
      pos += take;
      n -= take;
    }
    return true;
  }
  void Reset() {
    start_ = 0;
    length_ = 0;
  }

 private:
  uint64_t start_ = 0;
  size_t length_ = 0;
  uint8_t bytes_[4096];
};

class MapStreamReader {
 public:
  MapStreamReader(MapFile& map, uint64_t position);

  bool Bytes(void* dst, size_t n);
  bool U8(uint8_t& v) { return Bytes(&v, 1); }
  bool U16(uint16_t& v) {
    uint8_t b[2];
    if (!Bytes(b, 2)) return false;
    v = ReadLe16(b);
    return true;
  }
  bool I16(int16_t& v) {
    uint16_t u;
    if (!U16(u)) return false;
    v = int16_t(u);
    return true;
  }
  bool U32(uint32_t& v) {
    uint8_t b[4];
    if (!Bytes(b, 4)) return false;
    v = ReadLe32(b);
    return true;
  }
  bool I32(int32_t& v) {
    uint32_t u;
    if (!U32(u)) return false;
    v = int32_t(u);
    return true;
  }
  // One packed value: a byte below 0x80, else two bytes big-endian without the top bit.
  bool Packed(uint16_t& v) {
    uint8_t b;
    if (!U8(b)) return false;
    if (b < 0x80) {
      v = b;
      return true;
    }
    uint8_t c;
    if (!U8(c)) return false;
    v = uint16_t(((b & 0x7F) << 8) | c);
    return true;
  }
  bool Skip(uint64_t n);
  bool SeekTo(uint64_t position);
  uint64_t position() const { return pos_; }
  uint64_t size() const { return size_; }
  uint64_t remaining() const { return size_ > pos_ ? size_ - pos_ : 0; }

 private:
  MapFile& map_;
  uint64_t pos_;
  uint64_t size_;
  ReadAhead window_;
};

}  // namespace nivalo
