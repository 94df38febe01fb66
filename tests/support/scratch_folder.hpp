#pragma once
// Temporary folders for tests that write files, and the names found in them.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace dotsphere::testing_support {

// A new, empty folder under the system's temporary folder, removed with all it holds.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device noise;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // A name nobody else has: create_directory says false for one that exists.
    do {
      path_ = base / ("dotsphere-test-" + std::to_string(noise()) + std::to_string(noise()));
    } while (!std::filesystem::create_directory(path_));
  }
  ~ScratchFolder() {
    std::error_code ignored;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The names in a folder, sorted; none when it does not exist.
inline std::vector<std::string> EntryNames(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// frame-000.png ... frame-399.png, as --frames names them.
inline std::string FrameFileName(int frame) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03d.png", frame);
  return name;
}

}  // namespace dotsphere::testing_support
