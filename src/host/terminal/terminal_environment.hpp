#pragma once
// What the environment and the terminal's own answers say about showing the picture there.
// Pure functions of their inputs, so that every combination can be tried in a test.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "host/environment.hpp"

namespace dotsphere::host {

enum class ColourMode {
  Plain,       // NO_COLOR: the dots in the terminal's own text colour
  Grey256,     // the nearest grey of the xterm 256-colour palette
  TrueColour,  // 24-bit colour
};
ColourMode DetectColourMode(const EnvironmentLookup& environment);

// Why the terminal cannot show the picture (standard output is no terminal, TERM=dumb), or
// nothing when it can.
std::optional<std::string> TerminalUnusable(bool outputIsTerminal, const EnvironmentLookup& environment);

enum class TerminalGraphics { Auto, Kitty, Sixel, Braille };

inline constexpr const char* TerminalGraphicsVariable = "DOTSPHERE_TERMINAL_GRAPHICS";

struct TerminalGraphicsName {
  std::string_view name;  // as --terminal-graphics and DOTSPHERE_TERMINAL_GRAPHICS take it
  TerminalGraphics graphics;
};
// Every mode by name, auto first.
std::span<const TerminalGraphicsName> TerminalGraphicsNames();
// "auto, kitty, sixel or braille", for a message.
std::string TerminalGraphicsChoices();

// One of TerminalGraphicsNames.
std::optional<TerminalGraphics> ParseTerminalGraphics(std::string_view text);

// The command line's choice, else the environment variable's, else auto. Throws
// platform::HostError when the variable holds something else.
TerminalGraphics RequestedGraphics(std::optional<TerminalGraphics> option, const EnvironmentLookup& environment);

// tmux and screen pass graphics through badly or not at all.
bool InsideMultiplexer(const EnvironmentLookup& environment);

// What the terminal answered to the graphics, pixel-size and device-attribute queries.
struct TerminalAnswers {
  bool answered = false;  // the device attributes came back: nothing more is on its way
  bool kitty = false;     // the kitty graphics query was answered OK
  bool sixel = false;     // the device attributes list sixel graphics (4)
  int pixelWidth = 0;     // the text area in pixels, 0 when not told
  int pixelHeight = 0;
  friend bool operator==(const TerminalAnswers&, const TerminalAnswers&) = default;
};
TerminalAnswers ParseTerminalAnswers(std::string_view reply);

// Whether to ask the terminal at all before the picture starts.
bool ShouldQueryTerminal(TerminalGraphics requested, bool insideMultiplexer, bool pixelSizeKnown);

// The protocol to draw with: as told, or for auto the best the terminal answered that it has.
TerminalGraphics ChooseGraphics(TerminalGraphics requested, bool insideMultiplexer, const TerminalAnswers& answers);

}  // namespace dotsphere::host
