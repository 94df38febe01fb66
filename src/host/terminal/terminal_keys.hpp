#pragma once
// The keys the terminal monitor answers (viewer_keys.hpp), told apart from the rest of what the
// terminal sends: the escape sequences of other keys (arrows, function keys, Alt with a key)
// and the terminal's own late answers are passed over whole, whatever reads they come in.

#include <string_view>
#include <vector>

#include "host/viewer_keys.hpp"
#include "system/tty/tty_tokenizer.hpp"

namespace dotsphere::host {

class TerminalKeyReader final : private platform::terminal::TokenReceiver {
 public:
  // The bytes of one read, in order; what the keys among them ask for. An Esc that nothing
  // follows in the same read is the Esc key, as a terminal sends a key's sequence in one piece.
  std::vector<ViewerAction> Feed(std::string_view bytes);

 private:
  void Take(const platform::terminal::InputToken& token) override;

  platform::terminal::InputTokenizer tokenizer_;
  std::vector<ViewerAction> actions_;  // of the read being taken apart
};

}  // namespace dotsphere::host
