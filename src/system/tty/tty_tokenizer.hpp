#pragma once
// What a terminal sends, cut into its pieces: characters, the escape sequences of keys, and the
// terminal's answers to the program's queries. Every reader of a terminal's input (the answer
// filter, the terminal monitor's keys, the reading of the answers) takes it from here. Fixed
// storage and no allocation: the answer filter runs in signal handlers.

#include <array>
#include <cstddef>
#include <string_view>

namespace dotsphere::platform::terminal {

enum class TokenKind {
  Character,        // one byte that stands for itself
  Escape,           // ESC that nothing follows: the Esc key
  EscapeSequence,   // ESC and one more byte: a key with Alt
  ControlSequence,  // ESC [ parameters, then a final byte
  SingleShift,      // ESC O and one byte: function and keypad keys
  String,           // ESC P, ESC ], ESC _, ESC ^ or ESC X, up to its terminator
  Cut,              // a sequence broken off by a byte it cannot hold, or too long to keep whole
  Unfinished,       // a sequence the input ended in the middle of
};

// The answers to the terminal monitor's queries (tty_escapes.hpp).
enum class Answer { None, DeviceAttributes, TextAreaPixels, KittyGraphics };

struct InputToken {
  TokenKind kind;
  std::string_view bytes;
  // The answer a whole token is; for an Unfinished one, the answer it can only be the start of.
  Answer answer = Answer::None;
};

// Takes the tokens as they are complete; their bytes last only for the call.
class TokenReceiver {
 public:
  virtual void Take(const InputToken& token) = 0;

 protected:
  ~TokenReceiver() = default;
};

class InputTokenizer {
 public:
  // One byte as it is read; hands on whatever it completes.
  void Feed(char byte, TokenReceiver& receiver);
  // The end of one read: an ESC that nothing followed in it is the Esc key, as a terminal sends
  // the sequence of a key in one piece. Any other sequence goes on in the next read.
  void EndOfRead(TokenReceiver& receiver);
  // No more input is coming: hands on what is left as Unfinished.
  void Finish(TokenReceiver& receiver);

 private:
  enum class State { Ground, Escape, ControlSequence, SingleShift, String, StringEscape };

  void Keep(char byte, TokenReceiver& receiver);
  void End(TokenKind kind, TokenReceiver& receiver);

  State state_ = State::Ground;
  bool stringEndsAtBell_ = false;  // the string being read may also end with BEL
  bool cut_ = false;               // the sequence being read was too long to keep: handed on in pieces
  std::array<char, 256> pending_{};
  std::size_t pendingLength_ = 0;
};

// What an answer says, between its start and its end: "62;4;22" of "ESC [ ? 62;4;22 c",
// "600;800" of "ESC [ 4 ; 600 ; 800 t", "i=31;OK" of "ESC _ G i=31;OK ESC \". Empty for a
// token that is no answer.
std::string_view AnswerBody(const InputToken& token);

}  // namespace dotsphere::platform::terminal
