/*
 * Makes paths from UTF-8 text and resolves links by walking the absolute path part by part,
 * following links at each step.
 */
#include "app/paths.hpp"

#include <algorithm>
#include <string>
#include <system_error>

#include "host/output/output_file.hpp"

namespace dotsphere::app {

namespace fs = std::filesystem;

fs::path PathOf(std::string_view text) {
  std::u8string bytes(text.size(), u8'\0');
  std::copy(text.begin(), text.end(), bytes.begin());
  return fs::path(bytes);
}

fs::path ResolveLinks(const fs::path& path, int depth) {
  constexpr int MostLinksFollowed = 40;
  std::error_code error;
  fs::path resolved;
  for (const fs::path& part : fs::absolute(path, error)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Links before this point are already followed, so ".." leaves the link's target, not the
      // folder holding the link.
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved.empty() ? part : resolved / part;
    const fs::path followed = host::FollowLinks(next);
    // The depth limit ends a circle of links.
    if (followed != next && depth < MostLinksFollowed) next = ResolveLinks(followed, depth + 1);
    resolved = next;
  }
  return resolved;
}

}  // namespace dotsphere::app
