/*
 * Picks the display's keys out of the raw byte stream with a state machine that steps over escape
 * sequences without looking at what they mean. The state outlives a call, so a sequence cut
 * between two reads goes on where it broke off. The one exception is an ESC at the very end of a
 * read, which is settled before Feed returns.
 */
#include "host/terminal/terminal_keys.hpp"

namespace dotsphere::host {

namespace {

constexpr char Escape = '\x1b';
constexpr char Bell = '\a';

}  // namespace

std::vector<TerminalKey> TerminalKeyReader::Feed(std::string_view bytes) {
  std::vector<TerminalKey> keys;
  for (const char byte : bytes) {
    switch (state_) {
      case State::Ground:
        switch (byte) {
          case 'q':
            keys.push_back(TerminalKey::Quit);
            break;
          case ' ':
            keys.push_back(TerminalKey::Pause);
            break;
          case '.':
            keys.push_back(TerminalKey::Step);
            break;
          case '[':
            keys.push_back(TerminalKey::Slower);
            break;
          case ']':
            keys.push_back(TerminalKey::Faster);
            break;
          case '\x7f':  // Backspace, as most terminals send it
          case '\b':    // and as the others do
            keys.push_back(TerminalKey::StartingRate);
            break;
          case Escape:
            state_ = State::Escape;
            break;
          default:
            break;
        }
        break;
      case State::Escape:
        if (byte == '[')
          state_ = State::ControlSequence;
        else if (byte == 'O')
          state_ = State::SingleShift;
        else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X')
          state_ = State::String;
        else if (byte == Escape)
          keys.push_back(TerminalKey::Quit);  // Esc pressed twice: the first one stands alone
        else
          state_ = State::Ground;  // Alt with a key
        break;
      case State::ControlSequence:
        // The parameter bytes lie below this range: in ESC [ 1 ; 5 C only the C (0x43) ends the
        // sequence. The opening [ would match too, but the Escape state has already taken it.
        if (byte >= 0x40 && byte <= 0x7e) state_ = State::Ground;
        break;
      case State::SingleShift:
        // The byte is dropped unread, so a q in this place does not quit.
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
  // Only this state is closed here; the others wait for the next read. Two ESC bytes in one read
  // give Quit twice, once in the loop and once here.
  if (state_ == State::Escape) {
    keys.push_back(TerminalKey::Quit);
    state_ = State::Ground;
  }
  return keys;
}

}  // namespace dotsphere::host
