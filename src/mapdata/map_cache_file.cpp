/*
 * Loads a cache of map squares and serves reads from it. Open reads the header, then the block
 * table and the pair table, sorts both and checks each block's framing against its table entry.
 * LoadSquares then looks squares up in the sorted block table and passes those it finds on for
 * loading. Validation, Seek and Read share one stream and its position, so a reader must seek
 * before relying on where it stands.
 */
#include "mapdata/map_cache_file.h"

#include <algorithm>
#include <cstring>

#include "mapdata/map_reader.h"
#include "platform/files.h"

namespace nivalo {

namespace {

// With an item size of 1, fread returns bytes, so a short read at the end of the file counts as
// failure.
bool ReadExactly(FILE* f, void* buffer, size_t n) { return std::fread(buffer, 1, n, f) == n; }

bool SeekTo(FILE* f, uint64_t offset) { return fseeko(f, off_t(offset), SEEK_SET) == 0; }

}  // namespace

bool MapCacheFile::Open(std::u16string_view path) {
  Close();
  // Nothing is ever written to a cache file, so it is opened for reading only: a cache on a
  // read-only medium still loads.
  stream = platform::OpenFile(path, platform::bound::kMap);
  if (!stream) return false;
  if (fseeko(stream, 0, SEEK_END) != 0) return false;
  off_t end = ftello(stream);
  if (end < 0) return false;
  size = uint64_t(end);

  uint8_t head[kCacheHeaderSize];
  if (!SeekTo(stream, 0) || !ReadExactly(stream, head, sizeof head)) return false;
  if (std::memcmp(head, "CNDM", 4) != 0 || ReadLe32(head + 4) != kCacheVersion) return false;
  uint32_t fileSquareSize = ReadLe32(head + 8);
  uint32_t tableOffset = ReadLe32(head + 12);
  uint32_t blockCount = ReadLe32(head + 16);
  uint32_t pairOffset = ReadLe32(head + 20);
  uint32_t pairCount = ReadLe32(head + 24);

  // Both tables must lie inside the file before anything is reserved for them.
  uint64_t tableEnd = uint64_t(tableOffset) + uint64_t(blockCount) * kCacheBlockRecordSize;
  // The sum is formed in 64 bits because offset and count come from the file; in 32 bits a large
  // count could wrap and pass this test.
  if (tableEnd > size) return false;
  if (!SeekTo(stream, tableOffset)) return false;
  blocks.clear();
  blocks.reserve(blockCount);
  blockSizeSum = 0;
  for (uint32_t i = 0; i < blockCount; ++i) {
    uint8_t rec[kCacheBlockRecordSize];
    if (!ReadExactly(stream, rec, sizeof rec)) return false;
    // The initialiser follows the field order of the entry, not that of the record: the word at
    // byte 8 comes first.
    CacheBlockEntry e{ReadLe32(rec + 8), ReadLe32(rec), ReadLe32(rec + 4), ReadLe32(rec + 12)};
    blocks.push_back(e);
    blockSizeSum += e.size;
  }
  // FindBlock does a binary search, so this order must match the comparison used there.
  std::sort(blocks.begin(), blocks.end(),
            [](const CacheBlockEntry& a, const CacheBlockEntry& b) { return a.squareId < b.squareId; });

  // The pair table must start exactly where the block table ended, which is why no seek precedes
  // the reads below.
  if (uint64_t(ftello(stream)) != pairOffset) return false;
  if (uint64_t(pairOffset) + uint64_t(pairCount) * kCachePairSize > size) return false;
  pairs.clear();
  pairs.reserve(pairCount);
  pairValueSum = 0;
  for (uint32_t i = 0; i < pairCount; ++i) {
    uint8_t rec[kCachePairSize];
    if (!ReadExactly(stream, rec, sizeof rec)) return false;
    pairs.push_back({ReadLe32(rec), ReadLe32(rec + 4)});
    pairValueSum += pairs.back().value;
  }
  std::sort(pairs.begin(), pairs.end(),
            [](const CachePair& a, const CachePair& b) { return a.key < b.key; });

  // This comes after both tables because it needs the blocks and the file size, and because it
  // moves the stream.
  if (!Validate()) return false;
  // These are set only once all checks have passed, so a failed Open does not change them.
  squareSize = fileSquareSize;
  blockTableOffset = tableOffset;
  return true;
}

// Open calls this first, so a stream or table entries left by an earlier attempt are dropped
// before a new file is read.
void MapCacheFile::Close() {
  if (stream) std::fclose(stream);
  stream = nullptr;
  size = 0;
  blocks.clear();
  blocks.shrink_to_fit();
  pairs.clear();
  pairs.shrink_to_fit();
}

const CacheBlockEntry* MapCacheFile::FindBlock(uint32_t squareId) const {
  auto it = std::lower_bound(blocks.begin(), blocks.end(), squareId,
                             [](const CacheBlockEntry& e, uint32_t id) { return e.squareId < id; });
  return it != blocks.end() && it->squareId == squareId ? &*it : nullptr;
}

bool MapCacheFile::Validate() {
  if (!stream) return false;
  for (const CacheBlockEntry& e : blocks) {
    // A block is a frame head, e.size bytes and a four-byte closing tag. An entry with offset 100
    // and size 50 has its tag at 150 + kCacheFrameSize.
    uint64_t trailer = uint64_t(e.offset) + kCacheFrameSize + e.size;
    if (trailer + 4 > size) return false;
    uint8_t frame[kCacheFrameSize + 4];
    if (!SeekTo(stream, e.offset) || !ReadExactly(stream, frame, sizeof frame)) return false;
    // Size and square id are stored in both the table and the frame; a mismatch means the entry
    // points at the wrong block, and one bad block rejects the whole file.
    if (std::memcmp(frame, "BBSD", 4) != 0 || ReadLe32(frame + 4) != e.size ||
        ReadLe32(frame + 8) != e.squareId || std::memcmp(frame + 16, "BLCK", 4) != 0)
      return false;
    uint8_t tag[4];
    if (!SeekTo(stream, trailer) || !ReadExactly(stream, tag, 4) || std::memcmp(tag, "EBSD", 4) != 0)
      return false;
  }
  return true;
}

CachedMapFile::CachedMapFile() {
  // The square index is never empty, so the index searches need no special case.
  index.push_back({0, 0});
}

// Offsets count from the start of the cache file, not from the start of a block.
bool CachedMapFile::Seek(uint64_t offset) {
  return cache.stream && SeekTo(cache.stream, offset);
}

size_t CachedMapFile::Read(void* buffer, size_t n) {
  if (!cache.stream || n == 0) return 0;
  return std::fread(buffer, 1, n, cache.stream);
}

int64_t CachedMapFile::Tell() {
  if (!cache.stream) return 0;
  return int64_t(ftello(cache.stream));
}

void CachedMapFile::LoadSquares(const std::vector<SquareIndexEntry>& list) {
  newSquares.clear();
  newSquares.reserve(list.size());
  for (const SquareIndexEntry& pair : list) {
    const CacheBlockEntry* block = cache.FindBlock(pair.squareId);
    // Squares the cache does not hold are skipped without an error.
    if (!block) continue;
    // A level above the unit level would shift packed points by a negative amount.
    if (block->Level() > kUnitLevel) continue;
    // The level is taken from each block before its square is loaded, since blocks in one cache
    // may differ in level.
    fileLevel = block->Level();
    LoadSquareInView(pair);
  }
}

}  // namespace nivalo
