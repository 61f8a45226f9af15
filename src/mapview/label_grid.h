// The grids that keep map labels and POI icons from piling up: the view rectangle is cut into
// cells, each holding a few labels or icons. The map view owns two label grids and one icon
// grid; the painters fill them while a frame is drawn and the frame empties them.
#pragma once
#include <cstdint>
#include <vector>

namespace nivalo {

struct LabelEntry {
  int32_t x = 0, y = 0;
  float cosine = 1.0f, sine = 0.0f;
  const char16_t* text = nullptr;  // the map object's name, not owned
  int32_t priority = 0;
  int32_t rank = 0;  // a lower rank wins
};

// Code-unit order of two label texts (<0, 0, >0); a missing text sorts first.
int CompareText(const char16_t* a, const char16_t* b);

class LabelGrid {
 public:
  LabelGrid(int32_t columns, int32_t rows, int32_t left, int32_t top, int32_t right,
            int32_t bottom, int32_t slotsPerCell);
  ~LabelGrid() { Clear(); }
  LabelGrid(const LabelGrid&) = delete;
  LabelGrid& operator=(const LabelGrid&) = delete;

  // Deletes every held entry.
  void Clear();
  bool Accepts(int32_t x, int32_t y, int32_t priority) const;
  // Admits the entry (the grid then owns it) or refuses it (the caller keeps it).
  bool Add(LabelEntry* entry);

  int32_t columns, rows, slotsPerCell;
  float cellWidth, cellHeight;
  int32_t left, top, right, bottom;
  // columns × rows cells of slotsPerCell entries, row-major; filled slots come first.
  std::vector<LabelEntry*> slots;
};

struct IconEntry {
  int32_t type = -1;
  int32_t x = -1, y = -1;
  int32_t frame = -1;
};

class IconGrid {
 public:
  IconGrid(int32_t columns, int32_t rows, int32_t left, int32_t top, int32_t right,
           int32_t bottom, int32_t maxPerCell);

  void Clear();
  bool Add(const IconEntry& entry);

  int32_t columns, rows, cellCount, maxPerCell;
  float cellWidth, cellHeight;
  int32_t left, top, right, bottom;
  std::vector<std::vector<IconEntry>> cells;
};

}  // namespace nivalo
