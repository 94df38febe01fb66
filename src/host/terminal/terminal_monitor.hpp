#pragma once

#include <memory>

#include "host/monitor_options.hpp"
#include "host/monitor_surroundings.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// Whether the terminal can show the picture: standard output is one, and not a dumb one.
bool TerminalAvailable(const MonitorSurroundings& surroundings);

// The picture in the terminal itself, in kitty or sixel images or braille characters.
std::unique_ptr<platform::Monitor> MakeTerminalMonitor(const MonitorOptions& options);

}  // namespace dotsphere::host
