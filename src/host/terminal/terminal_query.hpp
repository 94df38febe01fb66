#pragma once
// Asking the terminal on the other end of standard output what it can do.

#include <chrono>
#include <string>
#include <string_view>

namespace dotsphere::host {

// Writes `queries` (which must end with the primary device attributes query, which every
// terminal answers) and collects what comes back on standard input until that answer arrives
// or `timeout` passes. Empty when standard input is not the same terminal.
std::string QueryTerminal(std::string_view queries, std::chrono::milliseconds timeout);

}  // namespace dotsphere::host
