#include "host/terminal/terminal_keys.hpp"

#include <optional>

namespace dotsphere::host {

namespace {

constexpr char Escape = '\x1b';
constexpr char Bell = '\a';

// The key a byte is, where the terminal sends it alone.
std::optional<Key> KeyOfByte(char byte) {
  switch (byte) {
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

std::vector<ViewerAction> TerminalKeyReader::Feed(std::string_view bytes) {
  std::vector<ViewerAction> actions;
  const auto press = [&](Key key) {
    if (const auto action = ActionOf(key, KeyPlace::Terminal)) actions.push_back(*action);
  };
  for (const char byte : bytes) {
    switch (state_) {
      case State::Ground:
        if (byte == Escape)
          state_ = State::Escape;
        else if (const auto key = KeyOfByte(byte))
          press(*key);
        break;
      case State::Escape:
        if (byte == '[')
          state_ = State::ControlSequence;
        else if (byte == 'O')
          state_ = State::SingleShift;
        else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X')
          state_ = State::String;
        else if (byte == Escape)
          press(Key::Escape);  // Esc pressed twice: the first one stands alone
        else
          state_ = State::Ground;  // Alt with a key
        break;
      case State::ControlSequence:
        if (byte >= 0x40 && byte <= 0x7e) state_ = State::Ground;
        break;
      case State::SingleShift:
        state_ = State::Ground;
        break;
      case State::String:
        if (byte == Bell) state_ = State::Ground;
        if (byte == Escape) state_ = State::StringEscape;
        break;
      case State::StringEscape:
        state_ = byte == '\\' ? State::Ground : State::String;
        break;
    }
  }
  if (state_ == State::Escape) {
    press(Key::Escape);
    state_ = State::Ground;
  }
  return actions;
}

}  // namespace dotsphere::host
