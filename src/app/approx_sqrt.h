// The approximate integer square root that the drawing engine (discs, round caps) and the map
// data's square raster (search radii) share.
#pragma once
#include <cstdint>

namespace nivalo {

// One averaging step from the power-of-two estimate: an approximate sqrt(|v|).
int32_t ApproxIntSqrt(int32_t v);

}  // namespace nivalo
