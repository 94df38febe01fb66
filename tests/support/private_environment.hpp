#pragma once
// What the programs a test starts (an X server, a window manager, a terminal emulator, a key
// presser, the program itself on a desktop) find of the user who runs the test: nothing. They get
// a home and XDG folders of their own, one pinned font (DejaVu, from fonts-dejavu-core) as every
// family fontconfig is asked for, and a session bus address where nothing listens, so that neither
// the user's configuration, nor the fonts the machine has, nor the user's session reach them.

#include <filesystem>
#include <string>
#include <vector>

#include "scratch_folder.hpp"

namespace dotsphere::testing_support {

class PrivateEnvironment {
 public:
  // Throws std::runtime_error when the pinned font is not installed.
  PrivateEnvironment();

  // "NAME=value" to set, "NAME" alone to remove, over the test's own environment (as RunProcess
  // takes them).
  const std::vector<std::string>& Variables() const { return variables_; }
  // The same with one more entry.
  std::vector<std::string> With(const std::string& entry) const;
  // The font every terminal cell and title is drawn in, for the messages of a picture test.
  static const char* Font() { return "DejaVu Sans Mono (fonts-dejavu-core)"; }
  const std::filesystem::path& Home() const { return home_; }

 private:
  ScratchFolder folder_;
  std::filesystem::path home_;
  std::vector<std::string> variables_;
};

// This process's environment with such entries applied, as "NAME=value" for execve: made before a
// fork, since a test may have other threads.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries);

}  // namespace dotsphere::testing_support
