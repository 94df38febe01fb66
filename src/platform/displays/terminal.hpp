#pragma once

#include <memory>

#include "platform/displays/display_options.hpp"
#include "platform/host.hpp"

namespace dotsphere::platform {

// Whether standard output is a terminal that can show the picture.
bool TerminalAvailable();

// The picture in the terminal itself, in braille characters.
std::unique_ptr<Display> MakeTerminalDisplay(const DisplayOptions& options);

}  // namespace dotsphere::platform
