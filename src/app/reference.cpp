/*
 * Keeps the reference texts as fixed tables and hands them out as spans. The rows hold
 * string_views, so the strings behind them must live as long as the program: they are literals,
 * constants of this file or function-local statics. The environment table is filtered once for
 * each system, and the exit statuses are joined from two fixed lists with the platform's ending
 * signals between them. Both results are built on first use and not changed afterwards, which
 * keeps the spans valid.
 */
#include "app/reference.hpp"

#include <array>
#include <string>
#include <vector>

#include "host/terminal/terminal_environment.hpp"
#include "platform/exit_status.hpp"
#include "system/system.hpp"

#if !defined(DOTSPHERE_PROGRAM_NAME) || !defined(DOTSPHERE_HOMEPAGE)
#error "DOTSPHERE_PROGRAM_NAME and DOTSPHERE_HOMEPAGE must be defined by the build"
#endif
#include "system/signals.hpp"

namespace dotsphere::app {

namespace {

// Before the table that points into it.
const std::string TerminalGraphicsMeaning =
    host::TerminalGraphicsChoices() +
    ": how the terminal display draws when the command line does not say (default: auto)";

// The order here is the order in which rows are handed out. A row that names no systems applies to
// all of them. A variable may have several rows when its meaning differs by system, as
// SDL_VIDEODRIVER does; their systems should not overlap, or one build would list it twice. The
// array is filled at start-up from TerminalGraphicsMeaning, so EnvironmentTable must not be called
// from another file's static initialisers, where it could keep copies of rows not yet made.
const std::array Environment{
    EnvironmentVariable{"COLORTERM",
                        "truecolor or 24bit: the terminal display draws in 24-bit colour; otherwise in the nearest "
                        "greys of the 256-colour palette"},
    EnvironmentVariable{"NO_COLOR",
                        "set and not empty: the terminal display draws without colour, every dot in the terminal's "
                        "default colour"},
    EnvironmentVariable{"TERM",
                        "dumb: the terminal cannot show the picture, so auto does not choose it; screen... or "
                        "tmux...: as TMUX"},
    EnvironmentVariable{"TMUX",
                        "set (as is STY): inside tmux or screen, which pass images badly, so the terminal display's "
                        "auto draws in braille"},
    EnvironmentVariable{"STY", "set: inside screen, as TMUX"},
    EnvironmentVariable{host::TerminalGraphicsVariable, TerminalGraphicsMeaning},
    EnvironmentVariable{"DISPLAY", "the X11 display the window opens on", platform::Systems::Posix},
    EnvironmentVariable{"WAYLAND_DISPLAY",
                        "the Wayland display the window opens on, in a Wayland window of the program's own where "
                        "DISPLAY is not set",
                        platform::Systems::Posix},
    EnvironmentVariable{"WAYLAND_SOCKET",
                        "a connection to the Wayland compositor handed over open (its file descriptor) by the "
                        "program that started this one: taken, as libwayland does, instead of WAYLAND_DISPLAY",
                        platform::Systems::Posix},
    EnvironmentVariable{"XDG_RUNTIME_DIR",
                        "where Wayland's socket is; with neither it nor WAYLAND_DISPLAY set, no Wayland window is "
                        "tried",
                        platform::Systems::Posix},
    EnvironmentVariable{"XCURSOR_THEME",
                        "the pointer theme whose arrow the Wayland window shows over the picture (default: the "
                        "system's default theme, or libwayland's own arrow)",
                        platform::Systems::Posix},
    EnvironmentVariable{"XCURSOR_SIZE", "that arrow's size in pixels, 1 to 256 (default: 24)",
                        platform::Systems::Posix},
    EnvironmentVariable{ScreensaverWindowVariable,
                        "the X window (decimal or 0x-hexadecimal) that a screensaver daemon has made for its module: "
                        "the window display draws into it as --window-id does, unless --window-id names another",
                        platform::Systems::Posix},
    EnvironmentVariable{"DBUS_SESSION_BUS_ADDRESS",
                        "the session bus that the window's libraries may use; unset, only a bus in XDG_RUNTIME_DIR "
                        "is, and none is started",
                        platform::Systems::Posix},
    EnvironmentVariable{"SDL_VIDEODRIVER",
                        "the one window system the window uses, such as x11 or wayland (default: the first that "
                        "shows a real window)",
                        platform::Systems::Posix},
    EnvironmentVariable{"SDL_VIDEODRIVER", "the one window system the window uses (default: windows)",
                        platform::Systems::Windows},
};

// The last row of LastExitStatuses describes both causes under one number. Were the two values to
// differ, ExitNoCoprocessor would have no row of its own, so the build stops instead.
static_assert(platform::ExitCtrlBreak == platform::ExitNoCoprocessor, "one line tells both");

// Before the endings by signal, which the platform names.
const std::array FirstExitStatuses{
    ExitStatus{platform::ExitFinished, "the animation ran to its end"},
    ExitStatus{platform::ExitHostFailure,
               "a file could not be written, the chosen display could not be opened or was lost, or --help or "
               "--version could not be written"},
    ExitStatus{platform::ExitUsage, "the command line is wrong"},
};

// Kept apart from the first list because the signal rows go between the two.
const std::array LastExitStatuses{
    ExitStatus{platform::ExitIntegerOverflow, "runtime error: integer overflow"},
    ExitStatus{platform::ExitCtrlBreak,
               "Ctrl-C was pressed (or the window closed) during the run, or the floating-point arithmetic does "
               "not carry 64 significant bits or its sine and cosine fall short (\"Numeric co-processor "
               "required\")"},
};

}  // namespace

std::string_view ProgramName() { return DOTSPHERE_PROGRAM_NAME; }

// The build must define the address but may leave it empty, which selects the other sentence. Both
// end in a comma, as the caller continues the sentence.
std::string ReportProblemsTo() {
  const std::string_view homepage = DOTSPHERE_HOMEPAGE;
  if (homepage.empty()) return "This build names no address for bug reports: tell whoever provided it,";
  return "Report bugs at <" + std::string(homepage) + ">,";
}

std::span<const EnvironmentVariable> EnvironmentTable(platform::System system) {
  // Copies the matching rows in table order. The copies share the text, since a row holds only
  // views of it.
  static const auto rowsOf = [](platform::System of) {
    std::vector<EnvironmentVariable> rows;
    for (const EnvironmentVariable& variable : Environment)
      if (platform::Has(variable.systems, of)) rows.push_back(variable);
    return rows;
  };
  // All three lists are made on the first call, whichever system is asked for, so documentation
  // for one system can be produced by a build for another. Being static, they outlive the spans
  // that point into them.
  static const std::vector<EnvironmentVariable> posix = rowsOf(platform::System::Posix);
  static const std::vector<EnvironmentVariable> windows = rowsOf(platform::System::Windows);
  static const std::vector<EnvironmentVariable> web = rowsOf(platform::System::Web);
  // Any system other than Windows or Web gets the Posix list.
  return system == platform::System::Windows ? windows : system == platform::System::Web ? web : posix;
}

bool ReadHere(std::string_view variable) {
  // The name must match exactly, including case. The table is the only source of the answer, so a
  // new variable needs a row before this returns true: DISPLAY, listed for Posix alone, is not
  // read in a Windows build.
  for (const EnvironmentVariable& row : EnvironmentTable())
    if (row.name == variable) return true;
  return false;
}

std::span<const ExitStatus> ExitStatusTable() {
  // These strings are composed at run time and the table below only views them, so they need a
  // static home of their own, made before the table. The vector must not be altered later: moving
  // its strings could leave the views dangling.
  static const std::vector<std::string> endingMeanings = [] {
    std::vector<std::string> meanings;
    // A signal without a cause is described by its name and its status rule; one with a cause is
    // described by that cause instead.
    for (const platform::EndingSignal& ending : platform::EndingSignals())
      meanings.push_back(ending.cause.empty()
                             ? "ended by " + std::string(ending.name) +
                                   " (128 + the signal number), after giving the terminal back"
                             : "ended because " + std::string(ending.cause) + ", after giving the console back");
    return meanings;
  }();
  static const std::vector<ExitStatus> statuses = [] {
    std::vector<ExitStatus> table(FirstExitStatuses.begin(), FirstExitStatuses.end());
    // Row i is paired with endingMeanings[i], so EndingSignals must list the same endings in the
    // same order on both calls.
    const std::span<const platform::EndingSignal> endings = platform::EndingSignals();
    for (std::size_t i = 0; i < endings.size(); ++i)
      table.push_back({platform::ExitOnSignal(endings[i].number), endingMeanings[i]});
    table.insert(table.end(), LastExitStatuses.begin(), LastExitStatuses.end());
    return table;
  }();
  return statuses;
}

}  // namespace dotsphere::app
