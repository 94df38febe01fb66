/*
 * Writes a zsh completion script: a #compdef line naming the programs, then a single _arguments
 * call with one specification per option. Text is escaped twice, first for the syntax of
 * _arguments and then by SingleQuoted for the shell, and the order matters.
 */
#include "app/completion_words.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_table.hpp"

namespace dotsphere::app {

namespace {

// In a list of choices a space parts the words and a colon parts the fields of the specification.
std::string_view ZshActionEscape(char c) {
  switch (c) {
    case ':':
      return "\\:";
    case ' ':
      return "\\ ";
    default:
      return {};
  }
}

// An unescaped ] would end the bracketed description early.
std::string ZshDescription(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '[' || c == ']' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string ZshCompletion(std::span<const std::string_view> programs) {
  std::string script = "#compdef";
  for (std::string_view program : programs) script += " " + std::string(program);
  script += "\n# zsh completion for dotsphere, made from its option table\n_arguments -S";
  for (const OptionRow& option : OptionTable()) {
    const std::string description = "[" + ZshDescription(ShortHelp(option.help)) + "]";
    std::string completion;
    if (option.shortName.empty()) {
      completion = SingleQuoted(std::string(option.name) + (option.valueName.empty() ? "" : "=") + description);
    } else {
      // Either spelling, but not both.
      completion = SingleQuoted("(" + std::string(option.shortName) + " " + std::string(option.name) + ")") + "{" +
                   std::string(option.shortName) + "," + std::string(option.name) + "}" +
                   SingleQuoted((option.valueName.empty() ? "" : "=") + description);
    }
    std::string value;
    switch (KindOf(option)) {
      case ValueKind::None:
        break;
      case ValueKind::Free:
        // An action of one space makes zsh expect a value without offering any.
        value = ": ";
        break;
      case ValueKind::Choices:
        value = ":(" + Joined(option.choices(), ZshActionEscape) + ")";
        break;
      case ValueKind::Directory:
        value = ":_files -/";
        break;
      case ValueKind::File:
        value = ":_files";
        break;
    }
    // Gives ':FILE:_files' for a value named FILE; an option without a value gets no such part.
    if (!value.empty()) completion += SingleQuoted(":" + std::string(option.valueName) + value);
    script += " \\\n  " + completion;
  }
  return script + "\n";
}

}  // namespace dotsphere::app
