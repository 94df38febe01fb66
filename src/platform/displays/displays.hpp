#pragma once
// The ways dotsphere can show its picture, by the names the command line uses.

#include <memory>
#include <span>
#include <string_view>

#include "platform/host.hpp"

namespace dotsphere::platform {

struct DisplayChoice {
  std::string_view name;
  std::string_view description;
  bool watched;  // a person looks at it, so it is paced by default
  std::unique_ptr<Display> (*make)();
};

std::span<const DisplayChoice> DisplayChoices();

// Null when no display has that name.
const DisplayChoice* FindDisplay(std::string_view name);

}  // namespace dotsphere::platform
