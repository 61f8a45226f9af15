// The skin's list screens of the user's collections (favourites, peers, waypoints): their
// screen variables (seven rows, the page counter, the information texts) and their commands.
// The lists themselves are data (mapdata); these screens show their pages and pass a chosen row
// on to the map or to an information form.
#pragma once
#include <cstdint>
#include <span>

namespace nivalo {

// The information forms the list screens open through "callBackShowUserFrameName". The command
// takes an index into this list from program code, never a name or a number from a skin file.
enum InfoFrame : uint32_t { kWaypointInfoFrame = 0, kPeerInfoFrame = 1 };
std::span<const char16_t* const> InfoFrameNames();

class CallbackRegistry;
class ScreenVariableRegistry;

// Registers the three lists' screen variables that the registry does not hold yet (before the
// screens are built, so the builder finds them) and makes each list write its page into its
// variables.
void RegisterListScreens(ScreenVariableRegistry& variables);
// Registers the three lists' commands that `commands` does not hold yet; the information
// commands open their screen through "callBackShowUserFrameName" of the same registry.
void RegisterListCommands(CallbackRegistry& commands);

}  // namespace nivalo
