#pragma once
// What a monitor says about the pacing beside the picture (the window's title): nothing while
// the run goes at the rate it started with.

#include <string>

#include "platform/host_seam.hpp"

namespace dotsphere::host {

// "paused", the rate such as "140.172 Hz", "unpaced", or empty at the starting rate.
std::string PaceNote(const platform::PaceState& pace);

}  // namespace dotsphere::host
