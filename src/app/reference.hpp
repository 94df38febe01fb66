#pragma once
// What --help and the manual page both list beside the options: the environment variables
// the program reads and its exit statuses, each kept in one table.

#include <span>
#include <string_view>

namespace dotsphere::app {

struct EnvironmentVariable {
  std::string_view name;
  std::string_view meaning;  // one paragraph, wrapped where it is shown
};

std::span<const EnvironmentVariable> EnvironmentTable();

struct ExitStatus {
  int status;  // one of platform/exit_status.hpp
  std::string_view meaning;
};

std::span<const ExitStatus> ExitStatusTable();

}  // namespace dotsphere::app
