// The terminal display where its terminal calls have no platform of their own yet (Windows):
// never chosen by auto, and refused by name with one line.

#include "host/terminal/terminal_monitor.hpp"

namespace dotsphere::host {

bool TerminalAvailable(const MonitorSurroundings&) { return false; }

std::unique_ptr<platform::Monitor> MakeTerminalMonitor(const MonitorOptions&) {
  throw platform::HostError("the terminal display is not built for this system; choose --display window or none");
}

}  // namespace dotsphere::host
