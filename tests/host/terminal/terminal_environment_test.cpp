/*
 * Checks how environment variables and a terminal's replies decide what is drawn, using plain
 * values in place of a real terminal. Maps of variables stand for the environment through Lookup.
 * For graphics, the option and the variable give a request; the request and the multiplexer check
 * decide whether to query, and together with the answers they settle the choice. Reading reply
 * bytes into answers, and telling those bytes from typed keys, are each tested on their own.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "host/terminal/terminal_environment.hpp"
#include "platform/host_seam.hpp"
#include "system/tty/tty_answers.hpp"

namespace dotsphere::host {
namespace {

using Variables = std::map<std::string, std::string>;

// The returned function keeps a reference to the map and hands out pointers into its strings, so
// the map must outlive it and stay unchanged. An absent variable gives null and an empty one gives
// "", which keeps the two distinct.
EnvironmentLookup Lookup(const Variables& variables) {
  return [&variables](const char* name) -> const char* {
    const auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  };
}

struct ColourCase {
  Variables variables;
  ColourMode expected;
};

class ColourModes : public testing::TestWithParam<ColourCase> {};

TEST_P(ColourModes, FollowColortermAndNoColor) {
  EXPECT_EQ(DetectColourMode(Lookup(GetParam().variables)), GetParam().expected);
}

// A NO_COLOR with a value wins over COLORTERM. A COLORTERM other than truecolor or 24bit, such as
// yes, counts no more than an absent one and leaves Grey256.
INSTANTIATE_TEST_SUITE_P(Environments, ColourModes,
                         testing::Values(ColourCase{{}, ColourMode::Grey256},
                                         ColourCase{{{"COLORTERM", "truecolor"}}, ColourMode::TrueColour},
                                         ColourCase{{{"COLORTERM", "24bit"}}, ColourMode::TrueColour},
                                         ColourCase{{{"COLORTERM", "yes"}}, ColourMode::Grey256},
                                         ColourCase{{{"COLORTERM", ""}}, ColourMode::Grey256},
                                         ColourCase{{{"NO_COLOR", "1"}}, ColourMode::Plain},
                                         ColourCase{{{"NO_COLOR", "1"}, {"COLORTERM", "truecolor"}}, ColourMode::Plain},
                                         // Set but empty does not count.
                                         ColourCase{{{"NO_COLOR", ""}, {"COLORTERM", "truecolor"}},
                                                    ColourMode::TrueColour}));

TEST(TerminalUnusable, NeedsATerminalThatIsNotDumb) {
  const Variables none;
  const Variables dumb{{"TERM", "dumb"}};
  const Variables xterm{{"TERM", "xterm-256color"}};
  // A usable terminal gives an empty result, and an unusable one gives the reason in words. TERM
  // being absent is no reason.
  EXPECT_FALSE(TerminalUnusable(true, Lookup(none)));
  EXPECT_FALSE(TerminalUnusable(true, Lookup(xterm)));
  EXPECT_EQ(TerminalUnusable(false, Lookup(xterm)), "standard output is not a terminal");
  EXPECT_TRUE(TerminalUnusable(true, Lookup(dumb)));
}

// The answers are supplied even where asks is false, so a case can show that they do not sway the
// choice. An empty option leaves the request to the variable.
struct GraphicsCase {
  const char* what;
  std::optional<TerminalGraphics> option;
  Variables variables;
  TerminalAnswers answers;
  bool asks;  // whether the terminal is queried, with the pixel size unknown
  TerminalGraphics expected;
};

class GraphicsChoices : public testing::TestWithParam<GraphicsCase> {};

TEST_P(GraphicsChoices, FollowTheOptionTheVariableAndTheTerminalsAnswers) {
  const GraphicsCase& c = GetParam();
  const EnvironmentLookup environment = Lookup(c.variables);
  // The request comes first because both checks below take it, and it is what lets an explicit
  // choice hold inside a multiplexer.
  const TerminalGraphics requested = RequestedGraphics(c.option, environment);
  const bool multiplexer = InsideMultiplexer(environment);
  EXPECT_EQ(ShouldQueryTerminal(requested, multiplexer, false), c.asks) << c.what;
  EXPECT_EQ(ChooseGraphics(requested, multiplexer, c.answers), c.expected) << c.what;
}

constexpr TerminalGraphics Kitty = TerminalGraphics::Kitty;
constexpr TerminalGraphics Sixel = TerminalGraphics::Sixel;
constexpr TerminalGraphics Braille = TerminalGraphics::Braille;
// The fields in order: the device attributes were answered, kitty's images are supported, sixel is
// supported, then the width and height in pixels, 0 while unknown.
const TerminalAnswers Silent{};
const TerminalAnswers Plain{true, false, false, 0, 0};
const TerminalAnswers SixelTerminal{true, false, true, 0, 0};
const TerminalAnswers KittyTerminal{true, true, false, 0, 0};
const TerminalAnswers Both{true, true, true, 0, 0};

// TMUX, STY or a TERM such as tmux-256color is each enough to give braille without a query, even
// with answers that offer both kinds of picture. A named mode holds against a multiplexer and
// against silence, and naming kitty or sixel still leads to a query. The value auto acts like no
// variable.
INSTANTIATE_TEST_SUITE_P(
    Environments, GraphicsChoices,
    testing::Values(
        GraphicsCase{"no answer", {}, {{"TERM", "xterm"}}, Silent, true, Braille},
        GraphicsCase{"text only", {}, {{"TERM", "xterm"}}, Plain, true, Braille},
        GraphicsCase{"sixel", {}, {{"TERM", "xterm"}}, SixelTerminal, true, Sixel},
        GraphicsCase{"kitty", {}, {{"TERM", "xterm-kitty"}}, KittyTerminal, true, Kitty},
        GraphicsCase{"kitty before sixel", {}, {}, Both, true, Kitty},
        GraphicsCase{"tmux", {}, {{"TMUX", "/tmp/tmux-0/default,1,0"}, {"TERM", "screen"}}, Both, false, Braille},
        GraphicsCase{"screen", {}, {{"STY", "1.pts-0.host"}}, Both, false, Braille},
        GraphicsCase{"TERM of tmux alone", {}, {{"TERM", "tmux-256color"}}, Both, false, Braille},
        GraphicsCase{"told sixel inside tmux", Sixel, {{"TMUX", "x"}}, Silent, true, Sixel},
        GraphicsCase{"told kitty", Kitty, {}, Silent, true, Kitty},
        GraphicsCase{"told braille", Braille, {}, Both, false, Braille},
        GraphicsCase{"the variable", {}, {{"DOTSPHERE_TERMINAL_GRAPHICS", "sixel"}}, Silent, true, Sixel},
        GraphicsCase{
            "the variable says braille", {}, {{"DOTSPHERE_TERMINAL_GRAPHICS", "braille"}}, Both, false, Braille},
        GraphicsCase{
            "the option beats the variable", Braille, {{"DOTSPHERE_TERMINAL_GRAPHICS", "kitty"}}, Both, false, Braille},
        GraphicsCase{
            "the variable says auto", {}, {{"DOTSPHERE_TERMINAL_GRAPHICS", "auto"}}, SixelTerminal, true, Sixel}));

TEST(RequestedGraphics, AVariableOfNoKnownModeIsAnError) {
  const Variables wrong{{"DOTSPHERE_TERMINAL_GRAPHICS", "iterm\n"}};
  try {
    // The result is dropped, as only the exception matters; the FAIL after it is reached if none
    // is thrown.
    RequestedGraphics(std::nullopt, Lookup(wrong));
    FAIL() << "accepted";
  } catch (const platform::HostError& error) {
    EXPECT_STREQ(error.what(), "DOTSPHERE_TERMINAL_GRAPHICS is 'iterm\n': choose auto, kitty, sixel or braille");
  }
  // With an option given, the same bad variable raises no error.
  EXPECT_EQ(RequestedGraphics(TerminalGraphics::Sixel, Lookup(wrong)), TerminalGraphics::Sixel);
}

struct AnswerCase {
  const char* what;
  std::string reply;
  TerminalAnswers expected;
};

class TerminalReplies : public testing::TestWithParam<AnswerCase> {};

TEST_P(TerminalReplies, AreReadAsTheTerminalMeantThem) {
  EXPECT_EQ(ParseTerminalAnswers(GetParam().reply), GetParam().expected) << GetParam().what;
}

// A 4 among the device attributes means sixel, so "?62;4c" has it and "?1;2c" does not. The size
// reply gives the height first: "4;1080;1920t" becomes width 1920 and height 1080. Attributes
// without their final c do not count, though a whole size reply before them does, and a size with
// a zero height and a huge width leaves both at 0.
INSTANTIATE_TEST_SUITE_P(
    Replies, TerminalReplies,
    testing::Values(
        AnswerCase{"nothing", "", {}}, AnswerCase{"xterm as a VT100", "\x1b[?1;2c", {true, false, false, 0, 0}},
        AnswerCase{"xterm as a VT340", "\x1b[?63;1;2;4;6;9;15;16;22;28;29c", {true, false, true, 0, 0}},
        AnswerCase{"kitty", "\x1b_Gi=31;OK\x1b\\\x1b[4;1080;1920t\x1b[?62;c", {true, true, false, 1920, 1080}},
        AnswerCase{"kitty refusing", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c", {true, false, false, 0, 0}},
        AnswerCase{"the pixel size alone, cut off", "\x1b[4;600;800t\x1b[?64;4", {false, false, false, 800, 600}},
        AnswerCase{"a key typed meanwhile", "x\x1b[?62;4c", {true, false, true, 0, 0}},
        AnswerCase{"a nonsense size", "\x1b[4;0;99999999t", {}}));

// The answers and keys are what the input must be split into, each in its original order. The
// complete flag is expected where a whole device attributes reply, ending in c, was among the
// input.
struct FilterCase {
  const char* what;
  std::string input;  // as read from the terminal, the end of the wait after it
  std::string answers;
  std::string keys;
  bool complete;
};

class AnswersAmongKeys : public testing::TestWithParam<FilterCase> {};

// What the terminal answers is told from what the user typed, whichever comes first.
TEST_P(AnswersAmongKeys, AreToldApart) {
  const FilterCase& c = GetParam();
  platform::terminal::AnswerFilter filter;
  // Bytes go in one at a time, so the filter has to remember a sequence it has only begun to see.
  for (const char byte : c.input) filter.Feed(byte);
  // The end of the wait settles what is still open: a lone Escape becomes a key, while an answer
  // cut short is dropped. It must come before the results are read.
  filter.Finish();
  EXPECT_EQ(filter.Answers(), c.answers) << c.what;
  EXPECT_EQ(filter.Keys(), c.keys) << c.what;
  EXPECT_EQ(filter.Complete(), c.complete) << c.what;
}

// Text after the attributes reply is still typed text, as with "vi" here. In the third case the
// Escape just before the reply is a key of its own, and the next one begins the answer. In the
// last, Escape and q break off a string that began like kitty's answer, so all of it goes to the
// keys.
INSTANTIATE_TEST_SUITE_P(
    Replies, AnswersAmongKeys,
    testing::Values(
        FilterCase{"answers alone", "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[?62;c",
                   "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[?62;c", "", true},
        FilterCase{"keys around them", "ls\n\x1b[?1;2cvi\n", "\x1b[?1;2c", "ls\nvi\n", true},
        // Arrow and function keys, Escape alone and with Alt: sequences too, but typed.
        FilterCase{"keys that are sequences", "\x1b[A\x1b[1;5C\x1b[15~\x1bx\x1b\x1b[?6c\x1b", "\x1b[?6c",
                   "\x1b[A\x1b[1;5C\x1b[15~\x1bx\x1b\x1b", true},
        FilterCase{"an answer cut off by the end of the wait", "a\x1b[?63;1", "", "a", false},
        FilterCase{"kitty's answer cut off by the end of the wait", "a\x1b_Gi=31;OK", "", "a", false},
        FilterCase{"a string that is no answer", "\x1b_Xy\x1b\\\x1b[?1c", "\x1b[?1c", "\x1b_Xy\x1b\\", true},
        FilterCase{"a string broken off by a key", "\x1b_Gi=31\x1bq\x1b[?1c", "\x1b[?1c", "\x1b_Gi=31\x1bq", true}));

}  // namespace
}  // namespace dotsphere::host
