#pragma once
// The shell completions, made from the option table so that they offer exactly the options the
// program parses.

#include <span>
#include <string>
#include <string_view>

namespace dotsphere::app {

enum class Shell { Bash, Zsh, Fish };

// A completion script for the programs named (dotsphere and the second back end's program).
std::string CompletionScript(Shell shell, std::span<const std::string_view> programs);

}  // namespace dotsphere::app
