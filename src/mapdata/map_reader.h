// Field-by-field little-endian reading of a map file's shared stream, in chunks, never past the
// end of the stream. Used under the map's lock.
#pragma once
#include <cstdint>
#include <cstring>

#include "mapdata/geometry.h"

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
  bool Fill();

  MapFile& map_;
  uint64_t pos_;
  uint64_t size_;
  uint64_t bufStart_ = 0;
  size_t bufLen_ = 0;
  uint8_t buf_[4096];
};
