#include "mapview/label_grid.h"

#include <cstddef>

namespace nivalo {

namespace {

int32_t AtLeastOne(int32_t v) { return v > 0 ? v : 1; }

}  // namespace

LabelGrid::LabelGrid(int32_t c, int32_t r, int32_t l, int32_t t, int32_t rt, int32_t b,
                     int32_t slots_)
    : columns(AtLeastOne(c)),
      rows(AtLeastOne(r)),
      slotsPerCell(AtLeastOne(slots_)),
      cellWidth(static_cast<float>(rt - l + 1) / static_cast<float>(columns)),
      cellHeight(static_cast<float>(b - t + 1) / static_cast<float>(rows)),
      left(l),
      top(t),
      right(rt),
      bottom(b),
      slots(static_cast<std::size_t>(columns) * rows * slotsPerCell, nullptr) {}

void LabelGrid::Clear() {
  for (LabelEntry*& e : slots) {
    delete e;
    e = nullptr;
  }
}

IconGrid::IconGrid(int32_t c, int32_t r, int32_t l, int32_t t, int32_t rt, int32_t b,
                   int32_t maxPer)
    : columns(AtLeastOne(c)),
      rows(AtLeastOne(r)),
      cellCount(columns * rows),
      maxPerCell(AtLeastOne(maxPer)),
      cellWidth(static_cast<float>(rt - l + 1) / static_cast<float>(columns)),
      cellHeight(static_cast<float>(b - t + 1) / static_cast<float>(rows)),
      left(l),
      top(t),
      right(rt),
      bottom(b),
      cells(static_cast<std::size_t>(cellCount)) {
  for (auto& cell : cells) cell.reserve(static_cast<std::size_t>(maxPerCell));
}

void IconGrid::Clear() {
  for (auto& cell : cells) cell.clear();
}

}  // namespace nivalo
