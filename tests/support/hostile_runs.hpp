#pragma once
// What the tests of the program misused share: a run and its one-line refusal, the temporaries
// a run leaves, and a scratch folder for each test.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere::testing_support {

namespace fs = std::filesystem;

inline ProcessResult RunProgram(std::vector<std::string> arguments, const std::function<void(int)>& whileRunning = {}) {
  arguments.insert(arguments.begin(), Program);
  return RunProcess(arguments, whileRunning);
}

inline void ExpectOneLineError(const ProcessResult& result, int status, const std::string& mentions) {
  EXPECT_EQ(result.exitStatus, status) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("dotsphere: ")) << result.err;
  // A usage error adds the pointer to --help.
  const std::string hint = "Try '" + ProgramName() + " --help' for more information.\n";
  const bool usage = status == 2;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), usage ? 2 : 1) << result.err;
  if (usage) {
    EXPECT_TRUE(result.err.ends_with(hint)) << result.err;
  }
  EXPECT_NE(result.err.substr(0, result.err.find('\n')).find(mentions), std::string::npos) << result.err;
}

// Names in the folders that are neither the frames nor the recording: temporaries left behind.
inline std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> left;
  for (const std::string& name : EntryNames(folder))
    if (name.starts_with(".")) left.push_back(name);
  return left;
}

// Waits, within a loose bound, until a run has made its temporary in `folder`.
inline bool WaitForTemporary(const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Leftovers(folder).empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class HostileTest : public testing::Test {
 protected:
  ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
};

}  // namespace dotsphere::testing_support
