#include "host/terminal_monitor.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "host/terminal_environment.hpp"
#include "host/terminal_escapes.hpp"
#include "host/terminal_painter.hpp"
#include "platform/signals.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere::host {

namespace {

volatile std::sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

// Blocks as a terminal write does, but an error (the terminal gone, or no longer writable) ends
// the run like any other failure rather than losing the picture silently.
void WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(STDOUT_FILENO, text.data(), text.size());
    if (count > 0) {
      text.remove_prefix(static_cast<std::size_t>(count));
      continue;
    }
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd output{STDOUT_FILENO, POLLOUT, 0};
      poll(&output, 1, -1);
      continue;
    }
    const int error = count < 0 ? errno : EIO;
    throw platform::HostError(std::string("cannot write the picture to the terminal: ") + std::strerror(error));
  }
}

TerminalSize CurrentSize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

class TerminalMonitor final : public platform::Monitor {
 public:
  explicit TerminalMonitor(const MonitorOptions& options)
      : painter_(MakeBraillePainter(options.aspect, DetectColourMode(ProcessEnvironment()))) {}

  void Open() override {
    platform::SetSignalHandler(SIGWINCH, OnResize, &previousResize_);
    platform::terminal::SuppressEcho();
    // A signal may cut a frame off anywhere: end whatever sequence it was in the middle of
    // before the screen is put back.
    leave_ = std::string(escapes::StringTerminator) + std::string(escapes::EndSynchronizedOutput) +
             std::string(painter_->Farewell()) + std::string(escapes::ResetAttributes) +
             std::string(escapes::ClearScreen) + std::string(escapes::ShowCursor) +
             std::string(escapes::LeaveAlternateScreen);
    platform::terminal::SetRestoreSequence(leave_);
    Enter();
    Relayout();
  }

  Viewer Present(platform::FramePixels frame) override {
    output_.assign(escapes::BeginSynchronizedOutput);
    if (resized != 0) {
      Relayout();
      output_ += escapes::ResetAttributes;
      output_ += escapes::ClearScreen;
    }
    painter_->AppendFrame(frame, output_);
    output_ += escapes::EndSynchronizedOutput;
    WriteAll(output_);
    return Viewer::Watching;
  }

  void Close() override {
    WriteAll(leave_);
    platform::terminal::SetRestoreSequence({});
    platform::RestoreSignalHandler(SIGWINCH, previousResize_);
  }

  void Abandon() noexcept override { platform::terminal::GiveBack(); }

  // Back from a stop: the shell had the screen, so all of the picture is drawn again.
  void Continue() override {
    Enter();
    resized = 1;
  }

 private:
  void Enter() {
    WriteAll(std::string(escapes::EnterAlternateScreen) + std::string(escapes::HideCursor) +
             std::string(escapes::ResetAttributes) + std::string(escapes::ClearScreen));
  }

  void Relayout() {
    resized = 0;
    painter_->Relayout(CurrentSize());
  }

  std::unique_ptr<TerminalPainter> painter_;
  std::string leave_;
  std::string output_;  // one frame's writes, kept to reuse its storage
  struct sigaction previousResize_ {};
};

}  // namespace

bool TerminalAvailable(const MonitorSurroundings& surroundings) {
  return !TerminalUnusable(surroundings.outputIsTerminal, surroundings.environment);
}

std::unique_ptr<platform::Monitor> MakeTerminalMonitor(const MonitorOptions& options) {
  if (const std::optional<std::string> reason = TerminalUnusable(isatty(STDOUT_FILENO) != 0, ProcessEnvironment()))
    throw platform::HostError("cannot show the picture in the terminal: " + *reason);
  return std::make_unique<TerminalMonitor>(options);
}

}  // namespace dotsphere::host
