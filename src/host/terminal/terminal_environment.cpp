/*
 * Settles how the picture is drawn in a terminal, from environment variables and the bytes the
 * terminal sent back. RequestedGraphics gives the wish and InsideMultiplexer the restriction;
 * ShouldQueryTerminal uses both to say whether asking is worthwhile, ParseTerminalAnswers digests
 * the reply, and ChooseGraphics makes the final choice. Default TerminalAnswers stand for a query
 * that was not made or got no reply, and lead auto to braille. Nothing is kept between calls.
 */
#include "host/terminal/terminal_environment.hpp"

#include <algorithm>
#include <array>

#include "platform/host_seam.hpp"
#include "system/tty/tty_tokenizer.hpp"

namespace dotsphere::host {

namespace {

// Unset and set to nothing both come back empty; where the difference matters, IsSet is asked
// instead.
std::string_view Value(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value == nullptr ? std::string_view{} : std::string_view(value);
}

bool IsSet(const EnvironmentLookup& environment, const char* name) { return environment(name) != nullptr; }

// The order shows: TerminalGraphicsChoices lists the names as they stand here.
constexpr std::array GraphicsNames{
    TerminalGraphicsName{"auto", TerminalGraphics::Auto}, TerminalGraphicsName{"kitty", TerminalGraphics::Kitty},
    TerminalGraphicsName{"sixel", TerminalGraphics::Sixel}, TerminalGraphicsName{"braille", TerminalGraphics::Braille}};

// The numbers of a control sequence's parameters, "62;4;22" -> 62, 4, 22; each call gives the
// next, -1 at the end.
class Parameters {
 public:
  explicit Parameters(std::string_view text) : text_(text) {}
  int Next() {
    // Only used-up text gives -1. An empty parameter counts as 0, so ";4" gives 0, then 4, then
    // -1.
    if (text_.empty()) return -1;
    int value = 0;
    std::size_t i = 0;
    // The cap of 1048576 is applied at every digit, so the next multiplication by ten cannot
    // overflow an int however long the number is.
    for (; i < text_.size() && text_[i] >= '0' && text_[i] <= '9'; ++i)
      value = std::min(value * 10 + (text_[i] - '0'), 1 << 20);
    // Drops the character that stopped the digits too, whatever it is, so each call moves on; the
    // last number has none after it, hence the min.
    text_.remove_prefix(std::min(i + 1, text_.size()));
    return value;
  }

 private:
  std::string_view text_;
};

}  // namespace

ColourMode DetectColourMode(const EnvironmentLookup& environment) {
  // Set to nothing, NO_COLOR does not count; otherwise it wins over COLORTERM.
  if (!Value(environment, "NO_COLOR").empty()) return ColourMode::Plain;
  const std::string_view colourTerm = Value(environment, "COLORTERM");
  if (colourTerm == "truecolor" || colourTerm == "24bit") return ColourMode::TrueColour;
  return ColourMode::Grey256;
}

std::optional<std::string> TerminalUnusable(bool outputIsTerminal, const EnvironmentLookup& environment) {
  if (!outputIsTerminal) return "standard output is not a terminal";
  if (Value(environment, "TERM") == "dumb") return "the terminal is dumb (TERM=dumb): it cannot place the picture";
  return std::nullopt;
}

std::span<const TerminalGraphicsName> TerminalGraphicsNames() { return GraphicsNames; }

std::string TerminalGraphicsChoices() {
  std::string text;
  for (std::size_t i = 0; i < GraphicsNames.size(); ++i)
    text += (i == 0 ? "" : i + 1 == GraphicsNames.size() ? " or " : ", ") + std::string(GraphicsNames[i].name);
  return text;
}

std::optional<TerminalGraphics> ParseTerminalGraphics(std::string_view text) {
  for (const TerminalGraphicsName& entry : GraphicsNames)
    if (entry.name == text) return entry.graphics;
  return std::nullopt;
}

TerminalGraphics RequestedGraphics(std::optional<TerminalGraphics> option, const EnvironmentLookup& environment) {
  // Returns before the variable is looked at, so a bad value there does no harm when the command
  // line decides.
  if (option) return *option;
  // A variable set to nothing goes on to the parsing, matches no name and is an error, not auto.
  if (!IsSet(environment, TerminalGraphicsVariable)) return TerminalGraphics::Auto;
  const std::string_view value = Value(environment, TerminalGraphicsVariable);
  if (const std::optional<TerminalGraphics> graphics = ParseTerminalGraphics(value)) return *graphics;
  // As it stands: the message is escaped where it is shown, as every other.
  throw platform::HostError(std::string(TerminalGraphicsVariable) + " is '" + std::string(value) + "': choose " +
                            TerminalGraphicsChoices());
}

bool InsideMultiplexer(const EnvironmentLookup& environment) {
  const std::string_view term = Value(environment, "TERM");
  // TMUX and STY count even when empty; the prefixes also catch names such as "screen-256color".
  return IsSet(environment, "TMUX") || IsSet(environment, "STY") || term.starts_with("screen") ||
         term.starts_with("tmux");
}

TerminalAnswers ParseTerminalAnswers(std::string_view reply) {
  // Whatever else the reply holds, and an answer it ends in the middle of, say nothing.
  struct Reader final : platform::terminal::TokenReceiver {
    void Take(const platform::terminal::InputToken& token) override {
      if (token.kind == platform::terminal::TokenKind::Unfinished) return;
      const std::string_view body = AnswerBody(token);
      switch (token.answer) {
        case platform::terminal::Answer::KittyGraphics:
          if (body.find(";OK") != std::string_view::npos) answers.kitty = true;
          break;
        case platform::terminal::Answer::DeviceAttributes: {
          Parameters parameters(body);
          // Skipped so that a first number of 4 is not taken for sixel.
          parameters.Next();  // the terminal's class
          for (int value = parameters.Next(); value >= 0; value = parameters.Next())
            if (value == 4) answers.sixel = true;
          // Set whether or not sixel was listed.
          answers.answered = true;
          break;
        }
        case platform::terminal::Answer::TextAreaPixels: {
          Parameters parameters(body);
          // The height comes before the width in this answer.
          const int height = parameters.Next();
          const int width = parameters.Next();
          // Both are taken or neither: a missing number is -1 and a capped one 1048576, and either
          // fails here.
          if (height > 0 && width > 0 && height <= 65535 && width <= 65535) {
            answers.pixelHeight = height;
            answers.pixelWidth = width;
          }
          break;
        }
        case platform::terminal::Answer::None:
          break;
      }
    }
    TerminalAnswers answers;
  };
  Reader reader;
  platform::terminal::InputTokenizer tokenizer;
  for (const char byte : reply) tokenizer.Feed(byte, reader);
  tokenizer.Finish(reader);
  return reader.answers;
}

bool ShouldQueryTerminal(TerminalGraphics requested, bool insideMultiplexer, bool pixelSizeKnown) {
  switch (requested) {
    case TerminalGraphics::Auto:
      // Auto needs the protocol answers even when the pixel size is known; in a multiplexer
      // ChooseGraphics takes braille whatever they say.
      return !insideMultiplexer;
    case TerminalGraphics::Kitty:
    case TerminalGraphics::Sixel:
      // The protocol is already told, so only the pixel size is worth asking for, in a multiplexer
      // too.
      return !pixelSizeKnown;
    case TerminalGraphics::Braille:
      return false;
  }
  return false;
}

TerminalGraphics ChooseGraphics(TerminalGraphics requested, bool insideMultiplexer, const TerminalAnswers& answers) {
  // A named protocol is kept even in a multiplexer or when the terminal did not confirm it.
  if (requested != TerminalGraphics::Auto) return requested;
  if (insideMultiplexer) return TerminalGraphics::Braille;
  if (answers.kitty) return TerminalGraphics::Kitty;
  if (answers.sixel) return TerminalGraphics::Sixel;
  return TerminalGraphics::Braille;
}

}  // namespace dotsphere::host
