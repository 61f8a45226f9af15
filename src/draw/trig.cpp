/*
 * Supplies integer square roots, lengths, angles and rotation matrices. Fixed-point sines, cosines
 * and matrix entries are scaled by 1024 and truncated towards zero. The two lookup tables are
 * shared globals filled at run time, so their build functions must run before the tables are read.
 * IntLength picks the table or a computed root by size, and IntLengthOf goes through it unless the
 * coordinates are too large.
 */
#include "draw/trig.h"

#include <cmath>
#include <cstdlib>
#include <mutex>

namespace nivalo {

uint16_t SQRT_TABLE[SQRT_TABLE_SIZE];
// Sines of whole degrees fill the first 360 entries and cosines the next 360; entry 45 is 724.
int16_t SIN_COS_360[720];

namespace {
constexpr float kDegToRad = 0.017453292f;
std::once_flag sqrtOnce, sinCosOnce;
}  // namespace

void BuildSqrtTable() {
  for (int i = 0; i < SQRT_TABLE_SIZE; ++i)
    SQRT_TABLE[i] = uint16_t(std::sqrt(double(float(i))));
}

// IntLength does not call this itself; while the table is unbuilt, its small results are 0.
void EnsureSqrtTable() { std::call_once(sqrtOnce, BuildSqrtTable); }

// Finds the floor of the root bit by bit, from the highest down. For v = 10, bit 1 takes 4 and
// leaves 6, bit 0 takes 5 and leaves 1, so the root is 3.
uint32_t IntSqrt(uint32_t v) {
  uint32_t root = 0;
  uint32_t remainder = v;
  for (int k = 15; k >= 0; --k) {
    // Trial (root + 2^k)^2 - root^2 = (2·root + 2^k)·2^k, kept in 64 bits for k = 15.
    uint64_t trial = (uint64_t(root) * 2 + (1u << k)) << k;
    if (trial <= remainder) {
      remainder -= uint32_t(trial);
      root += 1u << k;
    }
  }
  return root;
}

uint32_t IntSqrt64(uint64_t v) {
  if (v <= 0xFFFFFFFFu) return IntSqrt(uint32_t(v));
  // A double cannot hold every 64-bit value, so the estimate may be slightly off; the loops below
  // move it to the exact floor.
  uint64_t r = uint64_t(std::sqrt(double(v)));
  while (r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return uint32_t(r);
}

uint32_t IntLength(uint64_t squared) {
  return squared < uint64_t(SQRT_TABLE_SIZE) ? SQRT_TABLE[squared] : IntSqrt64(squared);
}

int32_t FloorLog2(int32_t v) {
  // Widened first, as the magnitude of INT32_MIN does not fit in 32 bits. The sign is ignored: -9
  // gives 3, and both 0 and 1 give 0.
  int64_t a = std::llabs(int64_t(v));
  int32_t n = 0;
  while (a > 1) {
    a >>= 1;
    ++n;
  }
  return n;
}

void BuildSinCos360() {
  std::call_once(sinCosOnce, [] {
    for (int i = 0; i < 360; ++i) {
      float r = float(i) * kDegToRad;
      SIN_COS_360[i] = int16_t(std::sin(double(r)) * 1024.0);
      SIN_COS_360[360 + i] = int16_t(std::cos(double(r)) * 1024.0);
    }
  });
}

void FixedMatrix3::FromAngle(FixedMatrix3* out, float degrees) {
  float r = degrees * kDegToRad;
  double cs = std::cos(double(r));
  double sn = std::sin(double(r));
  *out = FixedMatrix3{};
  out->m00 = int32_t(cs * 1024.0);
  out->m01 = int32_t(sn * 1024.0);
  out->m10 = -out->m01;
  out->m11 = out->m00;
}

void FixedMatrix3::FromCosSin(FixedMatrix3* out, float cs, float sn) {
  *out = FixedMatrix3{};
  out->m00 = int32_t(cs * 1024.0f);
  out->m01 = int32_t(sn * 1024.0f);
  out->m10 = -out->m01;
  out->m11 = out->m00;
}

// Rotation about z followed by a tilt about x. Products are formed in float and truncated once, so
// rounding does not add up. With no rotation and a tilt of 90 degrees, m00 and m12 are 1024, m21
// is -1024 and m11 is 0.
void FixedMatrix3::FromCosSinPair(FixedMatrix3* out, float cr, float sr, float ct, float st) {
  float ct1024 = ct * 1024.0f;
  float st1024 = st * 1024.0f;
  out->m00 = int32_t(cr * 1024.0f);
  out->m01 = int32_t(sr * 1024.0f);
  out->m02 = 0;
  out->m10 = -int32_t(ct1024 * sr);
  out->m11 = int32_t(ct1024 * cr);
  out->m12 = int32_t(st1024);
  out->m20 = int32_t(st1024 * sr);
  out->m21 = -int32_t(st1024 * cr);
  out->m22 = int32_t(ct1024);
}

void FixedMatrix3::FromRotationTilt(FixedMatrix3* out, float rotationDegrees, float tiltDegrees,
                                    float* cosRotation, float* sinRotation, float* cosTilt,
                                    float* sinTilt) {
  float rr = rotationDegrees * kDegToRad;
  float tr = tiltDegrees * kDegToRad;
  float cr = float(std::cos(double(rr)));
  float sr = float(std::sin(double(rr)));
  float ct = float(std::cos(double(tr)));
  float st = float(std::sin(double(tr)));
  // Each output is optional and receives the float value before scaling.
  if (cosRotation) *cosRotation = cr;
  if (sinRotation) *sinRotation = sr;
  if (cosTilt) *cosTilt = ct;
  if (sinTilt) *sinTilt = st;
  FromCosSinPair(out, cr, sr, ct, st);
}

// The same terms as FromCosSinPair, unscaled and in float.
void FloatMatrix3::FromRotationTilt(FloatMatrix3* out, float cr, float sr, float ct, float st) {
  *out = FloatMatrix3{cr, sr, 0.0f, -sr * ct, cr * ct, st, sr * st, -cr * st, ct};
}

// The transpose of FromRotationTilt, which for a rotation is also its inverse.
void FloatMatrix3::FromRotationTiltAlt(FloatMatrix3* out, float cr, float sr, float ct, float st) {
  *out = FloatMatrix3{cr, -sr * ct, sr * st, sr, cr * ct, -cr * st, 0.0f, st, ct};
}

float VectorAngleNear(float referenceDegrees, int32_t x, int32_t y) {
  double dx = x, dy = y;
  float length = float(std::sqrt(dx * dx + dy * dy));
  float a;
  if (length > 0.0f) {
    // Rounding can push the quotient past 1 or -1, where acos yields NaN, so both ends are handled
    // apart. As acos covers only 0..180, a negative y mirrors the angle into the other half.
    float q = float(x) / length;
    if (q >= 1.0f)
      a = 0.0f;
    else if (q <= -1.0f)
      a = 180.0f;
    else
      a = float(std::acos(double(q))) / kDegToRad;
    if (y < 0) a = 360.0f - a;
  } else {
    a = referenceDegrees;
  }
  float ref = referenceDegrees - float(int32_t(referenceDegrees * 0.0027777778f)) * 360.0f;
  if (ref < 0.0f) ref += 360.0f;
  // Picks the turn closest to the reference, so an angle followed over time does not jump at 360.
  // With reference 350 and vector (10, 0), a is 0, delta is -350 and the result is 360.
  float delta = a - ref;
  if (std::fabs(delta) < 180.0f) return referenceDegrees + delta;
  if (delta <= -180.0f) return referenceDegrees + delta + 360.0f;
  return referenceDegrees + delta - 360.0f;
}

uint64_t IntLengthOf(int64_t dx, int64_t dy) {
  uint64_t ax = uint64_t(dx < 0 ? -dx : dx), ay = uint64_t(dy < 0 ? -dy : dy);
  // Below 2^31 each, the two squares add up to less than 2^63; larger values take the 128-bit
  // path, whose estimate is corrected in the same way as in IntSqrt64.
  if (ax < (1ull << 31) && ay < (1ull << 31)) return IntLength(ax * ax + ay * ay);
  unsigned __int128 n = (unsigned __int128)ax * ax + (unsigned __int128)ay * ay;
  uint64_t r = uint64_t(std::sqrt((long double)n));
  while ((unsigned __int128)r * r > n) --r;
  while ((unsigned __int128)(r + 1) * (r + 1) <= n) ++r;
  return r;
}

}  // namespace nivalo
