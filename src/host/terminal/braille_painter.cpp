/*
 * Paints the picture as braille characters, sending only the cells that differ from what the
 * screen already shows. A relayout fits the picture to the terminal and sizes the record of shown
 * cells. Each frame is then mapped to cells, compared with that record and turned into cursor
 * moves, colours and characters. Nothing is drawn until the first relayout, as the placement
 * starts out empty.
 */
#include <vector>

#include "host/terminal/terminal_painter.hpp"
#include "system/tty/tty_escapes.hpp"

namespace dotsphere::host {

namespace escapes = platform::terminal::escapes;

namespace {

class BraillePainter final : public TerminalPainter {
 public:
  BraillePainter(Aspect aspect, ColourMode colours) : aspect_(aspect), colours_(colours) {}

  void Relayout(const TerminalSize& size) override {
    currentColour_ = -1;  // the screen was reset along with its colour
    placement_ = FitCells(size, aspect_);
    mapper_.Configure(placement_);
    // The screen is blank now: only lit cells need drawing.
    shown_.assign(static_cast<std::size_t>(placement_.columns) * placement_.rows, Cell{});
  }

  void AppendFrame(platform::FramePixels frame, std::string& out) override {
    mapper_.Map(frame, cells_);
    // Screen positions count from 1, so -1 matches none and the first changed cell of a frame gets
    // a cursor move.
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
        if (screenRow != cursorRow || screenColumn != cursorColumn) out += escapes::MoveCursor(screenRow, screenColumn);
        // A blank shows no foreground, so it spends no colour escape and leaves currentColour_ as
        // it is.
        if (cell.dots == 0) {
          out += ' ';
        } else {
          AppendColour(out, cell.colour);
          out += BrailleUtf8(cell.dots);
        }
        // Printing a cell moves the cursor one column on: changes in columns 5 and 6 share one
        // move, changes in 5 and 8 need two.
        cursorRow = screenRow;
        cursorColumn = screenColumn + 1;
      }
    }
  }

 private:
  // The terminal keeps its colour between cells and frames, so an escape goes out only when the
  // index changes; the -1 set by Relayout equals no index and forces one.
  void AppendColour(std::string& out, std::uint8_t index) {
    if (colours_ == ColourMode::Plain || index == currentColour_) return;
    currentColour_ = index;
    const Rgb8 colour = DefaultColour(index);
    if (colours_ == ColourMode::TrueColour)
      out += escapes::Foreground24Bit(colour.red, colour.green, colour.blue);
    else
      out += escapes::Foreground256(NearestXtermGrey(colour));
  }

  const Aspect aspect_;
  const ColourMode colours_;
  int currentColour_ = -1;
  CellPlacement placement_;
  CellMapper mapper_;
  std::vector<Cell> cells_;
  std::vector<Cell> shown_;
};

}  // namespace

std::unique_ptr<TerminalPainter> MakeBraillePainter(Aspect aspect, ColourMode colours) {
  return std::make_unique<BraillePainter>(aspect, colours);
}

}  // namespace dotsphere::host
