#include "app/options.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/option_table.hpp"
#include "app/reference.hpp"
#include "host/monitors.hpp"
#include "host/output/output_file.hpp"
#include "host/recorders/frame_writer.hpp"
#include "host/viewer_keys.hpp"
#include "platform/exit_status.hpp"
#include "platform/pacer.hpp"
#include "scene/animation.hpp"
#include "system/signals.hpp"

namespace dotsphere::app {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The monitor that draws into another program's window.
constexpr std::string_view WindowMonitor = "window";

std::string MonitorNames() {
  std::string names(host::AutoMonitor);
  for (const host::MonitorChoice& choice : host::MonitorChoices()) {
    if (!names.empty()) names += ", ";
    names += choice.name;
  }
  return names;
}

namespace fs = std::filesystem;

// The program's text is UTF-8: a path made from char8_t is read as UTF-8 everywhere, one made
// from char only where that is the system's narrow encoding (not on Windows).
fs::path PathOf(std::string_view text) {
  std::u8string bytes(text.size(), u8'\0');
  std::copy(text.begin(), text.end(), bytes.begin());
  return fs::path(bytes);
}

// The absolute path with every symbolic link followed, as far as it exists; the rest as it stands.
fs::path Resolve(const fs::path& path, int depth = 0) {
  constexpr int MostLinksFollowed = 40;
  std::error_code error;
  fs::path resolved;
  for (const fs::path& part : fs::absolute(path, error)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      resolved = resolved.parent_path();
      continue;
    }
    fs::path next = resolved.empty() ? part : resolved / part;
    const fs::path followed = host::FollowLinks(next);
    if (followed != next && depth < MostLinksFollowed) next = Resolve(followed, depth + 1);
    resolved = next;
  }
  return resolved;
}

// Whether writing `file` would write one of the frames that go to `folder`.
bool IsOneOfTheFrames(const fs::path& file, const fs::path& folder) {
  const fs::path resolved = Resolve(file);
  bool frameName = false;
  for (int i = 0; i < AnimationFrames && !frameName; ++i)
    frameName = resolved.filename() == host::FrameWriter::FrameName(i);
  return frameName && resolved.parent_path() == Resolve(folder);
}

}  // namespace

std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  if (text.empty() || error != std::errc{} || stop != end || text[0] == '-' || text[0] == '+') return std::nullopt;
  return value;
}

std::optional<std::uint32_t> ParseWindowId(std::string_view text) {
  const std::optional<std::uint32_t> id = ParseSeed(text);
  if (!id || *id == 0) return std::nullopt;
  return id;
}

std::optional<double> ParseRate(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? "" : text.substr(point + 1);
  const auto allDigits = [](std::string_view part) {
    for (char c : part)
      if (!IsDigit(c)) return false;
    return true;
  };
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!allDigits(whole) || !allDigits(fraction)) return std::nullopt;
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ParseScale(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || !IsDigit(text[0]) || error != std::errc{} || stop != end || value < 1 || value > MaxScale)
    return std::nullopt;
  return value;
}

std::optional<host::VideoSize> ParseVideoSize(std::string_view text) {
  const std::size_t cross = text.find('x');
  if (cross == std::string_view::npos) return std::nullopt;
  const auto side = [](std::string_view digits) -> std::optional<int> {
    int value = 0;
    const char* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (digits.empty() || !IsDigit(digits[0]) || error != std::errc{} || stop != end) return std::nullopt;
    if (value < MinVideoSide || value > MaxVideoSide || value % 2 != 0) return std::nullopt;
    return value;
  };
  const std::optional<int> width = side(text.substr(0, cross));
  const std::optional<int> height = side(text.substr(cross + 1));
  if (!width || !height || long{*width} * *height > host::MostRecordedPixels) return std::nullopt;
  return host::VideoSize{*width, *height};
}

namespace {

void SetHelp(Options& options, std::string_view) { options.help = true; }
void SetVersion(Options& options, std::string_view) { options.version = true; }

void SetDisplay(Options& options, std::string_view text) {
  if (!host::IsMonitorName(text))
    throw UsageError("unknown display '" + std::string(text) + "': choose " + MonitorNames());
  options.monitor = text;
}

void SetRate(Options& options, std::string_view text) {
  options.rate = ParseRate(text);
  options.exactRate = host::ParseDecimalFraction(text);
  if (!options.rate || !options.exactRate ||
      (*options.rate != 0.0 && (*options.rate < SlowestRate || *options.rate > FastestRate)))
    throw UsageError("invalid --rate '" + std::string(text) + "': expected frames a second from " +
                     platform::RateRange() + " as a decimal number such as 70.086, or 0 for unpaced");
}

void SetSeed(Options& options, std::string_view text) {
  options.seed = ParseSeed(text);
  if (!options.seed)
    throw UsageError("invalid --seed '" + std::string(text) +
                     "': expected a whole number from 0 to 4294967295, decimal or 0x-hexadecimal");
}

void SetFrames(Options& options, std::string_view text) {
  if (text.empty()) throw UsageError("--frames needs a folder name");
  options.framesFolder = PathOf(text);
}

void SetRecord(Options& options, std::string_view text) {
  if (text.empty()) throw UsageError("--record needs a file name");
  const std::filesystem::path file = PathOf(text);
  const host::RecorderChoice* recorder = host::FindRecorder(file);
  const std::string choose = "choose " + host::RecorderExtensions(true);
  const std::string missing = host::RecorderExtensions(false);
  const std::string lacking = missing.empty() ? "" : " (this build has no " + missing + ": FFmpeg was missing)";
  if (recorder == nullptr) {
    const std::string extension = file.extension().string();
    throw UsageError("cannot record '" + std::string(text) +
                     "': " + (extension.empty() ? "no extension to tell the format" : "unknown format " + extension) +
                     "; " + choose + lacking);
  }
  if (recorder->make == nullptr)
    throw UsageError("cannot record '" + std::string(text) + "': this build has no " +
                     std::string(recorder->extension) + " recording (FFmpeg was missing); " + choose);
  options.recordFile = file;
  options.recorder = recorder;
}

void SetRecordSize(Options& options, std::string_view text) {
  options.recordSize = ParseVideoSize(text);
  if (!options.recordSize)
    throw UsageError("invalid --record-size '" + std::string(text) +
                     "': expected WIDTHxHEIGHT such as 1920x1080, even numbers from " + std::to_string(MinVideoSide) +
                     " to " + std::to_string(MaxVideoSide) + ", at most " +
                     std::to_string(host::LargestRecordingArea.width) + "x" +
                     std::to_string(host::LargestRecordingArea.height) + " pixels in all");
}

// "a, b or c".
std::string OneOf(const std::vector<std::string>& names) {
  std::string text;
  for (std::size_t i = 0; i < names.size(); ++i)
    text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
  return text;
}

// The formats scaled so, "FILE.mp4 or FILE.webm"; with none given, every format scaled at all.
std::string ScaledFormats(std::optional<host::RecordScaling> scaling = std::nullopt) {
  std::vector<std::string> names;
  for (const host::RecorderChoice& choice : host::RecorderChoices())
    if (choice.make != nullptr && (scaling ? choice.scaling == *scaling : choice.scaling != host::RecordScaling::None))
      names.push_back("FILE" + std::string(choice.extension));
  return OneOf(names);
}

void SetScale(Options& options, std::string_view text) {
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

constexpr std::array AspectNames{AspectName{"4:3", host::Aspect::Original}, AspectName{"square", host::Aspect::Square}};

std::vector<std::string> AspectChoices() {
  std::vector<std::string> names;
  names.reserve(AspectNames.size());
  for (const AspectName& entry : AspectNames) names.emplace_back(entry.name);
  return names;
}

void SetAspect(Options& options, std::string_view text) {
  for (const AspectName& entry : AspectNames) {
    if (entry.name != text) continue;
    options.monitorOptions.aspect = entry.aspect;
    return;
  }
  throw UsageError("unknown aspect '" + std::string(text) + "': choose " + OneOf(AspectChoices()));
}

void SetFullscreen(Options& options, std::string_view) { options.monitorOptions.fullscreen = true; }

void SetLoop(Options& options, std::string_view) { options.loop = true; }

void SetWindowId(Options& options, std::string_view text) {
  options.monitorOptions.foreignWindow = ParseWindowId(text);
  if (!options.monitorOptions.foreignWindow)
    throw UsageError("invalid --window-id '" + std::string(text) +
                     "': expected an X window's id from 1 to 4294967295, decimal or 0x-hexadecimal");
}

void SetRoot(Options& options, std::string_view) { options.root = true; }

void SetTerminalGraphics(Options& options, std::string_view text) {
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
  std::vector<std::string> names{std::string(host::AutoMonitor)};
  for (const host::MonitorChoice& choice : host::MonitorChoices()) names.emplace_back(choice.name);
  return names;
}

void SetScreenshotDir(Options& options, std::string_view text) {
  if (text.empty()) throw UsageError("--screenshot-dir needs a folder name");
  options.monitorOptions.screenshotFolder = PathOf(text);
}

std::string MonitorList() {
  std::string lines;
  for (const host::MonitorChoice& choice : host::MonitorChoices())
    lines += std::string(choice.name) + ": " + std::string(choice.description) + "\n";
  return lines;
}

std::string RecorderList() {
  std::string lines;
  for (const host::RecorderChoice& choice : host::RecorderChoices())
    if (choice.make != nullptr) lines += std::string(choice.extension) + ": " + std::string(choice.description) + "\n";
  return lines;
}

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
              "until q, Esc, closing the window, Ctrl-C (at the end of that run) or a signal ends it; for a display "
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

constexpr std::size_t HelpColumn = 22;
constexpr std::size_t HelpWidth = 80;

// `text` broken into lines of at most HelpWidth columns, each indented to `column`, the first
// one after `lead`.
std::string Wrap(std::string lead, std::string_view text, std::size_t column = HelpColumn) {
  std::string out;
  std::string line = std::move(lead);
  const auto flush = [&] {
    line.erase(line.find_last_not_of(' ') + 1);
    out += line + "\n";
    line.assign(column, ' ');
  };
  if (!line.empty() && line.size() >= column) flush();
  line.resize(column, ' ');
  bool lineEmpty = true;
  while (!text.empty()) {
    const std::size_t end = text.find(' ');
    const std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (!lineEmpty && line.size() + 1 + word.size() > HelpWidth) {
      flush();
      lineEmpty = true;
    }
    if (!lineEmpty) line += ' ';
    line += word;
    lineEmpty = false;
  }
  out += line + "\n";
  return out;
}

std::string DescribeOptions(OptionGroup group, platform::System system) {
  std::string out;
  for (const OptionRow& option : OptionTable(system)) {
    if (option.group != group) continue;
    std::string lead = "  " + std::string(option.name);
    if (!option.shortName.empty()) lead = "  " + std::string(option.shortName) + ", " + std::string(option.name);
    if (!option.valueName.empty()) lead += " " + std::string(option.valueName);
    lead += "  ";
    out += Wrap(lead, option.help);
    if (option.moreHelp != nullptr) {
      const std::string more = option.moreHelp();
      for (std::size_t start = 0; start < more.size();) {
        const std::size_t end = more.find('\n', start);
        out += Wrap("", std::string_view(more).substr(start, end - start));
        start = end == std::string::npos ? more.size() : end + 1;
      }
    }
  }
  return out;
}

std::string KeyNames(const host::KeyBinding& binding) {
  std::string names;
  for (const host::KeyPress& press : binding.presses)
    names += (names.empty() ? "" : ", ") + std::string(host::KeyName(press.key));
  return names;
}

std::string DescribeKeys(bool terminal) {
  std::string out;
  for (const host::KeyBinding& binding : host::KeyTable()) {
    if (!host::Within(binding.places, host::KeyPlace::Window)) continue;
    if (host::Within(binding.places, host::KeyPlace::Terminal) == terminal)
      out += Wrap("  " + KeyNames(binding) + "  ", binding.meaning);
  }
  return out;
}

// The keys, those of every watched monitor first; only the pacing changes with them.
std::string KeysHelp() {
  const std::string both = DescribeKeys(true);
  std::string out;
  if (!both.empty()) out += "Keys in the window and the terminal display:\n" + both;
  out += "Keys in the window" + std::string(both.empty() ? ":\n" : " only:\n") + DescribeKeys(false);
  return out +
         "Pausing, stepping and another rate change only the pacing: every frame is still\n"
         "made, and recorded, as in an unpaced run.\n";
}

// The keys that end a run at once, where the system has them.
std::string EndingKeysHelp() {
  std::string out;
  for (const platform::EndingSignal& ending : platform::EndingSignals())
    if (!ending.key.empty())
      out +=
          Wrap("",
               std::string(ending.key) + " in the terminal (" + std::string(ending.name) +
                   ") ends the run at once, with status " + std::to_string(platform::ExitOnSignal(ending.number)) + ".",
               0);
  return out;
}

std::string DescribeEnvironment(platform::System system) {
  std::string out;
  for (const EnvironmentVariable& variable : EnvironmentTable(system))
    out += Wrap("  " + std::string(variable.name) + "  ", variable.meaning);
  return out;
}

std::string DescribeExitStatuses() {
  constexpr std::size_t StatusColumn = 7;
  std::string out;
  for (const ExitStatus& status : ExitStatusTable())
    out += Wrap("  " + std::to_string(status.status) + " ", status.meaning, StatusColumn);
  return out;
}

}  // namespace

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

const OptionRow* FindOption(std::string_view name) {
  for (const OptionRow& option : Table)
    if (option.name == name || (!option.shortName.empty() && option.shortName == name)) return &option;
  return nullptr;
}

Options ParseOptions(std::span<const char* const> arguments, platform::System system) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    // Everything after "--" is an operand, and the program takes none.
    if (argument == "--") {
      if (i + 1 < arguments.size()) throw UsageError("unexpected argument '" + std::string(arguments[i + 1]) + "'");
      break;
    }
    std::optional<std::string_view> attached;
    if (argument.starts_with("--")) {
      if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
        attached = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
      }
    }
    const OptionRow* option = FindOption(argument);
    if (option == nullptr) {
      if (argument.starts_with("-")) throw UsageError("unknown option '" + std::string(arguments[i]) + "'");
      throw UsageError("unexpected argument '" + std::string(argument) + "'");
    }
    if (!platform::Has(option->systems, system))
      throw UsageError(std::string(argument) + " is not available on " + std::string(platform::SystemName(system)));
    std::string_view value;
    if (option->valueName.empty()) {
      if (attached) throw UsageError(std::string(argument) + " takes no value");
    } else if (attached) {
      value = *attached;
    } else {
      if (i + 1 >= arguments.size()) throw UsageError(std::string(argument) + " needs a value");
      value = arguments[++i];
    }
    option->apply(options, value);
    // As GNU tools do: once --help or --version is seen, the rest of the line is not read.
    if (options.help || options.version) return options;
  }
  if (options.recordFile && options.framesFolder && IsOneOfTheFrames(*options.recordFile, *options.framesFolder))
    throw UsageError("--record " + options.recordFile->string() + " would overwrite one of the frames in --frames " +
                     options.framesFolder->string());
  // Another program's window is drawn into by the window monitor alone, until that program
  // ends the run.
  const char* intoWindow = options.monitorOptions.foreignWindow ? "--window-id" : options.root ? "--root" : nullptr;
  if (intoWindow != nullptr && !host::IsMonitorName(WindowMonitor))
    throw UsageError(std::string(intoWindow) + " needs the window display, which this build does not have");
  if (intoWindow != nullptr && options.monitor == host::AutoMonitor) options.monitor = WindowMonitor;
  if (intoWindow != nullptr && options.monitor != WindowMonitor)
    throw UsageError(std::string(intoWindow) + " draws into an X window, not with --display " + options.monitor);
  // A run without end cannot be kept whole, nor shown to nobody.
  const char* endless = options.loop ? "--loop" : intoWindow;
  if (endless != nullptr && (options.recordFile || options.framesFolder)) {
    const char* keeper = options.recordFile ? "--record" : "--frames";
    throw UsageError(std::string(endless) + " runs without end: " + keeper + " keeps a single run, so leave out " +
                     (options.loop ? "--loop" : keeper));
  }
  if (options.loop && options.monitor == "none") throw UsageError("--loop needs a display that someone watches");
  if (intoWindow != nullptr) options.loop = true;
  if (options.recordSize && (options.recorder == nullptr || options.recorder->scaling == host::RecordScaling::None))
    throw UsageError("--record-size is for recordings to " + ScaledFormats());
  // Repeating whole pixels cannot make a frame smaller without dropping dots.
  constexpr host::VideoSize Smallest = host::SmallestRepeatedSize;
  if (options.recordSize && options.recorder->scaling == host::RecordScaling::RepeatPixels &&
      (options.recordSize->width < Smallest.width || options.recordSize->height < Smallest.height))
    throw UsageError("--record-size for " + ScaledFormats(host::RecordScaling::RepeatPixels) + " is at least " +
                     std::to_string(Smallest.width) + "x" + std::to_string(Smallest.height) +
                     ", so that every pixel is kept");
  return options;
}

std::string UsageText() {
  constexpr platform::System system = platform::ThisSystem;
  return "Usage: " + std::string(ProgramName()) +
         " [OPTION]...\n"
         "201 dots on a turning sphere, drawn into a 320x200, 256-colour frame buffer for\n"
         "400 frames, exactly as the original VGA program computed them.\n"
         "\n"
         "Options:\n" +
         DescribeOptions(OptionGroup::General, system) +
         "\n"
         "Window options (accepted with any display, used by the window):\n" +
         DescribeOptions(OptionGroup::Window, system) + "\n" + KeysHelp() +
         "\n"
         "Ctrl-C does not cut the animation short: it goes on at its pace to its last\n"
         "frame, then prints ^C and exits with status 255. Closing the window counts as\n"
         "Ctrl-C, but the frames still to come are made at once, unpaced.\n" +
         EndingKeysHelp() +
         "\n"
         "Environment:\n" +
         DescribeEnvironment(system) +
         "\n"
         "Exit status:\n" +
         DescribeExitStatuses() + "\n" + ReportProblemsTo() + "\nwith what '" + std::string(ProgramName()) +
         " --version' says.\n";
}

}  // namespace dotsphere::app
