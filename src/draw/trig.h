// Square roots, fixed-point trigonometry and rotation matrices of the drawing engine and the
// map view. Every table is built once per run and only read afterwards.
#pragma once
#include <cstdint>

#include "app/approx_sqrt.h"
#include "app/fast_trig.h"

namespace nivalo {

// Floor square roots of 0..2047; valid after EnsureSqrtTable (the first Canvas builds it).
inline constexpr int SQRT_TABLE_SIZE = 2048;
extern uint16_t SQRT_TABLE[SQRT_TABLE_SIZE];
void BuildSqrtTable();
void EnsureSqrtTable();

// floor(sqrt(v)) for every unsigned 32-bit v, bit by bit.
uint32_t IntSqrt(uint32_t v);
// floor(sqrt(v)) for the 64-bit squared lengths of far-off geometry; equals IntSqrt below 2^32.
uint32_t IntSqrt64(uint64_t v);
// Integer length: SQRT_TABLE below 2048, IntSqrt/IntSqrt64 above.
uint32_t IntLength(uint64_t squared);
// floor(log2 |v|); 0 for |v| < 2.
int32_t FloorLog2(int32_t v);

// Whole-degree sines (first 360) and cosines (next 360), scaled by 1024.
extern int16_t SIN_COS_360[720];
void BuildSinCos360();

// Rotation matrices scaled by 1024, applied as (m·v) >> 10. Row-major.
struct FixedMatrix3 {
  int32_t m00 = 0, m01 = 0, m02 = 0;
  int32_t m10 = 0, m11 = 0, m12 = 0;
  int32_t m20 = 0, m21 = 0, m22 = 0;

  static void FromAngle(FixedMatrix3* out, float degrees);
  static void FromCosSin(FixedMatrix3* out, float cs, float sn);
  static void FromRotationTilt(FixedMatrix3* out, float rotationDegrees, float tiltDegrees,
                               float* cosRotation = nullptr, float* sinRotation = nullptr,
                               float* cosTilt = nullptr, float* sinTilt = nullptr);
  static void FromCosSinPair(FixedMatrix3* out, float cr, float sr, float ct, float st);
};

struct FloatMatrix3 {
  float m00 = 0, m01 = 0, m02 = 0;
  float m10 = 0, m11 = 0, m12 = 0;
  float m20 = 0, m21 = 0, m22 = 0;

  static void FromRotationTilt(FloatMatrix3* out, float cr, float sr, float ct, float st);
  // The transpose: maps screen directions back to map directions.
  static void FromRotationTiltAlt(FloatMatrix3* out, float cr, float sr, float ct, float st);
};

// Direction of (x, y) in degrees counter-clockwise from east, expressed within 180 degrees of
// the reference so that it can be averaged with it; the reference itself for (0, 0).
float VectorAngleNear(float referenceDegrees, int32_t x, int32_t y);

// floor(sqrt(dx² + dy²)) without overflow for any 64-bit differences of 32-bit coordinates;
// the table or IntSqrt where the squared length fits their ranges.
uint64_t IntLengthOf(int64_t dx, int64_t dy);

}  // namespace nivalo
