#pragma once
// One way of drawing the picture in a terminal: braille characters, sixel or kitty images.

#include <memory>
#include <string>
#include <string_view>

#include "host/picture/picture_layout.hpp"
#include "host/terminal/terminal_cells.hpp"
#include "host/terminal/terminal_environment.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::host {

class TerminalPainter {
 public:
  virtual ~TerminalPainter() = default;
  // The screen has just been cleared, at this size.
  virtual void Relayout(const TerminalSize& size) = 0;
  // Appends what brings the screen from the frame before to this one.
  virtual void AppendFrame(platform::FramePixels frame, std::string& out) = 0;
  // Sent before the screen is given back, also from a signal handler; harmless when repeated.
  virtual std::string_view Farewell() const { return {}; }
  // What ends a frame that a signal cut off anywhere: the string a picture is sent in, for a
  // painter that sends one. Nothing else, as terminals such as kitty take a string ended that
  // never began for an error.
  virtual std::string_view CutOffEnding() const { return {}; }
};

std::unique_ptr<TerminalPainter> MakeBraillePainter(Aspect aspect, ColourMode colours);
std::unique_ptr<TerminalPainter> MakeSixelPainter(Aspect aspect);
std::unique_ptr<TerminalPainter> MakeKittyPainter(Aspect aspect);

}  // namespace dotsphere::host
