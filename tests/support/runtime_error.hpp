#pragma once
// The runtime error ends the process; a death test sees only the child's stderr, so the
// child sends its stdout there first.

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/exit_status.hpp"

#define EXPECT_RUNTIME_ERROR_215(statement, where) \
  EXPECT_EXIT(                                     \
      {                                            \
        dup2(STDERR_FILENO, STDOUT_FILENO);        \
        statement;                                 \
      },                                           \
      ::testing::ExitedWithCode(::dotsphere::platform::ExitIntegerOverflow), "^Runtime error 215 at " where "\\.\n$")
