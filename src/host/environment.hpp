#pragma once
// The environment as the host's detections see it: passed in as an argument, so that each
// detection is a pure function that a test can try with a table of environments.

#include <cstdlib>
#include <functional>

namespace dotsphere::host {

// The value of an environment variable, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// This process's own, through std::getenv.
inline EnvironmentLookup ProcessEnvironment() {
  return [](const char* name) { return static_cast<const char*>(std::getenv(name)); };
}

}  // namespace dotsphere::host
