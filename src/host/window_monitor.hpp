#pragma once

#include <memory>

#include "host/monitor_options.hpp"
#include "platform/host.hpp"

namespace dotsphere::host {

// True when a window can be opened on a real display (not a dummy or off-screen driver).
bool WindowSystemAvailable();

// A desktop window through SDL. Throws platform::HostError when no window can be opened.
std::unique_ptr<platform::Monitor> MakeWindowMonitor(const MonitorOptions& options);

}  // namespace dotsphere::host
