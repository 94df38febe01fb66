#include "app/options.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "host/monitors.hpp"

namespace dotsphere::app {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string DisplayNames() {
  std::string names(host::AutoMonitor);
  for (const host::MonitorChoice& choice : host::MonitorChoices()) {
    if (!names.empty()) names += ", ";
    names += choice.name;
  }
  return names;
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

Options ParseOptions(std::span<const char* const> arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    std::string_view argument = arguments[i];
    std::optional<std::string_view> attached;
    if (argument.starts_with("--")) {
      if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
        attached = argument.substr(equals + 1);
        argument = argument.substr(0, equals);
      }
    }
    const auto value = [&]() -> std::string_view {
      if (attached) return *attached;
      if (i + 1 >= arguments.size()) throw UsageError(std::string(argument) + " needs a value");
      return arguments[++i];
    };
    const auto noValue = [&] {
      if (attached) throw UsageError(std::string(argument) + " takes no value");
    };

    if (argument == "--help" || argument == "-h") {
      noValue();
      options.help = true;
    } else if (argument == "--version") {
      noValue();
      options.version = true;
    } else if (argument == "--seed") {
      const std::string_view text = value();
      options.seed = ParseSeed(text);
      if (!options.seed)
        throw UsageError("invalid --seed '" + std::string(text) +
                         "': expected a whole number from 0 to 4294967295, decimal or 0x-hexadecimal");
    } else if (argument == "--rate") {
      const std::string_view text = value();
      options.rate = ParseRate(text);
      if (!options.rate)
        throw UsageError("invalid --rate '" + std::string(text) +
                         "': expected frames a second as a decimal number such as 70.086, or 0 for unpaced");
    } else if (argument == "--frames") {
      const std::string_view text = value();
      if (text.empty()) throw UsageError("--frames needs a folder name");
      options.framesFolder = std::filesystem::path(text);
    } else if (argument == "--record") {
      const std::string_view text = value();
      if (text.empty()) throw UsageError("--record needs a file name");
      options.recordFile = std::filesystem::path(text);
    } else if (argument == "--display") {
      const std::string_view text = value();
      if (!host::IsMonitorName(text))
        throw UsageError("unknown display '" + std::string(text) + "': choose " + DisplayNames());
      options.display = text;
    } else if (argument == "--scale") {
      const std::string_view text = value();
      const std::optional<int> scale = ParseScale(text);
      if (!scale)
        throw UsageError("invalid --scale '" + std::string(text) + "': expected a whole number from 1 to " +
                         std::to_string(MaxScale));
      options.monitorOptions.scale = *scale;
    } else if (argument == "--aspect") {
      const std::string_view text = value();
      if (text == "4:3")
        options.monitorOptions.aspect = host::Aspect::Original;
      else if (text == "square")
        options.monitorOptions.aspect = host::Aspect::Square;
      else
        throw UsageError("unknown aspect '" + std::string(text) + "': choose 4:3 or square");
    } else if (argument == "--fullscreen") {
      noValue();
      options.monitorOptions.fullscreen = true;
    } else if (argument.starts_with("-")) {
      throw UsageError("unknown option '" + std::string(arguments[i]) + "'");
    } else {
      throw UsageError("unexpected argument '" + std::string(argument) + "'");
    }
  }
  return options;
}

std::string UsageText() {
  std::string displays;
  for (const host::MonitorChoice& choice : host::MonitorChoices())
    displays += "                      " + std::string(choice.name) + ": " + std::string(choice.description) + "\n";
  return "Usage: dotsphere [OPTION]...\n"
         "201 dots on a turning sphere, drawn into a 320x200, 256-colour frame buffer for\n"
         "400 frames, exactly as the original VGA program computed them.\n"
         "\n"
         "Options:\n"
         "  --display NAME      where the picture is shown (default: auto, the first of\n"
         "                      these that works here):\n" +
         displays +
         "  --rate HZ           frames shown a second, a decimal number; 0 runs unpaced\n"
         "                      (default: 70.086, the original refresh, for displays that\n"
         "                      people watch; 0 for none)\n"
         "  --seed N            place the dots from seed N (0 to 4294967295, decimal or\n"
         "                      0x-hexadecimal) instead of from the time of day; the same\n"
         "                      seed gives the same frames\n"
         "  --frames DIR        also write every frame as DIR/frame-000.png ... frame-399.png\n"
         "                      (indexed PNG, default VGA palette); DIR is created if missing\n"
         "  --record FILE.gif   also record the animation as a looping GIF that plays at the\n"
         "                      run's rate (70.086 Hz when unpaced), at most 50 frames a\n"
         "                      second, with the exact frames; its comment names the seed\n"
         "  --help              show this help and exit\n"
         "  --version           show the version and exit\n"
         "\n"
         "Window options (accepted with any display, used by the window):\n"
         "  --scale N           start N times 320 pixels wide, 1 to 16 (default: 3)\n"
         "  --aspect SHAPE      4:3, the original monitor's shape (default), or square\n"
         "                      pixels\n"
         "  --fullscreen        start in fullscreen; F11 or Alt+Enter toggles it\n"
         "Closing the window counts as Ctrl-C.\n"
         "\n"
         "Ctrl-C does not cut the animation short: it runs to its last frame, then prints\n"
         "^C and exits with status 255.\n"
         "\n"
         "Exit status:\n"
         "  0    the animation ran to its end\n"
         "  1    a file could not be written, or the chosen display could not be opened\n"
         "  2    the command line is wrong\n"
         "  129  ended by SIGHUP, 143 by SIGTERM (128 + the signal number)\n"
         "  215  runtime error: integer overflow\n"
         "  255  Ctrl-C was pressed (or the window closed) during the run, or the\n"
         "       floating-point arithmetic does not carry 64 significant bits\n"
         "       (\"Numeric co-processor required\")\n";
}

}  // namespace dotsphere::app
