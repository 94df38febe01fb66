// Output targets a hostile user would pick: nodes that are no regular file, links, files of
// others' permissions, folders moved during the run. Nothing but regular files is written, no
// temporary is left and every refusal is one line.

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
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
using testing_support::Leftovers;
using testing_support::ProcessResult;
using testing_support::RunProgram;
using testing_support::WaitForFrame;
using testing_support::WaitForTemporary;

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

}  // namespace
}  // namespace dotsphere
