#pragma once
// The text --help shows, made from the option table and the program's other tables.

#include <string>

namespace dotsphere::app {

std::string UsageText();

}  // namespace dotsphere::app
