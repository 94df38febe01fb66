#pragma once
// A private virtual X server for the window tests, and the few X client calls they need: find
// a window by title, see where it is, take a picture of it or of the screen, press keys, run a
// real window manager, and ask a window to close as a window manager does.

#include <X11/Xlib.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "helper_programs.hpp"
#include "private_environment.hpp"

namespace dotsphere::testing_support {

struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
  friend bool operator==(const Screenshot&, const Screenshot&) = default;
};

struct Geometry {
  int x = 0;  // on the screen
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Geometry&, const Geometry&) = default;
};

// The server's own screensaver, as the MIT-SCREEN-SAVER extension reports it.
struct ScreenSaverState {
  double idleSeconds = 0;  // since the last input
  bool on = false;         // showing now
};

class X11Session {
 public:
  // Starts Xvfb on a free display with a screen of that size; Available() is false when that
  // fails (no Xvfb installed).
  explicit X11Session(int screenWidth = 1600, int screenHeight = 1200);
  ~X11Session();
  X11Session(const X11Session&) = delete;
  X11Session& operator=(const X11Session&) = delete;

  bool Available() const { return display_ != nullptr; }
  const std::string& Name() const { return name_; }  // such as ":12", for DISPLAY
  // What a client of this server is started with (RunProcess's entries): DISPLAY and the
  // session's private home, fonts and bus, which the server, its window manager and its key
  // presser share.
  std::vector<std::string> Environment() const { return private_.With("DISPLAY=" + name_); }
  const PrivateEnvironment& Private() const { return private_; }
  int ServerPid() const { return serverPid_; }

  // Starts openbox and waits until it manages the screen; false when it does not.
  bool StartWindowManager(double seconds);
  int WindowManagerPid() const { return windowManagerPid_; }

  // The top-level window with this title, waiting up to `seconds` for it to appear.
  std::optional<Window> WaitForWindow(const std::string& title, double seconds);
  std::optional<Geometry> GeometryOf(Window window);
  std::optional<Screenshot> Capture(Window window);
  // Part of a window only: x, y, width and height in the window.
  std::optional<Screenshot> Capture(Window window, const Geometry& part);
  std::optional<Screenshot> CaptureScreen();
  std::string Title(Window window);
  bool HasFocus(Window window);
  // Gives the window the keyboard's focus, as a window manager would.
  void Focus(Window window);
  // Presses keys through the XTEST extension as a keyboard would (xdotool's names, such as
  // "F12" or "alt+Return"), to whichever window has the focus; false when xdotool fails.
  bool PressKeys(const std::string& keys);
  // One key (an X keysym's name) pressed or let go in the window, as the server sends it: a key
  // pressed again before it is let go is what a key held down sends as it repeats.
  bool SendKey(Window window, const std::string& key, bool press);
  // Moves the pointer to that place on the screen, as a mouse would; false when xdotool fails.
  bool MovePointer(int x, int y);
  // Clicks the pointer's first button where it is; false when xdotool fails.
  bool Click();
  void RequestClose(Window window);                   // WM_PROTOCOLS / WM_DELETE_WINDOW
  void Resize(Window window, int width, int height);  // as a user dragging its border
  // A window of this session's own, mapped, as a screensaver daemon makes one for its module;
  // its background is `background` (0xRRGGBB) wherever nothing has drawn.
  Window CreateWindow(const std::string& title, int width, int height, std::uint32_t background);
  void DestroyWindow(Window window);
  bool IsMapped(Window window);
  Window Root() const;
  // The root window's mapped children: the windows on show (a library's helper windows, never
  // mapped, are not).
  std::vector<Window> TopLevelWindows();
  std::optional<ScreenSaverState> ScreenSaver();
  // The server starts its screensaver after this long without input.
  void SetScreenSaverTimeout(int seconds);
  // Every property of the window, by name, with its type, format and bytes.
  std::map<std::string, std::string> Properties(Window window);
  // Whether a session bus has been started for this user on this server, as D-Bus starts one
  // where none is named (dbus-launch --autolaunch) and registers it on the server.
  bool HasSessionBus();
  // The window's _NET_WM_ICON: width, height, then 0xAARRGGBB pixels; empty when it has none.
  std::vector<unsigned long> Icon(Window window);

 private:
  // Waits until openbox has dealt with all it was sent so far.
  bool AwaitWindowManagerIdle(double seconds);

  PrivateEnvironment private_;
  int serverPid_ = -1;
  int windowManagerPid_ = -1;
  std::string name_;
  ::Display* display_ = nullptr;
};

}  // namespace dotsphere::testing_support
