#pragma once
// The program under test, as this build made it (program_path.cpp, built once for each
// program), or the one DOTSPHERE_TEST_PROGRAM names: the Windows program's tests are these
// tests, run from the native build.

#include <filesystem>
#include <string>

namespace dotsphere::testing_support {

extern const std::string Program;

// The program's own name, as --help and the usage errors give it (an emulated build starts it
// through a script named start-PROGRAM).
inline std::string ProgramName() {
  std::string name = std::filesystem::path(Program).filename().string();
  if (name.starts_with("start-")) name.erase(0, 6);
  return name;
}

// Whether that program is built for Windows (and runs under Wine): DOTSPHERE_TEST_PROGRAM then
// names it and DOTSPHERE_TEST_PROGRAM_SYSTEM is "windows". The system's own names differ.
bool ProgramIsForWindows();

// Another program of the Windows build beside that one, started as it is: its CMake target's
// name, such as "dotsphere_screensaver" (dotsphere.scr).
std::string WindowsCompanion(const std::string& target);

}  // namespace dotsphere::testing_support
