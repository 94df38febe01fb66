/*
 * Turns the option table into the text of a bash completion script. One pass over the table
 * gathers the option names and builds a shell case arm for each option that takes a value. The
 * script's function works out which word precedes the value being typed and runs that word's arm,
 * or offers the names when no arm matches.
 */
#include "app/completion_words.hpp"

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_table.hpp"

namespace dotsphere::app {

std::string BashCompletion(std::span<const std::string_view> programs) {
  const std::string function = "_dotsphere";
  std::vector<std::string> names;
  std::string cases;
  for (const OptionRow& option : OptionTable()) {
    names.emplace_back(option.name);
    if (!option.shortName.empty()) names.emplace_back(option.shortName);
    std::string action;
    switch (KindOf(option)) {
      case ValueKind::None:
        // Continues the loop rather than leaving the switch, so a flag gets no arm and the word
        // after it completes as another option name.
        continue;
      case ValueKind::Free:
        action = "return";
        break;
      case ValueKind::Choices:
        // Offered whole, then without the part before a ":" that bash has already split off.
        action = "COMPREPLY=($(compgen -W " + SingleQuoted(Joined(option.choices())) +
                 " -- \"$lead$cur\")); COMPREPLY=(\"${COMPREPLY[@]#\"$lead\"}\"); return";
        break;
      // With "filenames" set, bash adds a slash to directories and quotes special characters.
      case ValueKind::Directory:
        action = "compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")); return";
        break;
      case ValueKind::File:
        action = "compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")); return";
        break;
    }
    // Every action ends in "return", so the names offered after "esac" never replace a value's own
    // candidates.
    cases += "    " + std::string(option.name) + ") " + action + " ;;\n";
  }
  // The ":" step must precede the "=" step, as it moves "at" to the value's start. For
  // --option=4:3 the words are --option, =, 4, :, 3: lead becomes "4:", at drops by two to the
  // "4", prev is "=", and so prev becomes --option.
  std::string script = "# bash completion for dotsphere, made from its option table\n" + function +
                       "() {\n"
                       "  local cur=${COMP_WORDS[COMP_CWORD]} lead= at=$COMP_CWORD word\n"
                       "  # bash splits a value such as 4:3 at the \":\": lead is the part before it, and at\n"
                       "  # is where the value starts.\n"
                       "  if [[ $cur == \":\" ]]; then\n"
                       "    lead=${COMP_WORDS[at-1]:-}: cur= at=$((at - 1))\n"
                       "  elif [[ ${COMP_WORDS[at-1]:-} == \":\" ]]; then\n"
                       "    lead=${COMP_WORDS[at-2]:-}: at=$((at - 2))\n"
                       "  fi\n"
                       "  local prev=${COMP_WORDS[at-1]:-}\n"
                       "  # It splits --option=value at the \"=\".\n"
                       "  if [[ $cur == \"=\" ]]; then\n"
                       "    cur=\n"
                       "  elif [[ $prev == \"=\" ]]; then\n"
                       "    prev=${COMP_WORDS[at-2]:-}\n"
                       "  fi\n"
                       "  for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
                       "    [[ $word == -- ]] && return\n"
                       "  done\n"
                       "  case $prev in\n" +
                       cases +
                       "  esac\n"
                       "  COMPREPLY=($(compgen -W " +
                       SingleQuoted(Joined(names)) +
                       " -- \"$cur\"))\n"
                       "}\n"
                       "complete -F " +
                       function;
  // The script so far ends in the "complete -F" line, so the programs extend that command.
  for (std::string_view program : programs) script += " " + std::string(program);
  return script + "\n";
}

}  // namespace dotsphere::app
