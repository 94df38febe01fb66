#pragma once
// A private Wayland compositor for the window tests: weston's headless backend, which has no
// screen, keyboard or pointer, drawing with its CPU renderer so that its screenshooter has a
// picture to read back.

#include <optional>
#include <string>
#include <vector>

#include "private_environment.hpp"
#include "scratch_folder.hpp"

namespace dotsphere::testing_support {

struct WaylandScreenshot {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, rows top to bottom
};

class WaylandSession {
 public:
  // Starts weston on a socket of its own, its output `width` by `height` at `scale`, and waits
  // for the socket; Available() is false when that fails (no weston installed).
  WaylandSession(int width, int height, int scale);
  // On the X server `xDisplay` instead (weston's X11 backend, in a window of that size): a
  // compositor with a seat, whose keyboard and pointer are the server's.
  WaylandSession(int width, int height, const std::string& xDisplay);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  bool Available() const { return compositorPid_ > 0; }
  const std::string& Name() const { return name_; }  // for WAYLAND_DISPLAY
  // For the programs a test runs on it: the private environment, this compositor, no X display.
  std::vector<std::string> Environment() const;
  // The whole output, in the compositor's pixels; nullopt when the screenshooter fails.
  std::optional<WaylandScreenshot> CaptureScreen();
  // Starts recording the compositor's protocol traffic with every client (weston-debug's
  // "proto" stream) and waits until it is recorded; false when it cannot be.
  bool FollowProtocol();
  // What has been recorded since, a line a message: "client 0x... rq xdg_toplevel@8.set_title(...)"
  // for a request, "ev" for an event.
  std::string ProtocolLog() const;
  // Ends the compositor at once, as a crash would, and waits for it.
  void Kill();

 private:
  PrivateEnvironment private_;
  ScratchFolder folder_;  // its log and the screenshots
  std::string name_ = "wayland-dotsphere-test";
  int compositorPid_ = -1;
  int followerPid_ = -1;

  void Start(std::vector<std::string> environment, std::vector<std::string> arguments);
};

}  // namespace dotsphere::testing_support
