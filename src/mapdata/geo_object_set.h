// Collections of point items drawn over the map (waypoints, speed cameras, peers): the items in
// insertion order, a current item with a changed flag that the user interface polls, and a
// spatial grid with one level per map square size. At the finest level every item is listed in
// its cell; at coarser levels an item very close to one already listed in the same cell is left
// out, so small scales draw a thinned-out set and searches look only at nearby cells.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "mapdata/map_types.h"

namespace nivalo {

// Cell number of a point in a grid of `cellsPerRow` cells of `cellSize` map units: columns and
// rows are truncated, minus one for negative coordinates; the number wraps like the device's.
uint32_t GridCellIndex(MapPoint point, int32_t cellsPerRow, float cellSize);

// Base of the collection items; derived records (speed cameras, peer markers) add their fields.
class GeoPoint {
 public:
  static constexpr int32_t kUnsetCoordinate = static_cast<int32_t>(0xEFFFFFFFu);
  static constexpr float kNoAltitude = -777.0f;

  GeoPoint() = default;
  GeoPoint(const GeoPoint&) = default;
  GeoPoint& operator=(const GeoPoint&) = default;
  virtual ~GeoPoint() = default;

  int32_t x = kUnsetCoordinate;  // map units, 2^26 a full turn
  int32_t y = kUnsetCoordinate;
  int32_t kind = 0;    // waypoints: identifier (-1 from files); speed cameras: camera type
  int16_t symbol = 0;  // waypoints: symbol number; speed cameras: watched direction
  std::u16string name;
  float longitude = 0.0f;  // degrees
  float latitude = 0.0f;
  float altitude = kNoAltitude;
  uint8_t flagBytes[4] = {};
  uint32_t flagWord = 0;
};

class GeoObjectSet {
 public:
  // A grid cell lists items it does not own, sorted by address so removal can search it.
  using GridCell = std::vector<GeoPoint*>;
  using GridLevel = std::map<uint32_t, GridCell>;  // cell number -> items

  static constexpr uint8_t kDefaultLevel = 26;

  GeoObjectSet();
  virtual ~GeoObjectSet();
  GeoObjectSet(const GeoObjectSet&) = delete;
  GeoObjectSet& operator=(const GeoObjectSet&) = delete;

  // Appends the item (the set owns it) and lists it in the grid; a null item is ignored.
  virtual void AddItem(std::unique_ptr<GeoPoint> item);
  // The box (x0, y0, x1, y1) = (x, y, x + 100, y + 100) of the first item grown over the
  // others; false when empty.
  virtual bool GetBounds(RectI* out) const;

  void SetLevel(uint8_t level) { level_ = level; }
  uint8_t Level() const { return level_; }
  // Adds an empty grid level for every square size (arc-seconds) not yet present.
  void SetGridSizes(const std::vector<uint32_t>& squareSizes);
  const GridLevel* FindGridLevel(uint32_t squareSize) const;
  // Adds the sizes not yet present and lists the items already held in those new levels only.
  void AddGridSizes(const std::vector<uint32_t>& squareSizes);
  // Lists every item in the grid and sorts the cells: once, after a bulk load into an empty grid.
  void RebuildGrid();

  size_t Count() const { return items_.size(); }
  GeoPoint* Item(size_t index) const {
    return index < items_.size() ? items_[index].get() : nullptr;
  }
  const std::vector<std::unique_ptr<GeoPoint>>& Items() const { return items_; }

  // Removes and deletes the current item, or the last one when none is current.
  bool RemoveCurrent();
  int32_t GetCurrentIndex() const { return currentIndex_; }
  GeoPoint* CurrentItem() const { return currentItem_; }
  bool HasCurrent() const { return static_cast<uint32_t>(currentIndex_) < items_.size(); }
  void ClearCurrent();
  bool TakeChanged();
  bool IsChanged() const { return changed_; }
  bool SelectIndex(int32_t index);
  bool SelectItem(const GeoPoint* item);
  bool SelectNext();
  bool SelectPrev();
  // Renames the current item, or the last one when none is current; null empties the name.
  bool SetCurrentName(const char16_t* name);

 protected:
  void InsertIntoGrid(GeoPoint* item, bool sorted);
  void RemoveFromGrid(GeoPoint* item);
  // Called before an item is deleted, so a derived set drops what it keeps of it.
  virtual void OnRemoving(GeoPoint*) {}

  // Derived sets walk and insert into the list directly (then call RebuildGrid).
  std::vector<std::unique_ptr<GeoPoint>> items_;

 private:
  struct LevelGeometry {
    int32_t perRow;
    float cellSize;
    int32_t halfTolerance;
  };
  LevelGeometry GeometryOf(uint32_t squareSize) const;
  uint32_t ItemCell(const GeoPoint& item, const LevelGeometry& g) const;
  static bool Near(const GeoPoint& a, const GeoPoint& b, int32_t halfTolerance);

  int32_t currentIndex_ = -1;
  GeoPoint* currentItem_ = nullptr;
  uint8_t level_ = kDefaultLevel;
  bool changed_ = true;
  std::map<uint32_t, GridLevel> grid_;  // square size (arc-seconds) -> level, finest first
};

}  // namespace nivalo
