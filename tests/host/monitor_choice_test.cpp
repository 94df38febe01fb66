// The choice that "auto" makes, and the window drivers it tries, for a table of surroundings:
// a desktop, a Wayland session, SSH, a pipe, a console, a user's own SDL_VIDEODRIVER.

#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "host/monitors.hpp"
#include "host/window/window_drivers.hpp"

namespace dotsphere::host {
namespace {

using Environment = std::map<std::string, std::string>;
using Drivers = std::vector<std::string>;

// As Debian's SDL lists them.
const Drivers BuiltIn{"x11", "wayland", "KMSDRM", "offscreen", "dummy", "evdev"};

// Answers as getenv does: null for an unset name, an empty string for an empty value. The returned
// function refers to the map and hands out pointers into it, so the map must outlive it and stay
// unchanged.
EnvironmentLookup Lookup(const Environment& environment) {
  return [&environment](const char* name) -> const char* {
    const auto found = environment.find(name);
    return found == environment.end() ? nullptr : found->second.c_str();
  };
}

struct ChoiceCase {
  const char* what;
  Environment environment;
  bool outputIsTerminal;
  bool windowOpens;      // what SDL would say, if asked
  Drivers probed;        // the drivers SDL is asked to start, empty when it is not asked
  const char* expected;  // the monitor "auto" picks
};

// GoogleTest finds this overload through the namespace of its argument and prints the row's words
// instead of its raw bytes.
void PrintTo(const ChoiceCase& c, std::ostream* out) { *out << c.what; }

class AutoChoice : public testing::TestWithParam<ChoiceCase> {};

TEST_P(AutoChoice, PicksTheFirstMonitorThatWorksThere) {
  const ChoiceCase& c = GetParam();
#if !defined(DOTSPHERE_HAVE_WINDOW)
  // Without window support, rows that expect a window or a probe cannot hold; the others still
  // run.
  if (std::string_view(c.expected) == "window" || !c.probed.empty())
    GTEST_SKIP() << "this build has no window monitor to choose or to ask";
#endif
  // Holds one entry per call, so a second probe would show up as well as a wrong list.
  std::vector<Drivers> asked;
  const MonitorSurroundings surroundings{Lookup(c.environment), c.outputIsTerminal, BuiltIn,
                                         [&](std::span<const std::string> drivers) {
                                           // Copies the strings, because a span does not own them
                                           // and the comparison comes after the call has ended.
                                           asked.emplace_back(drivers.begin(), drivers.end());
                                           return c.windowOpens;
                                         }};
  EXPECT_EQ(ResolveMonitor(AutoMonitor, surroundings).name, c.expected);
  // An empty probed stands for no call at all, not for a call with an empty list.
  EXPECT_EQ(asked, c.probed.empty() ? std::vector<Drivers>{} : std::vector<Drivers>{c.probed});
}

// A window comes first where the environment hints at a display, then the terminal, which needs
// output to a terminal and a TERM other than "dumb"; a missing TERM passes. In the rows that
// expect no probe windowOpens is true, so a window asked for by mistake would open and fail the
// row. SDL_VIDEODRIVER replaces the list of drivers, so KMSDRM is probed there although "auto"
// leaves it out otherwise.
INSTANTIATE_TEST_SUITE_P(
    Surroundings, AutoChoice,
    testing::Values(
        ChoiceCase{"an X desktop", {{"DISPLAY", ":0"}, {"TERM", "xterm-256color"}}, true, true, {"x11"}, "window"},
        ChoiceCase{"an X desktop, output piped", {{"DISPLAY", ":0"}}, false, true, {"x11"}, "window"},
        ChoiceCase{"a Wayland session with XWayland",
                   {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                   true,
                   true,
                   {"x11", "wayland"},
                   "window"},
        ChoiceCase{"Wayland alone", {{"WAYLAND_DISPLAY", "wayland-0"}}, true, true, {"wayland"}, "window"},
        ChoiceCase{"only a runtime folder: Wayland may still be there",
                   {{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TERM", "xterm"}},
                   true,
                   false,
                   {"wayland"},
                   "terminal"},
        ChoiceCase{"SSH into a terminal", {{"TERM", "xterm-256color"}}, true, true, {}, "terminal"},
        ChoiceCase{"a console: no window on the console's screen", {{"TERM", "linux"}}, true, true, {}, "terminal"},
        ChoiceCase{"a terminal that names no TERM", {}, true, true, {}, "terminal"},
        ChoiceCase{"a dumb terminal", {{"TERM", "dumb"}}, true, true, {}, "none"},
        ChoiceCase{"output piped, no desktop", {{"TERM", "xterm"}}, false, true, {}, "none"},
        ChoiceCase{
            "an empty DISPLAY names no display", {{"DISPLAY", ""}, {"TERM", "xterm"}}, true, true, {}, "terminal"},
        ChoiceCase{"DISPLAY names an X server that is gone",
                   {{"DISPLAY", ":9"}, {"TERM", "xterm"}},
                   true,
                   false,
                   {"x11"},
                   "terminal"},
        ChoiceCase{"the user's own driver, with no display named",
                   {{"SDL_VIDEODRIVER", "wayland"}},
                   false,
                   true,
                   {"wayland"},
                   "window"},
        ChoiceCase{"the user's own driver, even one auto would not take",
                   {{"SDL_VIDEODRIVER", "KMSDRM"}, {"TERM", "linux"}},
                   true,
                   false,
                   {"KMSDRM"},
                   "terminal"}));

TEST(ExplicitChoice, TakesTheNamedMonitorWithoutAskingAnything) {
  // Nothing is set and the output is no terminal, so a choice made from these surroundings could
  // not give back each monitor by its name.
  const MonitorSurroundings surroundings{[](const char*) -> const char* { return nullptr; }, false, BuiltIn,
                                         [](std::span<const std::string>) -> bool {
                                           ADD_FAILURE() << "SDL was asked";
                                           // ADD_FAILURE records the failure and carries on, so
                                           // the function still has to answer.
                                           return false;
                                         }};
  for (const MonitorChoice& choice : MonitorChoices())
    EXPECT_EQ(ResolveMonitor(choice.name, surroundings).name, choice.name);
}

struct DriversCase {
  const char* what;
  Environment environment;
  Drivers builtIn;
  Drivers automatic;        // tried for "auto"
  Drivers named;            // tried for --display window
  // True in just those rows whose automatic list begins with wayland; having it later in the list,
  // after x11, is not enough.
  bool ownWayland = false;  // the window is the program's own Wayland window
};

// Needed beside the overload for ChoiceCase, since GoogleTest picks the printer by the type of the
// row.
void PrintTo(const DriversCase& c, std::ostream* out) { *out << c.what; }

class WindowDrivers : public testing::TestWithParam<DriversCase> {};

TEST_P(WindowDrivers, NeverOnesThatShowNothing) {
  const DriversCase& c = GetParam();
  // The last argument selects the list: true for "auto", false for a window asked for by name.
  EXPECT_EQ(WindowDriversToTry(Lookup(c.environment), c.builtIn, true), c.automatic);
  EXPECT_EQ(WindowDriversToTry(Lookup(c.environment), c.builtIn, false), c.named);
  EXPECT_EQ(WaylandFirst(Lookup(c.environment), c.builtIn), c.ownWayland);
}

// From BuiltIn, both lists drop offscreen, dummy and evdev. KMSDRM stays for a named window but
// not for "auto", and wayland needs WAYLAND_DISPLAY or XDG_RUNTIME_DIR in either. The order is
// that of the built-in list: where wayland stands before x11 it is tried first, even with a
// DISPLAY. SDL_VIDEODRIVER bypasses the filter, so its one name comes back in both lists, even
// dummy.
INSTANTIATE_TEST_SUITE_P(
    Environments, WindowDrivers,
    testing::Values(
        // Named, X is still tried without a DISPLAY, so that SDL's own words say why it fails.
        DriversCase{"nothing named", {}, BuiltIn, {}, {"x11", "KMSDRM"}},
        DriversCase{"X", {{"DISPLAY", ":0"}}, BuiltIn, {"x11"}, {"x11", "KMSDRM"}},
        DriversCase{"Wayland and X",
                    {{"DISPLAY", ":0"}, {"WAYLAND_DISPLAY", "wayland-0"}},
                    BuiltIn,
                    {"x11", "wayland"},
                    {"x11", "wayland", "KMSDRM"}},
        // Without an X display the window is never XWayland's.
        DriversCase{"Wayland alone",
                    {{"WAYLAND_DISPLAY", "wayland-0"}},
                    BuiltIn,
                    {"wayland"},
                    {"x11", "wayland", "KMSDRM"},
                    true},
        DriversCase{"SDL's own order",
                    {{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/run/user/1000"}},
                    Drivers{"wayland", "x11", "dummy"},
                    {"wayland", "x11"},
                    {"wayland", "x11"},
                    true},
        DriversCase{"the user's choice of Wayland",
                    {{"SDL_VIDEODRIVER", "wayland"}, {"DISPLAY", ":0"}},
                    BuiltIn,
                    {"wayland"},
                    {"wayland"},
                    true},
        DriversCase{"a driver this table does not know is tried",
                    {},
                    Drivers{"vivante", "offscreen"},
                    {"vivante"},
                    {"vivante"}},
        DriversCase{"the user's choice is the only one",
                    {{"SDL_VIDEODRIVER", "x11"}, {"WAYLAND_DISPLAY", "w"}},
                    BuiltIn,
                    {"x11"},
                    {"x11"}},
        DriversCase{"even one that shows nothing", {{"SDL_VIDEODRIVER", "dummy"}}, BuiltIn, {"dummy"}, {"dummy"}}));

}  // namespace
}  // namespace dotsphere::host
