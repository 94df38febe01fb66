#pragma once
// What --help and the manual page both list beside the options: the environment variables
// the program reads and its exit statuses, each kept in one table.

#include <span>
#include <string>
#include <string_view>

#include "system/system.hpp"

namespace dotsphere::app {

// This program's own name: dotsphere, or the other back end's dotsphere-mpfr or dotsphere-x87.
std::string_view ProgramName();

// Where to report a problem, as --help and the manual page begin the sentence: the address the
// build names, or whom to tell where it names none. It ends with a comma, before what to send.
std::string ReportProblemsTo();

struct EnvironmentVariable {
  std::string_view name;
  std::string_view meaning;                              // one paragraph, wrapped where it is shown
  platform::Systems systems = platform::Systems::Every;  // those whose builds read it
};

// The variables a build for `system` reads.
std::span<const EnvironmentVariable> EnvironmentTable(platform::System system = platform::ThisSystem);

// Whether this build reads `variable`: the others mean nothing on its system.
bool ReadHere(std::string_view variable);

// Where a screensaver daemon names the window it has made for its module.
inline constexpr const char* ScreensaverWindowVariable = "XSCREENSAVER_WINDOW";

struct ExitStatus {
  int status;  // one of platform/exit_status.hpp
  std::string_view meaning;
};

std::span<const ExitStatus> ExitStatusTable();

}  // namespace dotsphere::app
