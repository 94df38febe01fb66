#pragma once
// What a recording says of itself in its comment: the program's version and the seed, so that
// the run can be made again.

#include <cstdint>
#include <string>

#ifndef DOTSPHERE_VERSION
#error "DOTSPHERE_VERSION must be defined by the build"
#endif

namespace dotsphere::app {

inline std::string RecordingComment(std::uint32_t seed) {
  return "dotsphere " DOTSPHERE_VERSION " --seed " + std::to_string(seed);
}

}  // namespace dotsphere::app
