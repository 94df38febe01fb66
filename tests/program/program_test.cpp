// The built program, run as a user runs it.

#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/fixtures.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::ProcessResult;
using testing_support::ReadPng;
using testing_support::RunProcess;

using testing_support::Program;

// Runs the built executable as a child process and judges it by what a caller can observe: exit
// status, ending signal, both output streams and the files left in a scratch folder. RunProgram
// puts the program's path in front of the arguments; a test that needs a terminal or a resource
// limit goes through RunInTerminal or a shell instead. Tests that interrupt a run do so from a
// callback that first waits for a frame on disk, so the interrupt lands in mid-run. Bad command
// lines are a table that one parameterised test works through.
ProcessResult RunProgram(std::vector<std::string> arguments, const std::function<void(int)>& whileRunning = {}) {
  arguments.insert(arguments.begin(), Program);
  return RunProcess(arguments, whileRunning);
}

using testing_support::EntryNames;
using testing_support::ProgramName;

// GoogleTest builds a new fixture object for each test and each parameter, so each run has its own
// ScratchFolder object and no test relies on files another one made.
class ProgramTest : public testing::Test {
 protected:
  // The expected listing, in frame order. Tests compare it with EntryNames as a whole vector, so a
  // missing frame, an extra file or a different order fails.
  static std::vector<std::string> FrameNames() {
    std::vector<std::string> names;
    for (int i = 0; i < AnimationFrames; ++i) names.push_back(testing_support::FrameFileName(i));
    return names;
  }

  // A frame that cannot be decoded becomes an empty entry, which keeps index and frame number in
  // step. Two folders with the same unreadable frames would therefore compare equal, so a caller
  // has to check the sizes of one side first.
  static std::vector<std::vector<std::uint8_t>> ReadFrames(const fs::path& folder) {
    std::vector<std::vector<std::uint8_t>> frames;
    for (const std::string& name : FrameNames()) {
      const auto decoded = ReadPng(folder / name);
      frames.push_back(decoded ? decoded->pixels : std::vector<std::uint8_t>{});
    }
    return frames;
  }

  testing_support::ScratchFolder scratchFolder;
  // Has to stay declared after scratchFolder: members are initialised in declaration order, and
  // this one binds to what that object returns.
  const fs::path& scratch = scratchFolder.path();
};

TEST_F(ProgramTest, PlainRunIsSilentAndSucceeds) {
  const ProcessResult result = RunProgram({});
  EXPECT_EQ(result.exitStatus, platform::ExitFinished);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "");
}

// 0x2A is 2 * 16 + 10 = 42, so the first two runs differ only in how the seed is spelled and must
// agree. Seed 43 shows that the seed has an effect at all.
TEST_F(ProgramTest, WritesFourHundredFramesAndTheSameSeedGivesTheSameFrames) {
  const ProcessResult first = RunProgram({"--seed", "0x2A", "--frames", (scratch / "a").string()});
  const ProcessResult second = RunProgram({"--seed", "42", "--frames", (scratch / "b").string()});
  const ProcessResult other = RunProgram({"--seed", "43", "--frames", (scratch / "c").string()});
  for (const ProcessResult* result : {&first, &second, &other}) {
    EXPECT_EQ(result->exitStatus, platform::ExitFinished);
    EXPECT_EQ(result->out + result->err, "");
  }
  EXPECT_EQ(EntryNames(scratch / "a"), FrameNames());
  const auto framesA = ReadFrames(scratch / "a");
  // Rules out the empty entries ReadFrames leaves for unreadable files; without it the comparison
  // with the second folder could pass on nothing.
  for (const auto& frame : framesA) ASSERT_EQ(frame.size(), 64000u);
  EXPECT_EQ(framesA, ReadFrames(scratch / "b"));
  // Compares the whole runs, so one differing frame is enough.
  EXPECT_NE(framesA, ReadFrames(scratch / "c"));
}

TEST_F(ProgramTest, FramesOnDiskAreTheReferenceFramesInTheDefaultPalette) {
  const ProcessResult result = RunProgram({"--seed", "42", "--frames", scratch.string()});
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  // at() throws if the reference data has no seed 42, which fails the test. The indexing further
  // down is unchecked and needs entries up to 399.
  const std::vector<std::uint64_t> reference = testing_support::ReadReferenceDigests().at(42);
  const std::vector<testing_support::PaletteLevels> palette = testing_support::ReadDefaultColours();
  // With both end iterators given, std::equal also compares the lengths: a palette with too few or
  // too many entries fails instead of being read past its end.
  const auto samePalette = [&](const std::vector<png_color>& written) {
    return std::equal(written.begin(), written.end(), palette.begin(), palette.end(),
                      [](png_color a, testing_support::PaletteLevels b) {
                        return a.red == b.red && a.green == b.green && a.blue == b.blue;
                      });
  };
  for (const int frame : {0, 1, 95, 96, 150, 199, 200, 304, 399}) {
    const auto decoded = ReadPng(scratch / testing_support::FrameFileName(frame));
    // Has to be an ASSERT, as the next lines dereference the decoded frame.
    ASSERT_TRUE(decoded) << "frame " << frame;
    EXPECT_EQ(testing_support::FrameDigest(decoded->pixels), reference[frame]) << "frame " << frame;
    EXPECT_TRUE(samePalette(decoded->palette)) << "frame " << frame;
  }
}

TEST_F(ProgramTest, InterruptDuringAPacedRunFinishesAllFramesThenPrintsCaretC) {
  // 400 frames at 200 Hz last 2 s; the interrupt comes well inside that.
  const ProcessResult result = RunProgram({"--seed", "5", "--rate", "200", "--frames", scratch.string()}, [&](int pid) {
    // Frame 20 at 200 Hz is about 0.1 s into the run, with some 380 frames still to come. EXPECT,
    // unlike ASSERT, does not leave the callback, so the signal is sent even if the wait fails.
    EXPECT_TRUE(testing_support::WaitForFrame(scratch, 20));
    kill(pid, SIGINT);
  });
  // No ending signal means the program handled SIGINT and exited by itself, rather than being
  // killed by it.
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exitStatus, platform::ExitCtrlBreak);
  EXPECT_EQ(result.out, "^C\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntryNames(scratch), FrameNames());
  // The bound leaves slack below the nominal 2 s, yet is far above the 0.1 s or so of a run that
  // stops at the interrupt.
  EXPECT_GT(result.elapsed.count(), 1.5) << "the interrupt must not shorten the paced run";
}

TEST_F(ProgramTest, CtrlCOnTheTerminalShowsCaretCOnceAndLeavesTheTerminalAsItWas) {
  const auto result = testing_support::RunInTerminal(
      {Program, "--display", "none", "--rate", "200", "--frames", scratch.string()}, [&](int, int master) {
        EXPECT_TRUE(testing_support::WaitForFrame(scratch, 20));
        const char interrupt = 0x03;  // what the keyboard sends for Ctrl-C
        // Goes in on the master side as typed input, not as a signal sent to a pid as in the test
        // before.
        EXPECT_EQ(write(master, &interrupt, 1), 1);
      });
  EXPECT_EQ(result.process.exitStatus, platform::ExitCtrlBreak);
  // Without ECHOCTL the terminal echoes the raw control byte, which shows as nothing.
  std::string shown = result.process.out;
  std::erase(shown, '\x03');
  // The terminal's output processing turns the newline into a carriage return and newline, hence
  // the difference from the "^C\n" seen without a terminal.
  EXPECT_EQ(shown, "^C\r\n") << "the terminal's own ^C echo stays off during the run";
  EXPECT_EQ(result.after.c_lflag, result.before.c_lflag);
  // Together with the equality above, this shows that ECHOCTL was on before the run too, so there
  // was a setting to restore.
  EXPECT_NE(result.after.c_lflag & ECHOCTL, 0u);
}

// One refused command line. An argument that begins with SCRATCH has that prefix replaced by the
// test's folder, whose path is known only at run time; mentions must appear in the first line of
// stderr.
struct BadInput {
  std::vector<std::string> arguments;
  int exitStatus;
  std::string mentions;
};

class ProgramErrors : public ProgramTest, public testing::WithParamInterface<BadInput> {};

TEST_P(ProgramErrors, OneLineOnStderrAndNothingElse) {
  std::vector<std::string> arguments = GetParam().arguments;
  // Drops the seven letters of the prefix: "SCRATCH/file" keeps "/file" and gets the folder's path
  // in front.
  for (std::string& argument : arguments)
    if (argument.starts_with("SCRATCH")) argument = scratch.string() + argument.substr(7);
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // program starts. It is the obstacle for the cases that name it, and the one entry allowed to
  // remain afterwards.
  std::ofstream(scratch / "file") << "not a folder";

  const ProcessResult result = RunProgram(arguments);
  EXPECT_EQ(result.exitStatus, GetParam().exitStatus);
  EXPECT_EQ(result.out, "");
  // A usage error adds a second line pointing to --help; every other failure is one line.
  const std::string hint = "Try '" + ProgramName() + " --help' for more information.\n";
  const bool usage = GetParam().exitStatus == platform::ExitUsage;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), usage ? 2 : 1) << result.err;
  // Checks both ways: the hint must end a usage error and must be absent from any other failure.
  EXPECT_EQ(result.err.ends_with("\n" + hint), usage) << result.err;
  EXPECT_TRUE(result.err.starts_with("dotsphere: ")) << result.err;
  // Searches the first line only, so that the hint, which itself contains --help, cannot satisfy a
  // case.
  EXPECT_NE(result.err.substr(0, result.err.find('\n')).find(GetParam().mentions), std::string::npos) << result.err;
  EXPECT_EQ(EntryNames(scratch), std::vector<std::string>{"file"}) << "nothing written";
}

// 4294967296 is 2^32, one more than an unsigned 32-bit number can hold. After "--" an argument is
// no longer read as an option, so --help there is an unexpected operand and shows no help.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgramErrors,
    testing::Values(BadInput{{"--colour"}, platform::ExitUsage, "--colour"},
                    BadInput{{"--seed", "abc"}, platform::ExitUsage, "abc"},
                    BadInput{{"--seed", "4294967296"}, platform::ExitUsage, "4294967296"},
                    BadInput{{"--seed"}, platform::ExitUsage, "--seed needs a value"},
                    BadInput{{"--rate", "fast"}, platform::ExitUsage, "fast"},
                    BadInput{{"--rate", "-70"}, platform::ExitUsage, "-70"},
                    BadInput{{"--display", "vga"}, platform::ExitUsage, "vga"},
                    BadInput{{"--", "--help"}, platform::ExitUsage, "unexpected argument '--help'"},
                    // No terminal nor window system here for a loop to be shown on.
                    BadInput{{"--loop"}, platform::ExitHostFailure, "--loop needs a window or a terminal"},
                    BadInput{{"--frames", "SCRATCH/file"}, platform::ExitHostFailure, "Not a directory"},
                    BadInput{{"--frames", "SCRATCH/file/frames"}, platform::ExitHostFailure, "file/frames"}));

// The options that name X windows are for the systems that have them: Windows refuses them as
// a wrong command line, which says so.
TEST_F(ProgramTest, TheWindowsProgramRefusesTheOptionsOfXWindows) {
  if (!testing_support::ProgramIsForWindows()) GTEST_SKIP() << "this system has X windows";
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--window-id", "0x123"}, {"-root"}, {"--seed", "1", "--root"}}) {
    const ProcessResult result = RunProgram(arguments);
    // Picks the option the message should name: the last argument, or the one before it for
    // --window-id, which is followed by its value. {"--seed", "1", "--root"} gives index 3 - 1 =
    // 2.
    const std::string option = arguments[arguments.size() - (arguments[0] == "--window-id" ? 2 : 1)];
    EXPECT_EQ(result.exitStatus, platform::ExitUsage) << option;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(result.err.starts_with("dotsphere: " + option + " is not available on Windows\n")) << result.err;
  }
}

// Windows hands a program its arguments in a code page that has no room for most names, and
// takes names as UTF-16: a name outside ASCII must arrive whole, both where files are made and
// where a message names it.
TEST_F(ProgramTest, NamesOutsideAsciiReachTheFilesAndTheMessages) {
  const std::string folder = scratch.string() + "/Bilder-\u00e4\u00f6\u00fc-\u65e5\u672c";
  fs::create_directory(folder);
  const ProcessResult run =
      RunProgram({"--rate", "0", "--seed", "7", "--frames", folder + "/frames", "--record", folder + "/run.gif"});
  EXPECT_EQ(run.exitStatus, platform::ExitFinished) << run.err;
  EXPECT_EQ(run.out + run.err, "");
  // A name mangled on the way would show up as a second entry beside the folder made here.
  EXPECT_EQ(EntryNames(scratch), std::vector<std::string>{fs::path(folder).filename().string()});
  EXPECT_EQ(EntryNames(folder), (std::vector<std::string>{"frames", "run.gif"}));
  EXPECT_EQ(EntryNames(folder + "/frames"), FrameNames());
  // Sized beforehand because read() fills the buffer in place; a missing or short file leaves zero
  // bytes, which cannot match.
  std::string signature(6, '\0');
  std::ifstream(folder + "/run.gif", std::ios::binary).read(signature.data(), 6);
  EXPECT_EQ(signature, "GIF89a");

  // The folder "missing" is never made, so recording cannot start, and the message has to repeat
  // the non-ASCII path unchanged.
  const std::string missing = folder + "/missing/run.gif";
  const ProcessResult failed = RunProgram({"--rate", "0", "--record", missing});
  EXPECT_EQ(failed.exitStatus, platform::ExitHostFailure);
  EXPECT_NE(failed.err.find("cannot record to " + missing + ": "), std::string::npos) << failed.err;
}

// The shell takes the word after the script as $0 and the rest as $@, so exec replaces it with the
// program and its arguments under the inherited limit; status and stderr are then the program's
// own. Writing past the limit raises SIGXFSZ, which ends a process by default, so the expected
// exit status also requires the program to outlive that signal.
TEST_F(ProgramTest, WriteFailureDuringTheRunLeavesNoPartialFrame) {
  // A file-size limit of 512 bytes lets the folder check pass and fails the first frame.
  const ProcessResult result =
      RunProcess({"/bin/sh", "-c", "ulimit -f 1; exec \"$0\" \"$@\"", Program, "--frames", scratch.string()});
  EXPECT_EQ(result.exitStatus, platform::ExitHostFailure);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_NE(result.err.find("frame-000.png"), std::string::npos) << result.err;
  EXPECT_EQ(EntryNames(scratch), std::vector<std::string>{});
}

TEST_F(ProgramTest, HelpAndVersion) {
  const ProcessResult help = RunProgram({"--help"});
  EXPECT_EQ(help.exitStatus, platform::ExitFinished);
  EXPECT_TRUE(help.out.starts_with("Usage: " + ProgramName() + " [OPTION]...\n")) << help.out;
  for (const char* mention : {"--seed", "--frames", "--rate", "--display", "255", "215"})
    EXPECT_NE(help.out.find(mention), std::string::npos) << mention;
  // It ends with where to report a bug, in two lines, and a build that names no address for
  // that says whom to tell instead of making one up.
  const std::size_t report = help.out.rfind("\n\n");
  // Stops here when there is no blank line: npos + 2 would wrap round to 1 and the checks below
  // would look at the wrong text.
  ASSERT_NE(report, std::string::npos) << help.out;
  const std::string last = help.out.substr(report + 2);
  EXPECT_TRUE(last.starts_with("Report bugs at <https://") ||
              last.starts_with("This build names no address for bug reports: tell whoever provided it,\n"))
      << last;
  EXPECT_TRUE(last.ends_with("with what '" + ProgramName() + " --version' says.\n")) << last;
  EXPECT_EQ(std::count(last.begin(), last.end(), '\n'), 2) << "two lines, the last of the help: " << last;
  EXPECT_EQ(help.out.find(".example"), std::string::npos) << "a made-up address";
  EXPECT_EQ(RunProgram({"--help", "--bogus"}).out, help.out) << "--help first shows the help, as GNU tools do";
  for (const char* option : {"--version", "-V"}) {
    const ProcessResult version = RunProgram({option});
    EXPECT_EQ(version.exitStatus, platform::ExitFinished);
    EXPECT_TRUE(version.out.starts_with("dotsphere ")) << version.out;
    EXPECT_NE(version.out.find("MIT License"), std::string::npos) << version.out;
  }
}

}  // namespace
}  // namespace dotsphere
