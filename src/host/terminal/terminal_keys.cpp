#include "host/terminal/terminal_keys.hpp"

#include <optional>
#include <utility>

namespace dotsphere::host {

namespace {

using platform::terminal::InputToken;
using platform::terminal::TokenKind;

// The key a token is; none for the sequences of other keys and for answers.
std::optional<Key> KeyOf(const InputToken& token) {
  if (token.kind == TokenKind::Escape) return Key::Escape;
  if (token.kind != TokenKind::Character) return std::nullopt;
  switch (token.bytes.front()) {
    case 'q':
      return Key::Q;
    case ' ':
      return Key::Space;
    case '.':
      return Key::FullStop;
    case '[':
      return Key::LeftBracket;
    case ']':
      return Key::RightBracket;
    case '\x7f':  // Backspace, as most terminals send it
    case '\b':    // and as the others do
      return Key::Backspace;
    default:
      return std::nullopt;
  }
}

}  // namespace

void TerminalKeyReader::Take(const InputToken& token) {
  const std::optional<Key> key = KeyOf(token);
  if (!key) return;
  if (const auto action = ActionOf(*key, KeyPlace::Terminal)) actions_.push_back(*action);
}

std::vector<ViewerAction> TerminalKeyReader::Feed(std::string_view bytes) {
  for (const char byte : bytes) tokenizer_.Feed(byte, *this);
  tokenizer_.EndOfRead(*this);
  return std::exchange(actions_, {});
}

}  // namespace dotsphere::host
