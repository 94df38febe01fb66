#pragma once
// The program under test, as this build made it.

#include <string>

#ifndef DOTSPHERE_BINARY
#error "DOTSPHERE_BINARY must name the program under test"
#endif

namespace dotsphere::testing_support {

inline const std::string Program = DOTSPHERE_BINARY;

}  // namespace dotsphere::testing_support
