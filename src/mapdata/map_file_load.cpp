// Reading a map file's header, character table and index blocks, and the border-link readers.
#include <cmath>
#include <cstring>

#include "app/text_util.h"
#include "app/tracer.h"
#include "mapdata/map_file.h"
#include "mapdata/map_reader.h"
#include "mapdata/map_errors.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"

namespace nivalo {

bool ReadMapFile(std::u16string_view path, const MapLoadOptions& options, MapFileContents& out) {
  out = MapFileContents{};
  TracerPrintf(1, "Loading map: %s\n", WideToNarrow(path).c_str());
  auto handle = std::make_unique<MapFileHandle>();
  if (!handle->Open(path)) return false;
  MapFile reader(handle.get());  // reads the file-level structures through the same stream
  MapStreamReader r(reader, 0);
  uint8_t header[kNdmHeaderSize];
  if (!r.Bytes(header, sizeof header) || std::memcmp(header, "NDM\x1a", 4) != 0) return false;

  TracerWrite(2, " - Reading char table\n");
  out.fileId = ReadLe32(header + 4);
  uint32_t blockCount = ReadLe32(header + 444);
  uint32_t firstBlock = ReadLe32(header + 448);
  uint32_t charTable = ReadLe32(header + 452);
  uint8_t charHead[8];
  if (r.SeekTo(charTable) && r.Bytes(charHead, sizeof charHead)) {
    uint16_t length = ReadLe16(charHead + 4);
    std::vector<uint8_t> text(length);
    if (r.Bytes(text.data(), length)) {
      for (size_t i = 0; i + 1 < length; i += 2) {
        char16_t c = char16_t(text[i] | (text[i + 1] << 8));
        if (c == 0) break;
        out.charset.push_back(c);
      }
    }
  }

  TracerWrite(2, " - Reading Indexes\n");
  auto wrongBlock = [&]() {
    TracerWrite(2, " - Wrong index block position\n");
    ShowMapError(MapError::kIndexBlockPosition, path);
  };
  bool stop = !r.SeekTo(firstBlock);
  if (stop && blockCount > 0) wrongBlock();
  // Only a file whose first index block is unreadable is closed and left unrecorded; any other
  // file is recorded, maps or not, so that its id counts in the map set's identity.
  bool closed = stop && blockCount > 0;
  for (uint32_t b = 0; b < blockCount && !stop; ++b) {
    auto map = std::make_unique<MapFile>(handle.get());
    map->SetName(path);
    map->squareAge = uint32_t(std::abs(int64_t(options.squareAge)));
    map->graph.SetRoutingParams(options.routing);
    uint8_t block[kIndexBlockSize];
    if (!r.Bytes(block, sizeof block) || std::memcmp(block, "BIDX", 4) != 0) {
      wrongBlock();
      closed = b == 0;
      break;
    }
    uint8_t level = block[5];
    uint32_t n = ReadLe32(block + 8);
    uint32_t size = ReadLe32(block + 12);
    // The records must lie in the file, or nothing after them can be found.
    if (uint64_t(n) * kSquareRecordSize > r.remaining()) {
      wrongBlock();
      closed = b == 0;
      break;
    }
    const float d = float(size) * kDegreesPerArcSecond;
    // A square wider than 720 degrees: the map is discarded without a word, and the next block
    // is read behind this one's records.
    if (size != 0 && int(360.0f / d + 0.5f) == 0) {
      r.Skip(uint64_t(n) * kSquareRecordSize);
      continue;
    }
    // A level beyond full resolution or a square size that is no whole part of the circle
    // cannot be mapped: the map is refused, its records skipped, and the next block read.
    if (level > kMaxLevel || size == 0 || kArcSecondsPerCircle % size != 0) {
      wrongBlock();
      r.Skip(uint64_t(n) * kSquareRecordSize);
      continue;
    }
    map->SetSquareSize(size);
    map->mapByte = block[4];
    map->fileLevel = level;
    map->routingOffset = ReadLe32(block + 16);
    map->CopyIndexHeader(block);
    map->firstRecordOffset = uint32_t(r.position());
    map->recordCount = n;
    map->SetIndexMode(options.indexMode);
    if (options.indexMode == 1) {
      r.Skip(uint64_t(n) * kSquareRecordSize);
    } else {
      map->index.reserve(n);
      for (uint32_t i = 0; i < n; ++i) {
        uint32_t id, offset;
        if (!r.U32(id) || !r.U32(offset)) break;
        map->index.push_back({id, offset});
      }
    }
    map->squareBounds = {int32_t(ReadLe32(block + 24)), int32_t(ReadLe32(block + 28)),
                         int32_t(ReadLe32(block + 32)), int32_t(ReadLe32(block + 36))};
    const RectI& sb = map->squareBounds;
    map->SetDegreeBounds({float(sb.x0) * d, float(sb.y0) * d, float(int64_t(sb.x1) + 1) * d,
                          float(int64_t(sb.y1) + 1) * d});
    map->unitBounds = DegreeRectToCells(map->degreeBounds, kUnitLevel);
    out.maps.push_back(std::move(map));
  }
  if (closed) return true;
  out.handle = std::move(handle);
  return true;
}

// ---- border links ----------------------------------------------------------------------------------

namespace {

bool ReadBrifHeader(MapFile& map, uint8_t header[kBrifHeaderSize]) {
  MapStreamReader r(map, map.routingOffset);
  return r.Bytes(header, kBrifHeaderSize) && std::memcmp(header, "BRIF", 4) == 0;
}

}  // namespace

bool MapFile::BeginReadAdjNodes() {
  Lock();
  adjNodesRemaining = 0;
  uint8_t h[kBrifHeaderSize];
  if (ReadBrifHeader(*this, h)) {
    uint32_t records = ReadLe32(h + 36);
    uint64_t start = uint64_t(routingOffset) + kBrifHeaderSize + ReadLe32(h + 4);
    // Each record takes at least its id and count.
    if (records != 0 && start <= StreamSize() && uint64_t(records) * 6 <= StreamSize() - start) {
      adjNodesPosition_ = start;
      adjNodesRemaining = records;
      return true;  // the lock stays held until the last record
    }
  }
  Unlock();
  return false;
}

bool MapFile::ReadNextAdjNode(uint32_t* nodeId, std::vector<AdjNodeLink>* links) {
  if (adjNodesRemaining == 0) return false;
  MapStreamReader r(*this, adjNodesPosition_);
  uint32_t id;
  uint16_t n;
  bool ok = r.U32(id) && r.U16(n) && uint64_t(n) * 12 <= r.remaining();
  if (ok) {
    if (links) links->clear();
    for (uint16_t i = 0; i < n && ok; ++i) {
      AdjNodeLink l;
      ok = r.U32(l.first) && r.U32(l.otherNode) && r.U32(l.cost);
      if (ok && links) links->push_back(l);
    }
  }
  if (!ok) {
    AbortReadAdjNodes();
    return false;
  }
  if (nodeId) *nodeId = id;
  adjNodesPosition_ = r.position();
  if (--adjNodesRemaining == 0) Unlock();
  return true;
}

void MapFile::AbortReadAdjNodes() {
  if (adjNodesRemaining == 0) return;
  adjNodesRemaining = 0;
  Unlock();
}

bool MapFile::ReadAllAdjNodes(std::vector<std::pair<uint32_t, std::vector<AdjNodeLink>>>* out) {
  if (out) out->clear();
  if (!BeginReadAdjNodes()) return false;
  uint32_t id;
  std::vector<AdjNodeLink> links;
  while (adjNodesRemaining > 0) {
    if (!ReadNextAdjNode(&id, &links)) return false;  // released the lock
    if (out) out->push_back({id, links});
  }
  return true;
}

uint32_t MapFile::GetBrifWord40() {
  MapLock lock(*this);
  uint8_t h[kBrifHeaderSize];
  return ReadBrifHeader(*this, h) ? ReadLe32(h + 40) : 0;
}

}  // namespace nivalo
