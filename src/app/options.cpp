/*
 * Turns the command line into an Options in one pass from left to right, then checks how the
 * settings combine. Each argument is looked up in the option table, and the row found writes its
 * setting into the Options that the pass carries along. The checks need the finished set, and
 * their order matters: some fill in the monitor or the loop that drawing into another program's
 * window implies, and later ones rely on earlier ones having thrown. ParseOptions refuses with a
 * UsageError, while the parsers of single values answer nullopt.
 */
#include "app/options.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/option_table.hpp"
#include "app/paths.hpp"
#include "host/monitors.hpp"
#include "host/recorders/frame_writer.hpp"
#include "host/recorders/recorders.hpp"
#include "scene/animation.hpp"

namespace dotsphere::app {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

namespace fs = std::filesystem;

// Whether writing `file` would write one of the frames that go to `folder`.
bool IsOneOfTheFrames(const fs::path& file, const fs::path& folder) {
  // Links are followed for both paths before they are compared, so a recording named through a
  // symbolic link or another relative path is still recognised as a frame.
  const fs::path resolved = ResolveLinks(file);
  bool frameName = false;
  for (int i = 0; i < AnimationFrames && !frameName; ++i)
    frameName = resolved.filename() == host::FrameWriter::FrameName(i);
  return frameName && resolved.parent_path() == ResolveLinks(folder);
}

// The formats scaled so, "FILE.mp4 or FILE.webm"; with none given, every format scaled at all.
std::string ScaledFormats(std::optional<host::RecordScaling> scaling = std::nullopt) {
  // A choice whose make is null is left out, so the message does not suggest it.
  std::vector<std::string> names;
  for (const host::RecorderChoice& choice : host::RecorderChoices())
    if (choice.make != nullptr && (scaling ? choice.scaling == *scaling : choice.scaling != host::RecordScaling::None))
      names.push_back("FILE" + std::string(choice.extension));
  return OneOf(names);
}

}  // namespace

std::optional<std::uint32_t> ParseSeed(std::string_view text) {
  int base = 10;
  // from_chars does not take a 0x prefix itself, so it is cut off here. "0x10" gives 16; a bare
  // "0x" stays in base 10, where reading stops at the x and the text is refused.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text.remove_prefix(2);
  }
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value, base);
  // The whole text must be used up, so "12abc" fails on stop, and 4294967296 fails on error
  // because it does not fit in 32 bits.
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
  // strtod alone would also take signs, exponents, hexadecimal, "inf" and leading spaces, so both
  // parts are checked digit by digit first. A second point lands in the fraction and is refused
  // there.
  const auto allDigits = [](std::string_view part) {
    for (char c : part)
      if (!IsDigit(c)) return false;
    return true;
  };
  // One side of the point may be empty, so "70." and ".5" are rates, but "." alone is not.
  if (whole.empty() && fraction.empty()) return std::nullopt;
  if (!allDigits(whole) || !allDigits(fraction)) return std::nullopt;
  // strtod reads up to a terminating null, which a string_view does not promise.
  const std::string copy(text);
  const double value = std::strtod(copy.c_str(), nullptr);
  // Several hundred digits overflow to infinity. The limits for paced rates are not applied here.
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int> ParseScale(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  // The empty test comes first because text[0] is read next. "16" passes; "17", "0" and "4x" do
  // not.
  if (text.empty() || !IsDigit(text[0]) || error != std::errc{} || stop != end || value < 1 || value > MaxScale)
    return std::nullopt;
  return value;
}

std::optional<host::VideoSize> ParseVideoSize(std::string_view text) {
  // Splitting at the first x leaves a second one in the height, so "640x480x2" is refused as not a
  // number.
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
  // Both sides are at most MaxVideoSide by now, so the product is at most 8192 * 8192 = 67108864
  // and cannot overflow.
  if (!width || !height || long{*width} * *height > host::MostRecordedPixels) return std::nullopt;
  return host::VideoSize{*width, *height};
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
      // Only the first equals sign splits, so "--record=a=b.gif" gives --record the value
      // "a=b.gif". Arguments with a single dash are looked up whole.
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
    // An option that exists only on other systems gets its own message instead of being called
    // unknown.
    if (!platform::Has(option->systems, system))
      throw UsageError(std::string(argument) + " is not available on " + std::string(platform::SystemName(system)));
    std::string_view value;
    // An empty valueName marks a plain switch. Even "--loop=" is refused, since an attached value
    // counts when it is empty.
    if (option->valueName.empty()) {
      if (attached) throw UsageError(std::string(argument) + " takes no value");
    } else if (attached) {
      value = *attached;
    } else {
      if (i + 1 >= arguments.size()) throw UsageError(std::string(argument) + " needs a value");
      // The next argument is taken as the value whatever it looks like, and the increment keeps
      // the loop from reading it again: "--seed --loop" hands "--loop" to --seed.
      value = arguments[++i];
    }
    option->apply(options, value);
    // As GNU tools do: once --help or --version is seen, the rest of the line is not read.
    if (options.help || options.version) return options;
  }
  // The checks from here on wait for the whole line, so the order in which options were given does
  // not matter to them. They are skipped after --help or --version.
  if (options.recordFile && options.framesFolder && IsOneOfTheFrames(*options.recordFile, *options.framesFolder))
    throw UsageError("--record " + options.recordFile->string() + " would overwrite one of the frames in --frames " +
                     options.framesFolder->string());
  // Another program's window is drawn into by the window monitor alone, until that program
  // ends the run.
  const char* intoWindow = options.monitorOptions.foreignWindow ? "--window-id" : options.root ? "--root" : nullptr;
  // Null when the build has no such monitor. The check below throws in that case, so intoOthers
  // may be dereferenced wherever intoWindow is set.
  const host::MonitorChoice* intoOthers = host::MonitorForOthersWindows();
  if (intoWindow != nullptr && intoOthers == nullptr)
    throw UsageError(std::string(intoWindow) + " needs the window display, which this build does not have");
  // An automatic choice is settled here; a monitor named on the command line is left alone, for
  // the next check to accept or refuse.
  if (intoWindow != nullptr && options.monitor == host::AutoMonitor) options.monitor = intoOthers->name;
  if (intoWindow != nullptr && options.monitor != intoOthers->name)
    throw UsageError(std::string(intoWindow) + " draws into an X window, not with --display " + options.monitor);
  // A run without end cannot be kept whole, nor shown to nobody.
  const char* endless = options.loop ? "--loop" : intoWindow;
  if (endless != nullptr && (options.recordFile || options.framesFolder)) {
    // The advice must name something the user typed. "--loop --record a.gif" is told to leave out
    // --loop, but "--window-id 5 --record a.gif" is told to leave out --record.
    const char* keeper = options.recordFile ? "--record" : "--frames";
    throw UsageError(std::string(endless) + " runs without end: " + keeper + " keeps a single run, so leave out " +
                     (options.loop ? "--loop" : keeper));
  }
  // A name that finds no monitor gives null and passes this check.
  const host::MonitorChoice* chosen = host::FindMonitor(options.monitor);
  if (options.loop && chosen != nullptr && !chosen->watched)
    throw UsageError("--loop needs a display that someone watches");
  // Set only after the checks above; any earlier, their messages would blame a --loop that was
  // never given.
  if (intoWindow != nullptr) options.loop = true;
  // The recorder is null when no recording was asked for, so a size on its own is refused too.
  // Past this check it can be dereferenced whenever recordSize is set.
  if (options.recordSize && (options.recorder == nullptr || options.recorder->scaling == host::RecordScaling::None))
    throw UsageError("--record-size is for recordings to " + ScaledFormats());
  // Repeating whole pixels cannot make a frame smaller without dropping dots.
  constexpr host::VideoSize Smallest = host::SmallestRepeatedSize;
  // Falling short on either side is enough to refuse, however large the other one is.
  if (options.recordSize && options.recorder->scaling == host::RecordScaling::RepeatPixels &&
      (options.recordSize->width < Smallest.width || options.recordSize->height < Smallest.height))
    throw UsageError("--record-size for " + ScaledFormats(host::RecordScaling::RepeatPixels) + " is at least " +
                     std::to_string(Smallest.width) + "x" + std::to_string(Smallest.height) +
                     ", so that every pixel is kept");
  return options;
}

}  // namespace dotsphere::app
