// The manual page, --help and the option table list the same options, environment variables
// and exit statuses, and every environment variable the program reads is documented.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "app/option_table.hpp"
#include "app/options.hpp"
#include "app/reference.hpp"

namespace dotsphere::app {
namespace {

using Names = std::set<std::string>;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of one section of the installed manual page (from ".SH TITLE" to the next ".SH").
std::vector<std::string> ManualSection(const std::string& title) {
  std::istringstream page(ReadFile(DOTSPHERE_MANUAL));
  std::vector<std::string> lines;
  bool inside = false;
  for (std::string line; std::getline(page, line);) {
    if (line.starts_with(".SH "))
      inside = line == ".SH " + title;
    else if (inside)
      lines.push_back(line);
  }
  return lines;
}

// The words set in bold at the start of each tagged paragraph: the option names, variable
// names or statuses the section describes.
Names ManualTags(const std::string& title) {
  const std::vector<std::string> lines = ManualSection(title);
  Names tags;
  const std::regex bold(R"(\\fB([^\\]*(?:\\-[^\\]*)*)\\fR)");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    std::string tag = lines[i + 1];
    if (tag.starts_with(".B ")) {
      tags.insert(tag.substr(3));
      continue;
    }
    for (auto match = std::sregex_iterator(tag.begin(), tag.end(), bold); match != std::sregex_iterator(); ++match)
      tags.insert(std::regex_replace((*match)[1].str(), std::regex(R"(\\-)"), "-"));
  }
  return tags;
}

// The names at the start of the lines of the --help sections whose headings start so.
Names HelpTags(std::initializer_list<std::string_view> headings, const std::regex& tag) {
  std::istringstream help(UsageText());
  Names tags;
  bool inside = false;
  for (std::string line; std::getline(help, line);) {
    if (!line.starts_with(' ')) {
      inside = std::any_of(headings.begin(), headings.end(),
                           [&](std::string_view heading) { return !line.empty() && line.starts_with(heading); });
      continue;
    }
    std::smatch match;
    if (inside && std::regex_search(line, match, tag))
      for (std::size_t group = 1; group < match.size(); ++group)
        if (match[group].matched) tags.insert(match[group]);
  }
  return tags;
}

TEST(Manual, ListsExactlyTheOptionsOfTheTableAndOfHelp) {
  Names table{"--"};
  for (const OptionSpec& option : OptionTable()) {
    table.insert(std::string(option.name));
    if (!option.shortName.empty()) table.insert(std::string(option.shortName));
  }
  EXPECT_EQ(ManualTags("OPTIONS"), table);
  Names help = HelpTags({"Options:", "Window options"}, std::regex(R"(^  (-[A-Za-z0-9])?(?:, )?(--[a-z-]+))"));
  help.insert("--");
  EXPECT_EQ(help, table);
}

TEST(Manual, ListsTheEnvironmentAndExitStatusesOfHelp) {
  Names environment;
  for (const EnvironmentVariable& variable : EnvironmentTable()) environment.insert(std::string(variable.name));
  EXPECT_EQ(ManualTags("ENVIRONMENT"), environment);
  EXPECT_EQ(HelpTags({"Environment:"}, std::regex(R"(^  ([A-Z_]+)  )")), environment);

  Names statuses;
  for (const ExitStatus& status : ExitStatusTable()) statuses.insert(std::string(status.status));
  EXPECT_EQ(ManualTags("EXIT STATUS"), statuses);
  EXPECT_EQ(HelpTags({"Exit status:"}, std::regex(R"(^  ([0-9]+) )")), statuses);
}

TEST(Manual, DocumentsEveryEnvironmentVariableTheProgramReads) {
  Names documented;
  for (const EnvironmentVariable& variable : EnvironmentTable()) documented.insert(std::string(variable.name));
  const std::regex read(R"re(getenv\("([A-Za-z_0-9]+)"\))re");
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DOTSPHERE_SOURCE_DIR "/src")) {
    const std::string text = ReadFile(entry.path());
    for (auto match = std::sregex_iterator(text.begin(), text.end(), read); match != std::sregex_iterator(); ++match)
      EXPECT_TRUE(documented.contains((*match)[1])) << (*match)[1] << " is read in " << entry.path();
  }
}

}  // namespace
}  // namespace dotsphere::app
