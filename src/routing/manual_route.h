// The route the user lays out point by point: an ordered list of nodes, the start and end
// endpoints of the leg being computed, and one point polyline made of the legs between
// consecutive nodes (road paths where the search found one, straight lines elsewhere).
//
// Invariants: consecutive legs share their end points (the next node's point index is point index
// + leg count - 1 of the node before it); the points are exactly the concatenation of the legs;
// the selected node is -1 or a valid index.
//
// Route files ("RDAT", version 2; lastroute.idx is one) keep the nodes only: a 28-byte header
// and one 65-byte record per node, little-endian. The points are rebuilt from the node
// positions after loading.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "routing/route.h"
#include "routing/route_endpoint.h"

namespace nivalo {

class MapFile;

// The (road id, node id) pairs a leg's path uses inside one map.
struct LegRoads {
  MapFile* map = nullptr;
  std::vector<RoadNode> pairs;
};

struct RouteNode {
  static constexpr size_t kRecordSize = 65;

  // Writes the node's file record (the map given by its file id, -1 without a map).
  void Write(uint8_t* record) const;
  // Reads a file record; the map file id is dropped and the node's map kept.
  void Read(const uint8_t* record);

  uint32_t pointIndex = 0;  // the node's own point: the first of the leg that leaves it
  uint32_t legCount = 0;    // points of that leg, both ends; 2 straight; 0 for the last node
  uint32_t reserved[4] = {};
  uint32_t legState = 0;  // 1 the leg follows roads, 0 straight line
  MapFile* map = nullptr;
  ValuePoint position;
  uint32_t endpointWords[4] = {};
  uint8_t attached = 0;  // the node's endpoint had candidate roads
  float length = 0;      // m, of the leg arriving here
  std::vector<LegRoads> legRoads;  // of the leg leaving the node
};

class ManualRoute : public Route {
 public:
  static constexpr const char16_t* kDefaultName = u"Маршрут";
  static constexpr uint32_t kMaxFileNodes = 0xFFFF;

  ManualRoute();

  void Clear() override;
  void ComputeManoeuvres() override;

  void Start(const char16_t* routeName);
  void AppendNode(RouteNode node, const RoutePointArray& path);
  void PrependNode(const RouteNode& node, const RoutePointArray& path);
  // Rerouting: the legs passed by a car on the segment ending at `currentIndex` give way to the
  // leg from its position.
  void ReplacePassedLegs(uint32_t currentIndex, const RouteNode& node, const RoutePointArray& path);
  void RemoveNode();
  void RemoveFirstNode();
  void DeleteSelectedNode(const std::vector<LegRoads>& roads, const RoutePointArray& path);
  void SelectNode(uint32_t index);

  // The leg of a car on the segment ending at point `currentIndex`, and the node it leads to.
  bool CurrentLegIndex(uint32_t currentIndex, uint32_t* index) const;
  bool NextNodePosition(uint32_t currentIndex, int32_t* x, int32_t* y) const;
  bool SkipsViaPoint(uint32_t from, uint32_t to) const override;
  bool LegsContainPoint(RoadNode pair, const MapFile* map) const;
  bool TouchesEndpoint(const RouteEndpoint& endpoint) const;
  bool EndpointsInSameBlock() const;
  bool EndpointsAttached() const;
  void NodePositions(ValuePointArray& out) const;
  void NodePositionsToVector(std::vector<ValuePoint>& out) const;
  bool FindNearestNode(MapPoint tap, uint32_t* index, ValuePoint* position) const;

  // Road pieces of the endpoints around the points: the start's in front, the end's behind.
  void AddEndpointPieces(RoutePointArray& target);
  void AddStartPiece(RoutePointArray& target, const RouteEndpoint* endpoint = nullptr);
  void AddEndPiece(RoutePointArray& target, const RouteEndpoint* endpoint = nullptr);

  // Brings a point that is to become a node onto the globe as the route file keeps it: x is
  // wrapped into -2^25 .. 2^25 (a view moved past 180 degrees shows the same place); false when
  // y lies beyond a pole, where no place is.
  static bool PlaceOnGlobe(MapPoint* point);
  static bool IsOnGlobe(MapPoint point);

  // False when the route has more nodes than a file can count or any step of the write fails;
  // the file is replaced only by a complete new one.
  bool Save(std::u16string_view path) const;
  // The bytes Save writes; false when the route has more nodes than a file can count.
  bool FileBytes(std::vector<uint8_t>* bytes) const;
  // False for a missing, foreign or damaged file, or one of fewer than two nodes; the nodes are
  // then left as they were.
  bool Load(std::u16string_view path);
  // The same for a route file's bytes.
  bool LoadBytes(const std::vector<uint8_t>& file);
  // The node records of a route file's bytes.
  static bool ParseFile(const uint8_t* data, size_t size, std::vector<RouteNode>& nodes);

  int32_t selectedNode = -1;
  std::vector<RouteNode> nodes;
  RouteEndpoint startEndpoint;
  RouteEndpoint endEndpoint;

 private:
  RoutePoint PointAt(const ValuePoint& position) const;
  void ShiftPointIndexes(size_t firstNode, int64_t shift);
};

}  // namespace nivalo
