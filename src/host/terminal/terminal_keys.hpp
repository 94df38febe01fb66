#pragma once
// The keys the terminal display answers, told apart from the rest of what the terminal sends:
// the escape sequences of other keys (arrows, function keys, Alt with a key) and the
// terminal's own late answers are passed over whole, whatever reads they come in.

#include <string_view>
#include <vector>

namespace dotsphere::host {

enum class TerminalKey {
  Quit,          // q or Esc
  Pause,         // Space
  Step,          // .
  Slower,        // [
  Faster,        // ]
  StartingRate,  // Backspace
};

class TerminalKeyReader {
 public:
  // The bytes of one read, in order; the keys among them. An Esc that nothing follows in the
  // same read is the Esc key, as a terminal sends a key's sequence in one piece.
  std::vector<TerminalKey> Feed(std::string_view bytes);

 private:
  enum class State {
    Ground,
    Escape,           // after ESC
    ControlSequence,  // ESC [ ... up to its final byte
    SingleShift,      // ESC O and one byte
    String,           // ESC ] P _ ^ X ... up to BEL or ESC backslash
    StringEscape,     // ESC inside a string
  };
  State state_ = State::Ground;
};

}  // namespace dotsphere::host
