/*
 * Writes a fish script with one complete command for each option of each program. Every program
 * first turns file names off with -f, and options that take a file turn them back on with -F. Long
 * names must start with two dashes, as their first two characters are cut.
 */
#include "app/completion_words.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_table.hpp"

namespace dotsphere::app {

std::string FishCompletion(std::span<const std::string_view> programs) {
  std::string script = "# fish completion for dotsphere, made from its option table\n";
  for (std::string_view program : programs) {
    const std::string command = "complete -c " + std::string(program);
    script += command + " -f\n";
    for (const OptionRow& option : OptionTable()) {
      std::string line = command;
      // A single dash before a whole word is an old-style option to fish, as X programs take them.
      if (!option.shortName.empty())
        line += (option.shortName.size() > 2 ? " -o " : " -s ") + std::string(option.shortName.substr(1));
      line += " -l " + std::string(option.name.substr(2));
      switch (KindOf(option)) {
        case ValueKind::None:
          break;
        // -x demands a value and keeps file names out, so a free value gets no suggestions.
        case ValueKind::Free:
          line += " -x";
          break;
        case ValueKind::Choices:
          // Fish reads \' inside single quotes, so the string need not be closed and reopened.
          line += " -x -a " + SingleQuoted(Joined(option.choices()), "\\'");
          break;
        case ValueKind::Directory:
          line += " -x -a '(__fish_complete_directories)'";
          break;
        case ValueKind::File:
          line += " -r -F";
          break;
      }
      script += line + " -d " + SingleQuoted(ShortHelp(option.help), "\\'") + "\n";
    }
  }
  return script;
}

}  // namespace dotsphere::app
