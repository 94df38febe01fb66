#pragma once
// The keys the terminal monitor answers (viewer_keys.hpp), told apart from the rest of what the terminal sends:
// the escape sequences of other keys (arrows, function keys, Alt with a key) and the
// terminal's own late answers are passed over whole, whatever reads they come in.

#include <string_view>
#include <vector>

#include "host/viewer_keys.hpp"

namespace dotsphere::host {

class TerminalKeyReader {
 public:
  // The bytes of one read, in order; what the keys among them ask for. An Esc that nothing
  // follows in the same read is the Esc key, as a terminal sends a key's sequence in one piece.
  std::vector<ViewerAction> Feed(std::string_view bytes);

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
