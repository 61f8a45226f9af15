// What a damaged map file is reported as: one code per kind of damage and one text per code.
#pragma once
#include <cstddef>
#include <iterator>
#include <string_view>

namespace nivalo {

enum class MapError {
  kBlockPosition,       // a square's block does not start with its tag
  kIndexBlockPosition,  // the block index does not lie where the header says
  kBlockRoutePosition,  // the routing blocks are missing or damaged
  kPolylineData,
  kPoiData,
  kPolygonData,
  kCount
};

inline constexpr const char16_t* kMapErrorTexts[] = {
    u"Error in .ndm - wrong block position",
    u"Error in .ndm - wrong index block position",
    u"Error in .ndm - wrong block route position",
    u"Error in .ndm - wrong PolyLine data",
    u"Error in .ndm - wrong POI data",
    u"Error in .ndm - wrong polygon data",
};
static_assert(std::size(kMapErrorTexts) == static_cast<size_t>(MapError::kCount),
              "one text for every map error");

constexpr const char16_t* MapErrorText(MapError e) { return kMapErrorTexts[static_cast<size_t>(e)]; }

// Shows the error's text after the damaged file's path ("<path>: <text>"; the text alone when the
// path is empty) in the "Error" message box, which also logs it.
void ShowMapError(MapError e, std::u16string_view file);

}  // namespace nivalo
