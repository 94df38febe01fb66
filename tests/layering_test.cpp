// The folders under src are layers, and each may include only the ones below it: the machine
// knows no host, a host knows nothing of the animation's arithmetic, and the animation knows
// neither the hosts nor the command line; within the host, no way of showing or storing frames
// knows another. Read from the #include lines of the sources.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace dotsphere {
namespace {

namespace fs = std::filesystem;

const std::set<std::string> Animation{"numeric", "scene", "geometry", "display", "platform"};
// Each system's own files implement the system's headers and the machine's few calls into it
// (the time of day, an ending at once, a host's error).
const std::set<std::string> SystemFiles{"system", "system/tty", "platform"};
const std::set<std::string> AllOfIt{"app",
                                    "numeric",
                                    "scene",
                                    "geometry",
                                    "display",
                                    "platform",
                                    "system",
                                    "system/tty",
                                    "system/web",
                                    "host",
                                    "host/picture",
                                    "host/output",
                                    "host/terminal",
                                    "host/window",
                                    "host/page",
                                    "host/recorders",
                                    "host/recorders/video"};

// Folder -> the folders its files may include. A new folder needs a row here. The host's wings
// (a way of showing or of storing frames each) share the picture and the output files, and
// never include one another; the host's top level is the table of monitors that names them.
// The machine stands on the system's services; each system's folder implements them.
const std::map<std::string, std::set<std::string>> MayInclude{
    {"platform", {"platform", "system", "system/tty"}},
    {"system", {"system"}},
    {"system/posix", {"system/posix", "system", "system/tty", "platform"}},
    {"system/windows", {"system/windows", "system", "system/tty", "platform"}},
    {"system/web", {"system/web", "system", "system/tty", "platform"}},
    {"system/none", {"system/none", "system", "system/tty", "platform"}},
    {"numeric", {"numeric", "platform"}},
    {"scene", Animation},
    {"geometry", Animation},
    {"display", Animation},
    {"host/picture", {"host/picture", "platform"}},
    {"host/output", {"host/output", "host/picture", "platform", "system", "system/tty"}},
    {"host", {"host", "host/terminal", "host/window", "host/picture", "host/output", "platform", "system"}},
    // The terminal's two halves: the device (modes, screen, typed bytes, the answers among
    // them) and the monitor that draws on it.
    {"system/tty", {"system/tty", "system"}},
    {"host/terminal", {"host/terminal", "host", "host/picture", "host/output", "platform", "system", "system/tty"}},
    {"host/window", {"host/window", "host", "host/picture", "host/output", "platform", "system"}},
    {"host/page", {"host/page", "host/picture", "host/output", "platform", "system/web"}},
    {"host/recorders", {"host/recorders", "host/recorders/video", "host/picture", "host/output", "platform", "system"}},
    {"host/recorders/video",
     {"host/recorders/video", "host/recorders", "host/picture", "host/output", "platform", "system"}},
    {"app", AllOfIt},
};

struct Include {
  std::string file;  // relative to src
  int line;
  std::string target;  // as written between the quotes or the angle brackets
  bool angled;         // <...>: a library's or the system's own header
};

// Every #include of every source file under src.
std::vector<Include> ProjectIncludes() {
  const fs::path source = fs::path(DOTSPHERE_SOURCE_DIR) / "src";
  std::vector<Include> includes;
  for (const auto& entry : fs::recursive_directory_iterator(source)) {
    const std::string extension = entry.path().extension().string();
    if (!entry.is_regular_file() || (extension != ".cpp" && extension != ".hpp")) continue;
    std::ifstream file(entry.path());
    std::string text;
    for (int number = 1; std::getline(file, text); ++number) {
      const std::size_t hash = text.find_first_not_of(" \t");
      if (hash == std::string::npos || text[hash] != '#') continue;
      const std::size_t word = text.find_first_not_of(" \t", hash + 1);
      if (word == std::string::npos || text.compare(word, 7, "include") != 0) continue;
      const std::size_t open = text.find_first_of("\"<", word);
      if (open == std::string::npos) continue;
      const bool angled = text[open] == '<';
      const std::size_t close = text.find(angled ? '>' : '"', open + 1);
      if (close == std::string::npos) continue;
      includes.push_back(
          {fs::relative(entry.path(), source).string(), number, text.substr(open + 1, close - open - 1), angled});
    }
  }
  return includes;
}

// The folder a file is in, relative to src: "scene", or "host/terminal" for a host's wing.
std::string Folder(const std::string& path) { return fs::path(path).parent_path().generic_string(); }

TEST(Layering, EveryIncludeGoesToTheSameOrALowerLayer) {
  const std::vector<Include> includes = ProjectIncludes();
  ASSERT_GT(includes.size(), 50u) << "the sources were not found under " DOTSPHERE_SOURCE_DIR;
  for (const Include& include : includes) {
    if (include.angled) continue;
    const std::string where = include.file + ":" + std::to_string(include.line) + ": \"" + include.target + "\"";
    const auto allowed = MayInclude.find(Folder(include.file));
    ASSERT_NE(allowed, MayInclude.end()) << where << ": give the folder " << Folder(include.file) << " its layer";
    EXPECT_FALSE(Folder(include.target).empty()) << where << ": name the folder, as in \"scene/cloud.hpp\"";
    EXPECT_TRUE(allowed->second.contains(Folder(include.target))) << where << ": a layer may not include this";
  }
}

// The operating system's and the window system's own interfaces. Each system's folder wraps them
// (as system/posix/signals.cpp), behind the headers of src/system that any system can implement.
const std::set<std::string> SystemFolders{"system/posix", "system/windows", "system/web", "system/none"};
bool IsSystemInterface(const std::string& header) {
  static const std::vector<std::string> Prefixes{"unistd.h", "fcntl.h",  "signal.h",  "termios.h", "poll.h",
                                                 "dlfcn.h",  "pty.h",    "sys/",      "X11/",      "windows.h",
                                                 "io.h",     "direct.h", "emscripten"};
  for (const std::string& prefix : Prefixes)
    if (header.starts_with(prefix)) return true;
  return false;
}

TEST(Layering, OnlyEachSystemsOwnFilesCallIt) {
  for (const Include& include : ProjectIncludes()) {
    if (!include.angled || !IsSystemInterface(include.target)) continue;
    const std::string where = include.file + ":" + std::to_string(include.line) + ": <" + include.target + ">";
    if (SystemFolders.contains(Folder(include.file))) {
      EXPECT_EQ(fs::path(include.file).extension(), ".cpp") << where << ": a system's header names no system's own";
    } else {
      ADD_FAILURE() << where << ": call it through src/system";
    }
  }
}

}  // namespace
}  // namespace dotsphere
