#pragma once
// The manual page, made from the option table so that it lists exactly the options the program
// parses.

#include <span>
#include <string>
#include <string_view>

namespace dotsphere::app {

// The manual page dotsphere(6) in roff (man macros), for the programs named (dotsphere first,
// then the second back end's program, which shares the page).
std::string ManualPage(std::string_view version, std::string_view date, std::span<const std::string_view> programs);

}  // namespace dotsphere::app
