#pragma once
// The ways dotsphere can show its picture, by the names the command line uses.

#include <memory>
#include <span>
#include <string_view>

#include "platform/displays/display_options.hpp"
#include "platform/host.hpp"

namespace dotsphere::platform {

struct DisplayChoice {
  std::string_view name;
  std::string_view description;
  bool watched;                                             // a person looks at it, so it is paced by default
  bool (*available)();                                      // whether "auto" may pick it here and now
  std::unique_ptr<Display> (*make)(const DisplayOptions&);  // throws HostError
};

// The displays in the order "auto" tries them.
std::span<const DisplayChoice> DisplayChoices();

inline constexpr std::string_view AutoDisplay = "auto";

// "auto" or the name of one of the displays.
bool IsDisplayName(std::string_view name);

// The display of that name, or for "auto" the first available one; name must be valid.
const DisplayChoice& ResolveDisplay(std::string_view name);

}  // namespace dotsphere::platform
