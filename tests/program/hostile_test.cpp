// The program misused as a hostile user would: odd output targets, signals at any moment,
// closed descriptors, odd arguments. Whatever happens, nothing but regular files is written,
// no temporary is left and every refusal is one line.

#include <fcntl.h>
#include <gif_lib.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/private_environment.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"
#include "support/terminal_ending.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using testing_support::EntryNames;
using testing_support::ProcessResult;
using testing_support::RunProcess;
using testing_support::WaitForFrame;

using testing_support::Program;

ProcessResult RunProgram(std::vector<std::string> arguments, const std::function<void(int)>& whileRunning = {}) {
  arguments.insert(arguments.begin(), Program);
  return RunProcess(arguments, whileRunning);
}

void ExpectOneLineError(const ProcessResult& result, int status, const std::string& mentions) {
  EXPECT_EQ(result.exitStatus, status) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("dotsphere: ")) << result.err;
  // A usage error adds the pointer to --help.
  const std::string hint = "Try '" + testing_support::ProgramName() + " --help' for more information.\n";
  const bool usage = status == 2;
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), usage ? 2 : 1) << result.err;
  if (usage) {
    EXPECT_TRUE(result.err.ends_with(hint)) << result.err;
  }
  EXPECT_NE(result.err.substr(0, result.err.find('\n')).find(mentions), std::string::npos) << result.err;
}

// What a node is, to tell that it was left alone.
struct NodeIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  bool operator==(const NodeIdentity&) const = default;
};

std::optional<NodeIdentity> Identify(const fs::path& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return std::nullopt;
  return NodeIdentity{status.st_dev, status.st_ino, status.st_mode};
}

// Names in the folders that are neither the frames nor the recording: temporaries left behind.
std::vector<std::string> Leftovers(const fs::path& folder) {
  std::vector<std::string> left;
  for (const std::string& name : EntryNames(folder))
    if (name.starts_with(".")) left.push_back(name);
  return left;
}

// Waits, within a loose bound, until a run has made its temporary in `folder`.
bool WaitForTemporary(const fs::path& folder) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (Leftovers(folder).empty()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class HostileTest : public testing::Test {
 protected:
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
};

enum class Node { Fifo, Socket, Folder, Device, File };

// Makes a node that is not a regular file; false when this machine does not allow it (a
// device needs root and a container that lets it).
bool MakeNode(Node node, const fs::path& path) {
  switch (node) {
    case Node::Fifo:
      return mkfifo(path.c_str(), 0666) == 0;
    case Node::Folder:
      return fs::create_directory(path);
    case Node::Device:  // the same device as /dev/null
      return mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    case Node::File:  // someone's precious file
      std::ofstream(path) << "keep";
      return chmod(path.c_str(), 0600) == 0;
    case Node::Socket: {
      const int descriptor = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      if (path.string().size() >= sizeof address.sun_path) return false;
      std::copy_n(path.c_str(), path.string().size() + 1, address.sun_path);
      const bool bound = bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      close(descriptor);
      return bound;
    }
  }
  return false;
}

struct TargetCase {
  const char* what;
  Node node;
  bool throughLink;  // the target is a symbolic link to the node
  bool asFrame;      // the node stands where --frames writes frame-005.png, not at --record
  const char* mentions;
};

class UnwritableTargets : public HostileTest, public testing::WithParamInterface<TargetCase> {};

TEST_P(UnwritableTargets, AreRefusedBeforeTheRunAndLeftAlone) {
  const TargetCase& c = GetParam();
  const fs::path frames = scratch / "frames";
  fs::create_directory(frames);
  const fs::path node = c.asFrame && !c.throughLink ? frames / "frame-005.png" : scratch / "node.gif";
  if (!MakeNode(c.node, node)) GTEST_SKIP() << "cannot make a " << c.what << " here";
  fs::path target = node;
  if (c.throughLink) {
    target = c.asFrame ? frames / "frame-005.png" : scratch / "link.gif";
    fs::create_symlink(node, target);
  }
  const auto nodeBefore = Identify(node);
  const auto targetBefore = Identify(target);

  const std::vector<std::string> arguments = c.asFrame
                                                 ? std::vector<std::string>{"--display", "none", "--frames", frames}
                                                 : std::vector<std::string>{"--display", "none", "--record", target};
  ExpectOneLineError(RunProgram(arguments), platform::ExitHostFailure, c.mentions);
  EXPECT_EQ(Identify(node), nodeBefore) << "the node is never touched";
  EXPECT_EQ(Identify(target), targetBefore) << "nor the link to it";
  const std::vector<std::string> left = EntryNames(frames);
  EXPECT_TRUE(left.empty() || left == std::vector<std::string>{"frame-005.png"}) << "no frame written before";
  for (const std::string& name : EntryNames(scratch)) EXPECT_FALSE(name.starts_with(".")) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, UnwritableTargets,
    testing::Values(
        TargetCase{"FIFO", Node::Fifo, false, false, "it is a FIFO"},
        TargetCase{"socket", Node::Socket, false, false, "it is a socket"},
        TargetCase{"folder", Node::Folder, false, false, "it is a directory"},
        TargetCase{"device", Node::Device, false, false, "it is a device"},
        TargetCase{"link to a FIFO", Node::Fifo, true, false, "link.gif: it is a FIFO"},
        TargetCase{"link to a device", Node::Device, true, false, "link.gif: it is a device"},
        TargetCase{"FIFO as a frame", Node::Fifo, false, true, "frame-005.png: it is a FIFO"},
        TargetCase{"folder as a frame", Node::Folder, false, true, "frame-005.png: it is a directory"},
        // A frame's name is the program's own: a link there is nobody's choice
        // but the one who planted it, and never followed.
        TargetCase{"link to a device as a frame", Node::Device, true, true, "frame-005.png: it is a symbolic link"},
        TargetCase{"link to a file as a frame", Node::File, true, true, "frame-005.png: it is a symbolic link"}));

class ReplacedTargets : public UnwritableTargets {};

// Made in the target's place while the run writes its file, the node is found as the file is
// put in place (a recording) or as it is begun (a later frame).
TEST_P(ReplacedTargets, AreRefusedAtTheEndAndLeftAlone) {
  const TargetCase& c = GetParam();
  const fs::path frames = scratch / "frames";
  const fs::path target = c.asFrame ? frames / "frame-300.png" : scratch / "run.gif";
  const fs::path node = c.throughLink ? scratch / "node" : target;
  std::optional<NodeIdentity> nodeMade;
  std::optional<NodeIdentity> targetMade;
  const ProcessResult result = RunProgram(
      {"--display", "none", "--rate", "200", c.asFrame ? "--frames" : "--record", c.asFrame ? frames : target},
      [&](int) {
        // The temporary is there once the run has checked the target; paced, the run then
        // takes two seconds.
        EXPECT_TRUE(c.asFrame ? WaitForFrame(frames, 1) : WaitForTemporary(scratch)) << c.what;
        ASSERT_TRUE(MakeNode(c.node, node)) << c.what << ": the run ended before the node was made";
        if (c.throughLink) fs::create_symlink(node, target);
        nodeMade = Identify(node);
        targetMade = Identify(target);
      });
  ExpectOneLineError(result, platform::ExitHostFailure, c.mentions);
  ASSERT_TRUE(nodeMade) << c.what;
  EXPECT_EQ(Identify(node), nodeMade) << c.what << ": the node is never touched";
  EXPECT_EQ(Identify(target), targetMade) << c.what << ": nor the link to it";
  EXPECT_EQ(Leftovers(scratch), std::vector<std::string>{}) << c.what;
  if (c.asFrame) {
    EXPECT_EQ(Leftovers(frames), std::vector<std::string>{}) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Nodes, ReplacedTargets,
    testing::Values(TargetCase{"FIFO", Node::Fifo, false, false, "run.gif: it is a FIFO"},
                    TargetCase{"socket", Node::Socket, false, false, "run.gif: it is a socket"},
                    // The file the links led to at the start is replaced, never a link since.
                    TargetCase{"link to a FIFO", Node::Fifo, true, false, "run.gif: it is a symbolic link"},
                    TargetCase{"link to a file", Node::File, true, false, "run.gif: it is a symbolic link"},
                    TargetCase{"link to a file as a frame", Node::File, true, true,
                               "frame-300.png: it is a symbolic link"}));

TEST_F(HostileTest, TheSystemsOwnNullDeviceIsRefusedAndLeftAlone) {
  if (testing_support::ProgramIsForWindows()) {
    // Windows takes these names, with any extension, in any folder and any case, for devices.
    for (const char* device : {"NUL.gif", "con.gif"})
      ExpectOneLineError(RunProgram({"--display", "none", "--record", (scratch / device).string()}),
                         platform::ExitHostFailure, "it is a device");
    return;
  }
  const auto before = Identify("/dev/null");
  ASSERT_TRUE(before);
  // Named as recordings, since --record tells the format by the extension.
  for (const char* device : {"/dev/null", "/dev/stdout"}) {
    const fs::path target = scratch / (fs::path(device).filename().string() + ".gif");
    fs::create_symlink(device, target);
    ExpectOneLineError(RunProgram({"--display", "none", "--record", target}), platform::ExitHostFailure,
                       "not a regular file");
  }
  EXPECT_EQ(Identify("/dev/null"), before);
}

TEST_F(HostileTest, ALinkIsFollowedAndStays) {
  fs::create_directory(scratch / "real");
  std::ofstream(scratch / "real" / "old.gif") << "an older recording";
  fs::create_symlink("real/old.gif", scratch / "run.gif");  // relative, as links usually are
  fs::create_symlink(scratch / "real" / "new.gif", scratch / "dangling.gif");

  for (const char* name : {"run.gif", "dangling.gif"}) {
    const ProcessResult result =
        RunProgram({"--display", "none", "--seed", "1", "--record", (scratch / name).string()});
    ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
    EXPECT_TRUE(fs::is_symlink(scratch / name)) << name;
  }
  EXPECT_EQ(EntryNames(scratch), (std::vector<std::string>{"dangling.gif", "real", "run.gif"}));
  EXPECT_EQ(EntryNames(scratch / "real"), (std::vector<std::string>{"new.gif", "old.gif"}));
  fs::create_symlink("loop.gif", scratch / "loop.gif");
  ExpectOneLineError(RunProgram({"--display", "none", "--record", scratch / "loop.gif"}), platform::ExitHostFailure,
                     "loop.gif: Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(scratch / "loop.gif"));
  fs::remove(scratch / "loop.gif");
  std::ifstream gif(scratch / "real" / "old.gif");
  std::string signature(6, '\0');
  gif.read(signature.data(), 6);
  EXPECT_EQ(signature, "GIF89a") << "the file the link names was replaced";
}

// A file replaced keeps what it allowed, as an editor's save does: its permissions, and its
// owner and group where the run may give them (as root).
enum class Replaced { Recording, Frame, LinkedRecording, HardLinkedFrame };

struct KeptCase {
  const char* what;
  Replaced replaced;
  mode_t mode;
  bool othersOwn;  // the file belongs to another user and group, whom only root may give it
};

class ReplacedFiles : public HostileTest, public testing::WithParamInterface<KeptCase> {};

TEST_P(ReplacedFiles, KeepTheirPermissionsAndOwner) {
  const KeptCase& c = GetParam();
  constexpr uid_t Nobody = 65534;
  if (c.othersOwn && geteuid() != 0) GTEST_SKIP() << "only root gives a file to another user";
  const fs::path frames = scratch / "frames";
  fs::create_directory(frames);
  const fs::path given = scratch / "run.gif";  // what --record names
  const fs::path frame = frames / "frame-005.png";
  const bool recording = c.replaced == Replaced::Recording || c.replaced == Replaced::LinkedRecording;
  // The name whose file is replaced, and the file made there first.
  const fs::path replaced = c.replaced == Replaced::LinkedRecording ? scratch / "real.gif" : recording ? given : frame;
  const fs::path made = c.replaced == Replaced::HardLinkedFrame ? scratch / "elsewhere" : replaced;
  std::ofstream(made) << "old";
  ASSERT_EQ(chmod(made.c_str(), c.mode), 0);
  if (c.othersOwn) {
    ASSERT_EQ(chown(made.c_str(), Nobody, Nobody), 0);
  }
  if (c.replaced == Replaced::LinkedRecording) fs::create_symlink("real.gif", given);
  if (c.replaced == Replaced::HardLinkedFrame) fs::create_hard_link(made, frame);
  struct stat before {};
  ASSERT_EQ(stat(made.c_str(), &before), 0);

  const ProcessResult result =
      RunProgram({"--display", "none", "--seed", "1", recording ? "--record" : "--frames", recording ? given : frames});
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  struct stat after {};
  ASSERT_EQ(stat(replaced.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file in its place";
  EXPECT_EQ(after.st_mode & 07777, c.mode);
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  std::string start(4, '\0');
  std::ifstream(replaced).read(start.data(), 4);
  EXPECT_EQ(start, recording ? "GIF8" : "\x89PNG");
  EXPECT_EQ(Leftovers(scratch), std::vector<std::string>{}) << "the replaced file is gone";
  EXPECT_EQ(Leftovers(frames), std::vector<std::string>{}) << "the replaced file is gone";
  if (c.replaced == Replaced::LinkedRecording) {
    EXPECT_TRUE(fs::is_symlink(given)) << "the link stays";
  }
  if (c.replaced == Replaced::HardLinkedFrame) {
    std::string kept;
    std::getline(std::ifstream(made), kept);
    EXPECT_EQ(kept, "old") << "the file's other name still has it";
    EXPECT_EQ(Identify(made)->mode, before.st_mode);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, ReplacedFiles,
                         testing::Values(KeptCase{"RecordingOfMode600", Replaced::Recording, 0600, false},
                                         KeptCase{"FrameOfMode640", Replaced::Frame, 0640, false},
                                         KeptCase{"LinkedRecordingOfMode755", Replaced::LinkedRecording, 0755, false},
                                         KeptCase{"HardLinkedFrameOfMode600", Replaced::HardLinkedFrame, 0600, false},
                                         KeptCase{"RecordingOfAnotherUser", Replaced::Recording, 0640, true},
                                         KeptCase{"FrameOfAnotherUser", Replaced::Frame, 0604, true}),
                         [](const testing::TestParamInfo<KeptCase>& info) { return info.param.what; });

TEST_F(HostileTest, AnyLegalFileNameWorks) {
  const std::string longest(255 - 4, 'n');
  const fs::path frames = scratch / std::string(255, 'f');
  const ProcessResult result = RunProgram({"--display", "none", "--seed", "1", "--record",
                                           (scratch / (longest + ".gif")).string(), "--frames", frames.string()});
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_EQ(EntryNames(scratch), (std::vector<std::string>{std::string(255, 'f'), longest + ".gif"}));
  EXPECT_EQ(EntryNames(frames).size(), static_cast<std::size_t>(AnimationFrames));
}

TEST_F(HostileTest, ATemporaryLeftByAKilledRunNeverBlocksTheNext) {
  const fs::path target = scratch / "run.gif";
  const ProcessResult killed =
      RunProgram({"--display", "none", "--rate", "100", "--record", target.string()}, [&](int pid) {
        EXPECT_TRUE(WaitForTemporary(scratch)) << "the run made its temporary";
        kill(pid, SIGKILL);
      });
  EXPECT_EQ(killed.signal, SIGKILL);
  // Names a killed run of any process id may have used, the way older versions named them.
  for (int pid = 1; pid < 50; ++pid) std::ofstream(scratch / (".run.gif." + std::to_string(pid) + ".tmp"));
  const ProcessResult again = RunProgram({"--display", "none", "--seed", "1", "--record", target.string()});
  EXPECT_EQ(again.exitStatus, platform::ExitFinished) << again.err;
  EXPECT_TRUE(fs::is_regular_file(target));
}

TEST_F(HostileTest, RecordingOverOneOfTheFramesIsAUsageError) {
  const fs::path frames = scratch / "d";
  fs::create_symlink("d", scratch / "link-to-d");
  fs::create_symlink("d/frame-001.png", scratch / "link.gif");
  for (const fs::path& record : {frames / "frame-005.png", frames / "." / "frame-399.png",
                                 scratch / "link-to-d" / "frame-000.png", scratch / "link.gif"}) {
    const ProcessResult result = RunProgram({"--display", "none", "--frames", frames, "--record", record});
    ExpectOneLineError(result, platform::ExitUsage, "--record");
    EXPECT_FALSE(fs::exists(frames)) << record << ": nothing written";
  }
}

class EndingsFromOutsideTest : public HostileTest {
 protected:
  // A recording run drawing in a terminal, ended by `end` once ten frames are written: the
  // terminal is back as it was and nothing is left, whole or half. Gives how the process ended.
  ProcessResult EndDrawingRun(const std::function<void(int pid, int master)>& end) {
    const fs::path frames = scratch / "frames";
    std::string out;
    const auto result = testing_support::RunInTerminal(
        {Program, "--display", "terminal", "--rate", "100", "--frames", frames, "--record", scratch / "run.gif"},
        [&](int pid, int master) {
          EXPECT_TRUE(WaitForFrame(frames, 10, master, &out));
          end(pid, master);
        });
    EXPECT_EQ(result.after.c_lflag, result.before.c_lflag) << "echo and the other local modes are as before";
    out += result.process.out;
    EXPECT_TRUE(testing_support::EndsWith(out, testing_support::TerminalGivenBackCutShort))
        << "back on the shell's screen, with the cursor";
    EXPECT_EQ(EntryNames(scratch), std::vector<std::string>{"frames"}) << "no recording, whole or half";
    EXPECT_EQ(Leftovers(frames), std::vector<std::string>{});
    return result.process;
  }
};

struct OutsideEnding {
  int signalNumber;
  bool typed;  // the key that sends it typed on the terminal (Ctrl-\ for SIGQUIT), not kill(2)
};

class EndingsFromOutside : public EndingsFromOutsideTest, public testing::WithParamInterface<OutsideEnding> {};

TEST_P(EndingsFromOutside, GiveTheTerminalBackAndLeaveNoTemporary) {
  const int signalNumber = GetParam().signalNumber;
  const ProcessResult result = EndDrawingRun([&](int pid, int master) {
    if (GetParam().typed) {
      const char quit = 0x1c;
      EXPECT_EQ(write(master, &quit, 1), 1);
    } else {
      kill(pid, signalNumber);
    }
  });
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(signalNumber));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingsFromOutside,
                         testing::Values(OutsideEnding{SIGTERM, false}, OutsideEnding{SIGHUP, false},
                                         OutsideEnding{SIGQUIT, false}, OutsideEnding{SIGQUIT, true}),
                         [](const testing::TestParamInfo<OutsideEnding>& info) {
                           return std::string(sigabbrev_np(info.param.signalNumber)) +
                                  (info.param.typed ? "Typed" : "");
                         });

// Every signal that can be caught and whose default action ends a process, as the system says:
// a child that puts the default action back and raises the signal ends by it, where one that
// is ignored, stops or continues the process does not. The interrupt is the run's Ctrl-Break,
// and the run ignores a broken pipe and an exceeded file size, so that the write fails and says
// why instead.
std::vector<int> SignalsThatEndByDefault() {
  std::vector<int> found;
  for (int number = 1; number <= SIGRTMAX; ++number) {
    if (number == SIGINT || number == SIGPIPE || number == SIGXFSZ) continue;
    struct sigaction current {};
    // Refused for SIGKILL and SIGSTOP, and for those the C library keeps for its threads.
    if (sigaction(number, nullptr, &current) != 0 || sigaction(number, &current, nullptr) != 0) continue;
    const pid_t child = fork();
    if (child == 0) {
      prctl(PR_SET_DUMPABLE, 0);  // no core file
      signal(number, SIG_DFL);
      sigset_t only;
      sigemptyset(&only);
      sigaddset(&only, number);
      sigprocmask(SIG_UNBLOCK, &only, nullptr);
      raise(number);
      _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, WUNTRACED) != child) continue;
    if (WIFSTOPPED(status)) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      continue;
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == number) found.push_back(number);
  }
  return found;
}

class OtherEndingsFromOutside : public EndingsFromOutsideTest, public testing::WithParamInterface<int> {};

// Any signal that ends a process by default, sent by a user (a CPU time limit's SIGXCPU, a
// real-time one) or raised by a failed check (SIGABRT): the terminal is given back and nothing is
// left, and the process ends by that signal or with its exit status, so that the shell names it.
TEST_P(OtherEndingsFromOutside, GiveTheTerminalBackAndEndTheProcessByThatSignal) {
  const int number = GetParam();
  struct sigaction current {};
  sigaction(number, nullptr, &current);
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
    GTEST_SKIP() << "a handler of the sanitizer's is there, which the run keeps to report the fault";
  const ProcessResult result = EndDrawingRun([&](int pid, int) { kill(pid, number); });
  EXPECT_TRUE(result.signal == number || result.exitStatus == platform::ExitOnSignal(number))
      << "signal " << result.signal << ", exit status " << result.exitStatus;
}

INSTANTIATE_TEST_SUITE_P(Signals, OtherEndingsFromOutside, testing::ValuesIn(SignalsThatEndByDefault()),
                         [](const testing::TestParamInfo<int>& info) {
                           if (info.param >= SIGRTMIN) return "RTMIN_" + std::to_string(info.param - SIGRTMIN);
                           return std::string(sigabbrev_np(info.param));
                         });

// A signal the run's starter ignores, as nohup does the hangup, stays ignored.
TEST_F(HostileTest, ASignalIgnoredWhenTheRunStartsStaysIgnored) {
  const fs::path frames = scratch / "frames";
  const ProcessResult result =
      RunProcess({"/bin/sh", "-c", "trap '' USR1; exec \"$0\" --display none --rate 100 --frames \"$1\"", Program,
                  frames.string()},
                 [&](int pid) {
                   EXPECT_TRUE(WaitForFrame(frames, 10));
                   kill(pid, SIGUSR1);
                 });
  EXPECT_EQ(result.exitStatus, platform::ExitFinished) << result.err;
  EXPECT_TRUE(fs::exists(frames / "frame-399.png"));
}

struct RecordingEnding {
  const char* extension;
  int signalNumber;
  std::vector<std::string> options;
};

class RecordingsEndedFromOutside : public HostileTest, public testing::WithParamInterface<RecordingEnding> {};

// Each format, ended in the middle of its file: neither the recording nor its temporary is left.
TEST_P(RecordingsEndedFromOutside, LeaveNoFileWholeOrHalf) {
  const RecordingEnding& c = GetParam();
  const fs::path frames = scratch / "frames";
  std::vector<std::string> arguments{"--display", "none", "--rate",   "100",
                                     "--frames",  frames, "--record", scratch / (std::string("run.") + c.extension)};
  arguments.insert(arguments.end(), c.options.begin(), c.options.end());
  const ProcessResult result = RunProgram(arguments, [&](int pid) {
    EXPECT_TRUE(WaitForFrame(frames, 10));
    kill(pid, c.signalNumber);
  });
  EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(c.signalNumber)) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(EntryNames(scratch), std::vector<std::string>{"frames"});
  EXPECT_EQ(Leftovers(frames), std::vector<std::string>{});
}

// Every format this build records, each ended by one of the signals; the scaled videos small,
// to be quick.
const RecordingEnding RecordingEndings[] = {
    {"gif", SIGTERM, {}},
    {"png", SIGHUP, {}},
#if defined(DOTSPHERE_RECORDS_VIDEO)
    {"mp4", SIGTERM, {"--record-size", "320x240"}},
    {"webm", SIGQUIT, {"--record-size", "320x240"}},
    {"mkv", SIGHUP, {}},
#endif
};

INSTANTIATE_TEST_SUITE_P(Formats, RecordingsEndedFromOutside, testing::ValuesIn(RecordingEndings),
                         [](const testing::TestParamInfo<RecordingEnding>& info) {
                           return std::string(info.param.extension) + "_" + sigabbrev_np(info.param.signalNumber);
                         });

TEST_F(HostileTest, SignalsAtAnyMomentLeaveNoTemporary) {
  // Early moments find the run setting up its files, later ones in the middle of a frame.
  std::mt19937 random(8);
  std::uniform_int_distribution<int> late(0, 300'000);
  const std::array endings{SIGTERM, SIGHUP, SIGQUIT};
  for (int run = 0; run < 40; ++run) {
    const int microseconds = run < 20 ? run * 500 : late(random);
    const int signalNumber = endings[run % endings.size()];
    const fs::path frames = scratch / "frames";
    const ProcessResult result = RunProgram(
        {"--display", "none", "--rate", "0", "--seed", "1", "--frames", frames, "--record", scratch / "run.gif"},
        [&](int pid) {
          std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
          kill(pid, signalNumber);
        });
    const bool ended =
        result.exitStatus == platform::ExitOnSignal(signalNumber) || result.exitStatus == platform::ExitFinished;
    EXPECT_TRUE(ended || result.signal == signalNumber) << "after " << microseconds << " us: " << result.err;
    EXPECT_EQ(Leftovers(scratch), std::vector<std::string>{}) << "after " << microseconds << " us";
    EXPECT_EQ(Leftovers(frames), std::vector<std::string>{}) << "after " << microseconds << " us";
    fs::remove_all(frames);
    fs::remove(scratch / "run.gif");
  }
}

// The folder being written into is renamed during the run: the file it was to hold can no
// longer be put where it was asked for, and the temporary must go from wherever the folder went.
struct MovedFolderCase {
  const char* name;
  bool framesInside;      // --frames writes into the folder that moves, rather than --record
  int signalNumber;       // 0: the run goes on to its end
  bool replaced = false;  // another folder is made under the old name: the file goes in neither
};

class MovedFolders : public HostileTest, public testing::WithParamInterface<MovedFolderCase> {};

TEST_P(MovedFolders, LeaveNoTemporaryWhereTheyWent) {
  const MovedFolderCase& c = GetParam();
  const fs::path folder = scratch / "out";
  const fs::path moved = scratch / "moved";
  fs::create_directory(folder);
  const fs::path frames = c.framesInside ? folder / "frames" : scratch / "frames";
  const ProcessResult result = RunProgram(
      {"--display", "none", "--rate", "100", "--seed", "3", "--frames", frames, "--record", folder / "run.gif"},
      [&](int pid) {
        EXPECT_TRUE(WaitForFrame(frames, 20));
        fs::rename(folder, moved);
        if (c.replaced) fs::create_directory(folder);
        if (c.signalNumber != 0) kill(pid, c.signalNumber);
      });
  if (c.signalNumber != 0) {
    EXPECT_EQ(result.exitStatus, platform::ExitOnSignal(c.signalNumber)) << result.err;
  } else {
    ExpectOneLineError(result, platform::ExitHostFailure,
                       c.replaced ? "run.gif: its folder was moved or replaced" : "No such file or directory");
  }
  if (c.replaced) {
    EXPECT_EQ(EntryNames(folder), std::vector<std::string>{});
  }
  EXPECT_EQ(Leftovers(moved), std::vector<std::string>{});
  if (c.framesInside) {
    EXPECT_EQ(Leftovers(moved / "frames"), std::vector<std::string>{});
  }
  EXPECT_FALSE(fs::exists(moved / "run.gif")) << "no recording, whole or half";
}

INSTANTIATE_TEST_SUITE_P(
    Endings, MovedFolders,
    testing::Values(MovedFolderCase{"RecordingThenTheEnd", false, 0},
                    MovedFolderCase{"RecordingThenSIGTERM", false, SIGTERM},
                    MovedFolderCase{"RecordingThenAnotherFolderInItsPlace", false, 0, true},
                    // With the frames inside, the next frame fails at once: a signal would race it.
                    MovedFolderCase{"FramesThenTheEnd", true, 0}),
    [](const testing::TestParamInfo<MovedFolderCase>& info) { return info.param.name; });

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

enum class Desktop { X11, Wayland };
enum class Behaviour { Silent, Refuses, Drops, Full };

// A desktop's server on an address of its own: an X display (the abstract name Xlib tries first
// on Linux, so no file is left anywhere) or a Wayland socket in `runtimeFolder`. It takes each
// connection and then says nothing, refuses it with a reason (as an X server does to a client
// without its authority), or drops it; or takes none, its queue full with one of its own, so
// that a blocking connect waits for ever.
class FakeDesktop {
 public:
  FakeDesktop(Desktop desktop, Behaviour behaviour, std::string refusal, const fs::path& runtimeFolder)
      : behaviour_(behaviour), refusal_(std::move(refusal)) {
    for (int number = 4000 + getpid() % 1000; number < 6000 && socket_ < 0; ++number) {
      const int candidate = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      socklen_t length = 0;
      if (desktop == Desktop::X11) {
        const std::string name = "/tmp/.X11-unix/X" + std::to_string(number);
        std::copy(name.begin(), name.end(), address.sun_path + 1);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
      } else {
        const std::string path = (runtimeFolder / ("wayland-" + std::to_string(number))).string();
        std::copy(path.begin(), path.end(), address.sun_path);
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
      }
      const int queue = behaviour == Behaviour::Full ? 0 : 8;
      if (bind(candidate, reinterpret_cast<sockaddr*>(&address), length) == 0 && listen(candidate, queue) == 0) {
        socket_ = candidate;
        if (behaviour == Behaviour::Full) {
          queued_ = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
          if (connect(queued_, reinterpret_cast<sockaddr*>(&address), length) != 0) ADD_FAILURE() << "queue not filled";
        }
        environment_ = desktop == Desktop::X11
                           ? std::vector<std::string>{"DISPLAY=:" + std::to_string(number)}
                           : std::vector<std::string>{"WAYLAND_DISPLAY=wayland-" + std::to_string(number),
                                                      "XDG_RUNTIME_DIR=" + runtimeFolder.string()};
        name_ = desktop == Desktop::X11 ? "the X server at :" + std::to_string(number)
                                        : "the Wayland compositor at wayland-" + std::to_string(number);
      } else {
        close(candidate);
      }
    }
    if (socket_ >= 0 && behaviour_ != Behaviour::Silent && behaviour_ != Behaviour::Full)
      answering_ = std::thread([this] { Answer(); });
  }
  ~FakeDesktop() {
    stop_ = true;
    if (answering_.joinable()) answering_.join();
    if (socket_ >= 0) close(socket_);
    if (queued_ >= 0) close(queued_);
  }
  FakeDesktop(const FakeDesktop&) = delete;
  FakeDesktop& operator=(const FakeDesktop&) = delete;

  bool Listening() const { return socket_ >= 0; }
  const std::vector<std::string>& Environment() const { return environment_; }
  const std::string& Name() const { return name_; }  // as the program's line names it

 private:
  void Answer() {
    while (!stop_) {
      pollfd waiting{socket_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int client = accept(socket_, nullptr, nullptr);
      if (client < 0) continue;
      std::array<unsigned char, 12> request{};
      if (read(client, request.data(), request.size()) > 0 && behaviour_ == Behaviour::Refuses) Refuse(client, request);
      close(client);
    }
  }

  // An X server's "Failed" to a setup request: the reason and nothing else.
  void Refuse(int client, const std::array<unsigned char, 12>& request) const {
    const bool bigEndian = request[0] == 'B';
    const auto put16 = [&](std::vector<unsigned char>& out, unsigned value) {
      const unsigned char high = static_cast<unsigned char>(value >> 8);
      const unsigned char low = static_cast<unsigned char>(value & 0xFF);
      out.push_back(bigEndian ? high : low);
      out.push_back(bigEndian ? low : high);
    };
    const std::size_t padded = (refusal_.size() + 3) / 4 * 4;
    std::vector<unsigned char> reply{0, static_cast<unsigned char>(refusal_.size())};
    put16(reply, 11);
    put16(reply, 0);
    put16(reply, static_cast<unsigned>(padded / 4));
    reply.insert(reply.end(), refusal_.begin(), refusal_.end());
    reply.resize(8 + padded, 0);
    [[maybe_unused]] const ssize_t sent = write(client, reply.data(), reply.size());
  }

  Behaviour behaviour_;
  std::string refusal_;
  int socket_ = -1;
  int queued_ = -1;  // the connection that fills the queue
  std::vector<std::string> environment_;
  std::string name_;
  std::thread answering_;
  std::atomic<bool> stop_ = false;
};

struct DesktopCase {
  const char* what;
  Desktop desktop;
  Behaviour behaviour;
  const char* refusal;
  const char* says;  // after the server's name
};

class UnhelpfulDesktops : public HostileTest, public testing::WithParamInterface<DesktopCase> {};

TEST_P(UnhelpfulDesktops, AreGivenUpOnSoonAndNamedInOneLine) {
  const DesktopCase& c = GetParam();
  const fs::path runtime = scratch / "run";
  fs::create_directory(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  const FakeDesktop desktop(c.desktop, c.behaviour, c.refusal, runtime);
  ASSERT_TRUE(desktop.Listening());
  // Loose: only a run that waits on the server for ever, or for minutes, fails.
  const auto stuck = [](int pid) { EXPECT_TRUE(testing_support::AwaitEndOrKill(pid, 30)) << "it waits for ever"; };
  // A user's own home, but no session bus: the libraries would start one for the window, and
  // wait on its server too.
  const testing_support::PrivateEnvironment home;
  std::vector<std::string> environment = home.With("DBUS_SESSION_BUS_ADDRESS");
  environment.insert(environment.end(), desktop.Environment().begin(), desktop.Environment().end());
  const ProcessResult automatic =
      RunProcess({Program, "--seed", "1", "--frames", scratch / "frames"}, stuck, environment);
  EXPECT_EQ(automatic.exitStatus, platform::ExitFinished) << automatic.err;
  EXPECT_EQ(automatic.err, "") << "the libraries' own words too are kept from stderr";
  EXPECT_EQ(EntryNames(scratch / "frames").size(), static_cast<std::size_t>(AnimationFrames)) << "ran without it";

#if !defined(DOTSPHERE_HAVE_WINDOW)
  GTEST_SKIP() << "built without the window monitor, which --display window names";
#endif
  // Trying the other window systems loads libraries (D-Bus) that keep memory to the end, as in
  // the window tests; the sanitizer build must not count that.
  environment.emplace_back("ASAN_OPTIONS=detect_leaks=0");
  const ProcessResult window = RunProcess({Program, "--display", "window"}, stuck, environment);
  ExpectOneLineError(window, platform::ExitHostFailure, "cannot open a window: " + desktop.Name() + c.says);
}

INSTANTIATE_TEST_SUITE_P(
    Ways, UnhelpfulDesktops,
    testing::Values(DesktopCase{"SilentXServer", Desktop::X11, Behaviour::Silent, "", " does not answer"},
                    DesktopCase{"RefusingXServer", Desktop::X11, Behaviour::Refuses, "No protocol specified",
                                " refused the connection: No protocol specified"},
                    DesktopCase{"SilentWaylandCompositor", Desktop::Wayland, Behaviour::Silent, "", " does not answer"},
                    DesktopCase{"WaylandCompositorThatTakesNoConnection", Desktop::Wayland, Behaviour::Full, "",
                                " does not answer"},
                    DesktopCase{"WaylandCompositorThatHangsUp", Desktop::Wayland, Behaviour::Drops, "",
                                " broke off the connection"}),
    [](const testing::TestParamInfo<DesktopCase>& info) { return std::string(info.param.what); });

// What a job-control shell does to a job; each step waits for the one before it.
enum class Act {
  CtrlZ,    // typed: the terminal stops the job
  Stop,     // SIGSTOP, which the job cannot see coming
  Fg,       // the terminal given to the job, and SIGCONT
  Bg,       // SIGCONT alone: the job goes on in the background
  Forward,  // the terminal given to a running job, without a signal, as bash's fg does
  Term,     // SIGTERM
};

struct Step {
  Act act;
  int atFrame = -1;                   // once the run has written this frame; -1: once the step before has happened
  std::chrono::milliseconds pause{};  // and this long after that, the user away
  bool stalled = false;               // comes while nobody reads the terminal and the job waits to write
};

// What the terminal showed and the shell saw of one job.
struct Job {
  std::vector<std::string> shown;     // what the terminal showed before the first step, after it, ...
  std::vector<termios> whileStopped;  // the settings as the shell got them back at each stop
  int exitStatus = -1;
  termios before{};
  termios after{};
  std::chrono::duration<double> afterLastStep{};  // from the last step to the end
};

// What the shell writes on the terminal when the job stops.
constexpr std::string_view StopNotice = "[stopped]";

bool WrittenFrame(const fs::path& frames, int frame) {
  return frame < 0 || fs::exists(frames / testing_support::FrameFileName(frame));
}

// The process sleeps until the terminal takes more output.
bool WaitingToWrite(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  file >> number;
  return number == SYS_write || number == SYS_ppoll
#ifdef SYS_poll
         || number == SYS_poll
#endif
      ;
}

// Runs `arguments` on a new pseudo-terminal as a job-control shell runs a job: in a process group
// of its own, given the terminal unless `background` (a job with no shell above it would be an
// orphan, which the terminal does not stop). The shell takes the terminal back whenever the job
// stops, and does the steps in order, the test typing Ctrl-Z where a user would.
Job RunAsJob(const std::vector<std::string>& arguments, bool background, const std::vector<Step>& steps,
             const fs::path& frames) {
  Job job;
  job.shown.resize(steps.size() + 1);
  int master = -1;
  int secondary = -1;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 40;
  if (openpty(&master, &secondary, nullptr, nullptr, &size) != 0) return job;
  tcgetattr(secondary, &job.before);
  int report[2];
  int command[2];
  if (pipe(report) != 0 || pipe(command) != 0) return job;
  const pid_t shell = fork();
  if (shell == 0) {
    close(master);
    close(report[0]);
    close(command[1]);
    setsid();
    ioctl(secondary, TIOCSCTTY, 0);
    signal(SIGTTOU, SIG_IGN);  // as a shell does, to hand the terminal over
    const pid_t child = fork();
    if (child == 0) {
      setpgid(0, 0);
      if (!background) tcsetpgrp(secondary, getpid());
      signal(SIGTTOU, SIG_DFL);
      for (int descriptor = 0; descriptor < 3; ++descriptor) dup2(secondary, descriptor);
      close(secondary);
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(child, child);
    if (!background) tcsetpgrp(secondary, child);
    if (write(report[1], "P", 1) != 1 || write(report[1], &child, sizeof child) != sizeof child) _exit(1);
    std::thread orders([&] {
      for (char order = 0; read(command[0], &order, 1) == 1;) {
        if (order == 'f' || order == 'w') tcsetpgrp(secondary, child);
        if (order == 'f' || order == 'b') kill(-child, SIGCONT);
        if (order == 's') kill(-child, SIGSTOP);
        if (order == 't') kill(-child, SIGTERM);
      }
    });
    orders.detach();
    int status = 0;
    while (waitpid(child, &status, WUNTRACED) == child) {
      if (WIFSTOPPED(status)) {
        tcsetpgrp(secondary, getpgrp());
        termios settings{};
        tcgetattr(secondary, &settings);
        // As a shell says that the job stopped: after all that the job wrote before.
        if (write(secondary, StopNotice.data(), StopNotice.size()) != std::ssize(StopNotice)) _exit(1);
        if (write(report[1], "S", 1) != 1 || write(report[1], &settings, sizeof settings) != sizeof settings) _exit(1);
        continue;
      }
      const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (write(report[1], "X", 1) != 1 || write(report[1], &exitStatus, sizeof exitStatus) != sizeof exitStatus)
        _exit(1);
      _exit(0);
    }
    _exit(1);
  }
  close(report[1]);
  close(command[0]);

  pid_t pid = -1;
  std::size_t next = 0;                           // the step to do
  int stops = 0;                                  // stops the shell has seen
  int stopsAwaited = 0;                           // those the steps done so far bring
  std::string all;                                // everything shown
  std::chrono::steady_clock::time_point ready{};  // when the next step's condition held
  std::chrono::steady_clock::time_point lastStep{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    const bool stalling = next < steps.size() && steps[next].stalled && WrittenFrame(frames, steps[next].atFrame);
    std::array<pollfd, 2> watched{{{master, static_cast<short>(stalling ? 0 : POLLIN), 0}, {report[0], POLLIN, 0}}};
    if (poll(watched.data(), watched.size(), 5) < 0) continue;
    if (watched[0].revents & POLLIN) {
      std::array<char, 4096> buffer{};
      const ssize_t count = read(master, buffer.data(), buffer.size());
      if (count > 0) {
        job.shown[next].append(buffer.data(), static_cast<std::size_t>(count));
        all.append(buffer.data(), static_cast<std::size_t>(count));
      }
      continue;  // take everything shown before looking at what the shell says
    }
    if (watched[1].revents & POLLIN) {
      char kind = 0;
      if (read(report[0], &kind, 1) != 1) break;
      if (kind == 'P') {
        if (read(report[0], &pid, sizeof pid) != sizeof pid) break;
      } else if (kind == 'S') {
        termios settings{};
        if (read(report[0], &settings, sizeof settings) != sizeof settings) break;
        job.whileStopped.push_back(settings);
        ++stops;
      } else {
        if (read(report[0], &job.exitStatus, sizeof job.exitStatus) != sizeof job.exitStatus) break;
        job.afterLastStep = std::chrono::steady_clock::now() - lastStep;
        break;
      }
    }
    if (next == steps.size() || pid < 0) continue;
    const Step& step = steps[next];
    // A stop counts once the shell's notice has come: what the job wrote before it, which may
    // reach this side of the terminal later than the shell's report, has come too.
    std::size_t noticesShown = 0;
    for (std::size_t at = all.find(StopNotice); at != std::string::npos; at = all.find(StopNotice, at + 1))
      ++noticesShown;
    const bool due = stops >= stopsAwaited && noticesShown >= static_cast<std::size_t>(stopsAwaited) &&
                     WrittenFrame(frames, step.atFrame) && (!step.stalled || WaitingToWrite(pid));
    if (!due) {
      ready = {};
      continue;
    }
    if (ready == std::chrono::steady_clock::time_point{}) ready = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - ready < step.pause) continue;
    static constexpr std::array Orders{'\0', 's', 'f', 'b', 'w', 't'};
    bool done = true;
    if (step.act == Act::CtrlZ) {
      const char stop = 0x1A;  // what the keyboard sends for Ctrl-Z
      done = write(master, &stop, 1) == 1;
    } else {
      done = write(command[1], &Orders[static_cast<std::size_t>(step.act)], 1) == 1;
    }
    if (!done) break;
    if (step.act == Act::CtrlZ || step.act == Act::Stop) ++stopsAwaited;
    lastStep = std::chrono::steady_clock::now();
    ready = {};
    ++next;
  }
  waitpid(shell, nullptr, 0);
  tcgetattr(secondary, &job.after);
  close(secondary);
  // What is still on its way to the terminal.
  testing_support::DrainUntilClosed(master, job.shown[next]);
  close(report[0]);
  close(command[1]);
  close(master);
  return job;
}

constexpr std::string_view EnterAlternateScreen = "\x1b[?1049h";
constexpr std::string_view LeaveAlternateScreen = "\x1b[?1049l";

std::size_t LitCells(std::string_view shown) { return std::count(shown.begin(), shown.end(), '\xe2'); }

TEST_F(HostileTest, CtrlZGivesTheTerminalBackAndFgTakesItAgainWithTheWholePicture) {
  const fs::path frames = scratch / "frames";
  const Job job =
      RunAsJob({Program, "--display", "terminal", "--rate", "100", "--seed", "4", "--frames", frames}, false,
               {{Act::CtrlZ, 20},
                {Act::Fg, -1, std::chrono::milliseconds(3000)},
                {Act::CtrlZ, 60},
                {Act::Fg, -1, std::chrono::milliseconds(500)}},
               frames);
  ASSERT_EQ(job.whileStopped.size(), 2u) << "each Ctrl-Z stops the run";
  EXPECT_EQ(job.exitStatus, platform::ExitFinished);
  // The second stop, after fg, as the first: shown[2 * stop + 1] holds what came after it.
  for (std::size_t stop = 0; stop < 2; ++stop) {
    EXPECT_EQ(job.whileStopped[stop].c_lflag, job.before.c_lflag)
        << "stop " << stop << ": the shell gets its echo back while the run is stopped";
    const std::string beforeStop = job.shown[2 * stop] + job.shown[2 * stop + 1];
    ASSERT_NE(beforeStop.rfind(EnterAlternateScreen), std::string::npos) << "stop " << stop;
    EXPECT_TRUE(
        testing_support::EndsWith(beforeStop, testing_support::TerminalGivenBackCutShort + std::string(StopNotice)))
        << "stop " << stop << ": stopped on the shell's screen, with the cursor";
  }
  for (const std::size_t afterFg : {2u, 4u}) {
    const std::string& shown = job.shown[afterFg];
    const std::size_t back = shown.find(EnterAlternateScreen);
    ASSERT_NE(back, std::string::npos) << "fg takes the picture's screen again, part " << afterFg;
    // Every lit cell is drawn again after the return, not only the ones that change.
    EXPECT_GT(LitCells(std::string_view(shown).substr(back)), 50u) << "part " << afterFg;
  }
  EXPECT_TRUE(testing_support::EndsWith(job.shown[4], testing_support::TerminalGivenBack))
      << "and gives it back at the end";
  EXPECT_EQ(job.after.c_lflag, job.before.c_lflag);
  EXPECT_EQ(EntryNames(frames).size(), static_cast<std::size_t>(AnimationFrames));
  // Paced at 100 Hz, the 300-odd frames left take over 3 s from the last continue; rushing
  // through those the stops "missed" would take well under one.
  EXPECT_GT(job.afterLastStep.count(), 2.0) << "the frames after the stop are paced from the continue";
}

struct JobCase {
  const char* what;
  bool background;  // started with &
  std::vector<Step> steps;
  int exitStatus;
  std::size_t quietFrom;  // from this part of what was shown on, nothing of the picture at all
  int givenBackIn;        // and the screen given back only in this part of those, if any
  bool drawsAtTheEnd;     // but the last part draws the picture and gives the screen back
};

void PrintTo(const JobCase& c, std::ostream* out) { *out << c.what; }

class JobControl : public HostileTest, public testing::WithParamInterface<JobCase> {};

// While another job has the terminal, the run paces on and draws nothing, changes none of the
// terminal's settings, and gives back on every ending exactly what it took.
TEST_P(JobControl, TheRunDrawsOnlyWhileItHasTheTerminal) {
  const JobCase& c = GetParam();
  const fs::path frames = scratch / "frames";
  const Job job = RunAsJob({Program, "--display", "terminal", "--rate", "150", "--seed", "4", "--frames", frames},
                           c.background, c.steps, frames);
  EXPECT_EQ(job.exitStatus, c.exitStatus) << c.what;
  for (std::size_t part = c.quietFrom; part < job.shown.size() - (c.drawsAtTheEnd ? 1 : 0); ++part) {
    const std::string& shown = job.shown[part];
    EXPECT_EQ(shown.find(EnterAlternateScreen), std::string::npos) << c.what << ", part " << part;
    EXPECT_EQ(shown.find("\x1b[?2026h"), std::string::npos) << c.what << ", part " << part << ": no frame";
    EXPECT_EQ(LitCells(shown), 0u) << c.what << ", part " << part;
    // Only a screen taken before is given back, and once.
    EXPECT_EQ(shown.find(LeaveAlternateScreen) != std::string::npos, static_cast<int>(part) == c.givenBackIn)
        << c.what << ", part " << part;
  }
  if (c.drawsAtTheEnd) {
    const std::string& last = job.shown.back();
    const std::size_t entered = last.find(EnterAlternateScreen);
    ASSERT_NE(entered, std::string::npos) << c.what;
    EXPECT_GT(LitCells(std::string_view(last).substr(entered)), 50u) << c.what << ": the whole picture";
    EXPECT_TRUE(testing_support::EndsWith(last, testing_support::TerminalGivenBack)) << c.what;
  }
  // A stop that cannot be seen gives nothing back.
  const bool seen =
      std::none_of(c.steps.begin(), c.steps.end(), [](const Step& step) { return step.act == Act::Stop; });
  for (const termios& settings : job.whileStopped) {
    if (seen) {
      EXPECT_EQ(settings.c_lflag, job.before.c_lflag) << c.what;
    }
  }
  EXPECT_EQ(job.after.c_lflag, job.before.c_lflag) << c.what << ": echo and the other local modes are as before";
  EXPECT_EQ(job.after.c_iflag, job.before.c_iflag) << c.what;
  EXPECT_EQ(Leftovers(frames), std::vector<std::string>{}) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Jobs, JobControl,
    testing::Values(
        JobCase{"started in the background", true, {}, platform::ExitFinished, 0, -1, false},
        JobCase{"started in the background and ended there", true, {{Act::Term, 30}}, 128 + SIGTERM, 0, -1, false},
        JobCase{"started in the background and brought forward",
                true,
                {{Act::Forward, 60}},
                platform::ExitFinished,
                0,
                -1,
                true},
        JobCase{
            "Ctrl-Z, bg, SIGTERM", false, {{Act::CtrlZ, 20}, {Act::Bg}, {Act::Term, 60}}, 128 + SIGTERM, 2, -1, false},
        JobCase{"Ctrl-Z, bg, and the run ends there",
                false,
                {{Act::CtrlZ, 20}, {Act::Bg}},
                platform::ExitFinished,
                2,
                -1,
                false},
        JobCase{"Ctrl-Z, bg, fg",
                false,
                {{Act::CtrlZ, 20}, {Act::Bg}, {Act::Forward, 80}},
                platform::ExitFinished,
                2,
                -1,
                true},
        JobCase{"Ctrl-Z while the terminal takes no output, then bg",
                false,
                {{Act::CtrlZ, 20, {}, true}, {Act::Bg}, {Act::Term, 80}},
                128 + SIGTERM,
                2,
                -1,
                false},
        // The stop is not seen, so the screen stays taken until the run is continued: then,
        // in the background, it is given back at once.
        JobCase{"SIGSTOP, bg", false, {{Act::Stop, 20}, {Act::Bg}, {Act::Term, 80}}, 128 + SIGTERM, 2, 2, false}),
    [](const testing::TestParamInfo<JobCase>& info) {
      std::string name = info.param.what;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

}  // namespace
}  // namespace dotsphere
