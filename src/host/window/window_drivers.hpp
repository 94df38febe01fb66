#pragma once
// Which of SDL's video drivers a window is tried on. No SDL here: a pure function of the
// environment and the list of drivers, tested with a table.

#include <span>
#include <string>
#include <vector>

#include "host/monitor_surroundings.hpp"

namespace dotsphere::host {

// The drivers to try, in order. SDL_VIDEODRIVER, when set, is the user's own choice and the
// only one. Otherwise never a driver that shows nothing; and for the automatic choice never
// one that takes over the console's screen (wrong for someone logged in by SSH), nor one
// whose display the environment does not name.
std::vector<std::string> WindowDriversToTry(const EnvironmentLookup& environment, std::span<const std::string> builtIn,
                                            bool automatic);

// Whether the window is the program's own on Wayland rather than SDL's: where Wayland is the
// first driver worth trying, as it is where the environment names no X display.
bool WaylandFirst(const EnvironmentLookup& environment, std::span<const std::string> builtIn);

// Whether "auto" may choose the window: some driver is worth trying and one of them opens.
bool WindowSystemAvailable(const MonitorSurroundings& surroundings);

}  // namespace dotsphere::host
