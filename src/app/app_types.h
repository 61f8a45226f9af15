// Small value types shared by the whole program.
#pragma once

#include <cstdint>

namespace nivalo {

struct IntPoint {
  int32_t x = 0;
  int32_t y = 0;
  bool operator==(const IntPoint&) const = default;
};

struct IntRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  bool operator==(const IntRect&) const = default;
};

// A pair of floats; as a geographic point x is the longitude and y the latitude, in degrees.
struct FloatPoint {
  float x = 0.0f;
  float y = 0.0f;
  bool operator==(const FloatPoint&) const = default;
};

inline bool PointsDiffer(const IntPoint& a, const IntPoint& b) { return a.x != b.x || a.y != b.y; }

}  // namespace nivalo
