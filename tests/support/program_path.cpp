#include "program.hpp"

#ifndef DOTSPHERE_BINARY
#error "DOTSPHERE_BINARY must name the program under test"
#endif

namespace dotsphere::testing_support {

const std::string Program = DOTSPHERE_BINARY;

}  // namespace dotsphere::testing_support
