#include "system/process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <thread>

#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "system/temporary_files.hpp"
#include "system/tty/tty_modes.hpp"

namespace dotsphere::platform {

namespace {

// The real standard error while a HeldErrorOutput holds it back, for EndAtOnce.
volatile std::sig_atomic_t realStandardError = -1;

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

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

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

void ShowNote(std::uint64_t, const std::string&, const std::string& text) {
  std::fputs((text + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// The child's "no": a status of its own, apart from 1, which a library's own ending (Xlib's
// or a sanitizer's report of a crash) also gives.
constexpr int AnsweredNo = 3;

Answer AskApart(bool (*question)(), double seconds) {
  const pid_t child = fork();
  if (child < 0) return Answer::Yes;
  if (child == 0) {
    // Not the program's handlers, which would give back a terminal this child never took: a
    // signal ends the child alone, and the program's Ctrl-Break is for the program.
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT}) std::signal(signalNumber, SIG_DFL);
    std::signal(SIGINT, SIG_IGN);
    _exit(question() ? 0 : AnsweredNo);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return Answer::Silent;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return Answer::Yes;
  if (WIFEXITED(status) && WEXITSTATUS(status) == AnsweredNo) return Answer::No;
  return Answer::Broke;
}

struct HeldErrorOutput::Held {
  int saved = -1;   // the standard error before
  int reader = -1;  // what was written since
  bool outermost = false;

  void GiveBack() noexcept {
    if (saved < 0) return;
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    if (outermost) realStandardError = -1;
    close(saved);
    saved = -1;
    std::clearerr(stderr);  // a write that found the pipe full
  }
};

HeldErrorOutput::HeldErrorOutput() {
  std::fflush(stderr);
  int ends[2];
  if (pipe(ends) != 0) return;
  // Neither end blocks: a library that writes more than the pipe holds loses the rest rather
  // than waiting for a reader that only reads at the end.
  for (const int end : ends) {
    fcntl(end, F_SETFD, FD_CLOEXEC);
    fcntl(end, F_SETFL, fcntl(end, F_GETFL) | O_NONBLOCK);
  }
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  if (saved < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
    if (saved >= 0) close(saved);
    close(ends[0]);
    close(ends[1]);
    return;
  }
  close(ends[1]);
  held_ = std::make_unique<Held>();
  held_->saved = saved;
  held_->reader = ends[0];
  held_->outermost = realStandardError < 0;
  if (held_->outermost) realStandardError = saved;
}

HeldErrorOutput::~HeldErrorOutput() {
  if (!held_) return;
  held_->GiveBack();
  if (held_->reader >= 0) close(held_->reader);
}

std::string HeldErrorOutput::Release() {
  std::string written;
  if (!held_) return written;
  held_->GiveBack();
  std::array<char, 4096> buffer{};
  ssize_t count = 0;
  while ((count = read(held_->reader, buffer.data(), buffer.size())) > 0)
    written.append(buffer.data(), static_cast<std::size_t>(count));
  close(held_->reader);
  held_.reset();
  return written;
}

void EndAtOnce(const char* message) noexcept {
  terminal::GiveBack();
  RemoveTemporaries();
  if (realStandardError >= 0) dup2(realStandardError, STDERR_FILENO);
  constexpr std::string_view Lead = "dotsphere: ";
  const std::size_t length = std::strlen(message);
  // Whatever the terminal does with it, the line is written once and the process ends.
  [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, Lead.data(), Lead.size());
  ignored = write(STDERR_FILENO, message, length);
  ignored = write(STDERR_FILENO, "\n", 1);
  _exit(ExitHostFailure);
}

}  // namespace dotsphere::platform
