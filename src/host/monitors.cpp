#include "host/monitors.hpp"

#include <unistd.h>

#include <array>
#include <string_view>

#include "host/terminal_monitor.hpp"
#include "host/window_drivers.hpp"
#include "host/window_monitor.hpp"

namespace dotsphere::host {

namespace {

const std::array Choices{
    MonitorChoice{"window", "a desktop window", true, WindowSystemAvailable, MakeWindowMonitor},
    MonitorChoice{"terminal", "the terminal itself, in kitty or sixel images or braille characters", true,
                  TerminalAvailable, MakeTerminalMonitor},
    MonitorChoice{"none", "no picture (frames still go to --frames)", false,
                  [](const MonitorSurroundings&) { return true; },
                  // No monitor at all: the frame buffer is memory that nobody looks at.
                  [](const MonitorOptions&) -> std::unique_ptr<platform::Monitor> { return nullptr; }},
};

}  // namespace

std::span<const MonitorChoice> MonitorChoices() { return Choices; }

bool IsMonitorName(std::string_view name) {
  if (name == AutoMonitor) return true;
  for (const MonitorChoice& choice : Choices)
    if (choice.name == name) return true;
  return false;
}

const MonitorChoice& ResolveMonitor(std::string_view name, const MonitorSurroundings& surroundings) {
  const bool automatic = name == AutoMonitor;
  for (const MonitorChoice& choice : Choices)
    if (automatic ? choice.available(surroundings) : choice.name == name) return choice;
  return Choices.back();
}

MonitorSurroundings ProcessSurroundings() {
  return {ProcessEnvironment(), isatty(STDOUT_FILENO) != 0, BuiltInVideoDrivers(), WindowOpensWith};
}

}  // namespace dotsphere::host
