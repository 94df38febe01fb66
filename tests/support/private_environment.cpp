#include "private_environment.hpp"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string_view>

namespace dotsphere::testing_support {

namespace {

namespace fs = std::filesystem;

constexpr const char* FontFolder = "/usr/share/fonts/truetype/dejavu";
// Only these files of the folder, which fonts-dejavu-extra fills with other widths and weights.
constexpr const char* FontFiles[] = {"DejaVuSansMono.ttf", "DejaVuSansMono-Bold.ttf", "DejaVuSans.ttf",
                                     "DejaVuSans-Bold.ttf"};

// Every family asked for is the pinned one: a missing glyph then shows as missing, never in a
// fallback font that depends on what else is installed.
std::string FontConfiguration(const fs::path& fonts, const fs::path& cache) {
  std::string families;
  for (const char* family : {"monospace", "sans-serif", "serif", "sans", "mono"})
    families += std::string("  <alias binding=\"strong\"><family>") + family +
                "</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>\n";
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"urn:fontconfig:fonts.dtd\">\n<fontconfig>\n  <dir>" +
         fonts.string() + "</dir>\n  <cachedir>" + cache.string() + "</cachedir>\n" + families + "</fontconfig>\n";
}

}  // namespace

PrivateEnvironment::PrivateEnvironment() {
  const fs::path& root = folder_.path();
  home_ = root / "home";
  const fs::path config = root / "config";
  const fs::path data = root / "data";
  const fs::path cache = root / "cache";
  const fs::path runtime = root / "runtime";
  const fs::path fonts = root / "fonts";
  // The font cache's own folder too: programs started together (a compositor and its client)
  // would otherwise race to make it, and the loser's fontconfig says so on stderr.
  const fs::path fontCache = cache / "fontconfig";
  for (const fs::path& folder : {home_, config, data, cache, fontCache, runtime, fonts}) fs::create_directory(folder);
  // As a login's: only its owner may enter.
  fs::permissions(runtime, fs::perms::owner_all);
  for (const char* file : FontFiles) {
    const fs::path font = fs::path(FontFolder) / file;
    if (!fs::exists(font)) throw std::runtime_error(font.string() + " is missing: script/setup installs it");
    fs::create_symlink(font, fonts / file);
  }
  const fs::path fontConfiguration = config / "fonts.conf";
  std::ofstream(fontConfiguration) << FontConfiguration(fonts, fontCache);
  variables_ = {"HOME=" + home_.string(), "XDG_CONFIG_HOME=" + config.string(), "XDG_DATA_HOME=" + data.string(),
                "XDG_CACHE_HOME=" + cache.string(), "XDG_STATE_HOME=" + (root / "state").string(),
                "XDG_RUNTIME_DIR=" + runtime.string(), "FONTCONFIG_FILE=" + fontConfiguration.string(),
                // Set, so that nothing looks for the user's bus or starts one; nothing listens there.
                "DBUS_SESSION_BUS_ADDRESS=unix:path=" + (runtime / "no-bus").string(),
                // What a desktop session leaves for its programs.
                "XDG_CONFIG_DIRS", "XDG_DATA_DIRS", "XDG_CURRENT_DESKTOP", "XDG_SESSION_TYPE", "SESSION_MANAGER",
                "XAUTHORITY", "XMODIFIERS", "GTK_IM_MODULE", "QT_IM_MODULE"};
}

std::vector<std::string> PrivateEnvironment::With(const std::string& entry) const {
  std::vector<std::string> entries = variables_;
  entries.push_back(entry);
  return entries;
}

std::vector<std::string> EnvironmentWith(const std::vector<std::string>& entries) {
  const auto name = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string_view current = *variable;
    if (std::none_of(entries.begin(), entries.end(),
                     [&](const std::string& entry) { return name(entry) == name(current); }))
      environment.emplace_back(current);
  }
  for (const std::string& entry : entries)
    if (entry.find('=') != std::string::npos) environment.push_back(entry);
  return environment;
}

}  // namespace dotsphere::testing_support
