// The terminal monitor inside the program's own machine, on a real pseudo-terminal.

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host/terminal/terminal_monitor.hpp"
#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "platform/runtime_error.hpp"
#include "support/terminal_ending.hpp"

namespace dotsphere::host {
namespace {

// The message of a runtime error must outlive the picture: the terminal's screen is given back
// first, then the message is written on the shell's screen.
TEST(TerminalMonitorRuntimeError, TheMessageComesAfterTheTerminalIsGivenBack) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string secondaryName = ptsname(master);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    setsid();
    const int secondary = open(secondaryName.c_str(), O_RDWR);  // becomes the controlling terminal
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 24;
    ioctl(secondary, TIOCSWINSZ, &size);
    dup2(secondary, STDIN_FILENO);
    dup2(secondary, STDOUT_FILENO);
    dup2(secondary, STDERR_FILENO);
    close(master);
    unsetenv("DOTSPHERE_TERMINAL_GRAPHICS");
    setenv("TERM", "xterm", 1);
    const std::unique_ptr<platform::Monitor> monitor = MakeTerminalMonitor({});
    platform::HostSettings settings;
    settings.monitor = monitor.get();
    platform::BeginRun(settings);
    platform::SetGraphicsMode();
    platform::PresentFrame();
    platform::RuntimeError(platform::ExitIntegerOverflow, "RunAnimation");
  }
  std::string out;
  char buffer[4096];
  for (ssize_t count; (count = read(master, buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<std::size_t>(count));
  close(master);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), platform::ExitIntegerOverflow);
  EXPECT_TRUE(testing_support::EndsWith(
      out, testing_support::TerminalGivenBackCutShort + "Runtime error 215 at RunAnimation.\r\n"));
}

}  // namespace
}  // namespace dotsphere::host
