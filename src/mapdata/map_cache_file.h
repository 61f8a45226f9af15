// Map cache files (".cash" in the folder "Cash\"): square blocks in the map-file block format,
// each framed by "BBSD" and "EBSD", with a table that finds a block by square id. The program
// only reads and validates them; nothing writes them.
//
// Layout (little-endian): a 28-byte header {"CNDM", version 8, square size, block-table offset,
// block count, pair-table offset (right after the block table), pair count}; 16-byte block
// records {offset, body size, square id, extra (top 5 bits: the level of the packed points)};
// 8-byte pairs {key, value}; blocks {"BBSD", body size, square id, unused word, body starting
// with "BLCK", "EBSD"}.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "mapdata/map_file.h"

namespace nivalo {

constexpr uint32_t kCacheHeaderSize = 28;
constexpr uint32_t kCacheVersion = 8;
constexpr uint32_t kCacheBlockRecordSize = 16;
constexpr uint32_t kCachePairSize = 8;
constexpr uint32_t kCacheFrameSize = 16;  // "BBSD", size, id, unused word

struct CacheBlockEntry {
  uint32_t squareId = 0;
  uint32_t offset = 0;
  uint32_t size = 0;
  uint32_t extra = 0;
  uint8_t Level() const { return uint8_t(extra >> 27); }
  friend bool operator==(const CacheBlockEntry&, const CacheBlockEntry&) = default;
};

struct CachePair {
  uint32_t key = 0;
  uint32_t value = 0;
  friend bool operator==(const CachePair&, const CachePair&) = default;
};

class MapCacheFile {
 public:
  MapCacheFile() = default;
  ~MapCacheFile() { Close(); }
  MapCacheFile(const MapCacheFile&) = delete;
  MapCacheFile& operator=(const MapCacheFile&) = delete;

  // Reads the header and both tables and validates every block. On failure the stream stays
  // open; the caller closes it.
  bool Open(std::u16string_view path);
  void Close();
  bool IsOpen() const { return stream != nullptr; }
  const CacheBlockEntry* FindBlock(uint32_t squareId) const;
  bool Validate();

  FILE* stream = nullptr;
  uint64_t size = 0;
  uint32_t squareSize = 0;
  uint32_t blockTableOffset = 0;
  uint32_t blockSizeSum = 0;
  std::vector<CacheBlockEntry> blocks;  // sorted by square id
  std::vector<CachePair> pairs;         // sorted by key
  uint32_t pairValueSum = 0;
};

// A map whose squares come from a cache file instead of a map file.
class CachedMapFile : public MapFile {
 public:
  CachedMapFile();

  void Lock() override {}
  void Unlock() override {}
  bool Seek(uint64_t offset) override;
  size_t Read(void* buffer, size_t n) override;
  int64_t Tell() override;
  void LoadSquares(const std::vector<SquareIndexEntry>& list) override;
  bool IsCached() const override { return true; }
  uint64_t StreamSize() const override { return cache.size; }

  MapCacheFile cache;
};

}  // namespace nivalo
