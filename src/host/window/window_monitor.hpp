#pragma once

#include <memory>

#include "host/monitor_options.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// A desktop window through SDL. Throws platform::HostError when no window can be opened.
std::unique_ptr<platform::Monitor> MakeWindowMonitor(const MonitorOptions& options);

}  // namespace dotsphere::host
