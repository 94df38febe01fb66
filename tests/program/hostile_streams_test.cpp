// The standard streams closed or unwritable, and arguments with control characters: no
// descriptor is taken for an output file, a failed write fails the run, and every message is
// one line.

#include <gif_lib.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/hostile_runs.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::EntryNames;
using testing_support::ExpectOneLineError;
using testing_support::HostileTest;
using testing_support::ProcessResult;
using testing_support::Program;
using testing_support::RunProcess;
using testing_support::RunProgram;
using testing_support::WaitForFrame;

// Runs the program through the shell, so that `redirections` apply to it alone.
ProcessResult RunRedirected(const std::string& redirections, const std::vector<std::string>& arguments,
                            const std::function<void(int)>& whileRunning = {}) {
  std::vector<std::string> command{"/bin/sh", "-c", "exec \"$0\" \"$@\" " + redirections, Program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  return RunProcess(command, whileRunning);
}

struct ClosedCase {
  const char* redirections;
  const char* monitor;
};

class ClosedDescriptors : public HostileTest, public testing::WithParamInterface<ClosedCase> {};

TEST_P(ClosedDescriptors, AreNeverTakenForAnOutputFile) {
  const fs::path frames = scratch / "frames";
  const ProcessResult result = RunRedirected(
      GetParam().redirections, {"--display", GetParam().monitor, "--frames", frames, "--record", scratch / "c.gif"});
  // The terminal monitor may refuse a standard output that is no terminal; nothing else fails.
  EXPECT_TRUE(result.exitStatus == platform::ExitFinished ||
              (result.exitStatus == platform::ExitHostFailure && std::string(GetParam().monitor) == "terminal"))
      << result.exitStatus << " " << result.err;
  if (result.exitStatus != platform::ExitFinished) return;
  // Anything else written into it (a picture's escape codes) would spoil its decoding.
  int error = 0;
  GifFileType* gif = DGifOpenFileName((scratch / "c.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  EXPECT_EQ(DGifSlurp(gif), GIF_OK);
  EXPECT_EQ(gif->ImageCount, 200);
  DGifCloseFile(gif, &error);
  EXPECT_EQ(EntryNames(frames).size(), 400u);
}

INSTANTIATE_TEST_SUITE_P(Redirections, ClosedDescriptors,
                         testing::Values(ClosedCase{">&-", "terminal"}, ClosedCase{"<&- >&- 2>&-", "terminal"},
                                         ClosedCase{"<&-", "none"}, ClosedCase{"2>&-", "none"}));

TEST_F(HostileTest, HelpOrVersionThatCannotBeWrittenFails) {
  int broken[2];
  ASSERT_EQ(pipe(broken), 0);
  close(broken[0]);  // a reader that has gone, as `| head` does once it has its lines
  // A closed standard output is taken by the null device, which would swallow the text. The
  // reader that went away needs no telling: the failure is silent.
  const std::string toNobody = ">&" + std::to_string(broken[1]);
  const std::array<std::pair<std::string, const char*>, 3> outputs{
      {{">/dev/full", "No space left on device"}, {">&-", "Bad file descriptor"}, {toNobody, nullptr}}};
  for (const auto& [redirection, reason] : outputs) {
    for (const char* option : {"--help", "--version"}) {
      SCOPED_TRACE(std::string(option) + " " + redirection);
      const ProcessResult result = RunRedirected(redirection, {option});
      if (reason != nullptr) {
        ExpectOneLineError(result, platform::ExitHostFailure, reason);
      } else {
        EXPECT_EQ(result.signal, 0);
        EXPECT_EQ(result.exitStatus, platform::ExitHostFailure);
        EXPECT_EQ(result.err, "");
      }
    }
  }
  close(broken[1]);
}

TEST_F(HostileTest, CtrlBreakEndsWith255EvenWhenCaretCCannotBeWritten) {
  int broken[2];
  ASSERT_EQ(pipe(broken), 0);
  close(broken[0]);  // nobody will ever read what is written here
  for (const std::string& redirection : std::vector<std::string>{">/dev/full", ">&" + std::to_string(broken[1])}) {
    const fs::path frames = scratch / "frames";
    const ProcessResult result =
        RunRedirected(redirection, {"--display", "none", "--rate", "200", "--frames", frames}, [&](int pid) {
          EXPECT_TRUE(WaitForFrame(frames, 1));
          kill(pid, SIGINT);
        });
    EXPECT_EQ(result.signal, 0) << redirection;
    EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak) << redirection;
    fs::remove_all(frames);
  }
  close(broken[1]);
}

struct ControlCase {
  std::vector<std::string> arguments;
  int exitStatus;
  std::string shown;
};

class ControlCharacters : public HostileTest, public testing::WithParamInterface<ControlCase> {};

TEST_P(ControlCharacters, AreShownEscapedOnOneLine) {
  std::vector<std::string> arguments = GetParam().arguments;
  for (std::string& argument : arguments)
    if (argument.starts_with("SCRATCH")) argument = scratch.string() + argument.substr(7);
  ExpectOneLineError(RunProgram(arguments), GetParam().exitStatus, GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Arguments, ControlCharacters,
                         testing::Values(ControlCase{{"--display", "a\nb"}, platform::ExitUsage, "'a\\nb'"},
                                         ControlCase{{"--seed", "1\r\x1b[2J"}, platform::ExitUsage, "'1\\r\\x1b[2J'"},
                                         ControlCase{{"--bogus\t\x7f"}, platform::ExitUsage, "'--bogus\\t\\x7f'"},
                                         ControlCase{
                                             {"--display", "none", "--record", "SCRATCH/missing/x\ny\xc2\x9b.gif"},
                                             platform::ExitHostFailure,
                                             "missing/x\\ny\\xc2\\x9b.gif"}));

}  // namespace
}  // namespace dotsphere
