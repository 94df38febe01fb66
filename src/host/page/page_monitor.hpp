#pragma once
// The picture in a web page: the program runs in the page's worker and hands it every frame.

#include <memory>

#include "platform/host_seam.hpp"

namespace dotsphere::host {

std::unique_ptr<platform::Monitor> MakePageMonitor();

}  // namespace dotsphere::host
