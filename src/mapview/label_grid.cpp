#include "mapview/label_grid.h"

#include <cstddef>
#include <cstdint>

namespace nivalo {

namespace {

int32_t AtLeastOne(int32_t v) { return v > 0 ? v : 1; }

// The cell of a point of the rectangle (borders included), or -1.
int32_t CellOf(int32_t x, int32_t y, int32_t left, int32_t top, int32_t right, int32_t bottom,
               float cellWidth, float cellHeight, int32_t columns, int32_t cells) {
  if (x < left || x > right || y < top || y > bottom) return -1;
  const int32_t col = static_cast<int32_t>(static_cast<float>(x - left) / cellWidth);
  const int32_t row = static_cast<int32_t>(static_cast<float>(y - top) / cellHeight);
  const int64_t cell = int64_t(col) + int64_t(row) * columns;
  return col >= 0 && row >= 0 && col < columns && cell < cells ? static_cast<int32_t>(cell) : -1;
}

// Whether the cell `own` turns the entry away by itself, with nothing changed: a held label of
// the same text that the entry does not beat, or no slot that the walk of Add would take. Most
// offers of a dense frame end here, so each held text is compared once and the other cells
// are not looked at.
bool RefusedByOwnCell(LabelEntry* const* own, int32_t slotsPerCell, const LabelEntry& e) {
  bool taken = false;
  for (int32_t i = 0; i < slotsPerCell; ++i) {
    const LabelEntry* h = own[i];
    if (!h) return false;
    const int r = CompareText(e.text, h->text);
    if (r == 0)
      return !(e.rank < h->rank || (e.rank == h->rank && e.priority < h->priority));
    if (!taken)
      taken = h->rank != e.rank ? e.rank < h->rank : e.priority <= h->priority && r < 0;
  }
  return !taken;
}

}  // namespace

int CompareText(const char16_t* a, const char16_t* b) {
  if (!a || !b) return a == b ? 0 : (a ? 1 : -1);
  for (;; ++a, ++b) {
    if (*a != *b) return *a < *b ? -1 : 1;
    if (*a == 0) return 0;
  }
}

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

bool LabelGrid::Accepts(int32_t x, int32_t y, int32_t priority) const {
  return priority >= 0 && CellOf(x, y, left, top, right, bottom, cellWidth, cellHeight, columns,
                                 columns * rows) >= 0;
}

bool LabelGrid::Add(LabelEntry* e) {
  if (!e || e->priority < 0) return false;
  const int32_t cell =
      CellOf(e->x, e->y, left, top, right, bottom, cellWidth, cellHeight, columns, columns * rows);
  if (cell < 0) return false;
  LabelEntry** own = &slots[size_t(cell) * size_t(slotsPerCell)];
  if (RefusedByOwnCell(own, slotsPerCell, *e)) return false;
  // A name shown in another cell is shown again only by a label that beats it on both keys.
  for (int32_t c = 0; c < columns * rows; ++c) {
    if (c == cell) continue;
    LabelEntry** other = &slots[size_t(c) * size_t(slotsPerCell)];
    for (int32_t i = 0; i < slotsPerCell && other[i]; ++i) {
      if (CompareText(other[i]->text, e->text) != 0) continue;
      if (!(e->priority < other[i]->priority && e->rank < other[i]->rank)) return false;
    }
  }
  // One name once a cell: a held label of the same text stays unless the new one beats it
  // (the walk below alone could insert the name ahead of an equal one further down).
  for (int32_t i = 0; i < slotsPerCell && own[i]; ++i) {
    if (CompareText(own[i]->text, e->text) != 0) continue;
    const bool beats = e->rank < own[i]->rank ||
                       (e->rank == own[i]->rank && e->priority < own[i]->priority);
    if (!beats) return false;
    delete own[i];
    for (int32_t k = i; k + 1 < slotsPerCell; ++k) own[k] = own[k + 1];
    own[slotsPerCell - 1] = nullptr;
    break;
  }
  auto insertAt = [&](int32_t j) {
    delete own[slotsPerCell - 1];
    for (int32_t k = slotsPerCell - 1; k > j; --k) own[k] = own[k - 1];
    own[j] = e;
    return true;
  };
  for (int32_t j = 0; j < slotsPerCell; ++j) {
    LabelEntry* h = own[j];
    if (!h) {
      own[j] = e;
      return true;
    }
    const int r = CompareText(e->text, h->text);
    if (h->rank != e->rank) {
      if (r == 0) {
        if (e->rank >= h->rank) return false;
        delete h;
        own[j] = e;
        return true;
      }
      if (e->rank < h->rank) return insertAt(j);
      continue;
    }
    if (e->priority < h->priority) {
      if (r < 0) return insertAt(j);
      if (r == 0) {
        delete h;
        own[j] = e;
        return true;
      }
    } else if (e->priority == h->priority) {
      if (r < 0) return insertAt(j);
      if (r == 0) return false;
    }
  }
  return false;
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

bool IconGrid::Add(const IconEntry& e) {
  const int32_t cell =
      CellOf(e.x, e.y, left, top, right, bottom, cellWidth, cellHeight, columns, cellCount);
  if (cell < 0) return false;
  auto& list = cells[size_t(cell)];
  if (static_cast<int32_t>(list.size()) >= maxPerCell) return false;
  list.push_back(e);
  return true;
}

}  // namespace nivalo
