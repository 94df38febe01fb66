#pragma once

#include <memory>

#include "platform/displays/display_options.hpp"
#include "platform/host.hpp"

namespace dotsphere::platform {

// True when a window can be opened on a real display (not a dummy or off-screen driver).
bool WindowSystemAvailable();

// A desktop window through SDL. Throws HostError when no window can be opened.
std::unique_ptr<Display> MakeWindowDisplay(const DisplayOptions& options);

}  // namespace dotsphere::platform
