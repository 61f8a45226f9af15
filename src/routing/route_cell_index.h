// The route's spatial index: per square size of the loaded map layers, the route point indexes
// that lie in or pass through each square cell. The finest size holds every point; coarser
// sizes only the key points where the route bends or has run 5 % of a cell. A segment that would
// cross more than 1024 cells enters only the cells of its ends; at the finest size the route keeps
// it in a short list of its own (Route::longSegments) that the search near a position also reads.
#pragma once
#include <cstdint>
#include <map>
#include <vector>

namespace nivalo {

// Cell id -> index lists (a list is a stretch of route point indexes inside the cell).
using RouteCellMap = std::map<uint32_t, std::vector<std::vector<uint32_t>>>;
// Square size (arc-seconds) -> cell map, finest first.
using RouteCellIndex = std::map<uint32_t, RouteCellMap>;

}  // namespace nivalo
