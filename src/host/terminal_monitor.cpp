#include "host/terminal_monitor.hpp"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "host/terminal_cells.hpp"
#include "platform/terminal_modes.hpp"

namespace dotsphere::host {

namespace {

constexpr std::string_view EnterPicture = "\x1b[?1049h\x1b[?25l\x1b[0m\x1b[2J";
constexpr std::string_view LeavePicture = "\x1b[0m\x1b[?25h\x1b[?1049l";
// Terminals that know it show a frame only once it is complete; the others ignore it.
constexpr std::string_view BeginFrame = "\x1b[?2026h";
constexpr std::string_view EndFrame = "\x1b[?2026l";

volatile std::sig_atomic_t resized = 0;

void OnResize(int) { resized = 1; }

bool TrueColour() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm == nullptr) return false;
  const std::string_view value = colourTerm;
  return value == "truecolor" || value == "24bit";
}

void WriteAll(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = write(STDOUT_FILENO, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return;  // a terminal that has gone away; its hang-up ends the run
    text.remove_prefix(static_cast<std::size_t>(count));
  }
}

class TerminalMonitor final : public platform::Monitor {
 public:
  void Open() override {
    struct sigaction action {};
    action.sa_handler = OnResize;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &previousResize_);
    platform::terminal::SuppressEcho();
    platform::terminal::SetRestoreSequence(LeavePicture);
    WriteAll(EnterPicture);
    Relayout();
  }

  Viewer Present(platform::FramePixels frame) override {
    output_.assign(BeginFrame);
    if (resized != 0) {
      Relayout();
      output_ += "\x1b[0m\x1b[2J";
    }
    mapper_.Map(frame, cells_);
    AppendChanges(output_);
    output_ += EndFrame;
    WriteAll(output_);
    return Viewer::Watching;
  }

  void Close() override {
    platform::terminal::SetRestoreSequence({});
    WriteAll(LeavePicture);
    sigaction(SIGWINCH, &previousResize_, nullptr);
  }

  void Abandon() noexcept override { platform::terminal::GiveBack(); }

 private:
  void Relayout() {
    resized = 0;
    currentColour_ = -1;  // the caller resets the colour along with the screen
    winsize size{};
    int columns = FullColumns;
    int rows = FullRows;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
      columns = size.ws_col;
      rows = size.ws_row;
    }
    placement_ = FitCells(columns, rows);
    mapper_.Configure(placement_);
    // The screen is blank now: only lit cells need drawing.
    shown_.assign(static_cast<std::size_t>(placement_.columns) * placement_.rows, Cell{});
  }

  void AppendChanges(std::string& output) {
    int cursorRow = -1;
    int cursorColumn = -1;
    for (int row = 0; row < placement_.rows; ++row) {
      for (int column = 0; column < placement_.columns; ++column) {
        const std::size_t i = static_cast<std::size_t>(row) * placement_.columns + column;
        const Cell& cell = cells_[i];
        if (cell == shown_[i]) continue;
        shown_[i] = cell;
        const int screenRow = placement_.top + row + 1;
        const int screenColumn = placement_.left + column + 1;
        if (screenRow != cursorRow || screenColumn != cursorColumn)
          output += "\x1b[" + std::to_string(screenRow) + ";" + std::to_string(screenColumn) + "H";
        if (cell.dots == 0) {
          output += ' ';
        } else {
          AppendColour(output, cell.colour);
          output += BrailleUtf8(cell.dots);
        }
        cursorRow = screenRow;
        cursorColumn = screenColumn + 1;
      }
    }
  }

  void AppendColour(std::string& output, std::uint8_t index) {
    if (index == currentColour_) return;
    currentColour_ = index;
    const Rgb8 colour = DefaultColour(index);
    if (trueColour_) {
      output += "\x1b[38;2;" + std::to_string(colour.red) + ";" + std::to_string(colour.green) + ";" +
                std::to_string(colour.blue) + "m";
    } else {
      output += "\x1b[38;5;" + std::to_string(NearestXtermGrey(colour)) + "m";
    }
  }

  const bool trueColour_ = TrueColour();
  int currentColour_ = -1;
  CellPlacement placement_;
  CellMapper mapper_;
  std::vector<Cell> cells_;
  std::vector<Cell> shown_;
  std::string output_;  // one frame's writes, kept to reuse its storage
  struct sigaction previousResize_ {};
};

}  // namespace

bool TerminalAvailable() {
  const char* term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) && (term == nullptr || std::string_view(term) != "dumb");
}

std::unique_ptr<platform::Monitor> MakeTerminalMonitor(const MonitorOptions&) {
  return std::make_unique<TerminalMonitor>();
}

}  // namespace dotsphere::host
