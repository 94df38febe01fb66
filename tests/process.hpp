#pragma once
// Runs the built program as a user would and collects what it printed and how it ended.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace dotsphere::testing_support {

struct ProcessResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, if any
  std::string out;
  std::string err;
  std::chrono::duration<double> elapsed{};
};

// `whileRunning`, when given, is called with the child's pid once it has started. The child
// sees no desktop (DISPLAY and WAYLAND_DISPLAY unset) unless `environment` ("NAME=value")
// gives one.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::function<void(int pid)>& whileRunning = {},
                         const std::vector<std::string>& environment = {});

}  // namespace dotsphere::testing_support

#include <termios.h>

namespace dotsphere::testing_support {

struct TerminalResult {
  ProcessResult process;  // out holds everything the terminal showed
  termios before{};
  termios after{};
};

// Runs the program on a new pseudo-terminal as its controlling terminal, so that it is the
// terminal's foreground job. `whileRunning` gets the pid and the terminal's master side.
TerminalResult RunInTerminal(const std::vector<std::string>& arguments,
                             const std::function<void(int pid, int master)>& whileRunning = {},
                             int columns = 80, int rows = 24);

}  // namespace dotsphere::testing_support
