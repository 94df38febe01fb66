/*
 * Keeps the table of monitors this build offers and answers every lookup by scanning it from the
 * front. Its order is therefore the order of preference: ResolveMonitor with "auto" takes the
 * first entry whose availability check accepts the surroundings that ProcessSurroundings gathers.
 * The pointers and references handed out lead into this constant table, so callers never own or
 * free them.
 */
#include "host/monitors.hpp"

#include <array>
#include <string_view>

#include "host/terminal/terminal_monitor.hpp"
#include "host/window/window_drivers.hpp"
#if defined(DOTSPHERE_HAVE_WINDOW)
#include "host/window/window_monitor.hpp"
#include "host/window/window_video.hpp"
#endif
#include "system/process.hpp"

namespace dotsphere::host {

namespace {

// The flags are positional: watched, namesItsSeed, drawsInTerminal, drawsInOthersWindows.
const MonitorChoice Terminal{"terminal",
                             "the terminal itself, in kitty or sixel images or braille characters",
                             true,
                             false,
                             true,
                             false,
                             TerminalAvailable,
                             MakeTerminalMonitor};
// Its check accepts any surroundings, so it has to stay last: "auto" would never reach an entry
// behind it. Whoever calls make must expect a null monitor here.
const MonitorChoice None{"none", "no picture (frames still go to --frames and --record)", false, false, false, false,
                         [](const MonitorSurroundings&) { return true; },
                         // No monitor at all: the frame buffer is memory that nobody looks at.
                         [](const MonitorOptions&) -> std::unique_ptr<platform::Monitor> { return nullptr; }};

// The window exists only in builds with SDL2.
#if defined(DOTSPHERE_HAVE_WINDOW)
const MonitorChoice Window{"window",         "a desktop window", true, true, false, true, WindowSystemAvailable,
                           MakeWindowMonitor};
const std::array Choices{Window, Terminal, None};
#else
const std::array Choices{Terminal, None};
#endif

}  // namespace

std::span<const MonitorChoice> MonitorChoices() { return Choices; }

bool IsMonitorName(std::string_view name) { return name == AutoMonitor || FindMonitor(name) != nullptr; }

const MonitorChoice* FindMonitor(std::string_view name) {
  for (const MonitorChoice& choice : Choices)
    if (choice.name == name) return &choice;
  return nullptr;
}

// Only the window has this flag, so a build without it gives null.
const MonitorChoice* MonitorForOthersWindows() {
  for (const MonitorChoice& choice : Choices)
    if (choice.drawsInOthersWindows) return &choice;
  return nullptr;
}

const MonitorChoice& ResolveMonitor(std::string_view name, const MonitorSurroundings& surroundings) {
  const bool automatic = name == AutoMonitor;
  // For "auto" the checks run one at a time and stop at the first success, so later monitors are
  // not probed.
  for (const MonitorChoice& choice : Choices)
    if (automatic ? choice.available(surroundings) : choice.name == name) return choice;
  // "auto" never gets here, since None is always available; an unknown name would end up with
  // None.
  return Choices.back();
}

MonitorSurroundings ProcessSurroundings() {
#if defined(DOTSPHERE_HAVE_WINDOW)
  // WindowOpensWith is handed over uncalled, so gathering the surroundings does not itself try to
  // open a window.
  return {ProcessEnvironment(), platform::IsTerminal(platform::StandardStream::Output), BuiltInVideoDrivers(),
          WindowOpensWith};
#else
  return {ProcessEnvironment(),
          platform::IsTerminal(platform::StandardStream::Output),
          {},
          [](std::span<const std::string>) { return false; }};
#endif
}

}  // namespace dotsphere::host
