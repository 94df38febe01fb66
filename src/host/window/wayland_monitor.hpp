#pragma once

#include <memory>

#include "host/monitor_options.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// Whether the Wayland compositor that the environment names would take a window.
bool WaylandWindowOpens();

// A desktop window of the program's own on the Wayland compositor, drawn without SDL. Throws
// platform::HostError when the compositor is not there or offers no windows.
std::unique_ptr<platform::Monitor> MakeWaylandMonitor(const MonitorOptions& options);

}  // namespace dotsphere::host
