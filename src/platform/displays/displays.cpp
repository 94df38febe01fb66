/*
 * Keeps one table of displays, each with its name, availability test and factory, and answers name
 * lookups from it. A caller checks a name with IsDisplayName, resolves it with ResolveDisplay and
 * then calls the entry's make.
 */
#include "platform/displays/displays.hpp"

#include <array>

#include "platform/displays/headless.hpp"
#include "platform/displays/terminal.hpp"
#include "platform/displays/window.hpp"

namespace dotsphere::platform {

namespace {

// Order matters: the last entry is available everywhere, so it must stay last or "auto" would
// never reach those after it.
const std::array Choices{
    DisplayChoice{"window", "a desktop window", true, WindowSystemAvailable, MakeWindowDisplay},
    DisplayChoice{"terminal", "the terminal itself, in braille characters", true, TerminalAvailable,
                  MakeTerminalDisplay},
    DisplayChoice{
        "none", "no picture (frames still go to --frames)", false, [] { return true; },
        [](const DisplayOptions&) -> std::unique_ptr<Display> { return std::make_unique<HeadlessDisplay>(); }},
};

}  // namespace

std::span<const DisplayChoice> DisplayChoices() { return Choices; }

bool IsDisplayName(std::string_view name) {
  if (name == AutoDisplay) return true;
  for (const DisplayChoice& choice : Choices)
    if (choice.name == name) return true;
  return false;
}

const DisplayChoice& ResolveDisplay(std::string_view name) {
  const bool automatic = name == AutoDisplay;
  for (const DisplayChoice& choice : Choices)
    if (automatic ? choice.available() : choice.name == name) return choice;
  // "auto" has returned by now, as the last entry is always available; only an unknown name gets
  // here.
  return Choices.back();
}

}  // namespace dotsphere::platform
