#pragma once
// KDE's compositor, kwin, on a virtual output, for the window tests: unlike weston it tells a
// surface a fractional scale. It lets only clients it trusts, over a session bus, take
// screenshots, so what the window drew is known from what it sent, not read back.

#include <string>
#include <vector>

#include "private_environment.hpp"
#include "scratch_folder.hpp"

namespace dotsphere::testing_support {

class KwinSession {
 public:
  // Starts kwin on a socket of its own, its output `width` by `height` logical pixels at
  // `scale`, and waits for the socket; Available() is false when that fails (no kwin installed).
  KwinSession(int width, int height, double scale);
  ~KwinSession();
  KwinSession(const KwinSession&) = delete;
  KwinSession& operator=(const KwinSession&) = delete;

  bool Available() const { return pid_ > 0; }
  // For the programs a test runs on it: the private environment, this compositor, no X display.
  std::vector<std::string> Environment() const;

 private:
  PrivateEnvironment private_;
  ScratchFolder folder_;
  std::string name_ = "wayland-dotsphere-kwin";
  int pid_ = -1;
};

}  // namespace dotsphere::testing_support
