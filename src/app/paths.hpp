#pragma once
// Paths as the command line names them.

#include <filesystem>
#include <string_view>

namespace dotsphere::app {

// The program's text is UTF-8: a path made from char8_t is read as UTF-8 everywhere, one made
// from char only where that is the system's narrow encoding (not on Windows).
std::filesystem::path PathOf(std::string_view text);

// The absolute path with every symbolic link followed, as far as it exists; the rest as it stands.
std::filesystem::path ResolveLinks(const std::filesystem::path& path, int depth = 0);

}  // namespace dotsphere::app
