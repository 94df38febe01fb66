#include "platform/displays/displays.hpp"

#include <array>

#include "platform/displays/headless.hpp"

namespace dotsphere::platform {

namespace {

const std::array Choices{
    DisplayChoice{"none", "no picture; frames go only to --frames", false,
                  []() -> std::unique_ptr<Display> { return std::make_unique<HeadlessDisplay>(); }},
};

}  // namespace

std::span<const DisplayChoice> DisplayChoices() { return Choices; }

const DisplayChoice* FindDisplay(std::string_view name) {
  for (const DisplayChoice& choice : Choices)
    if (choice.name == name) return &choice;
  return nullptr;
}

}  // namespace dotsphere::platform
