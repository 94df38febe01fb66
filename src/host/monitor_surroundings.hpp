#pragma once
// What the automatic choice of a monitor looks at, passed in as arguments so that the choice
// is a pure function of them and can be tried with a table of cases.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/environment.hpp"

namespace dotsphere::host {

struct MonitorSurroundings {
  EnvironmentLookup environment;
  bool outputIsTerminal = false;
  // The video drivers built into SDL, in its order of preference.
  std::vector<std::string> videoDrivers;
  // Whether SDL's video starts on one of `drivers`, tried in order (it is stopped again).
  std::function<bool(std::span<const std::string> drivers)> windowOpens;
};

// This process's own: its environment, its standard output, SDL's drivers and SDL itself.
MonitorSurroundings ProcessSurroundings();

}  // namespace dotsphere::host
