#pragma once
// What the completion scripts share: the words they offer for an option, and the quoting of
// the shells; and the script of each shell.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/option_table.hpp"

namespace dotsphere::app {

// The first clause of an option's help, short enough for a completion menu: up to the first
// "; ", ": " or end of a sentence, without what it says in parentheses. A colon inside a word
// (4:3) and an ellipsis ("... ") go on.
std::string ShortHelp(std::string_view help);

enum class ValueKind { None, Free, Choices, Directory, File };

ValueKind KindOf(const OptionRow& option);

// The words apart by spaces, each character that `escape` names replaced by its escape.
std::string Joined(const std::vector<std::string>& words, std::string_view (*escape)(char) = nullptr);

// `text` inside single quotes for a POSIX shell, zsh or fish.
std::string SingleQuoted(std::string_view text, std::string_view quote = "'\\''");

std::string BashCompletion(std::span<const std::string_view> programs);
std::string ZshCompletion(std::span<const std::string_view> programs);
std::string FishCompletion(std::span<const std::string_view> programs);

}  // namespace dotsphere::app
