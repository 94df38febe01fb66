#pragma once
// The programs the window tests run beside the one under test (a server, a compositor, a window
// manager, a key presser), and waiting for what they do.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dotsphere::testing_support {

// Starts a program with `environment` (RunProcess's entries), in `folder` when one is given,
// its output discarded; returns its pid.
int StartHelper(const std::vector<std::string>& environment, std::vector<std::string> arguments,
                const std::filesystem::path& folder = {});

// Polls `condition` until it holds or `seconds` have passed; true when it held.
bool WaitUntil(const std::function<bool()>& condition, double seconds);

}  // namespace dotsphere::testing_support
