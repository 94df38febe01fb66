#pragma once

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/monitor_options.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

// The video drivers built into SDL, in its order of preference.
std::vector<std::string> BuiltInVideoDrivers();

// Whether SDL's video starts on one of `drivers` (tried in order); it is stopped again.
bool WindowOpensWith(std::span<const std::string> drivers);

// A desktop window through SDL. Throws platform::HostError when no window can be opened.
std::unique_ptr<platform::Monitor> MakeWindowMonitor(const MonitorOptions& options);

}  // namespace dotsphere::host
