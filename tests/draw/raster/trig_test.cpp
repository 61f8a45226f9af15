/*
 * Pins the results of the integer square roots, the base-two logarithm and the fast sine and
 * cosine, including the small errors of the approximate ones. The lookup tables are shared state,
 * so a test that reads one directly fills it first. A change that made a result more accurate
 * could fail here too.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "draw/trig.h"

namespace nivalo {

TEST(SquareRoots, TableAndBitwiseRootAreFloors) {
  EnsureSqrtTable();
  EXPECT_EQ(SQRT_TABLE[2047], 45);
  EXPECT_EQ(SQRT_TABLE[1024], 32);
  EXPECT_EQ(SQRT_TABLE[3], 1);
  EXPECT_EQ(IntSqrt(4294967295u), 65535u);
  EXPECT_EQ(IntSqrt(2048), 45u);
  EXPECT_EQ(IntSqrt(15), 3u);
  for (uint32_t v : {0u, 1u, 2u, 3u, 4u, 99u, 100u, 65535u, 65536u, 4294836225u, 4294836224u}) {
    // For v = 4294836225 the root is 65535, and (r + 1)² is 2^32, which would wrap to 0 in 32
    // bits.
    uint64_t r = IntSqrt(v);
    EXPECT_LE(r * r, v);
    EXPECT_GT((r + 1) * (r + 1), v);
  }
  // The wide forms agree with the 32-bit root and stay exact far beyond it.
  EXPECT_EQ(IntSqrt64(4294967295u), 65535u);
  EXPECT_EQ(IntSqrt64(4294967296ull), 65536u);
  EXPECT_EQ(IntLengthOf(int64_t(1) << 31, 0), uint64_t(1) << 31);
  // The squares add up to 2^65, past 64 bits, yet the floor of 2^32·√2 = 6074000999.95 must come
  // out.
  EXPECT_EQ(IntLengthOf(-(int64_t(1) << 32), int64_t(1) << 32), 6074000999ull);
  EXPECT_EQ(IntLengthOf(3, -4), 5u);
}

TEST(SquareRoots, ApproximateRootAndLog) {
  const int32_t in[] = {2, 3, 4, 9, 100, 1000, 10000, 65536, 1, 0, -100};
  // The result can be one below the true floor (9 gives 2, 100 gives 9), and −100 counts as 100.
  const int32_t out[] = {0, 1, 2, 2, 9, 31, 100, 256, 0, 0, 9};
  for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(ApproxIntSqrt(in[i]), out[i]) << in[i];
  EXPECT_EQ(FloorLog2(1), 0);
  EXPECT_EQ(FloorLog2(2), 1);
  EXPECT_EQ(FloorLog2(-1024), 10);
  EXPECT_EQ(FloorLog2(INT32_MIN), 31);
}

TEST(FastTrig, WorkedValues) {
  InitFastTrig();
  float zero = FastSin(0.0f);
  EXPECT_EQ(zero, 0.0f);
  // Negative zero compares equal to 0.0f, so only the sign bit shows it.
  EXPECT_TRUE(std::signbit(zero));
  EXPECT_EQ(FastSin(1.5707964f), 1.0f);
  EXPECT_EQ(FastSin(-1.5707964f), -1.0f);
  EXPECT_EQ(FastCos(0.0f), 1.0f);
  EXPECT_EQ(FastCos(3.1415927f), -1.0f);
  EXPECT_EQ(FastSin(1.0f), 0.83984375f);
  EXPECT_EQ(FastCos(1.0f), 0.5390625f);
  EXPECT_NEAR(FastSin(7.0f), 0.65405f, 0.0001f);
  EXPECT_NEAR(FastSin(7.0f - 6.2831853f), 0.65381f, 0.0001f);
  // Out-of-range angles reduce instead of overflowing.
  EXPECT_LE(std::fabs(FastSin(1.0e12f)), 1.0f);
  EXPECT_EQ(FastSin(INFINITY), -0.0f);
}

TEST(FastTrig, DegreeTableAndMatrices) {
  BuildSinCos360();
  EXPECT_EQ(SIN_COS_360[360 + 0], 1024);
  EXPECT_EQ(SIN_COS_360[90], 1023);
  EXPECT_EQ(SIN_COS_360[360 + 90], 0);
  EXPECT_EQ(SIN_COS_360[180], 0);
  EXPECT_EQ(SIN_COS_360[360 + 180], -1023);
  EXPECT_EQ(SIN_COS_360[30], 512);
  // 1024·cos 30° is 886.8: the fraction is dropped, not rounded.
  EXPECT_EQ(SIN_COS_360[360 + 30], 886);

  FixedMatrix3 m;
  FixedMatrix3::FromAngle(&m, 90.0f);
  EXPECT_EQ(m.m00, 0);
  EXPECT_EQ(m.m01, 1023);
  EXPECT_EQ(m.m10, -1023);
  EXPECT_EQ(m.m11, 0);
  FixedMatrix3::FromAngle(&m, 0.0f);
  EXPECT_EQ(m.m00, 1024);
  EXPECT_EQ(m.m11, 1024);
  EXPECT_EQ(m.m01, 0);
  EXPECT_EQ(m.m10, 0);

  float cr, sr, ct, st;
  FixedMatrix3::FromRotationTilt(&m, 0.0f, 90.0f, &cr, &sr, &ct, &st);
  EXPECT_EQ(m.m00, 1024);
  EXPECT_EQ(m.m12, 1024);  // sin of the single-precision right angle rounds to 1.0f
  EXPECT_EQ(m.m21, -1024);
  EXPECT_EQ(m.m22, 0);
  FloatMatrix3 f, g;
  FloatMatrix3::FromRotationTilt(&f, 0.6f, 0.8f, 0.28f, 0.96f);
  FloatMatrix3::FromRotationTiltAlt(&g, 0.6f, 0.8f, 0.28f, 0.96f);
  EXPECT_EQ(f.m01, g.m10);
  EXPECT_EQ(f.m12, g.m21);
  EXPECT_EQ(f.m20, g.m02);
}

TEST(FastTrig, VectorAngleNearStaysNearTheReference) {
  // Of the equivalent angles −45, 315 and 675, 315 lies closest to 350; the next line gets 405
  // rather than 45 likewise.
  EXPECT_FLOAT_EQ(VectorAngleNear(350.0f, 1, -1), 315.0f);
  EXPECT_FLOAT_EQ(VectorAngleNear(350.0f, 1, 1), 405.0f);
  EXPECT_FLOAT_EQ(VectorAngleNear(10.0f, 0, 0), 10.0f);
  EXPECT_FLOAT_EQ(VectorAngleNear(0.0f, -5, 0), -180.0f);  // a half turn counts backwards
}

}  // namespace nivalo
