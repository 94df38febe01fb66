/*
 * Picks the executable the tests run, once at start-up, from the environment or else from the
 * build, and derives its neighbours' paths from it.
 */
#include "program.hpp"

#include <cstdlib>
#include <filesystem>
#include <string_view>

#ifndef DOTSPHERE_BINARY
#error "DOTSPHERE_BINARY must name the program under test"
#endif

namespace dotsphere::testing_support {

const std::string Program = [] {
  const char* other = std::getenv("DOTSPHERE_TEST_PROGRAM");
  // A variable that is set but empty counts as unset, so DOTSPHERE_BINARY is used.
  return std::string(other != nullptr && *other != '\0' ? other : DOTSPHERE_BINARY);
}();

std::string WindowsCompanion(const std::string& target) {
  return (std::filesystem::path(Program).parent_path() / ("start-" + target)).string();
}

bool ProgramIsForWindows() {
  const char* system = std::getenv("DOTSPHERE_TEST_PROGRAM_SYSTEM");
  return system != nullptr && std::string_view(system) == "windows";
}

}  // namespace dotsphere::testing_support
