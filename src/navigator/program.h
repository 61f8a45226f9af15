// The life of the process: program folder, log, screen description, settings, language,
// plug-ins, the application object and its loop, and the tear-down.
#pragma once
#include <memory>

#include "platform/display_backend.h"
#include "platform/input_source.h"

namespace nivalo {

// Runs the navigator on the platform's window and input; the result is the exit status
// (0 after a good run or when another instance runs, non-zero after a failure).
int RunNavigator(platform::DisplayBackend* window, std::unique_ptr<platform::InputSource> input);

}  // namespace nivalo
