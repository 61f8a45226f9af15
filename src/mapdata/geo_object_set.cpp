/*
 * Owns a set of map points, indexes them in one cell grid per square size and keeps a cursor on
 * one point. items_ owns the points in the order they were added; the cells hold plain pointers to
 * them, sorted by address. The first, finest level takes every inserted point, while a coarser one
 * leaves out a point close to one its cell already lists. Sizes have to be set before AddItem or
 * RebuildGrid can fill a grid. Cursor moves are noted in changed_ until TakeChanged collects them.
 */
#include "mapdata/geo_object_set.h"
#include "mapdata/map_types.h"
#include "mapdata/map_units.h"
#include "mapdata/plane_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>

namespace nivalo {

namespace {

// std::less gives a total order even for pointers to unrelated objects, which a plain < does not
// promise. The sorts and binary searches on cells have to use the same order.
void InsertSorted(GeoObjectSet::GridCell& cell, GeoPoint* item) {
  cell.insert(std::upper_bound(cell.begin(), cell.end(), item, std::less<GeoPoint*>()), item);
}

}  // namespace

// Cells are numbered row by row: column 2 in row 1 with 4 cells per row gives 2 + 1 * 4 = 6. The
// sum is unsigned, so it wraps instead of overflowing.
uint32_t GridCellIndex(MapPoint point, int32_t cellsPerRow, float cellSize) {
  const float inverse = 1.0f / cellSize;
  const auto col =
      static_cast<uint32_t>(CellOf(static_cast<float>(point.x) * inverse, point.x < 0));
  const auto row =
      static_cast<uint32_t>(CellOf(static_cast<float>(point.y) * inverse, point.y < 0));
  return col + row * static_cast<uint32_t>(cellsPerRow);
}

GeoObjectSet::GeoObjectSet() = default;

GeoObjectSet::~GeoObjectSet() {
  grid_.clear();
  items_.clear();
}

// Divides by squareSize and then by the cells per row, so the size must lie between 1 and
// kArcSecondsPerCircle, as both grid size setters ensure. The tolerance is half of 5% of a cell,
// cut to whole units: a cell of 1030 gives 51.5, then 51, then 25.
GeoObjectSet::LevelGeometry GeoObjectSet::GeometryOf(uint32_t squareSize) const {
  LevelGeometry g;
  g.perRow = static_cast<int32_t>(kArcSecondsPerCircle / squareSize);
  g.cellSize = std::ldexp(1.0f, level_) / static_cast<float>(g.perRow);
  g.halfTolerance = TruncToInt(g.cellSize * 0.05) >> 1;
  return g;
}

uint32_t GeoObjectSet::ItemCell(const GeoPoint& item, const LevelGeometry& g) const {
  return GridCellIndex(MapPoint{item.x, item.y}, g.perRow, g.cellSize);
}

bool GeoObjectSet::Near(const GeoPoint& a, const GeoPoint& b, int32_t halfTolerance) {
  // Widened first, as the difference of two 32-bit coordinates can exceed 32 bits. The test is a
  // square with its edge included: at a tolerance of 25 an offset of 25 is near, 26 is not.
  const int64_t dx = static_cast<int64_t>(a.x) - b.x;
  const int64_t dy = static_cast<int64_t>(a.y) - b.y;
  return std::llabs(dx) <= halfTolerance && std::llabs(dy) <= halfTolerance;
}

void GeoObjectSet::SetGridSizes(const std::vector<uint32_t>& squareSizes) {
  for (uint32_t size : squareSizes) {
    // A size of 0 or above one turn has no cells; the map reader refuses such layers anyway.
    if (size == 0 || size > kArcSecondsPerCircle) continue;
    // Makes an empty level and leaves an existing one as it is. Points already held are not
    // entered here; that takes RebuildGrid.
    grid_.try_emplace(size);
  }
}

void GeoObjectSet::AddGridSizes(const std::vector<uint32_t>& squareSizes) {
  std::vector<uint32_t> added;
  for (uint32_t size : squareSizes) {
    if (size == 0 || size > kArcSecondsPerCircle || grid_.count(size) != 0) continue;
    grid_.try_emplace(size);
    added.push_back(size);
  }
  if (added.empty() || items_.empty()) return;
  // The thinning of a coarse level looks only at its own cells, so the new levels can be
  // filled on their own, item by item in list order as a bulk load would.
  for (uint32_t size : added) {
    const LevelGeometry g = GeometryOf(size);
    GridLevel& level = grid_[size];
    // All new sizes are in grid_ by now, so the first key is final and does not depend on the
    // order of the request.
    const bool finest = grid_.begin()->first == size;
    for (auto& item : items_) {
      GridCell& cell = level[ItemCell(*item, g)];
      if (!finest && std::any_of(cell.begin(), cell.end(), [&](const GeoPoint* listed) {
            return Near(*listed, *item, g.halfTolerance);
          }))
        continue;
      cell.push_back(item.get());
    }
    // Cells were filled in list order, so they need sorting before InsertSorted or RemoveFromGrid
    // can search them.
    for (auto& [number, cell] : level) std::sort(cell.begin(), cell.end(), std::less<GeoPoint*>());
  }
}

const GeoObjectSet::GridLevel* GeoObjectSet::FindGridLevel(uint32_t squareSize) const {
  auto it = grid_.find(squareSize);
  return it == grid_.end() ? nullptr : &it->second;
}

void GeoObjectSet::AddItem(std::unique_ptr<GeoPoint> item) {
  if (!item) return;
  GeoPoint* raw = item.get();
  items_.push_back(std::move(item));
  InsertIntoGrid(raw, true);
}

// The earliest point wins: a later one near it is hidden at coarser levels. Only the point's own
// cell is checked, so two close points on either side of a cell border both stay listed. With
// sorted false the caller has to sort the cells afterwards.
void GeoObjectSet::InsertIntoGrid(GeoPoint* item, bool sorted) {
  if (!item || grid_.empty()) return;
  bool finest = true;
  for (auto& [size, level] : grid_) {
    const LevelGeometry g = GeometryOf(size);
    GridCell& cell = level[ItemCell(*item, g)];
    if (!finest) {
      const bool hidden = std::any_of(cell.begin(), cell.end(), [&](const GeoPoint* listed) {
        return Near(*listed, *item, g.halfTolerance);
      });
      if (hidden) continue;
    }
    finest = false;
    if (sorted)
      InsertSorted(cell, item);
    else
      cell.push_back(item);
  }
}

// Expects empty cells, because the finest level does not check whether a point is already listed.
// Sorting once at the end saves shifting a cell's entries at each insertion.
void GeoObjectSet::RebuildGrid() {
  if (items_.empty() || grid_.empty()) return;
  for (auto& item : items_) InsertIntoGrid(item.get(), false);
  for (auto& [size, level] : grid_)
    for (auto& [number, cell] : level) std::sort(cell.begin(), cell.end(), std::less<GeoPoint*>());
}

void GeoObjectSet::RemoveFromGrid(GeoPoint* item) {
  bool finest = true;
  for (auto& [size, level] : grid_) {
    const LevelGeometry g = GeometryOf(size);
    // Looks for the address in each cell instead of computing the cell, so the entry is found even
    // if the point's coordinates have changed since it was inserted.
    for (auto& [number, cell] : level) {
      auto it = std::lower_bound(cell.begin(), cell.end(), item, std::less<GeoPoint*>());
      if (it == cell.end() || *it != item) continue;
      // At a coarser level the first item hidden behind the removed one takes its place.
      GeoPoint* replacement = nullptr;
      if (!finest) {
        for (auto& other : items_) {
          if (other.get() == item) continue;
          if (ItemCell(*other, g) == number && Near(*other, *item, g.halfTolerance)) {
            replacement = other.get();
            break;
          }
        }
      }
      cell.erase(it);
      if (replacement &&
          !std::binary_search(cell.begin(), cell.end(), replacement, std::less<GeoPoint*>()))
        InsertSorted(cell, replacement);
    }
    finest = false;
  }
}

bool GeoObjectSet::RemoveCurrent() {
  if (items_.empty()) return false;
  const bool hadCurrent = HasCurrent();
  // Without a current item the last one goes: index 4 of 5. A set cursor always loses its own
  // item, so no remaining index has to be shifted.
  const size_t index = hadCurrent ? static_cast<size_t>(currentIndex_) : items_.size() - 1;
  GeoPoint* item = items_[index].get();
  RemoveFromGrid(item);
  // The cursor may still point at an item that was looked up and not found (SelectItem keeps
  // the pointer then); never leave it dangling.
  if (hadCurrent || currentItem_ == item) {
    currentIndex_ = -1;
    currentItem_ = nullptr;
    changed_ = true;
  }
  // Comes before the erase, which destroys the point; RemoveFromGrid also needs it alive for its
  // coordinates.
  OnRemoving(item);
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
  return true;
}

void GeoObjectSet::ClearCurrent() {
  currentIndex_ = -1;
  currentItem_ = nullptr;
  changed_ = true;
}

bool GeoObjectSet::TakeChanged() {
  const bool was = changed_;
  changed_ = false;
  return was;
}

bool GeoObjectSet::SelectIndex(int32_t index) {
  // The cast turns a negative index into a huge one, so one comparison rejects both ends: -1
  // becomes 4294967295.
  if (static_cast<uint32_t>(index) >= items_.size() || index == currentIndex_) return false;
  GeoPoint* item = items_[static_cast<size_t>(index)].get();
  // After a failed SelectItem the index is -1 but the pointer remains, so choosing that same item
  // again is not a change.
  changed_ = item != currentItem_;
  currentIndex_ = index;
  currentItem_ = item;
  return true;
}

bool GeoObjectSet::SelectItem(const GeoPoint* item) {
  if (!item) {
    ClearCurrent();
    return false;
  }
  if (item == currentItem_) return true;
  for (size_t i = 0; i < items_.size(); ++i) {
    if (items_[i].get() != item) continue;
    changed_ = items_[i].get() != currentItem_;
    currentIndex_ = static_cast<int32_t>(i);
    currentItem_ = items_[i].get();
    return true;
  }
  currentIndex_ = -1;
  return false;
}

// Wraps from the last item to the first and starts at the first when nothing is current;
// SelectPrev wraps the other way but needs a current item.
bool GeoObjectSet::SelectNext() {
  if (items_.size() < 2) return false;
  int32_t next = currentIndex_ + 1;
  if (!HasCurrent() || static_cast<size_t>(next) >= items_.size()) next = 0;
  return SelectIndex(next);
}

bool GeoObjectSet::SelectPrev() {
  if (items_.size() < 2 || !HasCurrent()) return false;
  const int32_t prev =
      currentIndex_ == 0 ? static_cast<int32_t>(items_.size()) - 1 : currentIndex_ - 1;
  return SelectIndex(prev);
}

bool GeoObjectSet::SetCurrentName(const char16_t* name) {
  if (items_.empty()) return false;
  // Falls back to the last item, as RemoveCurrent does, so a point just added can be named without
  // being selected.
  GeoPoint* item =
      HasCurrent() ? items_[static_cast<size_t>(currentIndex_)].get() : items_.back().get();
  item->name = name ? std::u16string(name) : std::u16string();
  return true;
}

bool GeoObjectSet::GetBounds(RectI* out) const {
  if (items_.empty() || !out) return false;
  const GeoPoint& first = *items_.front();
  const auto plus100 = [](int32_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(v) + 100u);
  };
  // Starts as a square of 100 units, so a single point still has an extent: (500, 700) gives 500,
  // 700, 600, 800. The unsigned addition avoids signed overflow near the upper limit.
  RectI r{first.x, first.y, plus100(first.x), plus100(first.y)};
  for (size_t i = 1; i < items_.size(); ++i) RectExtend(r, MapPoint{items_[i]->x, items_[i]->y});
  *out = r;
  return true;
}

}  // namespace nivalo
