#include "app/reference.hpp"

#include <array>

namespace dotsphere::app {

namespace {

const std::array Environment{
    EnvironmentVariable{"COLORTERM",
                        "truecolor or 24bit: the terminal display draws in 24-bit colour; otherwise in the nearest "
                        "greys of the 256-colour palette"},
    EnvironmentVariable{"NO_COLOR",
                        "set and not empty: the terminal display draws without colour, every dot in the terminal's "
                        "default colour"},
    EnvironmentVariable{"TERM", "dumb: auto does not choose the terminal display"},
    EnvironmentVariable{"DISPLAY", "the X11 display the window opens on"},
    EnvironmentVariable{"WAYLAND_DISPLAY", "the Wayland display the window opens on"},
    EnvironmentVariable{"XDG_RUNTIME_DIR",
                        "where Wayland's socket is; with neither it nor WAYLAND_DISPLAY set, no Wayland window is "
                        "tried"},
    EnvironmentVariable{"SDL_VIDEODRIVER",
                        "the one window system the window uses, such as x11 or wayland (default: the first that "
                        "shows a real window)"},
};

const std::array ExitStatuses{
    ExitStatus{"0", "the animation ran to its end"},
    ExitStatus{"1", "a file could not be written, or the chosen display could not be opened"},
    ExitStatus{"2", "the command line is wrong"},
    ExitStatus{"129", "ended by SIGHUP (128 + the signal number), after giving the terminal back"},
    ExitStatus{"143", "ended by SIGTERM (128 + the signal number), after giving the terminal back"},
    ExitStatus{"215", "runtime error: integer overflow"},
    ExitStatus{"255",
               "Ctrl-C was pressed (or the window closed) during the run, or the floating-point arithmetic does "
               "not carry 64 significant bits (\"Numeric co-processor required\")"},
};

}  // namespace

std::span<const EnvironmentVariable> EnvironmentTable() { return Environment; }

std::span<const ExitStatus> ExitStatusTable() { return ExitStatuses; }

}  // namespace dotsphere::app
