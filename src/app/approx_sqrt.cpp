/*
 * Approximates a square root in integers by shifts and one division; 100 gives 4 + 5 = 9.
 */
#include "app/approx_sqrt.h"

#include <cstdlib>

namespace nivalo {

int32_t ApproxIntSqrt(int32_t v) {
  int64_t a = std::llabs(int64_t(v));
  if (a <= 1) return 0;
  int k = 0;
  for (int64_t t = a; t > 1; t >>= 1) ++k;
  int h = k >> 1;
  int64_t d = a + (int64_t(1) << (2 * h));
  return int32_t((a << h) / d + (d >> (h + 2)));
}

}  // namespace nivalo
