/*
 * Keeps the program in step with its X server through two process-wide Xlib handlers and a set of
 * helpers. A lost connection ends the run, while the first error about a vanished window is stored
 * until TakeWindowError collects it. The window helpers work on SDL's own connection and have a
 * set answer for windows that are not X11. Questions about whether a server answers at all go
 * through AskApart with a time limit.
 */
#include "system/x11_guard.hpp"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/host_seam.hpp"
#include "system/process.hpp"

namespace dotsphere::platform {

namespace {

std::array<char, 256> windowError{};
bool windowErrorSeen = false;

// Xlib exits the process itself if this handler returns, so the run is ended here with a message
// of its own.
int OnLostConnection(Display*) { EndAtOnce("lost the connection to the window system"); }

int OnProtocolError(Display* display, XErrorEvent* error) {
  // Only a window or drawable that has gone means the picture has: anything else SDL does not
  // guard against itself is not worth ending the run for.
  if (error->error_code != BadWindow && error->error_code != BadDrawable) return 0;
  // The first error stays until TakeWindowError clears the flag; later ones are dropped.
  if (windowErrorSeen) return 0;
  XGetErrorText(display, error->error_code, windowError.data(), static_cast<int>(windowError.size()));
  windowErrorSeen = true;
  return 0;
}

struct X11Window {
  Display* display = nullptr;
  Window window = 0;
};

std::optional<X11Window> X11WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL reads the version from the struct to know its layout, so it must be filled in before the
  // call.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return std::nullopt;
  return X11Window{info.info.x11.display, info.info.x11.window};
}

// A window destroyed from outside fails this with BadWindow, which OnProtocolError keeps.
bool Exists(const X11Window& window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(window.display, window.window, &attributes) != 0;
}

bool lookupFailed = false;

int OnLookupError(Display*, XErrorEvent*) {
  lookupFailed = true;
  return 0;
}

// A value in a D-Bus address: bytes other than these are written %XX.
std::string AddressValue(std::string_view value) {
  constexpr std::string_view Plain = "-_/.\\*";
  constexpr std::string_view Hex = "0123456789abcdef";
  std::string escaped;
  for (const char c : value) {
    // Unsigned, so that a byte above 0x7F gives a valid index into Hex: 0xC3 becomes %c3, a space
    // %20.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
        Plain.find(c) != std::string_view::npos) {
      escaped += c;
    } else {
      escaped += '%';
      escaped += Hex[byte >> 4];
      escaped += Hex[byte & 0xF];
    }
  }
  return escaped;
}

}  // namespace

// An address already set is kept. Otherwise XDG_RUNTIME_DIR=/run/user/1000 gives
// unix:path=/run/user/1000/bus. Call it before anything connects to the session bus.
void UseOnlyARunningSessionBus() {
  const char* named = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (named != nullptr && *named != '\0') return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Not a socket, so that connecting fails at once.
  const std::string bus = runtime != nullptr && *runtime == '/' ? std::string(runtime) + "/bus" : "/dev/null";
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + AddressValue(bus)).c_str(), 1);
}

X11Answer AskX11Server(double seconds) {
  switch (AskApart(
      [] {
        Display* display = XOpenDisplay(nullptr);
        if (display != nullptr) XCloseDisplay(display);
        return display != nullptr;
      },
      seconds)) {
    case Answer::Yes:
      return X11Answer::Accepted;
    case Answer::Silent:
      return X11Answer::Silent;
    case Answer::No:
    case Answer::Broke:
      break;
  }
  return X11Answer::Refused;
}

// True says only that the server answers without the screen number, so it points to a missing
// screen only once the full name has been refused.
bool X11ServerLacksTheScreen(double seconds) {
  return AskApart(
             [] {
               // The screen is the digits after a dot after the display's colon.
               const char* named = std::getenv("DISPLAY");
               const std::string display = named != nullptr ? named : "";
               // The last colon comes first, so that dots in a host name are passed over:
               // my.host:0.1 has its colon at 7 and dot at 9, and my.host:0 is asked.
               const std::size_t colon = display.rfind(':');
               const std::size_t dot = colon == std::string::npos ? colon : display.find('.', colon);
               if (dot == std::string::npos || dot + 1 == display.size() ||
                   display.find_first_not_of("0123456789", dot + 1) != std::string::npos)
                 return false;
               Display* server = XOpenDisplay(display.substr(0, dot).c_str());
               if (server != nullptr) XCloseDisplay(server);
               return server != nullptr;
             },
             seconds) == Answer::Yes;
}

void GuardX11Connection() {
  XSetIOErrorHandler(OnLostConnection);
  XSetErrorHandler(OnProtocolError);
}

std::string TakeWindowError() {
  if (!windowErrorSeen) return {};
  windowErrorSeen = false;
  return windowError.data();
}

// Needs GuardX11Connection first, since Xlib's default handler would exit on the BadWindow that a
// vanished window causes.
bool WindowStillThere(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11WindowOf(window);
  return !x11 || Exists(*x11);
}

bool NoteX11Activity(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11WindowOf(window);
  if (!x11) return false;
  XResetScreenSaver(x11->display);
  XFlush(x11->display);
  return true;
}

// Uses a connection of its own. An id of 0 is replaced by the root window's, and reason is written
// only on failure.
bool FindX11Window(std::uint32_t& id, std::string& reason) {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    reason = "the X server does not take a connection";
    return false;
  }
  if (id == 0) id = static_cast<std::uint32_t>(DefaultRootWindow(display));
  // Only this question's error is caught here, and the handler before it put back.
  lookupFailed = false;
  const auto previous = XSetErrorHandler(OnLookupError);
  XWindowAttributes attributes{};
  const bool found = XGetWindowAttributes(display, id, &attributes) != 0 && !lookupFailed;
  // Errors still on their way must arrive before the old handler returns, or it would get them.
  XSync(display, False);
  XSetErrorHandler(previous);
  XCloseDisplay(display);
  if (!found) reason = "there is no such window";
  return found;
}

void FollowForeignWindow(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11WindowOf(window);
  if (!x11) return;
  // This replaces the event mask of this connection only; the selections of other clients stay as
  // they are.
  XSelectInput(x11->display, x11->window, StructureNotifyMask | ExposureMask);
  XFlush(x11->display);
}

bool MapWithin(SDL_Window* window, double seconds) {
  const std::optional<X11Window> x11 = X11WindowOf(window);
  if (!x11) return true;
  XMapRaised(x11->display, x11->window);
  XFlush(x11->display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (true) {
    XWindowAttributes attributes{};
    // A failed query also ends the wait, so true does not prove that the window exists.
    if (XGetWindowAttributes(x11->display, x11->window, &attributes) == 0 || attributes.map_state != IsUnmapped)
      return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // Whatever the server sends meanwhile stays queued for SDL.
    pollfd connection{ConnectionNumber(x11->display), POLLIN, 0};
    // Waits at most 50 ms before asking again: 120 ms left waits up to 50, 20 ms left up to 20.
    poll(&connection, 1, static_cast<int>(std::min<long long>(left, 50)));
    XEventsQueued(x11->display, QueuedAfterReading);
  }
}

// Call this while the SDL window is still valid. The server sends nothing more for a window that
// is gone, so an UnmapNotify is put at the head of the queue for code that waits for one.
void PrepareToDestroy(SDL_Window* window) {
  const std::optional<X11Window> x11 = X11WindowOf(window);
  if (!x11 || Exists(*x11)) return;
  XEvent unmapped{};
  unmapped.xunmap.type = UnmapNotify;
  unmapped.xunmap.send_event = True;
  unmapped.xunmap.display = x11->display;
  unmapped.xunmap.event = x11->window;
  unmapped.xunmap.window = x11->window;
  XPutBackEvent(x11->display, &unmapped);
}

}  // namespace dotsphere::platform
