// Device facts and switches that the program asks of the platform.
#pragma once
#include <functional>

namespace nivalo {

// Whether the platform type reads exactly "SmartPhone".
bool IsSmartphone();
// Switches the screen on or off through the handler the display layer installs; without one
// the request is only logged.
void SetScreenPower(bool on);
void SetScreenPowerHandler(std::function<void(bool on)> handler);

}  // namespace nivalo
