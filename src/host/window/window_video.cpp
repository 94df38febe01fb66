#include "host/window/window_video.hpp"

#include <SDL.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/environment.hpp"
#include "host/output/escape_controls.hpp"
#include "host/window/wayland_monitor.hpp"
#include "host/window/window_screenshot.hpp"
#include "system/process.hpp"
#include "system/x11_guard.hpp"

namespace dotsphere::host {

namespace {

// How long an X server or a Wayland compositor may take to answer before it counts as not
// there: far more than any working one needs, little enough not to keep anyone waiting.
constexpr double AnswerSeconds = 3.0;
std::string TheirWords(std::string_view printed) {
  std::string words;
  while (!printed.empty()) {
    const std::size_t end = std::min(printed.find('\n'), printed.size());
    std::string_view line = printed.substr(0, end);
    printed.remove_prefix(std::min(end + 1, printed.size()));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    if (line.empty()) continue;
    if (!words.empty()) words += "; ";
    words += line;
  }
  return EscapeControls(words);
}

// Whether the server refused DISPLAY's screen rather than the connection; what Xlib prints
// meanwhile is dropped.
bool LacksTheScreen() {
  const platform::HeldErrorOutput held;
  return platform::X11ServerLacksTheScreen(AnswerSeconds);
}

// Whether the X server that DISPLAY names takes a connection; why not in `reason`.
bool X11ServerTakesUs(std::string& reason) {
  const char* display = ProcessEnvironment()("DISPLAY");
  if (display == nullptr || *display == '\0') {
    reason = "no display set";
    return false;
  }
  const std::string server = "the X server at " + EscapeControls(display);
  platform::HeldErrorOutput held;
  const platform::X11Answer answer = platform::AskX11Server(AnswerSeconds);
  const std::string words = TheirWords(held.Release());
  if (answer == platform::X11Answer::Accepted) return true;
  if (answer == platform::X11Answer::Silent)
    reason = server + " does not answer";
  else if (!words.empty())
    reason = server + " refused the connection: " + words;
  else if (LacksTheScreen())
    reason = server + " has no such screen";
  else
    reason = "no X server listens at " + EscapeControls(display);
  return false;
}

// Whether the Wayland compositor answers SDL's video start at all: asked apart, as SDL would
// wait for ever on one that takes the connection and says nothing, and crash on one that
// drops it meanwhile. Why not, in `reason`; one that answers no is for SDL to tell.
bool WaylandCompositorAnswers(std::string& reason) {
  const char* named = ProcessEnvironment()("WAYLAND_DISPLAY");
  const std::string compositor =
      "the Wayland compositor at " + EscapeControls(named != nullptr && *named != '\0' ? named : "wayland-0");
  // The child's words are dropped: SDL is asked again here, and says them again.
  const platform::Answer answer = [] {
    const platform::HeldErrorOutput held;
    return platform::AskApart([] { return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0; }, AnswerSeconds);
  }();
  if (answer == platform::Answer::Silent) reason = compositor + " does not answer";
  // What the libraries said before a crash is about anything but the crash.
  if (answer == platform::Answer::Broke) reason = compositor + " broke off the connection";
  return answer == platform::Answer::Yes || answer == platform::Answer::No;
}

// SDL's log is for SDL's developers: whatever matters to the user comes back from SDL_GetError.
void DropSdlLog(void*, int, SDL_LogPriority, const char*) {}

// Starts SDL's video with the driver now chosen. On X11 its connection is watched from before
// SDL connects: SDL passes on the errors it does not expect to the handlers it found, and puts
// those back when it closes the connection.
bool StartDriver(std::string_view driver, std::string& reason) {
  if (driver == "x11") {
    if (!X11ServerTakesUs(reason)) return false;
    platform::GuardX11Connection();
  }
  if (driver == "wayland" && !WaylandCompositorAnswers(reason)) return false;
  platform::HeldErrorOutput held;
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    const std::string failure = SDL_GetError();
    reason = WithTheirWords(failure, held.Release());
    return false;
  }
  return true;
}

}  // namespace

std::string WithTheirWords(const std::string& reason, std::string_view printed) {
  const std::string words = TheirWords(printed);
  return words.empty() ? reason : reason + " (" + words + ")";
}

bool DisplayNamed(std::string_view driver) {
  const char* variable = driver == "x11" ? "DISPLAY" : driver == "wayland" ? "WAYLAND_DISPLAY" : nullptr;
  if (variable == nullptr) return false;
  const char* value = ProcessEnvironment()(variable);
  return value != nullptr && *value != '\0';
}

bool StartVideo(std::span<const std::string> drivers, std::string& reason) {
  // Ctrl-C belongs to the animation (it is its Ctrl-Break), not to SDL's quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // SDL would hold the screensaver off from its start to its end, and tell the X server every
  // half minute that the user is there: the monitor keeps the screen awake itself, and only
  // while the animation plays in a window of its own.
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_LogSetOutputFunction(DropSdlLog, nullptr);
  platform::UseOnlyARunningSessionBus();
  std::optional<std::string> named;
  std::optional<std::string> unnamed;
  for (const std::string& driver : drivers) {
    // A set SDL_VIDEODRIVER outranks the hint, and is then the only driver in the list.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    std::string failure;
    if (StartDriver(driver, failure)) return true;
    std::optional<std::string>& kept = DisplayNamed(driver) ? named : unnamed;
    if (!kept) kept = failure;
  }
  reason = named ? *named : unnamed ? *unnamed : "no window system is available";
  return false;
}

std::vector<std::string> BuiltInVideoDrivers() {
  const int count = SDL_GetNumVideoDrivers();
  std::vector<std::string> drivers;
  drivers.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
  return drivers;
}

bool WindowOpensWith(std::span<const std::string> drivers) {
  if (!drivers.empty() && drivers.front() == "wayland") return WaylandWindowOpens();
  std::string reason;
  if (!StartVideo(drivers, reason)) return false;
  // Windows' video always starts, even where no window can be shown (Wine without an X
  // display): there only a window made and put away again tells.
  bool opens = true;
  if (std::string_view(SDL_GetCurrentVideoDriver()) == "windows") {
    SDL_Window* probe = SDL_CreateWindow(WindowTitle, 0, 0, 1, 1, SDL_WINDOW_HIDDEN);
    opens = probe != nullptr;
    if (probe != nullptr) SDL_DestroyWindow(probe);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return opens;
}

}  // namespace dotsphere::host
