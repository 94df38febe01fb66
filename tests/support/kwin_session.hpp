#pragma once
// KDE's compositor, kwin, on a virtual output, for the window tests: unlike weston it tells a
// surface a fractional scale. Its screenshots are taken over a session bus of its own, which
// the program under test does not see.

#include <optional>
#include <string>
#include <vector>

#include "private_environment.hpp"
#include "scratch_folder.hpp"
#include "wayland_session.hpp"

namespace dotsphere::testing_support {

class KwinSession {
 public:
  // Starts kwin on a socket of its own, its output `width` by `height` logical pixels at
  // `scale`, and waits for the socket; Available() is false when that fails (no kwin, or no
  // dbus-daemon or gdbus for its screenshots).
  KwinSession(int width, int height, double scale);
  ~KwinSession();
  KwinSession(const KwinSession&) = delete;
  KwinSession& operator=(const KwinSession&) = delete;

  bool Available() const { return pid_ > 0; }
  // For the programs a test runs on it: the private environment, this compositor, no X display.
  std::vector<std::string> Environment() const;
  // The whole output, in the screen's pixels (its logical size times the scale); nullopt when
  // kwin gives none.
  std::optional<WaylandScreenshot> CaptureScreen();
  // Runs `source`, a KWin script (JavaScript over its `workspace`), as a user's script would;
  // whether kwin took it and started it.
  bool RunScript(const std::string& source);

 private:
  PrivateEnvironment private_;
  ScratchFolder folder_;
  std::string name_ = "wayland-dotsphere-kwin";
  int busPid_ = -1;
  int pid_ = -1;
  int scripts_ = 0;  // run so far, each a file and a name of its own

  // The private environment with kwin's own session bus.
  std::vector<std::string> BusEnvironment() const;
  void Kill();
};

}  // namespace dotsphere::testing_support
