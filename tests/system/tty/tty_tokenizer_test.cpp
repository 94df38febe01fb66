// What a terminal sends, cut into characters, key sequences and answers, whatever reads it
// comes in.

#include "system/tty/tty_tokenizer.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace dotsphere::platform::terminal {
namespace {

// A token as a case expects it or the receiver records it, holding its own bytes. The answer
// defaults to None, so a case names one only where the sequence is a terminal's answer.
struct Token {
  TokenKind kind;
  std::string bytes;
  Answer answer = Answer::None;
  friend bool operator==(const Token&, const Token&) = default;
  // Spells ESC out, since the raw byte would act on a terminal that shows the failure. Kind and
  // answer are printed as their enumerators' numbers.
  friend std::ostream& operator<<(std::ostream& out, const Token& token) {
    out << static_cast<int>(token.kind) << ":";
    for (const char c : token.bytes) out << (c == '\x1b' ? std::string("ESC") : std::string(1, c));
    return out << ":" << static_cast<int>(token.answer);
  }
};

struct Tokens final : TokenReceiver {
  // Copies the bytes into a string, so that a recorded token does not depend on how long the
  // tokenizer keeps them.
  void Take(const InputToken& token) override { taken.push_back({token.kind, std::string(token.bytes), token.answer}); }
  std::vector<Token> taken;
};

struct TokenCase {
  // Printed with a failure, as the generated test names carry just the case's index.
  const char* what;
  std::vector<std::string> reads;  // as they come, each ended by EndOfRead
  bool finished;                   // then Finish: no more input
  std::vector<Token> tokens;
};

class Tokenizing : public testing::TestWithParam<TokenCase> {};

// Where a read ends matters as much as its bytes: an ESC alone in a read becomes the Escape key at
// EndOfRead, while "\x1b[1;5" yields nothing yet and is completed by the "C" of the next read.
TEST_P(Tokenizing, CutsTheInputAsTheTerminalMeantIt) {
  const TokenCase& c = GetParam();
  InputTokenizer tokenizer;
  Tokens tokens;
  for (const std::string& read : c.reads) {
    for (const char byte : read) tokenizer.Feed(byte, tokens);
    tokenizer.EndOfRead(tokens);
  }
  // Without Finish, a sequence still open yields no token, so a case that expects Unfinished must
  // set this flag.
  if (c.finished) tokenizer.Finish(tokens);
  EXPECT_EQ(tokens.taken, c.tokens) << c.what;
}

// 304 bytes: two to open the string, 300 of text and two to end it. Its case expects pieces of 256
// and 48 bytes.
const std::string LongString = "\x1b_" + std::string(300, 'q') + "\x1b\\";

// In each case the tokens' bytes, joined, are exactly the input's: a broken sequence is handed on
// as Cut, not dropped, and the byte that broke it starts the next token. Inside a string an ESC at
// the end of a read is held, not taken for the key, since a backslash may follow. The two
// unfinished cases differ in their answer: "\x1b[?63;1" already counts as DeviceAttributes, while
// "\x1b[1;" has none.
INSTANTIATE_TEST_SUITE_P(
    Input, Tokenizing,
    testing::Values(
        TokenCase{"an answer among keys",
                  {"a\x1b[?62;4cb"},
                  false,
                  {{TokenKind::Character, "a"},
                   {TokenKind::ControlSequence, "\x1b[?62;4c", Answer::DeviceAttributes},
                   {TokenKind::Character, "b"}}},
        TokenCase{"a key's sequence split across reads",
                  {"\x1b[1;5", "C"},
                  false,
                  {{TokenKind::ControlSequence, "\x1b[1;5C"}}},
        TokenCase{"kitty's answer split at the ESC of its terminator",
                  {"\x1b_Gi=31;OK\x1b", "\\q"},
                  false,
                  {{TokenKind::String, "\x1b_Gi=31;OK\x1b\\", Answer::KittyGraphics}, {TokenKind::Character, "q"}}},
        // The read is the lone Esc's deadline: what follows in the next read stands alone.
        TokenCase{"Esc at the end of a read",
                  {"\x1b", "[A"},
                  false,
                  {{TokenKind::Escape, "\x1b"}, {TokenKind::Character, "["}, {TokenKind::Character, "A"}}},
        TokenCase{"Esc twice, then Alt with a key",
                  {"\x1b\x1b\x1bq"},
                  false,
                  {{TokenKind::Escape, "\x1b"}, {TokenKind::Escape, "\x1b"}, {TokenKind::EscapeSequence, "\x1bq"}}},
        TokenCase{"function keys",
                  {"\x1bOP\x1b[15~"},
                  false,
                  {{TokenKind::SingleShift, "\x1bOP"}, {TokenKind::ControlSequence, "\x1b[15~"}}},
        // BEL ends an operating system command, as xterm answers, but no other string.
        TokenCase{"a colour answer ended by BEL",
                  {"\x1b]11;rgb:0/0/0\a."},
                  false,
                  {{TokenKind::String, "\x1b]11;rgb:0/0/0\a"}, {TokenKind::Character, "."}}},
        TokenCase{"a device control string with a BEL inside",
                  {"\x1bP1$r\a\x1b\\"},
                  false,
                  {{TokenKind::String, "\x1bP1$r\a\x1b\\"}}},
        TokenCase{"a control sequence broken off by a line end",
                  {"\x1b[12\nx"},
                  false,
                  {{TokenKind::Cut, "\x1b[12"}, {TokenKind::Character, "\n"}, {TokenKind::Character, "x"}}},
        TokenCase{"a string broken off by Alt with a key",
                  {"\x1b_Gi=31\x1bq"},
                  false,
                  {{TokenKind::Cut, "\x1b_Gi=31"}, {TokenKind::EscapeSequence, "\x1bq"}}},
        // Too long to keep whole: handed on in pieces, and none of its bytes a key.
        TokenCase{"a string longer than any answer",
                  {LongString + " "},
                  false,
                  {{TokenKind::Cut, LongString.substr(0, 256)},
                   {TokenKind::Cut, LongString.substr(256)},
                   {TokenKind::Character, " "}}},
        TokenCase{"answers the input ended in",
                  {"\x1b[?63;1"},
                  true,
                  {{TokenKind::Unfinished, "\x1b[?63;1", Answer::DeviceAttributes}}},
        TokenCase{"a key's sequence the input ended in", {"\x1b[1;"}, true, {{TokenKind::Unfinished, "\x1b[1;"}}}));

}  // namespace
}  // namespace dotsphere::platform::terminal
