/*
 * Decides when an array's storage must be replaced; a zero step gives exact capacity, otherwise
 * spare room is kept in steps.
 */
#include "mapdata/growable_array.h"

namespace nivalo {

bool StepArrayUpdateCapacity(uint32_t& count, uint32_t& capacity, uint32_t step, uint32_t n) {
  if (n == count) return false;
  count = n;
  if (step == 0) {
    capacity = n;
    return true;
  }
  if (n <= capacity && uint64_t(capacity) < uint64_t(n) + step) return false;
  // This is the multiple of step strictly above n: with step 16, n 15 gives 16 and n 16 gives 32.
  uint32_t fresh = n + step - (n % step);
  if (fresh == capacity) return false;
  capacity = fresh;
  return true;
}

}  // namespace nivalo
