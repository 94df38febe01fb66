/*
 * Holds the command line's options as one array of rows, each tying names and help text to a
 * function that stores the option's value. FindOption looks a name up; the row's apply function
 * then writes into the Options it is given, or throws UsageError with a text for the user.
 * OptionTable gives the rows that a system's build has, for making lists of options. Further help
 * lines and the words for completion come from functions in the rows, called when they are needed.
 * The rows do not change once they are made.
 */
#include "app/option_table.hpp"

#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/paths.hpp"
#include "host/monitors.hpp"
#include "host/recorders/recorders.hpp"
#include "host/viewer_keys.hpp"
#include "platform/pacer.hpp"

namespace dotsphere::app {

namespace {

// The automatic choice comes first, then the other monitors, for the error text of SetDisplay.
std::string MonitorNames() {
  std::string names(host::AutoMonitor);
  for (const host::MonitorChoice& choice : host::MonitorChoices()) {
    if (!names.empty()) names += ", ";
    names += choice.name;
  }
  return names;
}

// These flags ignore the value but share the signature that the row's apply pointer needs. They
// only record the request; acting on it is left to the reader of Options.
void SetHelp(Options& options, std::string_view) { options.help = true; }
void SetVersion(Options& options, std::string_view) { options.version = true; }

void SetDisplay(Options& options, std::string_view text) {
  // Checked before storing, so a refused name leaves the earlier choice in place.
  if (!host::IsMonitorName(text))
    throw UsageError("unknown display '" + std::string(text) + "': choose " + MonitorNames());
  options.monitor = text;
}

void SetRate(Options& options, std::string_view text) {
  // The same text is parsed twice, and both results must exist. Zero skips the range test; other
  // rates must lie from SlowestRate to FastestRate, both ends included. The tests for a missing
  // result come first because the comparisons read the value.
  options.rate = ParseRate(text);
  options.exactRate = host::ParseDecimalFraction(text);
  if (!options.rate || !options.exactRate ||
      (*options.rate != 0.0 && (*options.rate < SlowestRate || *options.rate > FastestRate)))
    throw UsageError("invalid --rate '" + std::string(text) + "': expected frames a second from " +
                     platform::RateRange() + " as a decimal number such as 70.086, or 0 for unpaced");
}

void SetSeed(Options& options, std::string_view text) {
  // Stored before it is tested, so a caller that catches the error must not go on with these
  // options. What is tested is whether there is a value, so seed 0 is accepted.
  options.seed = ParseSeed(text);
  if (!options.seed)
    throw UsageError("invalid --seed '" + std::string(text) +
                     "': expected a whole number from 0 to 4294967295, decimal or 0x-hexadecimal");
}

void SetFrames(Options& options, std::string_view text) {
  // The folder is only noted here, not created.
  if (text.empty()) throw UsageError("--frames needs a folder name");
  options.framesFolder = PathOf(text);
}

void SetRecord(Options& options, std::string_view text) {
  if (text.empty()) throw UsageError("--record needs a file name");
  const std::filesystem::path file = PathOf(text);
  // Null means that no recorder matches the file; an entry whose make is null is a known format
  // that this build cannot write. The two cases get different errors below.
  const host::RecorderChoice* recorder = host::FindRecorder(file);
  const std::string choose = "choose " + host::RecorderExtensions(true);
  // The formats this build lacks; when there are none, the note made from them stays empty and the
  // error only lists what can be chosen.
  const std::string missing = host::RecorderExtensions(false);
  const std::string lacking = missing.empty() ? "" : " (this build has no " + missing + ": FFmpeg was missing)";
  if (recorder == nullptr) {
    // "run" is refused for having no extension, "run.xyz" for the unknown format .xyz.
    const std::string extension = file.extension().string();
    throw UsageError("cannot record '" + std::string(text) +
                     "': " + (extension.empty() ? "no extension to tell the format" : "unknown format " + extension) +
                     "; " + choose + lacking);
  }
  if (recorder->make == nullptr)
    throw UsageError("cannot record '" + std::string(text) + "': this build has no " +
                     std::string(recorder->extension) + " recording (FFmpeg was missing); " + choose);
  // Set only after both checks, so the file and the recorder belong together. The recorder is a
  // pointer to the host's entry, not a copy, so that entry has to outlive the options.
  options.recordFile = file;
  options.recorder = recorder;
}

void SetRecordSize(Options& options, std::string_view text) {
  // ParseVideoSize decides what is valid. The message takes its limits from the constants, but the
  // words about even numbers have to be kept in step with the parser by hand.
  options.recordSize = ParseVideoSize(text);
  if (!options.recordSize)
    throw UsageError("invalid --record-size '" + std::string(text) +
                     "': expected WIDTHxHEIGHT such as 1920x1080, even numbers from " + std::to_string(MinVideoSide) +
                     " to " + std::to_string(MaxVideoSide) + ", at most " +
                     std::to_string(host::LargestRecordingArea.width) + "x" +
                     std::to_string(host::LargestRecordingArea.height) + " pixels in all");
}

void SetScale(Options& options, std::string_view text) {
  // Held in a local until it is checked, so a refused value leaves the scale as it was.
  const std::optional<int> scale = ParseScale(text);
  if (!scale)
    throw UsageError("invalid --scale '" + std::string(text) + "': expected a whole number from 1 to " +
                     std::to_string(MaxScale));
  options.monitorOptions.scale = *scale;
}

struct AspectName {
  std::string_view name;
  host::Aspect aspect;
};

// SetAspect and AspectChoices both read this array, so a shape added here is parsed, named in the
// error and offered by completion. The help text in the table names the shapes separately.
constexpr std::array AspectNames{AspectName{"4:3", host::Aspect::Original}, AspectName{"square", host::Aspect::Square}};

std::vector<std::string> AspectChoices() {
  std::vector<std::string> names;
  names.reserve(AspectNames.size());
  for (const AspectName& entry : AspectNames) names.emplace_back(entry.name);
  return names;
}

void SetAspect(Options& options, std::string_view text) {
  for (const AspectName& entry : AspectNames) {
    // The match is exact, case included. For "wide" the loop runs out and the error ends in
    // "choose 4:3 or square".
    if (entry.name != text) continue;
    options.monitorOptions.aspect = entry.aspect;
    return;
  }
  throw UsageError("unknown aspect '" + std::string(text) + "': choose " + OneOf(AspectChoices()));
}

void SetFullscreen(Options& options, std::string_view) { options.monitorOptions.fullscreen = true; }

// Conflicts with --record or --frames are not looked for here: a setter sees only what has been
// stored so far, and the other option may still come.
void SetLoop(Options& options, std::string_view) { options.loop = true; }

void SetWindowId(Options& options, std::string_view text) {
  // A failed parse has already replaced an earlier id when the error is thrown.
  options.monitorOptions.foreignWindow = ParseWindowId(text);
  if (!options.monitorOptions.foreignWindow)
    throw UsageError("invalid --window-id '" + std::string(text) +
                     "': expected an X window's id from 1 to 4294967295, decimal or 0x-hexadecimal");
}

void SetRoot(Options& options, std::string_view) { options.root = true; }

void SetTerminalGraphics(Options& options, std::string_view text) {
  // The parser's empty result is the refusal. The host:: function called for the message returns
  // one text, while the function of the same name below returns separate words for completion.
  options.monitorOptions.terminalGraphics = host::ParseTerminalGraphics(text);
  if (!options.monitorOptions.terminalGraphics)
    throw UsageError("unknown terminal graphics '" + std::string(text) + "': choose " +
                     host::TerminalGraphicsChoices());
}

std::vector<std::string> TerminalGraphicsChoices() {
  std::vector<std::string> names;
  names.reserve(host::TerminalGraphicsNames().size());
  for (const host::TerminalGraphicsName& entry : host::TerminalGraphicsNames()) names.emplace_back(entry.name);
  return names;
}

std::vector<std::string> DisplayChoices() {
  // Added separately, ahead of the listed monitors, so that completion offers the automatic choice
  // too.
  std::vector<std::string> names{std::string(host::AutoMonitor)};
  for (const host::MonitorChoice& choice : host::MonitorChoices()) names.emplace_back(choice.name);
  return names;
}

void SetScreenshotDir(Options& options, std::string_view text) {
  if (text.empty()) throw UsageError("--screenshot-dir needs a folder name");
  options.monitorOptions.screenshotFolder = PathOf(text);
}

// Each monitor's line ends in a newline; the manual page splits the text there to make its
// bullets.
std::string MonitorList() {
  std::string lines;
  for (const host::MonitorChoice& choice : host::MonitorChoices())
    lines += std::string(choice.name) + ": " + std::string(choice.description) + "\n";
  return lines;
}

std::string RecorderList() {
  std::string lines;
  // Formats that this build cannot write are left out, so the list agrees with what SetRecord
  // accepts.
  for (const host::RecorderChoice& choice : host::RecorderChoices())
    if (choice.make != nullptr) lines += std::string(choice.extension) + ": " + std::string(choice.description) + "\n";
  return lines;
}

// OptionTable keeps the order of these rows, so it is also the order in the manual page and the
// completions. Fields are set by position: a row that names its systems must first fill moreHelp
// and choices, as --window-id does with nullptr, while a shorter row gets null for both and every
// system. RateRange and KeyNamesOf run during static initialisation, so they must not rely on
// objects that other source files initialise at run time.
const std::array Table{
    OptionRow{"--display", "", "NAME", OptionGroup::General,
              "where the picture is shown (default: auto, the first of these that works here):", SetDisplay,
              MonitorList, DisplayChoices},
    OptionRow{"--rate", "", "HZ", OptionGroup::General,
              "frames shown a second, a decimal number from " + platform::RateRange() +
                  "; 0 runs unpaced (default: 70.086, the original refresh, for displays that people watch; 0 "
                  "for none)",
              SetRate},
    OptionRow{"--seed", "", "N", OptionGroup::General,
              "place the dots from seed N (0 to 4294967295, decimal or 0x-hexadecimal) instead of from the time "
              "of day; the same seed gives the same frames",
              SetSeed},
    OptionRow{"--frames", "", "DIR", OptionGroup::General,
              "also write every frame as DIR/frame-000.png ... frame-399.png (indexed PNG, default VGA palette); "
              "DIR is created if missing",
              SetFrames},
    OptionRow{"--record", "", "FILE", OptionGroup::General,
              "also record the animation, at the run's rate (70.086 Hz when unpaced), in the format that FILE's "
              "extension names; its metadata names the seed and version:",
              SetRecord, RecorderList},
    OptionRow{"--record-size", "", "WxH", OptionGroup::General,
              "the size of a recording at the original 4:3 shape, black bars filling a size that is not 4:3. "
              ".mp4 and .webm: default 1600x1200, each pixel 5 wide and 6 tall, scaled as the window is; .gif and "
              ".png: default 320x200 as the frame buffer is, or at least 320x240 with each pixel repeated in "
              "whole rows and columns, the palette kept. At most 4096x2304 pixels in all",
              SetRecordSize},
    OptionRow{"--aspect", "", "SHAPE", OptionGroup::General,
              "the picture's shape in the window and the terminal: 4:3, the original monitor's (default), or "
              "square pixels",
              SetAspect, nullptr, AspectChoices},
    OptionRow{"--terminal-graphics", "", "MODE", OptionGroup::General,
              "how the terminal display draws: auto (the default: asks the terminal, and draws in braille inside "
              "tmux or screen or when it does not answer), kitty or sixel images, or braille characters",
              SetTerminalGraphics, nullptr, TerminalGraphicsChoices},
    OptionRow{"--loop", "", "", OptionGroup::General,
              "after the last frame start again, with a new seed from the clock or the same run with --seed, "
              "until " +
                  host::KeyNamesOf(host::ViewerAction::Quit, host::KeyPlace::Window) +
                  ", closing the window, Ctrl-C (at the end of that run) or a signal ends it; for a display "
                  "that someone watches, and not with --record or --frames, which keep one run",
              SetLoop},
    OptionRow{"--window-id", "", "ID", OptionGroup::General,
              "draw into the existing X window ID (decimal or 0x-hexadecimal) instead of opening one, as a "
              "screensaver does: the picture at its shape, centred on black, following the window's size, which "
              "is left as its owner made it. It loops as --loop does, answers no key, and ends on a signal "
              "(SIGTERM: at once and silently, status 143). Without it, the window display draws this way into the "
              "window that XSCREENSAVER_WINDOW names, where that is set",
              SetWindowId, nullptr, nullptr, platform::Systems::Posix},
    OptionRow{"--root", "-root", "", OptionGroup::General,
              "as --window-id, into the window that XSCREENSAVER_WINDOW names, or else into the whole screen (its "
              "root window): what screensaver daemons ask of their modules",
              SetRoot, nullptr, nullptr, platform::Systems::Posix},
    OptionRow{"--help", "-h", "", OptionGroup::General, "show this help and exit", SetHelp},
    OptionRow{"--version", "-V", "", OptionGroup::General, "show the version and exit", SetVersion},
    OptionRow{"--scale", "", "N", OptionGroup::Window,
              "start N times 320 pixels wide, 1 to 16, or the largest that fits the desktop (default: 3)", SetScale},
    OptionRow{"--fullscreen", "", "", OptionGroup::Window, "start in fullscreen; F11 or Alt+Enter toggles it",
              SetFullscreen},
    OptionRow{"--screenshot-dir", "", "DIR", OptionGroup::Window,
              "where F12 or Ctrl+F5 saves the frame on screen, as DIR/dotsphere-SEED-frame-NNN.png (indexed PNG, "
              "as --frames writes it); DIR is created if missing (default: the current folder)",
              SetScreenshotDir},
};

}  // namespace

// The first name is tested for before the last, so a single name stands alone: {a} gives "a", {a,
// b} gives "a or b", {a, b, c} gives "a, b or c", and an empty list gives an empty text.
std::string OneOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

// The first call copies the rows for all three systems, once even with several threads, and the
// spans returned stay valid until the program ends. Being copies, these rows have other addresses
// than the ones FindOption returns, so compare names and not pointers. A system other than Windows
// and Web gets the POSIX rows.
std::span<const OptionRow> OptionTable(platform::System system) {
  static const auto rowsOf = [](platform::System of) {
    std::vector<OptionRow> rows;
    std::copy_if(Table.begin(), Table.end(), std::back_inserter(rows),
                 [of](const OptionRow& row) { return platform::Has(row.systems, of); });
    return rows;
  };
  static const std::vector<OptionRow> posix = rowsOf(platform::System::Posix);
  static const std::vector<OptionRow> windows = rowsOf(platform::System::Windows);
  static const std::vector<OptionRow> web = rowsOf(platform::System::Web);
  return system == platform::System::Windows ? windows : system == platform::System::Web ? web : posix;
}

// Searches the whole table, so a caller that cares about the system has to look at the row's
// systems itself. The name must match in full, with no value attached: "--seed=5" finds nothing.
const OptionRow* FindOption(std::string_view name) {
  // Empty short names are not compared; otherwise an empty argument would match the first row that
  // has none.
  for (const OptionRow& option : Table)
    if (option.name == name || (!option.shortName.empty() && option.shortName == name)) return &option;
  return nullptr;
}

}  // namespace dotsphere::app
