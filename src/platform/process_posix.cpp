#include "platform/process.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/exit_status.hpp"
#include "platform/host.hpp"
#include "platform/temporary_files.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere::platform {

namespace {

int DescriptorOf(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STDIN_FILENO;
    case StandardStream::Output:
      return STDOUT_FILENO;
    case StandardStream::Error:
      break;
  }
  return STDERR_FILENO;
}

// Opens the null device in place of `descriptor` if it is closed; whether it was.
bool KeepTaken(int descriptor) {
  if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) return false;
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0 && null != descriptor) {
    dup2(null, descriptor);
    close(null);
  }
  return true;
}

}  // namespace

ClosedStreams PrepareProcess() {
  ClosedStreams closed;
  // In order, so that a reopened one never lands on a higher one that is closed too.
  closed.input = KeepTaken(STDIN_FILENO);
  closed.output = KeepTaken(STDOUT_FILENO);
  closed.error = KeepTaken(STDERR_FILENO);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  return closed;
}

bool IsTerminal(StandardStream stream) { return isatty(DescriptorOf(stream)) == 1; }

void EndAtOnce(const char* message) noexcept {
  terminal::GiveBack();
  RemoveTemporaries();
  constexpr std::string_view Lead = "dotsphere: ";
  const std::size_t length = std::strlen(message);
  // Whatever the terminal does with it, the line is written once and the process ends.
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, Lead.data(), Lead.size());
  ignored = write(STDERR_FILENO, message, length);
  ignored = write(STDERR_FILENO, "\n", 1);
  _exit(ExitHostFailure);
}

}  // namespace dotsphere::platform
