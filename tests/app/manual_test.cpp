// The manual page, --help and the option table list the same options, environment variables
// and exit statuses, and every environment variable the program reads is documented.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>

#include "app/completion.hpp"
#include "app/manual_page.hpp"
#include "app/option_table.hpp"
#include "app/options.hpp"
#include "app/reference.hpp"
#include "app/usage.hpp"
#include "host/viewer_keys.hpp"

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

// What a section describes: the word of each ".TP" paragraph's ".B" tag line, or the words set
// in bold in its tag line (an option's names, "\-" read as "-").
Names ManualTags(const std::string& title) {
  const std::vector<std::string> lines = ManualSection(title);
  Names tags;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != ".TP") continue;
    const std::string& tag = lines[i + 1];
    if (tag.starts_with(".B ")) {
      tags.insert(tag.substr(3));
      continue;
    }
    for (std::size_t start = tag.find("\\fB"); start != std::string::npos; start = tag.find("\\fB", start + 1)) {
      const std::size_t end = tag.find("\\fR", start);
      std::string word = tag.substr(start + 3, end - start - 3);
      for (std::size_t minus = word.find("\\-"); minus != std::string::npos; minus = word.find("\\-", minus))
        word.erase(minus, 1);
      tags.insert(word);
    }
  }
  return tags;
}

// What the --help sections whose headings start so describe: the first word of each name
// before the two spaces that start a description, such as "-h" and "--help" of
// "  -h, --help  show this help".
Names HelpTags(std::initializer_list<std::string_view> headings) {
  std::istringstream help(UsageText());
  Names tags;
  bool inside = false;
  for (std::string line; std::getline(help, line);) {
    if (!line.starts_with(' ')) {
      inside = std::any_of(headings.begin(), headings.end(),
                           [&](std::string_view heading) { return !line.empty() && line.starts_with(heading); });
      continue;
    }
    if (!inside || line.size() < 3 || line[2] == ' ') continue;  // a description's further lines
    std::istringstream names(line.substr(2, line.find("  ", 2) - 2));
    for (std::string name; std::getline(names, name, ',');) {
      const std::size_t start = name.find_first_not_of(' ');
      tags.insert(name.substr(start, name.find(' ', start) - start));
    }
  }
  return tags;
}

TEST(Manual, ListsExactlyTheOptionsOfTheTableAndOfHelp) {
  Names table{"--"};
  for (const OptionRow& option : OptionTable()) {
    table.insert(std::string(option.name));
    if (!option.shortName.empty()) table.insert(std::string(option.shortName));
  }
  EXPECT_EQ(ManualTags("OPTIONS"), table);
  Names help = HelpTags({"Options:", "Window options"});
  help.insert("--");
  EXPECT_EQ(help, table);
}

TEST(Manual, ListsTheEnvironmentAndExitStatusesOfHelp) {
  Names environment;
  for (const EnvironmentVariable& variable : EnvironmentTable()) environment.insert(std::string(variable.name));
  EXPECT_EQ(ManualTags("ENVIRONMENT"), environment);
  EXPECT_EQ(HelpTags({"Environment:"}), environment);

  Names statuses;
  for (const ExitStatus& status : ExitStatusTable()) statuses.insert(std::to_string(status.status));
  EXPECT_EQ(ManualTags("EXIT STATUS"), statuses);
  EXPECT_EQ(HelpTags({"Exit status:"}), statuses);
}

TEST(Manual, ListsTheKeysOfHelp) {
  Names keys;
  for (const host::KeyBinding& binding : host::KeyTable())
    if (host::Within(binding.places, host::KeyPlace::Window))
      for (const host::KeyPress& press : binding.presses) keys.insert(std::string(host::KeyName(press.key)));
  EXPECT_EQ(ManualTags("KEYS"), keys);
  EXPECT_EQ(HelpTags({"Keys in the"}), keys);
}

TEST(Manual, DocumentsEveryEnvironmentVariableTheProgramReads) {
  Names documented;
  for (const platform::System system : {platform::System::Posix, platform::System::Windows, platform::System::Web})
    for (const EnvironmentVariable& variable : EnvironmentTable(system)) documented.insert(std::string(variable.name));
  // The ways the sources read a variable: getenv("X"), a lookup's environment("X"), a helper's
  // (environment, "X"), or a constant named ...Variable = "X".
  for (const auto& entry : std::filesystem::recursive_directory_iterator(DOTSPHERE_SOURCE_DIR "/src")) {
    const std::string text = ReadFile(entry.path());
    for (const std::string read : {"getenv(\"", "environment(\"", "environment, \"", "Variable = \""}) {
      for (std::size_t at = text.find(read); at != std::string::npos; at = text.find(read, at + 1)) {
        const std::size_t start = at + read.size();
        const std::string name = text.substr(start, text.find('"', start) - start);
        EXPECT_TRUE(documented.contains(name)) << name << " is read in " << entry.path();
      }
    }
  }
}

// The completion menus' descriptions: the first clause, whole. A colon inside 4:3, a sentence's
// end and a remark in parentheses within the clause each cut one short before.
TEST(Completions, DescribeEachOptionByItsWholeFirstClause) {
  const std::string_view programs[] = {"dotsphere"};
  const std::string fish = CompletionScript(Shell::Fish, programs);
  const std::string zsh = CompletionScript(Shell::Zsh, programs);
  const std::pair<const char*, const char*> cases[] = {
      {"record-size", "the size of a recording at the original 4:3 shape, black bars filling a size that is not 4:3"},
      {"loop",
       "after the last frame start again, with a new seed from the clock or the same run with --seed, until q, Esc, "
       "closing the window, Ctrl-C or a signal ends it"},
      {"window-id", "draw into the existing X window ID instead of opening one, as a screensaver does"},
      {"frames", "also write every frame as DIR/frame-000.png ... frame-399.png"},
      {"display", "where the picture is shown"},
  };
  for (const auto& [option, description] : cases) {
    // The completions are this build's: Windows has no X window to draw into.
    if (!platform::Has(FindOption("--" + std::string(option))->systems, platform::ThisSystem)) continue;
    const std::size_t line = fish.find("-l " + std::string(option) + " ");
    ASSERT_NE(line, std::string::npos) << option;
    const std::string fishLine = fish.substr(line, fish.find('\n', line) - line);
    EXPECT_TRUE(fishLine.ends_with(" -d '" + std::string(description) + "'")) << fishLine;
    const std::string zshDescription = "[" + std::string(description) + "]";
    EXPECT_TRUE(zsh.find("'--" + std::string(option) + "=" + zshDescription) != std::string::npos ||
                zsh.find("'--" + std::string(option) + zshDescription) != std::string::npos)
        << option;
  }
}

}  // namespace
}  // namespace dotsphere::app
