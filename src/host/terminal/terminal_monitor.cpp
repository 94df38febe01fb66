#include "host/terminal/terminal_monitor.hpp"

#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <string>
#include <string_view>

#include "host/terminal/terminal_environment.hpp"
#include "host/terminal/terminal_escapes.hpp"
#include "host/terminal/terminal_keys.hpp"
#include "host/terminal/terminal_painter.hpp"
#include "host/terminal/terminal_pixels.hpp"
#include "host/terminal/terminal_query.hpp"
#include "platform/signals.hpp"
#include "platform/terminal_keys.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere::host {

namespace {

volatile std::sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

// Long enough for a terminal across a slow link to answer, short enough not to hold up the
// start noticeably when it never does.
constexpr std::chrono::milliseconds QueryTimeout{250};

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
      : aspect_(options.aspect),
        environment_(ProcessEnvironment()),
        requested_(RequestedGraphics(options.terminalGraphics, environment_)) {}

  void Open() override {
    platform::WatchTerminalSize(OnResize);
    platform::terminal::SuppressEcho();
    ChoosePainter();
    leave_ = std::string(painter_->Farewell()) + std::string(escapes::ResetAttributes) +
             std::string(escapes::ClearScreen) + std::string(escapes::ShowCursor) +
             std::string(escapes::LeaveAlternateScreen);
    // A signal may cut a frame off anywhere: end whatever sequence it was in the middle of
    // before the screen is put back. Only then, as terminals such as kitty take a sequence
    // ended that never began for an error.
    platform::terminal::SetRestoreSequence(std::string(escapes::StringTerminator) +
                                           std::string(escapes::EndSynchronizedOutput) + leave_);
    Enter();
    Relayout();
    platform::terminal::ReadKeysAsTyped();
  }

  Viewer Present(platform::FramePixels frame) override {
    if (!AnswerKeys()) return Viewer::Gone;
    Draw(frame);
    return Viewer::Watching;
  }

  Viewer Idle(platform::FramePixels frame) override {
    if (!AnswerKeys()) return Viewer::Gone;
    // A resize, or the screen taken again after a stop, while the frame is held.
    if (resized != 0) Draw(frame);
    return Viewer::Watching;
  }

  void Close() override {
    WriteAll(leave_);
    platform::terminal::SetRestoreSequence({});
    platform::StopWatchingTerminalSize();
    // A late answer would reach the shell as typed input.
    if (awaitingAnswers_) platform::terminal::DiscardPendingInput();
  }

  void Abandon() noexcept override { platform::terminal::GiveBack(); }

  // Back from a stop: the shell had the screen, so all of the picture is drawn again.
  void Continue() override {
    Enter();
    resized = 1;
    platform::terminal::ReadKeysAsTyped();
  }

 private:
  // The viewer's keys since the last look; false once a quit key was pressed. Every other key
  // is read and dropped, so that it does not reach the shell after the run.
  bool AnswerKeys() {
    if (quit_) return false;
    for (const TerminalKey key : keys_.Feed(platform::terminal::TakeTypedBytes())) {
      switch (key) {
        case TerminalKey::Quit:
          quit_ = true;
          return false;
        case TerminalKey::Pause:
          platform::ControlPace(platform::PaceControl::TogglePause);
          break;
        case TerminalKey::Step:
          platform::ControlPace(platform::PaceControl::Step);
          break;
        case TerminalKey::Slower:
          platform::ControlPace(platform::PaceControl::Slower);
          break;
        case TerminalKey::Faster:
          platform::ControlPace(platform::PaceControl::Faster);
          break;
        case TerminalKey::StartingRate:
          platform::ControlPace(platform::PaceControl::StartingRate);
          break;
      }
    }
    return true;
  }

  void Draw(platform::FramePixels frame) {
    output_.assign(escapes::BeginSynchronizedOutput);
    if (resized != 0) {
      Relayout();
      output_ += escapes::ResetAttributes;
      output_ += escapes::ClearScreen;
    }
    painter_->AppendFrame(frame, output_);
    output_ += escapes::EndSynchronizedOutput;
    WriteAll(output_);
  }

  void Enter() {
    WriteAll(std::string(escapes::EnterAlternateScreen) + std::string(escapes::HideCursor) +
             std::string(escapes::ResetAttributes) + std::string(escapes::ClearScreen));
  }

  // Asks the terminal what it can show, unless told or inside tmux or screen, and keeps its
  // cell size for terminals that tell their pixel size only when asked.
  void ChoosePainter() {
    const bool multiplexer = InsideMultiplexer(environment_);
    const TerminalSize size = CurrentSize();
    const bool pixelsKnown = size.pixelWidth > 0 && size.pixelHeight > 0;
    TerminalAnswers answers;
    if (ShouldQueryTerminal(requested_, multiplexer, pixelsKnown)) {
      std::string queries;
      if (requested_ == TerminalGraphics::Auto) queries += escapes::KittyGraphicsQuery;
      if (!pixelsKnown) queries += escapes::TextAreaPixelsQuery;
      queries += escapes::PrimaryDeviceAttributesQuery;
      const std::string reply = QueryTerminal(queries, QueryTimeout);
      answers = ParseTerminalAnswers(reply);
      awaitingAnswers_ = !answers.answered;
    }
    if (pixelsKnown) {
      cellWidth_ = size.pixelWidth / std::max(size.columns, 1);
      cellHeight_ = size.pixelHeight / std::max(size.rows, 1);
    } else if (answers.pixelWidth > 0 && size.columns > 0 && size.rows > 0) {
      cellWidth_ = answers.pixelWidth / size.columns;
      cellHeight_ = answers.pixelHeight / size.rows;
    }
    switch (ChooseGraphics(requested_, multiplexer, answers)) {
      case TerminalGraphics::Kitty:
        painter_ = MakeKittyPainter(aspect_);
        break;
      case TerminalGraphics::Sixel:
        painter_ = MakeSixelPainter(aspect_);
        break;
      case TerminalGraphics::Auto:
      case TerminalGraphics::Braille:
        painter_ = MakeBraillePainter(aspect_, DetectColourMode(environment_));
        break;
    }
  }

  void Relayout() {
    resized = 0;
    TerminalSize size = CurrentSize();
    if (size.pixelWidth <= 0 || size.pixelHeight <= 0) {
      size.pixelWidth = size.columns * std::max(cellWidth_, 1);
      size.pixelHeight = size.rows * std::max(cellHeight_, 1);
    }
    painter_->Relayout(size);
  }

  const Aspect aspect_;
  const EnvironmentLookup environment_;
  const TerminalGraphics requested_;
  int cellWidth_ = AssumedCellWidth;
  int cellHeight_ = AssumedCellHeight;
  bool awaitingAnswers_ = false;
  TerminalKeyReader keys_;
  bool quit_ = false;  // the viewer pressed q or Esc: nothing more is drawn
  std::unique_ptr<TerminalPainter> painter_;
  std::string leave_;
  std::string output_;  // one frame's writes, kept to reuse its storage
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
