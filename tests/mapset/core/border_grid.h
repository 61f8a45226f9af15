// Street-grid maps written with ndmwrite that meet at shared border columns:
//
//   A (file 11)        B (file 12)        C (file 13)
//   o--o--o--#   ==   #--o--o--#   ==   #--o--o--o
//   |  |  |  |        |  |  |  |        |  |  |  |      # border node, == same spot
//   o--o--o--#   ==   #--o--o--#   ==   #--o--o--o
//
// Each map is a 4 x 3 grid of 100-cost blocks; its border links carry the grid distance between
// its border nodes, so a cross-map route costs the grid distance across the merged grid.
#pragma once
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ndmwrite/ndm_writer.h"
#include "ndmwrite/synthetic.h"

namespace nivalo::setfix {

constexpr int kColumns = 4, kRows = 3;
constexpr int32_t kSpacing = 160;
constexpr uint32_t kBlockCost = 100;
constexpr uint32_t kSquareSize = 36;
constexpr int32_t kOriginX = 7009148 + 80, kOriginY = 10383233 + 80;

struct GridMap {
  uint32_t fileId = 0;
  int offset = 0;                // in grid columns from map A
  std::vector<int> borderColumns;
  uint32_t squareSize = kSquareSize;
  bool strayBorderNode = false;  // a border node with no counterpart anywhere
};

inline MapPoint NodePoint(int globalColumn, int row) {
  return {kOriginX + globalColumn * kSpacing, kOriginY + row * kSpacing};
}

inline ndm::FileSpec GridFile(const GridMap& g) {
  ndm::GridOptions o;
  o.originX = kOriginX + g.offset * kSpacing;
  o.originY = kOriginY;
  o.spacing = kSpacing;
  o.squareSize = g.squareSize;
  ndm::FileSpec spec = ndm::SyntheticGrid(kColumns, kRows, o);
  spec.fileId = g.fileId;
  // Streets of a road type, so that points can be attached to them.
  for (auto& [cell, square] : spec.maps[0].squares)
    for (auto& line : square.polylines) line.type = 4;
  ndm::Routing& r = spec.maps[0].routing;
  struct B {
    uint32_t id;
    int c, r;
  };
  std::vector<B> border;
  for (int c : g.borderColumns)
    for (int row = 0; row < kRows; ++row) border.push_back({ndm::GridNode(kColumns, c, row), c, row});
  if (g.strayBorderNode) border.push_back({ndm::GridNode(kColumns, 1, 1), 1, 1});
  uint32_t bound = 0;
  for (const B& a : border) {
    MapPoint p = NodePoint(g.offset + a.c, a.r);
    r.borderNodes.push_back({a.id, p.x, p.y});
    std::vector<AdjNodeLink> links;
    for (const B& b : border) {
      if (b.id == a.id) continue;
      uint32_t cost = kBlockCost * uint32_t(std::abs(a.c - b.c) + std::abs(a.r - b.r));
      links.push_back({0, b.id, cost});
      bound = std::max(bound, cost);
    }
    r.borderLinks.push_back({a.id, links});
  }
  r.word40 = bound;
  return spec;
}

inline GridMap MapA() { return {11, 0, {3}}; }
inline GridMap MapB() { return {12, 3, {0, 3}}; }
inline GridMap MapC() { return {13, 6, {0}}; }

}  // namespace nivalo::setfix
