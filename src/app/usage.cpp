/*
 * Builds the help text as one string, afresh at every call. UsageText joins fixed paragraphs to
 * sections made from the tables of options, keys, ending signals, environment variables and exit
 * statuses. The section builders turn a table row into a lead and a meaning and hand both to Wrap,
 * the one place where lines are broken, so the fixed paragraphs carry their own line breaks. Each
 * section ends its own last line, and a further newline between sections makes the blank line.
 */
#include "app/usage.hpp"

#include <string>
#include <string_view>

#include "app/option_table.hpp"
#include "app/reference.hpp"
#include "host/viewer_keys.hpp"
#include "platform/exit_status.hpp"
#include "system/signals.hpp"

namespace dotsphere::app {

namespace {

constexpr std::size_t HelpColumn = 22;
constexpr std::size_t HelpWidth = 80;

// `text` broken into lines of at most HelpWidth columns, each indented to `column`, the first
// one after `lead`.
std::string Wrap(std::string lead, std::string_view text, std::size_t column = HelpColumn) {
  // A word too long for the room left of HelpWidth is never split: it stands alone on its line and
  // runs over.
  std::string out;
  std::string line = std::move(lead);
  const auto flush = [&] {
    // On a line of nothing but spaces find_last_not_of gives npos, and npos + 1 is 0, so the whole
    // line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
    line.assign(column, ' ');
  };
  // A lead that reaches the text column gets a line of its own. The test for an empty line matters
  // when column is 0, where an empty lead would otherwise put a blank line first.
  if (!line.empty() && line.size() >= column) flush();
  line.resize(column, ' ');
  bool lineEmpty = true;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    // The last word needs its own case: npos + 1 would wrap to 0 and the loop would never end.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // The 1 is the space before the word. At 74 columns a word of five letters still fits, making
    // exactly 80, and one of six starts a new line.
    if (!lineEmpty && line.size() + 1 + word.size() > HelpWidth) {
      flush();
      lineEmpty = true;
    }
    if (!lineEmpty) line += ' ';
    line += word;
    lineEmpty = false;
  }
  out += line + "\n";
  return out;
}

std::string DescribeOptions(OptionGroup group, platform::System system) {
  std::string out;
  for (const OptionRow& option : OptionTable(system)) {
    if (option.group != group) continue;
    std::string lead = "  " + std::string(option.name);
    if (!option.shortName.empty()) lead = "  " + std::string(option.shortName) + ", " + std::string(option.name);
    if (!option.valueName.empty()) lead += " " + std::string(option.valueName);
    // These two spaces count towards the lead's length, so a lead that shares its line with the
    // help text stays at least two columns away from it.
    lead += "  ";
    out += Wrap(lead, option.help);
    if (option.moreHelp != nullptr) {
      const std::string more = option.moreHelp();
      // Each line of the extra help is wrapped by itself, which keeps its own line breaks. A
      // newline at the very end adds no empty line.
      for (std::size_t start = 0; start < more.size();) {
        const std::size_t end = more.find('\n', start);
        out += Wrap("", std::string_view(more).substr(start, end - start));
        start = end == std::string::npos ? more.size() : end + 1;
      }
    }
  }
  return out;
}

std::string KeyNames(const host::KeyBinding& binding) {
  std::string names;
  for (const host::KeyPress& press : binding.presses)
    names += (names.empty() ? "" : ", ") + std::string(host::KeyName(press.key));
  return names;
}

// A key that does not work in the window is left out of both lists; every other one falls into
// exactly one of them, by whether it also works in the terminal.
std::string DescribeKeys(bool terminal) {
  std::string out;
  for (const host::KeyBinding& binding : host::KeyTable()) {
    if (!host::Within(binding.places, host::KeyPlace::Window)) continue;
    if (host::Within(binding.places, host::KeyPlace::Terminal) == terminal)
      out += Wrap("  " + KeyNames(binding) + "  ", binding.meaning);
  }
  return out;
}

// The keys, those of every watched monitor first; only the pacing changes with them.
std::string KeysHelp() {
  const std::string both = DescribeKeys(true);
  std::string out;
  if (!both.empty()) out += "Keys in the window and the terminal display:\n" + both;
  // The word "only" makes sense just when a shared list stands above, so it goes when that list is
  // empty.
  out += "Keys in the window" + std::string(both.empty() ? ":\n" : " only:\n") + DescribeKeys(false);
  return out +
         "Pausing, stepping and another rate change only the pacing: every frame is still\n"
         "made, and recorded, as in an unpaced run.\n";
}

// The keys that end a run at once, where the system has them.
std::string EndingKeysHelp() {
  // Stays empty when no signal has a key, and UsageText then shows nothing in its place. Column 0
  // makes these lines run the full width like a paragraph.
  std::string out;
  for (const platform::EndingSignal& ending : platform::EndingSignals())
    if (!ending.key.empty())
      out +=
          Wrap("",
               std::string(ending.key) + " in the terminal (" + std::string(ending.name) +
                   ") ends the run at once, with status " + std::to_string(platform::ExitOnSignal(ending.number)) + ".",
               0);
  return out;
}

std::string DescribeEnvironment(platform::System system) {
  std::string out;
  for (const EnvironmentVariable& variable : EnvironmentTable(system))
    out += Wrap("  " + std::string(variable.name) + "  ", variable.meaning);
  return out;
}

std::string DescribeExitStatuses() {
  // Room for a status of three digits: "  255 " is 6 columns, one short of 7. A fourth digit would
  // push the meaning onto the next line.
  constexpr std::size_t StatusColumn = 7;
  std::string out;
  for (const ExitStatus& status : ExitStatusTable())
    out += Wrap("  " + std::to_string(status.status) + " ", status.meaning, StatusColumn);
  return out;
}

}  // namespace

std::string UsageText() {
  constexpr platform::System system = platform::ThisSystem;
  return "Usage: " + std::string(ProgramName()) +
         " [OPTION]...\n"
         "201 dots on a turning sphere, drawn into a 320x200, 256-colour frame buffer for\n"
         "400 frames, exactly as the original VGA program computed them.\n"
         "\n"
         "Options:\n" +
         DescribeOptions(OptionGroup::General, system) +
         "\n"
         "Window options (accepted with any display, used by the window):\n" +
         DescribeOptions(OptionGroup::Window, system) + "\n" + KeysHelp() +
         "\n"
         "Ctrl-C does not cut the animation short: it goes on at its pace to its last\n"
         "frame, then prints ^C and exits with status 255. Closing the window counts as\n"
         "Ctrl-C, but the frames still to come are made at once, unpaced.\n" +
         EndingKeysHelp() +
         "\n"
         "Environment:\n" +
         DescribeEnvironment(system) +
         "\n"
         "Exit status:\n" +
         DescribeExitStatuses() + "\n" + ReportProblemsTo() + "\nwith what '" + std::string(ProgramName()) +
         " --version' says.\n";
}

}  // namespace dotsphere::app
