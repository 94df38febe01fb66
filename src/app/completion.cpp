/*
 * Turns option rows into the pieces of a shell completion script and picks the generator for a
 * shell. ShortHelp and KindOf reduce a row to menu text and a kind of value, Joined and
 * SingleQuoted put words into shell syntax, and CompletionScript hands the program names to one of
 * three generators. None of them keeps state between calls.
 */
#include "app/completion.hpp"

#include <string>
#include <vector>

#include "app/completion_words.hpp"
#include "app/option_table.hpp"

namespace dotsphere::app {

std::string ShortHelp(std::string_view help) {
  std::string text;
  int depth = 0;
  for (std::size_t i = 0; i < help.size(); ++i) {
    const char c = help[i];
    const bool spaceAfter = i + 1 < help.size() && help[i + 1] == ' ';
    // The space before a parenthesis goes with it: "shown (default: 3), more" leaves "shown,
    // more".
    if (c == '(' || (c == ' ' && i + 1 < help.size() && help[i + 1] == '(')) {
      depth += c == '(' ? 1 : 0;
      continue;
    }
    if (depth > 0) {
      if (c == ')') --depth;
      continue;
    }
    if ((c == ';' || c == ':') && spaceAfter) break;
    if (c == '.' && spaceAfter && i > 0 && help[i - 1] != '.' && help[i - 1] != ' ') break;
    text += c;
  }
  while (text.ends_with(',') || text.ends_with(':')) text.pop_back();
  // A closing colon is gone by now: "is shown (default: auto):" gives "is shown".
  return text;
}

ValueKind KindOf(const OptionRow& option) {
  if (option.valueName.empty()) return ValueKind::None;
  // Tested before the names, so a fixed list wins over a value name ending in DIR.
  if (option.choices != nullptr) return ValueKind::Choices;
  if (option.valueName.ends_with("DIR")) return ValueKind::Directory;
  if (option.valueName.find("FILE") != std::string_view::npos) return ValueKind::File;
  return ValueKind::Free;
}

std::string Joined(const std::vector<std::string>& words, std::string_view (*escape)(char)) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out += ' ';
    for (char c : word) {
      const std::string_view escaped = escape == nullptr ? std::string_view() : escape(c);
      if (escaped.empty())
        out += c;
      else
        out += escaped;
    }
  }
  return out;
}

// With the default quote, it's becomes 'it'\''s': close, escaped quote, reopen.
std::string SingleQuoted(std::string_view text, std::string_view quote) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += quote;
    else
      out += c;
  }
  return out + "'";
}

std::string CompletionScript(Shell shell, std::span<const std::string_view> programs) {
  switch (shell) {
    case Shell::Bash:
      return BashCompletion(programs);
    case Shell::Zsh:
      return ZshCompletion(programs);
    case Shell::Fish:
      return FishCompletion(programs);
  }
  return {};
}

}  // namespace dotsphere::app
