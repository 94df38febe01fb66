/*
 * Checks the reading of the command line, from the parsers of single values up to whole lines of
 * arguments, and then holds the option and exit status tables against the help text and the
 * README. Parse wraps ParseOptions with a system that defaults to the build's own, so that rules
 * for POSIX or Windows can be tested on either. Refused command lines are rows of BadCommandLine,
 * run through one parameterized test that compares the whole message. The README is read from the
 * source tree while the tests run, and macros pick the cases that depend on a window or on FFmpeg.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/cli.hpp"
#include "app/option_table.hpp"
#include "app/options.hpp"

// Builds without SDL2 have no window monitor to name.
#if defined(DOTSPHERE_HAVE_WINDOW)
#define WindowChoice "window, "
#else
// Empty rather than undefined, so that the message below joins up either way: "choose auto,
// window, terminal, none" with a window and "choose auto, terminal, none" without. It has to be a
// macro, since only adjacent literals are joined by the compiler.
#define WindowChoice ""
#endif
constexpr const char* UnknownDisplay = "unknown display 'vga': choose auto, " WindowChoice "terminal, none";
#include "app/reference.hpp"
#include "app/usage.hpp"
#include "host/output/escape_controls.hpp"
#include "platform/pacer.hpp"
#include "platform/platform.hpp"

namespace dotsphere::app {
namespace {

TEST(ParseSeed, AcceptsDecimalAndHexadecimalOverTheWholeRange) {
  // 4294967295 is the largest 32-bit number, in both notations. Leading zeros and either case of
  // the x and the digits are taken.
  const std::vector<std::pair<const char*, std::uint32_t>> good{{"0", 0},
                                                                {"42", 42},
                                                                {"4294967295", 4294967295u},
                                                                {"0x0", 0},
                                                                {"0xFFFFFFFF", 4294967295u},
                                                                {"0X6e9824a7", 0x6E9824A7u},
                                                                {"007", 7}};
  for (const auto& [text, value] : good) EXPECT_EQ(ParseSeed(text), value) << text;
  // 4294967296 and 0x100000000 are both one past the range and must be refused, not wrapped to 0.
  // The signs, blanks and trailing characters show that the whole text has to be the number.
  for (const char* text : {"", "4294967296", "-1", "+1", "0x", "0x100000000", "12a", " 1", "1 ", "1.0", "x10"})
    EXPECT_FALSE(ParseSeed(text)) << text;
}

TEST(ParseRate, AcceptsPlainDecimalNumbers) {
  // Digits may be missing on one side of the point, as in ".5" and "60.", but not on both: "." is
  // refused below.
  const std::vector<std::pair<const char*, double>> good{{"0", 0.0},   {"70", 70.0}, {"70.086", 70.086},
                                                         {"0.5", 0.5}, {".5", 0.5},  {"60.", 60.0}};
  for (const auto& [text, value] : good) EXPECT_EQ(ParseRate(text), value) << text;
  // "1e3", "inf" and "nan" are numbers to strtod, but not here.
  for (const char* text : {"", ".", "-1", "+5", "1e3", "inf", "nan", "70hz", "1.2.3", " 70"})
    EXPECT_FALSE(ParseRate(text)) << text;
}

// The range is ParseOptions' rule, not ParseRate's: 0 stands apart as unpaced, and other rates
// must lie from 0.1 to 10000, both ends included.
TEST(ParseOptions, TakesZeroOrASaneRate) {
  for (const char* text : {"0", "0.0", "0.1", "70.086", "10000", "10000.0"})
    EXPECT_NO_THROW(ParseOptions(std::vector<const char*>{"--rate", text})) << text;
  // 0.09 and 10000.001 fall just outside the bounds. The two with an exponent already fail as
  // numbers, since ParseRate takes no exponent.
  for (const char* text : {"0.000000001", "0.09", "10000.001", "1e-20", "1e12", "107374165000"})
    EXPECT_THROW(ParseOptions(std::vector<const char*>{"--rate", text}), UsageError) << text;
}

TEST(EscapeControls, KeepsTextAndUtf8AndShowsControlsAndStrayBytes) {
  // The third input is given its length, 6, because it starts with a null character that would
  // otherwise end it at once. Literals are split after some hex escapes because a following "e" or
  // "3" would be read as one more hex digit.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"plain 'text' \\ path/x.gif", "plain 'text' \\ path/x.gif"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {std::string("\0\x1b[2J\x7f", 6), "\\x00\\x1b[2J\\x7f"},
      {"gr\xc3\xbc\xc3\x9f"
       "e \xe2\xa0\x81 \xf0\x9f\x98\x80",
       "gr\xc3\xbc\xc3\x9f"
       "e \xe2\xa0\x81 \xf0\x9f\x98\x80"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b"
       "31m"},                                                   // C1 control sequence introducer
      {"\x9b\xff\xc3", "\\x9b\\xff\\xc3"},                       // not UTF-8
      {"\xed\xa0\x80 \xc0\xaf", "\\xed\\xa0\\x80 \\xc0\\xaf"}};  // a surrogate, an overlong slash
  for (const auto& [text, shown] : cases) EXPECT_EQ(host::EscapeControls(text), shown) << shown;
}

TEST(ParseScale, AcceptsWholeFactorsFromOneToSixteen) {
  EXPECT_EQ(ParseScale("1"), 1);
  EXPECT_EQ(ParseScale("16"), 16);
  // 0 and 17 are the nearest numbers outside the range; a sign, a fraction or a trailing letter is
  // refused rather than skipped.
  for (const char* text : {"", "0", "17", "-2", "+2", "2.5", "3x"}) EXPECT_FALSE(ParseScale(text)) << text;
}

TEST(ParseVideoSize, AcceptsEvenWidthsAndHeights) {
  EXPECT_EQ(ParseVideoSize("1920x1080"), (host::VideoSize{1920, 1080}));
  // The smallest width taken here beside the greatest height.
  EXPECT_EQ(ParseVideoSize("16x8192"), (host::VideoSize{16, 8192}));
  // The most pixels in all, in any shape.
  EXPECT_EQ(ParseVideoSize("4096x2304"), (host::VideoSize{4096, 2304}));
  // Both shapes come to 9437184 pixels, 4096 times 2304 and 8192 times 1152.
  EXPECT_EQ(ParseVideoSize("8192x1152"), (host::VideoSize{8192, 1152}));
  // Sizes fail for different reasons: 641x480 and 640x481 have an odd side, 14x14 is too small and
  // 8194x100 too wide. 4096x2306 has sides that would do, but its 9445376 pixels are too many. The
  // separator is a small x alone.
  for (const char* text : {"", "x", "640", "640x", "x480", "641x480", "640x481", "14x14", "8194x100", "640X480",
                           "640x480x2", "-640x480", " 640x480", "640x+480", "4096x2306", "2306x4096", "8192x8192"})
    EXPECT_FALSE(ParseVideoSize(text)) << text;
}

// Takes the arguments by value so that a test can write them as a braced list, without the
// program's name in front.
Options Parse(std::vector<const char*> arguments, platform::System system = platform::ThisSystem) {
  return ParseOptions(arguments, system);
}

TEST(ParseOptions, TheRecordingFormatFollowsTheExtension) {
#if !defined(DOTSPHERE_HAVE_FFMPEG)
  // GTEST_SKIP returns from the test, so the lines below are compiled in every build but run only
  // where FFmpeg is there.
  GTEST_SKIP() << "this build records no video: FFmpeg's libraries were not found";
#endif
  // The extension is kept in small letters, whatever the case it was typed in.
  EXPECT_EQ(Parse({"--record", "a.MP4"}).recorder->extension, ".mp4");
  // Only the last part of the path counts: the ".png" of the folder does not make this a picture.
  EXPECT_EQ(Parse({"--record", "dir.png/a.webm"}).recorder->extension, ".webm");
  // The rate is also kept as a fraction, 60/1 here, beside the floating-point one.
  EXPECT_EQ(Parse({"--record", "a.mkv", "--rate", "60"}).exactRate, (host::Rational{60, 1}));
  EXPECT_EQ(Parse({"--record=a.mp4", "--record-size=1920x1080"}).recordSize, (host::VideoSize{1920, 1080}));
  EXPECT_THROW(Parse({"--record", "a.mpg"}), UsageError);
  EXPECT_THROW(Parse({"--record", ".mp4"}), UsageError);  // a hidden file without an extension
  // A size that would do for an .mp4 is refused for an .mkv.
  EXPECT_THROW(Parse({"--record", "a.mkv", "--record-size", "640x480"}), UsageError);
}

TEST(ParseOptions, AGifOrApngIsEnlargedOnlyWhereEveryPixelIsKept) {
  // No skip here, unlike in the test above: these two formats are expected to work without FFmpeg.
  EXPECT_EQ(Parse({"--record", "a.gif", "--record-size", "320x240"}).recordSize, (host::VideoSize{320, 240}));
  EXPECT_EQ(Parse({"--record", "a.png", "--record-size", "1920x1080"}).recordSize, (host::VideoSize{1920, 1080}));
  // Each size falls short of 320x240 in one direction, by its 200 or 238 rows or its 318 columns;
  // a larger other side does not make up for it.
  for (const char* size : {"320x200", "318x480", "640x238"})
    EXPECT_THROW(Parse({"--record", "a.gif", "--record-size", size}), UsageError) << size;
}

TEST(ParseOptions, DefaultsChangeNothing) {
  const Options options = Parse({});
  EXPECT_EQ(options.monitor, "auto");
  EXPECT_EQ(options.monitorOptions.scale, 3);
  EXPECT_EQ(options.monitorOptions.aspect, host::Aspect::Original);
  EXPECT_FALSE(options.monitorOptions.fullscreen);
  // Rate and seed stay empty rather than 0, because 0 is a value a user can give to either:
  // unpaced, and a seed like others.
  EXPECT_FALSE(options.rate);
  EXPECT_FALSE(options.seed);
  EXPECT_FALSE(options.framesFolder);
  EXPECT_FALSE(options.help);
}

TEST(ParseOptions, TakesValuesSeparateOrAttached) {
  // Separate and attached values are mixed on one line, so that an option taking one argument too
  // many or too few would upset those after it.
  const Options options = Parse({"--seed", "0x10", "--rate=30", "--frames", "out", "--display=none", "--scale", "2",
                                 "--aspect=square", "--fullscreen"});
  EXPECT_EQ(options.monitorOptions.scale, 2);
  EXPECT_EQ(options.monitorOptions.aspect, host::Aspect::Square);
  EXPECT_TRUE(options.monitorOptions.fullscreen);
  // 0x10 is read as hexadecimal, 16.
  EXPECT_EQ(options.seed, 16u);
  EXPECT_EQ(options.rate, 30.0);
  EXPECT_EQ(options.framesFolder, std::filesystem::path("out"));
  EXPECT_EQ(options.monitor, "none");
}

// One refused command line and the exact message it must give. The system comes last with a
// default, so that a row names it only where the outcome depends on it.
struct BadCommandLine {
  std::vector<const char*> arguments;
  const char* message;
  platform::System system = platform::ThisSystem;
};

class ParseOptionsErrors : public testing::TestWithParam<BadCommandLine> {};

TEST_P(ParseOptionsErrors, NameTheProblem) {
  try {
    Parse(GetParam().arguments, GetParam().system);
    // Reached only when nothing was thrown. FAIL records the failure and returns, so the handler
    // below does not see it; an exception of another type passes the handler and is reported by
    // the test framework.
    FAIL() << "expected a usage error";
  } catch (const UsageError& error) {
    // Compares the characters; EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(error.what(), GetParam().message);
  }
}

// Some rows fix more than a wording. "--frames=" counts as a missing value, not as a folder with
// an empty name. The message about --loop is the same whether --loop comes before or after the
// option it clashes with. In the last row "--" turns "--help" into a plain argument, which is
// refused, so no help is asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParseOptionsErrors,
    testing::Values(BadCommandLine{{"--bogus"}, "unknown option '--bogus'"},
                    BadCommandLine{{"-x"}, "unknown option '-x'"},
                    BadCommandLine{{"extra"}, "unexpected argument 'extra'"},
                    BadCommandLine{{"--seed"}, "--seed needs a value"},
                    BadCommandLine{{"--seed", "4294967296"},
                                   "invalid --seed '4294967296': expected a whole number from 0 to 4294967295, "
                                   "decimal or 0x-hexadecimal"},
                    BadCommandLine{{"--rate=-1"},
                                   "invalid --rate '-1': expected frames a second from 0.1 to 10000 as a decimal "
                                   "number such as 70.086, or 0 for unpaced"},
                    BadCommandLine{{"--display", "vga"}, UnknownDisplay},
                    BadCommandLine{{"--scale", "0"}, "invalid --scale '0': expected a whole number from 1 to 16"},
                    BadCommandLine{{"--scale=17"}, "invalid --scale '17': expected a whole number from 1 to 16"},
                    BadCommandLine{{"--aspect", "wide"}, "unknown aspect 'wide': choose 4:3 or square"},
                    BadCommandLine{{"--fullscreen=no"}, "--fullscreen takes no value"},
                    BadCommandLine{{"--frames="}, "--frames needs a folder name"},
                    BadCommandLine{{"--help=yes"}, "--help takes no value"},
                    BadCommandLine{{"--loop", "--record", "a.gif"},
                                   "--loop runs without end: --record keeps a single run, so leave out --loop"},
                    BadCommandLine{{"--frames", "out", "--loop"},
                                   "--loop runs without end: --frames keeps a single run, so leave out --loop"},
                    BadCommandLine{{"--loop", "--display=none"}, "--loop needs a display that someone watches"},
                    BadCommandLine{{"--seed", "1", "--", "--help"}, "unexpected argument '--help'"}));

// Another program's window is drawn into by the window monitor alone, without end. X windows
// are the POSIX systems': Windows refuses the options that name them.
constexpr platform::System Posix = platform::System::Posix;
// A list of its own because a preprocessor condition may not stand inside a macro's arguments, as
// it would in INSTANTIATE_TEST_SUITE_P. The Windows rows are outside the condition and hold with
// or without a window. They also show that the system is checked before the value: "--root=x" is
// told that --root is not available, not that it takes no value.
const std::vector<BadCommandLine> IntoAWindowErrors {
#if defined(DOTSPHERE_HAVE_WINDOW)
  BadCommandLine{{"--window-id", "9", "--display", "terminal"},
                 "--window-id draws into an X window, not with --display terminal",
                 Posix},
      BadCommandLine{{"--display=none", "--root"}, "--root draws into an X window, not with --display none", Posix},
      BadCommandLine{{"--window-id", "9", "--frames", "out"},
                     "--window-id runs without end: --frames keeps a single run, so leave out --frames",
                     Posix},
      BadCommandLine{{"--root", "--loop", "--record", "a.gif"},
                     "--loop runs without end: --record keeps a single run, so leave out --loop",
                     Posix},
#else
  BadCommandLine{{"--window-id", "9"}, "--window-id needs the window display, which this build does not have", Posix},
#endif
      BadCommandLine{{"--window-id", "0x123"}, "--window-id is not available on Windows", platform::System::Windows},
      BadCommandLine{{"--seed", "1", "-root"}, "-root is not available on Windows", platform::System::Windows},
      BadCommandLine{{"--root=x"}, "--root is not available on Windows", platform::System::Windows},
};

// Runs the same test body over the second list; the first argument keeps the two sets' test names
// apart.
INSTANTIATE_TEST_SUITE_P(IntoAWindow, ParseOptionsErrors, testing::ValuesIn(IntoAWindowErrors));

TEST(ParseOptions, AWindowIdIsASeedsNumberButZero) {
#if defined(DOTSPHERE_HAVE_WINDOW)
  EXPECT_EQ(Parse({"--window-id", "0x2A00007"}, Posix).monitorOptions.foreignWindow, 0x2A00007u);
  EXPECT_EQ(Parse({"--window-id=4294967295"}, Posix).monitorOptions.foreignWindow, 4294967295u);
#else
  // The number is a good one, so the refusal has to be about the missing window.
  try {
    Parse({"--window-id", "0x2A00007"}, Posix);
    ADD_FAILURE() << "a build without a window took a window to draw into";
  } catch (const UsageError& error) {
    EXPECT_EQ(std::string(error.what()), "--window-id needs the window display, which this build does not have");
  }
#endif
  // Run in builds with and without a window: a bad id is reported as such before the lack of a
  // window is. 0 is refused although it is a good seed.
  for (const char* text : {"0", "0x0", "4294967296", "-5", "window", ""}) {
    try {
      Parse({"--window-id", text}, Posix);
      // Unlike FAIL, this does not return, so the remaining texts are still tried.
      ADD_FAILURE() << text << " was taken";
    } catch (const UsageError& error) {
      EXPECT_EQ(std::string(error.what()), "invalid --window-id '" + std::string(text) +
                                               "': expected an X window's id from 1 to 4294967295, decimal or "
                                               "0x-hexadecimal");
    }
  }
}

#if defined(DOTSPHERE_HAVE_WINDOW)
// Drawing into another program's window is the window monitor's, and loops as --loop does.
TEST(ParseOptions, AWindowToDrawIntoMeansTheWindowMonitorLooping) {
  // Only the first list names its type; the loop deduces the others' from it. The last case shows
  // that naming the window monitor is allowed, where terminal or none is refused.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{"--window-id", "7"}, {"--root"}, {"-root", "--display", "window"}}) {
    const Options options = Parse(arguments, Posix);
    EXPECT_EQ(options.monitor, "window") << arguments[0];
    EXPECT_TRUE(options.loop) << arguments[0];
  }
  EXPECT_TRUE(Parse({"--root"}, Posix).root);
  EXPECT_FALSE(Parse({"--root"}, Posix).monitorOptions.foreignWindow) << "the window is found when the run starts";
}
#endif

TEST(ParseOptions, HelpOrVersionStopsTheReadingAsGnuToolsDo) {
  EXPECT_TRUE(Parse({"--help", "--bogus"}).help);
  // "x" is no seed and "extra" no option, yet neither is reached.
  EXPECT_TRUE(Parse({"-V", "--seed", "x", "extra"}).version);
  EXPECT_FALSE(Parse({"--version", "--help"}).help) << "the first one wins";
  EXPECT_THROW(Parse({"--bogus", "--help"}), UsageError) << "what comes before is read";
}

TEST(ParseOptions, DoubleDashEndsTheOptions) {
  // A closing "--" with nothing after it is accepted and leaves the options before it in force.
  EXPECT_EQ(Parse({"--seed", "7", "--"}).seed, 7u);
  EXPECT_TRUE(Parse({"-V"}).version);
}

// The option names in the first column of the README's option table.
std::set<std::string> ReadmeOptions() {
  // If the README cannot be opened the loop does not run and the set stays empty, which makes the
  // comparison with the table fail.
  std::ifstream readme(DOTSPHERE_SOURCE_DIR "/README.md");
  std::set<std::string> names;
  std::string line;
  bool inTable = false;
  while (std::getline(readme, line)) {
    if (line.starts_with("| option |")) inTable = true;
    if (!inTable) continue;
    // The table ends at the first line that is not a row, so later tables are not read.
    if (!line.starts_with("|")) break;
    // The search starts at 1 to pass over the row's own leading bar.
    const std::string firstCell = line.substr(0, line.find('|', 1));
    // Each option is written as `--name` or `--name VALUE`.
    for (std::size_t tick = firstCell.find("`-"); tick != std::string::npos; tick = firstCell.find("`-", tick + 1)) {
      std::size_t end = tick + 1;
      // Stops at the blank before a value's name or at the closing tick. In "| `--seed N` |" the
      // tick is at 2 and the end at 9, which gives the 6 characters of "--seed". The cast is
      // needed because isalnum is undefined for negative values.
      while (end < firstCell.size() &&
             (std::isalnum(static_cast<unsigned char>(firstCell[end])) || firstCell[end] == '-'))
        ++end;
      names.insert(firstCell.substr(tick + 1, end - tick - 1));
    }
  }
  return names;
}

TEST(OptionTable, HelpAndReadmeListEveryOptionAndNoOther) {
  std::set<std::string> tableNames;
  const std::string help = UsageText();
  for (const OptionRow& option : OptionTable()) {
    tableNames.insert(std::string(option.name));
    // An option with a value must be followed by a blank in the help, so that "--record" is not
    // taken as listed because "--record-size" is.
    EXPECT_NE(help.find(std::string(option.name) + (option.valueName.empty() ? "" : " ")), std::string::npos)
        << option.name;
    if (!option.shortName.empty()) tableNames.insert(std::string(option.shortName));
  }
  // The README lists every build's options, and the POSIX builds have them all.
  std::set<std::string> everyName;
  std::set<std::string> readmeNames = ReadmeOptions();
  for (const OptionRow& option : OptionTable(platform::System::Posix)) {
    everyName.insert(std::string(option.name));
    // Short names are listed beside their long ones in the help; the README names the long ones.
    if (!option.shortName.empty()) {
      everyName.insert(std::string(option.shortName));
      readmeNames.insert(std::string(option.shortName));
    }
  }
  EXPECT_EQ(readmeNames, everyName);
  // This build's options must be among the POSIX ones. std::includes needs both ranges sorted, as
  // sets are.
  EXPECT_TRUE(std::includes(everyName.begin(), everyName.end(), tableNames.begin(), tableNames.end()));
}

// The README writes the range of rates by hand in several places: each must say what the
// pacer takes, so that a changed bound cannot leave one behind.
TEST(OptionTable, ReadmeGivesTheRangeOfRatesThePacerTakes) {
  std::ifstream readme(DOTSPHERE_SOURCE_DIR "/README.md");
  const std::regex range("[0-9][0-9.]* to [0-9][0-9.]*");
  int ranges = 0;
  std::string line;
  while (std::getline(readme, line)) {
    // A range is compared only when "rate" stands on the same line, which leaves the README free
    // to give ranges of other things elsewhere.
    if (line.find("rate") == std::string::npos) continue;
    for (auto match = std::sregex_iterator(line.begin(), line.end(), range); match != std::sregex_iterator(); ++match) {
      EXPECT_EQ(match->str(), platform::RateRange()) << line;
      ++ranges;
    }
  }
  // Without this count, a README that is missing or worded differently would pass with nothing
  // compared.
  EXPECT_GT(ranges, 0) << "no range of rates found in the README";
}

// What a build lacks is neither offered by its help nor taken: the Windows build has no X
// windows to draw into and reads none of the variables that name them.
TEST(OptionTable, HelpNamesNothingThisBuildLacks) {
  const std::string help = UsageText();
  for (const OptionRow& option : OptionTable(platform::System::Posix)) {
    // On a POSIX build this passes over each row, and the loop checks nothing.
    if (platform::Has(option.systems, platform::ThisSystem)) continue;
    EXPECT_EQ(help.find(std::string(option.name) + " "), std::string::npos) << option.name;
    // The name is copied into a string to get a null-terminated text; the copy lives until the
    // call has returned.
    EXPECT_THROW(Parse({std::string(option.name).c_str()}), UsageError) << option.name;
  }
  for (const EnvironmentVariable& variable : EnvironmentTable(platform::System::Posix)) {
    if (ReadHere(variable.name)) continue;
    EXPECT_EQ(help.find(variable.name), std::string::npos) << variable.name;
  }
  if (platform::ThisSystem == platform::System::Windows) {
    for (const char* posixOnly : {"--window-id", "XSCREENSAVER_WINDOW", "WAYLAND_DISPLAY", "SIGQUIT", "Ctrl-\\"})
      EXPECT_EQ(help.find(posixOnly), std::string::npos) << posixOnly;
    // The checks above look for what is absent and would pass on an empty help; this one asks for
    // text that has to be there.
    EXPECT_NE(help.find("its console was closed"), std::string::npos);
  }
}

// The statuses in the first column of the README's exit-status table.
std::set<int> ReadmeExitStatuses() {
  std::ifstream readme(DOTSPHERE_SOURCE_DIR "/README.md");
  std::set<int> statuses;
  std::string line;
  bool inSection = false;
  while (std::getline(readme, line)) {
    // Each "## " heading opens or closes the section; a "### " heading within it changes nothing.
    if (line.starts_with("## ")) inSection = line == "## Exit status";
    if (!inSection || !line.starts_with("|")) continue;
    const std::string firstCell = line.substr(1, line.find('|', 1) - 1);
    std::istringstream numbers(firstCell);  // "0", or "129, 143"
    // The header and the line under it have no digits and are passed over, as std::stoi would
    // throw on them. It skips the blank that follows a comma.
    for (std::string number; std::getline(numbers, number, ',');)
      if (number.find_first_of("0123456789") != std::string::npos) statuses.insert(std::stoi(number));
  }
  return statuses;
}

TEST(ExitStatusTable, HelpAndReadmeListEveryStatusAndNoOther) {
  std::set<int> tableStatuses;
  const std::string help = UsageText();
  for (const ExitStatus& row : ExitStatusTable()) {
    // insert tells in `second` whether the status was new.
    EXPECT_TRUE(tableStatuses.insert(row.status).second) << row.status << " is listed twice";
    // The line break and the blanks around the number tie it to the start of a row, so that 1 is
    // not found inside 129 or in a sentence.
    EXPECT_NE(help.find("\n  " + std::to_string(row.status) + " "), std::string::npos) << row.status;
  }
#if defined(_WIN32)
  // The README lists the statuses of every system; Windows ends a program in fewer ways.
  const std::set<int> readme = ReadmeExitStatuses();
  EXPECT_TRUE(std::includes(readme.begin(), readme.end(), tableStatuses.begin(), tableStatuses.end()));
#else
  EXPECT_EQ(ReadmeExitStatuses(), tableStatuses);
#endif
}

// The help writes the default rate out in words; it must be the rate the machine paces at.
TEST(OptionTable, HelpStatesTheOriginalRefreshRate) {
  char rate[16];
  // Rounded to three decimals, as the help has to write it.
  std::snprintf(rate, sizeof rate, "%.3f", platform::OriginalRefreshRate);
  EXPECT_NE(UsageText().find(std::string("default: ") + rate), std::string::npos) << rate;
}

TEST(OptionTable, HelpLinesFitEightyColumns) {
  std::istringstream help(UsageText());
  // size counts bytes, so a character outside ASCII would count for more than its one column.
  for (std::string line; std::getline(help, line);) EXPECT_LE(line.size(), 80u) << line;
}

}  // namespace
}  // namespace dotsphere::app
