/*
 * Finds a square's block in a map file, through an index in memory or by a binary search in the
 * file itself, and turns its packed records into a Square of polylines, POIs and polygons.
 * LoadSquareById goes through FindSquare to ReadBlock. Maps of one file share the stream and its
 * position, so a seek and the reads that rely on it must run under one MapLock. Maps keep the
 * handle as a plain pointer, so it must outlive their use of it. The records that hit tests and
 * road searches fill are reset here too.
 */
#include "mapdata/map_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/paths.h"
#include "app/tracer.h"
#include "mapdata/map_reader.h"
#include "platform/files.h"
#include "mapdata/map_errors.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"

namespace nivalo {

// ---- MapFileHandle / MapLock -------------------------------------------------------------------

bool MapFileHandle::Open(std::u16string_view path) {
  // Close clears the stored path, so the argument must not be a view of this handle's own path.
  // The lock is made last, and a failed open leaves neither stream nor lock.
  Close();
  stream = platform::OpenFile(path, platform::bound::kMap);
  if (!stream) return false;
  if (fseeko(stream, 0, SEEK_END) != 0) {
    Close();
    return false;
  }
  off_t end = ftello(stream);
  // An error or an empty file gives size 0, and SearchIndexInFile then refuses each record as
  // lying past the end.
  size = end > 0 ? uint64_t(end) : 0;
  fseeko(stream, 0, SEEK_SET);
  this->path = path;
  lock = std::make_unique<platform::CriticalSection>();
  return true;
}

void MapFileHandle::Close() {
  if (stream) fclose(stream);
  stream = nullptr;
  path.clear();
  lock.reset();
  size = 0;
}

MapLock::MapLock(MapFile& map) : map_(map) { map_.Lock(); }
MapLock::~MapLock() { map_.Unlock(); }

// ---- MapObjectInfo / NearestRoadQuery ----------------------------------------------------------

void SetWideText(std::optional<std::u16string>& text, const char16_t* value) {
  // The copy is complete before the old text goes, so value may point into text itself.
  if (value) text = std::u16string(value);
  else text.reset();
}

void MapObjectInfo::Init() {
  *this = MapObjectInfo{};
}

void MapObjectInfo::Reset() {
  // The accepted type range and the point stay as they are; Init puts these back to their defaults
  // too.
  name.reset();
  secondText.reset();
  id = 0xFFFFFFFFu;
  type = -1;
  object = nullptr;
  map = nullptr;
  roadId = 0;
  distance = -1.0f;
  flag = 0;
  nameChanged = 0;
}

void MapObjectInfo::Set(const char16_t* newName, const char16_t* second, const uint32_t* newId) {
  // Two absent names count as equal. An equal name leaves nameChanged alone, so a 1 set earlier
  // stays until Reset or Init clears it.
  bool same = (!newName && !name) || (newName && name && *name == newName);
  if (!same) {
    SetWideText(name, newName);
    nameChanged = 1;
  }
  SetWideText(secondText, second);
  // A null id keeps the old one, while a null second text clears the stored text.
  if (newId) id = *newId;
}

namespace {

// The entries must stand in the order of SlotIndex and kSlotKinds, since one index serves all
// three. A missing entry would still compile and leave a null member pointer at the end.
constexpr MapObjectInfo ObjectHitList::*kSlotMembers[ObjectHitList::kSlotCount] = {
    &ObjectHitList::polyline,   &ObjectHitList::poi,     &ObjectHitList::polygonExtra,
    &ObjectHitList::polygon,    &ObjectHitList::node,    &ObjectHitList::trackRoute,
    &ObjectHitList::waypoint,   &ObjectHitList::spare,   &ObjectHitList::peer};

}  // namespace

ObjectHitList::ObjectHitList() { ResetOrder(); }

MapObjectInfo& ObjectHitList::Slot(size_t index) { return this->*kSlotMembers[index]; }

const MapObjectInfo& ObjectHitList::Slot(size_t index) const {
  return this->*kSlotMembers[index];
}

size_t ObjectHitList::IndexOf(const MapObjectInfo* slot) const {
  // Only addresses are compared, so null or a slot of another record is simply not found.
  for (size_t i = 0; i < kSlotCount; ++i)
    if (slot == &Slot(i)) return i;
  return kSlotCount;
}

uint8_t ObjectHitList::KindOf(const MapObjectInfo* slot) const {
  const size_t i = IndexOf(slot);
  return i < kSlotCount ? kSlotKinds[i] : 0;
}

void ObjectHitList::ResetOrder() {
  for (size_t i = 0; i < kSlotCount; ++i) order[i] = &Slot(i);
}

void NearestRoadQuery::Init() { *this = NearestRoadQuery{}; }

// The counters and the type range survive this; Init resets them as well.
void NearestRoadQuery::Clear() {
  streetName.clear();
  found.clear();
  bestDistance[0] = bestDistance[1] = 0x7FFFFFFF;
  bestIndex[0] = bestIndex[1] = -1;
}

void NearestRoadQuery::Free() {
  streetName = std::u16string();
  found = RoadCandidateList();
}

// ---- MapFile basics ----------------------------------------------------------------------------

MapFile::MapFile(MapFileHandle* handle) : handle_(handle) {}
MapFile::MapFile() = default;

MapFile::~MapFile() {
  // A border-link read still under way holds the file's lock, so it is ended first. Virtual calls
  // made from here reach MapFile's own versions, no longer those of a derived class.
  AbortReadAdjNodes();
  UnloadSquares();
}

void MapFile::Lock() {
  // Without an opened handle this does nothing. The section is recursive, so ReadBlock may be
  // called by a thread that already holds it.
  if (handle_ && handle_->lock) handle_->lock->lock();
}

void MapFile::Unlock() {
  if (handle_ && handle_->lock) handle_->lock->unlock();
}

bool MapFile::Seek(uint64_t offset) {
  if (!handle_ || !handle_->stream) return false;
  // A seek past the end can succeed, so a position has to be compared with StreamSize, as
  // SearchIndexInFile does.
  return fseeko(handle_->stream, off_t(offset), SEEK_SET) == 0;
}

size_t MapFile::Read(void* buffer, size_t n) {
  if (!handle_ || !handle_->stream || n == 0) return 0;
  return fread(buffer, 1, n, handle_->stream);
}

int64_t MapFile::Tell() {
  // The stream's error mark is not cleared by a seek, so after a read error this keeps giving -1.
  if (!handle_ || !handle_->stream || ferror(handle_->stream)) return -1;
  return int64_t(ftello(handle_->stream));
}

uint64_t MapFile::StreamSize() const { return handle_ ? handle_->size : 0; }

MapPoint MapFile::ReadPoint() {
  // Bytes 81 05 (hex) give (1 << 8) | 5 = 261, and two bytes reach at most 32767. A failed read
  // gives 0, which the caller cannot tell from a real 0.
  auto one = [&]() -> int32_t {
    uint8_t b = 0, c = 0;
    if (Read(&b, 1) != 1) return 0;
    if (b < 0x80) return b;
    if (Read(&c, 1) != 1) return 0;
    return ((b & 0x7F) << 8) | c;
  };
  int32_t x = one();
  int32_t y = one();
  return {x, y};
}

MapPoint ReadPackedPointFromFile(FILE* f) {
  auto one = [&]() -> int32_t {
    int b = fgetc(f);
    if (b == EOF) return 0;
    if (b < 0x80) return b;
    int c = fgetc(f);
    if (c == EOF) return 0;
    return ((b & 0x7F) << 8) | c;
  };
  // x must be read before y, so each gets its own statement.
  int32_t x = one();
  int32_t y = one();
  return {x, y};
}

void MapFile::CopyIndexHeader(const uint8_t block[kIndexBlockSize]) {
  std::memcpy(indexBlock, block, kIndexBlockSize);
}

void MapFile::SetName(std::u16string_view path) {
  // The view need not end in a zero, so the search for the file name runs on a copy, which must
  // live until name is assigned.
  std::u16string p(path);
  const char16_t* n = FindFileName(p.c_str());
  name = n ? n : p;
}

bool MapFile::SetSquareSize(uint32_t size) {
  // The size must divide the circle so that a row holds a whole number of squares. Zero is tested
  // first because the remainder would divide by it. A size refused here leaves the fields
  // unchanged.
  if (size == 0 || kArcSecondsPerCircle % size != 0) return false;
  squareSize = size;
  squaresPerRow = kArcSecondsPerCircle / size;
  degreesPerSquare = float(size) * kDegreesPerArcSecond;
  return grid.SetSquareSize(size);
}

bool MapFile::GetAddressSection(uint32_t* offset) const {
  uint32_t v = ReadLe32(indexBlock + 20);
  // The offset is written even when there is no section; it is then the marker kNoAddressSection,
  // so the result must be checked.
  if (offset) *offset = v;
  return v != kNoAddressSection;
}

bool MapFile::GetAddressSectionEnd(uint32_t* offset) const {
  uint32_t v = ReadLe32(indexBlock + 20);
  if (v == kNoAddressSection) return false;
  if (offset) *offset = v + 4;
  return true;
}

RectF MapFile::SquareRectToDegrees(const RectI& c) const {
  // The qualifier is needed: the member of the same name hides the free function.
  return nivalo::SquareRectToDegrees(c, degreesPerSquare);
}
RectI MapFile::SquareRectToUnits(const RectI& c) const {
  return nivalo::SquareRectToUnits(c, squaresPerRow);
}
RectI MapFile::SquareBounds(uint32_t id) const {
  return nivalo::SquareBounds(id, squaresPerRow, degreesPerSquare);
}

bool LessByMapId(const MapFile* a, const MapFile* b) {
  // Null maps sort last. The unset graph index -1 becomes the largest unsigned value, so such maps
  // come after the numbered ones but before null.
  if (a == b || !a) return false;
  if (!b) return true;
  return uint32_t(a->GetGraphIndex()) < uint32_t(b->GetGraphIndex());
}

// ---- index ----------------------------------------------------------------------------------------

bool MapFile::FindSquare(uint32_t squareId, SquareIndexEntry* out) {
  SquareIndexEntry e;
  if (indexMode == 0) {
    auto it = std::lower_bound(index.begin(), index.end(), squareId,
                               [](const SquareIndexEntry& a, uint32_t id) {
                                 // The index is sorted by id as a signed number; an unsigned
                                 // comparison would miss ids with the top bit set.
                                 return int32_t(a.squareId) < int32_t(id);
                               });
    if (it == index.end() || it->squareId != squareId) return false;
    e = *it;
  } else if (indexMode == 1) {
    // The search gives the first record not below the id, which may belong to another square,
    // hence the second test.
    if (!SearchIndexInFile(0, recordCount, squareId, &e) || e.squareId != squareId) return false;
  } else {
    return false;
  }
  if (out) *out = e;
  return true;
}

bool MapFile::SearchIndexInFile(uint32_t first, uint32_t last, uint32_t squareId,
                                SquareIndexEntry* out) {
  if (first >= last || last - first > recordCount) return false;
  // Held for the whole search, so that no other map of the file moves the stream between a seek
  // and its read.
  MapLock lock(*this);
  auto readRecord = [&](uint32_t i, SquareIndexEntry& e) {
    uint8_t b[kSquareRecordSize];
    uint64_t pos = uint64_t(firstRecordOffset) + uint64_t(i) * kSquareRecordSize;
    if (pos + kSquareRecordSize > StreamSize() || !Seek(pos) || Read(b, sizeof b) != sizeof b)
      return false;
    e = {ReadLe32(b), ReadLe32(b + 4)};
    return true;
  };
  // Finds the first id not below squareId. With ids 10, 20, 30, 40 and 25 wanted, record 2 (30)
  // halves n to 2, record 1 (20) moves first to 2 and n to 0, and record 2 is returned.
  uint32_t n = last - first;
  while (n > 0) {
    uint32_t half = n / 2;
    SquareIndexEntry e;
    if (!readRecord(first + half, e)) return false;
    // Ids compare as signed numbers, as the writer sorts them (a difference of two ids would
    // not be a consistent order for ids more than 2^31 apart).
    if (int32_t(e.squareId) < int32_t(squareId)) {
      first += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  // A key beyond the last record: the reader would look behind the index; nothing matches.
  if (first >= recordCount) return false;
  SquareIndexEntry e;
  if (!readRecord(first, e)) return false;
  if (out) *out = e;
  return true;
}

Square* MapFile::LoadSquareById(uint32_t squareId, uint8_t mask) {
  if (indexMode == 0 && index.empty()) return nullptr;
  SquareIndexEntry e;
  if (!FindSquare(squareId, &e)) return nullptr;
  // The caller owns the returned square, which is not added to loadedSquares here.
  return ReadBlock(&e, mask);
}

// ---- square blocks -------------------------------------------------------------------------------

namespace {

// Reads `n` packed points into level-26 units and grows the bounds.
bool ReadPoints(MapStreamReader& r, uint32_t n, MapPoint base, int shift, PointArray& pts,
                RectI* bounds) {
  // Each packed point takes at least two bytes.
  if (uint64_t(n) * 2 > r.remaining()) return false;
  // The check above keeps a damaged count from sizing a huge array.
  pts.SetCount(n);
  for (uint32_t i = 0; i < n; ++i) {
    uint16_t px, py;
    if (!r.Packed(px) || !r.Packed(py)) return false;
    MapPoint p = UnpackPoint(px, py, base, shift);
    pts[i] = p;
    if (bounds) {
      // The first point starts the bounds; otherwise the rectangle's old values would be counted
      // in. With no points the bounds stay untouched.
      if (i == 0) *bounds = {p.x, p.y, p.x, p.y};
      else RectExtend(*bounds, p);
    }
  }
  return true;
}

bool ReadName(MapStreamReader& r, uint8_t length, MapObject& obj) {
  if (length == 0) return true;
  uint8_t bytes[256];
  if (!r.Bytes(bytes, length)) return false;
  char16_t text[128];
  // An odd last byte is read but dropped: length 7 gives 3 units. The largest length, 255, gives
  // 127, which fits the buffer.
  size_t units = length / 2;
  for (size_t i = 0; i < units; ++i) text[i] = char16_t(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  obj.SetName(text, units);
  return true;
}

struct RecordHead {
  uint8_t flags = 0, nameLength = 0;
  uint16_t type = 0, count = 0;
};

bool ReadHead(MapStreamReader& r, RecordHead& h) {
  // The fields are read in file order, 6 bytes in all, which is kRecordHeadSize.
  return r.U8(h.flags) && r.U8(h.nameLength) && r.U16(h.type) && r.U16(h.count);
}

}  // namespace

Square* MapFile::ReadBlock(const SquareIndexEntry* entry, uint8_t mask) {
  if (!entry) return nullptr;
  MapLock lock(*this);
  TracerPrintf(0, "Read Square %d, type %d\n", int(entry->squareId), int(mask));
  uint64_t start = entry->blockOffset;
  // Offset 0 stands for the stream's current position. If that is unknown, the end of the stream
  // is taken, where no block head can be read.
  if (start == 0) {
    int64_t t = Tell();
    start = t < 0 ? StreamSize() : uint64_t(t);
  }
  MapStreamReader r(*this, start);
  uint8_t head[kBlockHeadSize];
  if (!r.Bytes(head, sizeof head) || std::memcmp(head, "BLCK", 4) != 0) {
    ShowMapError(MapError::kBlockPosition, FilePath());
    return nullptr;
  }
  uint32_t poiCount = ReadLe32(head + 4);
  uint32_t lineCount = ReadLe32(head + 8);
  uint32_t polygonCount = ReadLe32(head + 12);
  MapPoint base{int32_t(ReadLe32(head + 20)), int32_t(ReadLe32(head + 24))};
  // The number of levels between the file's points and the level-26 units; a level 22 file gives
  // 4.
  int shift = kUnitLevel - fileLevel;

  auto sq = std::make_unique<Square>();
  sq->typeMask = mask;
  sq->squareId = entry->squareId;
  sq->owner = this;
  sq->blockOffset = entry->blockOffset;
  // A record takes at least its head; larger counts cannot be in the file.
  auto reservable = [&](uint32_t count) {
    uint64_t fit = r.remaining() / kRecordHeadSize;
    // This only limits the memory set aside: with 6000 bytes left, at most 1000 records are
    // reserved for. The loops still run to the stored count and fail at the first short read.
    return int32_t(std::min<uint64_t>({count, fit, 1u << 20}));
  };
  sq->polylines.Reserve(reservable(lineCount));

  auto bad = [&](MapError e) {
    ShowMapError(e, FilePath());
    return nullptr;
  };
  // Records carry no length, so each field must be consumed in file order to reach the next
  // record. Polylines come first and are read whatever the mask.
  for (uint32_t i = 0; i < lineCount; ++i) {
    RecordHead h;
    if (!ReadHead(r, h) || (h.flags & kRecordKindMask) != kRecordPolyline)
      return bad(MapError::kPolylineData);
    auto line = std::make_unique<MapPolyline>();
    line->type = h.type;
    if (!ReadPoints(r, h.count, base, shift, line->points, &line->bounds))
      return bad(MapError::kPolylineData);
    if (h.flags & kRecordHasValues) {
      if (uint64_t(h.count) * 4 > r.remaining()) return bad(MapError::kPolylineData);
      line->values.resize(h.count);
      for (auto& v : line->values)
        if (!r.I32(v)) return bad(MapError::kPolylineData);
      // The run table is built from the values, so they must all be read before it.
      line->BuildRunTable();
    }
    if (!ReadName(r, h.nameLength, *line)) return bad(MapError::kPolylineData);
    if (h.flags & kRecordHasLinks) {
      uint32_t k;
      if (!r.U32(line->roadId) || !r.U32(k)) return bad(MapError::kPolylineData);
      // A polyline cannot have more links than points. Each link takes 8 bytes: 2 for the point
      // index, 4 for the node id, 2 for the extra word.
      bool invalid = k > h.count;
      if (!invalid) {
        if (uint64_t(k) * 8 > r.remaining()) return bad(MapError::kPolylineData);
        line->links.resize(k);
        for (NodeLink& l : line->links) {
          // A point index beyond the polyline is kept as read: every user of a link checks it
          // (a link point out of range stands for the polyline's first point).
          if (!r.U16(l.pointIndex) || !r.U32(l.nodeId) || !r.U16(l.extra))
            return bad(MapError::kPolylineData);
        }
      }
      // After a bad link count the next record cannot be located, so reading stops without a
      // message box. The square is returned with the polylines before this one, and without POIs
      // or polygons.
      if (invalid) {
        TracerWrite(1, "ReadBlock:\tinvalid polyline data\n");
        sq->inView = 1;
        return sq.release();
      }
    }
    // This list only borrows the pointer, which must be taken before release empties line.
    if (!line->values.empty()) sq->polylinesWithValues.push_back(line.get());
    sq->polylines.Append(line.release());
  }
  // Either bit loads both POIs and polygons; kMaskPolylines alone skips them.
  if ((mask & 6) != 0) {
    sq->pois.Reserve(reservable(poiCount));
    for (uint32_t i = 0; i < poiCount; ++i) {
      RecordHead h;
      if (!ReadHead(r, h) || (h.flags & kRecordKindMask) != kRecordPoi)
        return bad(MapError::kPoiData);
      auto poi = std::make_unique<MapPoi>();
      poi->type = h.type;
      // A POI has exactly one point; the count in its head is not used.
      if (!ReadPoints(r, 1, base, shift, poi->points, nullptr) || !ReadName(r, h.nameLength, *poi))
        return bad(MapError::kPoiData);
      sq->pois.Append(poi.release());
    }
    for (uint32_t i = 0; i < polygonCount; ++i) {
      RecordHead h;
      if (!ReadHead(r, h) || (h.flags & kRecordKindMask) != kRecordPolygon)
        return bad(MapError::kPolygonData);
      auto poly = std::make_unique<MapPolygon>();
      poly->type = h.type;
      // A polygon's extra word stands before its points, whereas a polyline's values follow them.
      if ((h.flags & kRecordHasValues) && !r.I16(poly->extra))
        return bad(MapError::kPolygonData);
      if (!ReadPoints(r, h.count, base, shift, poly->points, &poly->bounds) ||
          !ReadName(r, h.nameLength, *poly))
        return bad(MapError::kPolygonData);
      // The same flag that announced the extra word chooses the list.
      if (h.flags & kRecordHasValues) sq->polygonsExtra.Append(poly.release());
      else sq->polygons.Append(poly.release());
    }
  }
  sq->inView = 1;
  return sq.release();
}

}  // namespace nivalo
