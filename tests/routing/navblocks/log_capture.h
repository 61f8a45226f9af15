// The shared log capture, under the name these tests know it by.
#pragma once

#include "support/log_capture.h"

namespace nivalo {

namespace navblocks_test {

using testing_support::LogCapture;

}  // namespace navblocks_test

}  // namespace nivalo
