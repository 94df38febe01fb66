#pragma once
// The program under test, as this build made it (program_path.cpp, built once for each
// program).

#include <string>

namespace dotsphere::testing_support {

extern const std::string Program;

}  // namespace dotsphere::testing_support
