#pragma once
// The ways dotsphere can show its picture, by the names the command line uses.

#include <memory>
#include <span>
#include <string_view>

#include "host/monitor_options.hpp"
#include "host/monitor_surroundings.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

struct MonitorChoice {
  std::string_view name;
  std::string_view description;
  bool watched;               // a person looks at it, so it is paced by default
  bool namesItsSeed;          // it keeps files that name the run's seed (screenshots): a seed is chosen at the start
  bool drawsInTerminal;       // it draws in the terminal, where a progress line would tear the picture
  bool drawsInOthersWindows;  // it can draw into another program's window, as a screensaver daemon makes for it
  bool (*available)(const MonitorSurroundings&);                      // whether "auto" may pick it there
  std::unique_ptr<platform::Monitor> (*make)(const MonitorOptions&);  // throws platform::HostError
};

// The monitors in the order "auto" tries them.
std::span<const MonitorChoice> MonitorChoices();

inline constexpr std::string_view AutoMonitor = "auto";

// "auto" or the name of one of the monitors.
bool IsMonitorName(std::string_view name);

// The monitor of that name; null for "auto" or a name of none.
const MonitorChoice* FindMonitor(std::string_view name);

// The monitor that draws into another program's window; null where this build has none.
const MonitorChoice* MonitorForOthersWindows();

// The monitor of that name, or for "auto" the first available in those surroundings; name
// must be valid.
const MonitorChoice& ResolveMonitor(std::string_view name, const MonitorSurroundings& surroundings);

}  // namespace dotsphere::host
