// Route files: "RDAT", version 2, the node count, the offset of the first record (28) and 16
// zero bytes, then one 65-byte record per node, little-endian and without padding.
#include <cstdlib>
#include <cstring>

#include "mapdata/map_file.h"
#include "platform/files.h"
#include "routing/manual_route.h"

namespace nivalo {

namespace {

constexpr size_t kHeaderSize = 28;
constexpr uint16_t kVersion = 2;
constexpr int64_t kHalfCircle = int64_t(kUnitsPerCircle) / 2;
// Every route the file's count can hold is read.
static_assert(platform::bound::kRoute.bytes >=
              int64_t(kHeaderSize + ManualRoute::kMaxFileNodes * RouteNode::kRecordSize));

void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

void RouteNode::Write(uint8_t* r) const {
  Put32(r + 0, pointIndex);
  Put32(r + 4, legCount);
  for (int i = 0; i < 4; ++i) Put32(r + 8 + 4 * i, reserved[i]);
  Put32(r + 24, legState);
  Put32(r + 28, map ? map->fileId : 0xFFFFFFFFu);
  Put32(r + 32, endpointWords[3]);
  Put32(r + 36, uint32_t(position.x));
  Put32(r + 40, uint32_t(position.y));
  Put32(r + 44, position.value);
  for (int i = 0; i < 3; ++i) Put32(r + 48 + 4 * i, endpointWords[i]);
  r[60] = attached;
  uint32_t bits;
  std::memcpy(&bits, &length, 4);
  Put32(r + 61, bits);
}

void RouteNode::Read(const uint8_t* r) {
  pointIndex = Get32(r + 0);
  legCount = Get32(r + 4);
  for (int i = 0; i < 4; ++i) reserved[i] = Get32(r + 8 + 4 * i);
  legState = Get32(r + 24);
  endpointWords[3] = Get32(r + 32);
  position.x = int32_t(Get32(r + 36));
  position.y = int32_t(Get32(r + 40));
  position.value = Get32(r + 44);
  for (int i = 0; i < 3; ++i) endpointWords[i] = Get32(r + 48 + 4 * i);
  attached = r[60];
  const uint32_t bits = Get32(r + 61);
  std::memcpy(&length, &bits, 4);
}

bool ManualRoute::IsOnGlobe(MapPoint p) {
  return std::abs(int64_t(p.x)) <= kHalfCircle && std::abs(int64_t(p.y)) <= kHalfCircle / 2;
}

bool ManualRoute::PlaceOnGlobe(MapPoint* p) {
  if (std::abs(int64_t(p->y)) > kHalfCircle / 2) return false;
  if (std::abs(int64_t(p->x)) > kHalfCircle) {
    const int64_t circle = kUnitsPerCircle;
    p->x = int32_t(((int64_t(p->x) + kHalfCircle) % circle + circle) % circle - kHalfCircle);
  }
  return true;
}

bool ManualRoute::FileBytes(std::vector<uint8_t>* bytes) const {
  // The count field has 16 bits: a longer route would be stored with a wrong count.
  if (nodes.size() > kMaxFileNodes) return false;
  bytes->assign(kHeaderSize + nodes.size() * RouteNode::kRecordSize, 0);
  std::memcpy(bytes->data(), "RDAT", 4);
  Put16(&(*bytes)[4], kVersion);
  Put16(&(*bytes)[6], uint16_t(nodes.size()));
  Put32(&(*bytes)[8], uint32_t(kHeaderSize));
  for (size_t i = 0; i < nodes.size(); ++i)
    nodes[i].Write(&(*bytes)[kHeaderSize + i * RouteNode::kRecordSize]);
  return true;
}

bool ManualRoute::Save(std::u16string_view path) const {
  std::vector<uint8_t> bytes;
  return FileBytes(&bytes) && platform::WriteFileAtomically(path, bytes.data(), bytes.size());
}

bool ManualRoute::ParseFile(const uint8_t* data, size_t size, std::vector<RouteNode>& out) {
  if (!data || size < kHeaderSize || std::memcmp(data, "RDAT", 4) != 0 ||
      Get16(data + 4) != kVersion)
    return false;
  // The records follow the header directly, whatever the offset field says.
  const uint16_t count = Get16(data + 6);
  // A route of one point (its start, before the first leg) is saved like any other; a file of
  // no nodes is an empty route.
  if ((size - kHeaderSize) / RouteNode::kRecordSize < count) return false;
  std::vector<RouteNode> nodes(count);
  for (size_t i = 0; i < count; ++i) {
    RouteNode& node = nodes[i];
    node.Read(data + kHeaderSize + i * RouteNode::kRecordSize);
    // A position off the globe is damage; the route would be laid out through it.
    if (!IsOnGlobe({node.position.x, node.position.y})) return false;
  }
  out = std::move(nodes);
  return true;
}

bool ManualRoute::Load(std::u16string_view path) {
  std::vector<uint8_t> bytes;
  return platform::ReadWholeFile(path, bytes, platform::bound::kRoute) && LoadBytes(bytes);
}

bool ManualRoute::LoadBytes(const std::vector<uint8_t>& file) {
  std::vector<RouteNode> loaded;
  if (!ParseFile(file.data(), file.size(), loaded)) return false;
  nodes = std::move(loaded);
  selectedNode = -1;
  return true;
}

}  // namespace nivalo
