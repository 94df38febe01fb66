#include "host/terminal/terminal_monitor.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>

#include "host/terminal/terminal_environment.hpp"
#include "host/terminal/terminal_keys.hpp"
#include "host/terminal/terminal_painter.hpp"
#include "host/terminal/terminal_pixels.hpp"
#include "system/tty/tty_escapes.hpp"
#include "system/tty/tty_input.hpp"
#include "system/tty/tty_modes.hpp"
#include "system/tty/tty_screen.hpp"

namespace dotsphere::host {

namespace escapes = platform::terminal::escapes;

namespace {

namespace terminal = platform::terminal;

// Long enough for a terminal across a slow link to answer, short enough not to hold up the
// start noticeably when it never does.
constexpr std::chrono::milliseconds QueryTimeout{250};
// Answers slower than that still come, over a slow link: they are taken in before the terminal
// is given back, so that the shell does not read them as typed, when they come by then.
constexpr std::chrono::milliseconds LateAnswerPatience{2000};

TerminalSize CurrentSize() {
  const terminal::WindowSize size = terminal::CurrentWindowSize();
  return {size.columns, size.rows, size.pixelWidth, size.pixelHeight};
}

class TerminalMonitor final : public platform::Monitor {
 public:
  explicit TerminalMonitor(const MonitorOptions& options)
      : aspect_(options.aspect),
        environment_(ProcessEnvironment()),
        requested_(RequestedGraphics(options.terminalGraphics, environment_)) {}

  void Open(platform::RunSeed) override {
    terminal::OpenScreen();
    terminal::SuppressEcho();
    // A job started in the background takes the screen when it is brought forward.
    if (terminal::InForeground()) TakeScreen();
  }

  platform::ViewerInput Present(platform::FramePixels frame) override {
    platform::ViewerInput input = ReadKeys();
    if (!input.left) Draw(frame, false);
    return input;
  }

  // A frame held on show is drawn again only where the screen lost it.
  platform::ViewerInput Idle(platform::FramePixels frame) override {
    platform::ViewerInput input = ReadKeys();
    if (!input.left) Draw(frame, true);
    return input;
  }

  void Close() override {
    if (terminal::ScreenHeld()) terminal::WriteToScreen(leave_);
    terminal::SetRestoreSequence({});
    terminal::AwaitAnswers();
    terminal::CloseScreen();
  }

  void Abandon() noexcept override {
    terminal::GiveBack();
    terminal::CloseScreen();
  }

 private:
  // The viewer's keys since the last look; left for good once a quit key was pressed. Every
  // other key is read and dropped, so that it does not reach the shell after the run.
  platform::ViewerInput ReadKeys() {
    platform::ViewerInput input;
    input.left = quit_;
    if (quit_) return input;
    for (const ViewerAction action : keys_.Feed(terminal::TakeTypedBytes())) {
      if (action == ViewerAction::Quit) {
        quit_ = true;
        input.left = true;
        return input;
      }
      if (const auto control = PaceControlOf(action)) input.pacing.push_back(*control);
    }
    return input;
  }

  void Draw(platform::FramePixels frame, bool onlyWhereLost) {
    // Another job has the terminal: nothing of the picture goes over its screen.
    if (!terminal::InForeground()) return;
    output_.assign(escapes::BeginSynchronizedOutput);
    if (!terminal::ScreenHeld()) {
      // Back from a stop, or brought forward: the shell had the screen, so all of the picture
      // is drawn again.
      TakeScreen();
    } else if (terminal::Resized()) {
      Relayout();
      output_ += escapes::ResetAttributes;
      output_ += escapes::ClearScreen;
    } else if (onlyWhereLost) {
      return;
    }
    painter_->AppendFrame(frame, output_);
    output_ += escapes::CursorHome;
    output_ += escapes::EndSynchronizedOutput;
    terminal::WriteToScreen(output_);
  }

  void TakeScreen() {
    terminal::Reclaim();
    if (!painter_) ChoosePainter();
    // A signal may cut a frame off anywhere: end whatever the painter may have been in the
    // middle of, and the frame's synchronized output, before the screen is put back.
    terminal::SetRestoreSequence(std::string(painter_->CutOffEnding()) + std::string(escapes::EndSynchronizedOutput) +
                                 leave_);
    terminal::Resized();
    terminal::WriteToScreen(std::string(escapes::EnterAlternateScreen) + std::string(escapes::HideCursor) +
                            std::string(escapes::ResetAttributes) + std::string(escapes::ClearScreen) +
                            std::string(escapes::CursorHome));
    Relayout();
    // Taken again after a stop, the settings are the shell's: keys come by lines again.
    terminal::ReadKeysAsTyped();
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
      answers = ParseTerminalAnswers(terminal::AskTerminal(queries, QueryTimeout, LateAnswerPatience));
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
    leave_ = std::string(painter_->Farewell()) + std::string(escapes::ResetAttributes) +
             std::string(escapes::ClearScreen) + std::string(escapes::ShowCursor) +
             std::string(escapes::LeaveAlternateScreen);
  }

  void Relayout() {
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
  if (const std::optional<std::string> reason = TerminalUnusable(terminal::OutputIsTerminal(), ProcessEnvironment()))
    throw platform::HostError("cannot show the picture in the terminal: " + *reason);
  return std::make_unique<TerminalMonitor>(options);
}

}  // namespace dotsphere::host
