#pragma once

#include <memory>

#include "host/monitor_options.hpp"
#include "platform/host.hpp"

namespace dotsphere::host {

// Whether standard output is a terminal that can show the picture.
bool TerminalAvailable();

// The picture in the terminal itself, in braille characters.
std::unique_ptr<platform::Monitor> MakeTerminalMonitor(const MonitorOptions& options);

}  // namespace dotsphere::host
