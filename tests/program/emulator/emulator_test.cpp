// The terminal monitor inside real terminal emulators on a private virtual X server: xterm as
// a VT340 and mlterm draw sixel images, kitty its own graphics protocol, and braille characters
// where asked. Each screenshot is compared with the frame that the same seed writes, also after a
// stop in the middle of a frame and a resize, then the run is ended as a user ends it and the
// terminal must be as before.

#include <png.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "host/picture/palette.hpp"
#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/png_reader.hpp"
#include "support/private_environment.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"
#include "support/x11_session.hpp"

#ifndef DOTSPHERE_TERMINAL_SIZE_PROBE
#error "DOTSPHERE_TERMINAL_SIZE_PROBE must name the program that reports the terminal's size"
#endif

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::Program;
using testing_support::Screenshot;
using testing_support::WaitingToWrite;
using testing_support::X11Session;

// Loose: each state waited for comes within a second or two on an idle machine.
constexpr auto Patience = std::chrono::seconds(60);
constexpr const char* Title = "dotsphere-emulator-test";
// What the shell shows before the run, in the first row.
constexpr const char* LineAbove = "shown before the run";
constexpr int Seed = 77;
constexpr const char* Rate = "10";
// Far enough into the run that the sphere is whole and the terminal has replaced the picture
// many times.
constexpr int FirstFrameLookedAt = 40;
constexpr int Width = 320;
constexpr int Height = 200;
constexpr int MaxPictureWidth = 1600;

enum class Drawing { Sixel, Kitty, Braille };

// xterm draws with the X server's own bitmap font unless told otherwise; fontconfig's clients
// with the one font the session's private environment pins.
constexpr const char* XServerFont = "the X server's fixed font";
const char* const PinnedFont = testing_support::PrivateEnvironment::Font();

struct EmulatorCase {
  const char* what;  // also the name of the screenshot kept with DOTSPHERE_SCREENSHOTS
  const char* emulator;
  std::vector<std::string> graphics;  // dotsphere's arguments that choose the drawing
  Drawing drawing;
  const char* font;  // that of its cells, for a failure's message
};

void PrintTo(const EmulatorCase& c, std::ostream* out) { *out << c.what << " in " << c.emulator; }

struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  bool Empty() const { return width <= 0 || height <= 0; }
  int Right() const { return left + width; }
  int Bottom() const { return top + height; }
};

std::ostream& operator<<(std::ostream& out, const Rect& rect) {
  return out << rect.width << "x" << rect.height << " at " << rect.left << "," << rect.top;
}

// The terminal's cells and where they stand in its window.
struct Grid {
  int columns = 0;
  int rows = 0;
  int cellWidth = 0;
  int cellHeight = 0;
  int left = 0;
  int top = 0;
};

std::optional<std::string> FindInPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    const fs::path candidate = fs::path(folder.empty() ? "." : folder) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

std::string ShellQuoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::optional<std::string> ReadWhole(const fs::path& path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Polls for a file that is written whole under another name and then renamed.
std::optional<std::string> WaitForFile(const fs::path& path) {
  const auto deadline = Clock::now() + Patience;
  while (Clock::now() < deadline) {
    if (auto text = ReadWhole(path)) return text;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::uint32_t Rgb(host::Rgb8 colour) {
  return (std::uint32_t{colour.red} << 16) | (std::uint32_t{colour.green} << 8) | colour.blue;
}

int Channel(std::uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFF); }

// The largest rectangle of 4:3 in `area`, centred in it, at most MaxPictureWidth wide.
Rect FourByThree(const Rect& area) {
  Rect picture;
  const int width = std::min(area.width, MaxPictureWidth);
  if (width * 3 <= area.height * 4) {
    picture.width = width;
    picture.height = (width * 3 + 2) / 4;
  } else {
    picture.height = area.height;
    picture.width = (area.height * 4 + 1) / 3;
  }
  picture.left = area.left + (width - picture.width) / 2;
  picture.top = area.top + (area.height - picture.height) / 2;
  return picture;
}

// The smallest rectangle that holds every pixel not of the background, from row `fromY` down.
Rect Drawn(const Screenshot& shot, std::uint32_t background, int fromY = 0) {
  int left = shot.width;
  int top = shot.height;
  int right = -1;
  int bottom = -1;
  for (int y = std::max(fromY, 0); y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      if (shot.At(x, y) == background) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

// Where a frame's pixel falls in the picture, at its centre.
std::pair<int, int> Centre(const Rect& picture, int column, int row) {
  return {picture.left + static_cast<int>((column + 0.5) * picture.width / Width),
          picture.top + static_cast<int>((row + 0.5) * picture.height / Height)};
}

// How a picture of real pixels differs from a frame, sampled at the centre of each of the
// frame's pixels; the colours are the nearest grey that the drawing can show.
struct PixelDifferences {
  int lit = 0;        // lit in the frame or on the screen
  int mask = 0;       // lit in one, dark in the other
  int colour = 0;     // lit in both, but not in the frame's grey
  std::string first;  // the first difference, for the message
};

PixelDifferences ComparePixels(const Screenshot& shot, const Rect& picture, const std::vector<std::uint8_t>& frame,
                               int tolerance) {
  PixelDifferences differences;
  for (int row = 0; row < Height; ++row) {
    for (int column = 0; column < Width; ++column) {
      const auto [x, y] = Centre(picture, column, row);
      const std::uint32_t seen = shot.At(x, y);
      const std::uint32_t wanted = Rgb(host::DefaultColour(frame[static_cast<std::size_t>(row) * Width + column]));
      if (seen == 0 && wanted == 0) continue;
      ++differences.lit;
      const auto note = [&](const char* what) {
        if (!differences.first.empty()) return;
        std::ostringstream text;
        text << what << " at frame pixel " << column << "," << row << ": " << std::hex << seen << " for " << wanted;
        differences.first = text.str();
      };
      if ((seen == 0) != (wanted == 0)) {
        ++differences.mask;
        note("lit and dark differ");
        continue;
      }
      for (int shift : {0, 8, 16}) {
        if (std::abs(Channel(seen, shift) - Channel(wanted, shift)) > tolerance) {
          ++differences.colour;
          note("colours differ");
          break;
        }
      }
    }
  }
  return differences;
}

// Braille: which cells show something, against the cells that the frame's lit pixels cover.
// A cell holds 2x4 dots, each standing for a few pixels, so a pixel on a dot's border lights
// one of the cells its area touches, whichever the reduction gives it to.
struct CellDifferences {
  int lit = 0;      // frame pixels lit
  int missing = 0;  // lit pixels with every cell they touch dark
  int extra = 0;    // cells lit that no lit pixel touches
};

CellDifferences CompareCells(const Screenshot& shot, std::uint32_t background, const Grid& grid, const Rect& picture,
                             const std::vector<std::uint8_t>& frame) {
  std::set<std::pair<int, int>> seen;
  for (int row = 0; row < grid.rows; ++row) {
    for (int column = 0; column < grid.columns; ++column) {
      bool lit = false;
      for (int y = 0; y < grid.cellHeight && !lit; ++y)
        for (int x = 0; x < grid.cellWidth && !lit; ++x)
          lit = shot.At(grid.left + column * grid.cellWidth + x, grid.top + row * grid.cellHeight + y) != background;
      if (lit) seen.insert({column, row});
    }
  }
  CellDifferences differences;
  std::set<std::pair<int, int>> touched;
  for (int row = 0; row < Height; ++row) {
    for (int column = 0; column < Width; ++column) {
      if (frame[static_cast<std::size_t>(row) * Width + column] == 0) continue;
      ++differences.lit;
      // The pixel's area on the screen, its last edge left out.
      const int left = (picture.left + column * picture.width / Width - grid.left) / grid.cellWidth;
      const int right = (picture.left + ((column + 1) * picture.width - 1) / Width - grid.left) / grid.cellWidth;
      const int top = (picture.top + row * picture.height / Height - grid.top) / grid.cellHeight;
      const int bottom = (picture.top + ((row + 1) * picture.height - 1) / Height - grid.top) / grid.cellHeight;
      bool shown = false;
      for (int y = top; y <= bottom; ++y) {
        for (int x = left; x <= right; ++x) {
          touched.insert({x, y});
          shown = shown || seen.contains({x, y});
        }
      }
      if (!shown) ++differences.missing;
    }
  }
  for (const auto& cell : seen) differences.extra += touched.contains(cell) ? 0 : 1;
  return differences;
}

// Keeps a screenshot as NAME.png, for the README's pictures or a look at a failure.
void WritePng(const fs::path& name, const Screenshot& shot) {
  const fs::path path = name.string() + ".png";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    FAIL() << "cannot write " << path;
  }
  png_init_io(png, file);
  png_set_compression_level(png, 9);
  png_set_IHDR(png, info, static_cast<png_uint_32>(shot.width), static_cast<png_uint_32>(shot.height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<png_byte> line(static_cast<std::size_t>(shot.width) * 3);
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) {
      const std::uint32_t pixel = shot.At(x, y);
      line[static_cast<std::size_t>(x) * 3] = static_cast<png_byte>(Channel(pixel, 16));
      line[static_cast<std::size_t>(x) * 3 + 1] = static_cast<png_byte>(Channel(pixel, 8));
      line[static_cast<std::size_t>(x) * 3 + 2] = static_cast<png_byte>(Channel(pixel, 0));
    }
    png_write_row(png, line.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

class EmulatorPictures : public testing::TestWithParam<EmulatorCase> {
 protected:
  void SetUp() override {
    // script/setup installs Xvfb and both emulators for the checks: in CI their absence is a
    // broken set-up, not a reason to skip.
    const bool ci = std::getenv("CI") != nullptr;
    if (!x11.Available() && ci) FAIL() << "no virtual X server (Xvfb) could be started";
    if (!x11.Available()) GTEST_SKIP() << "no virtual X server (Xvfb) to open terminal windows on";
    const char* emulator = GetParam().emulator;
    emulatorPath = FindInPath(emulator);
    if (!emulatorPath && ci) FAIL() << emulator << " is not installed";
    if (!emulatorPath)
      GTEST_SKIP() << emulator << " is not installed (script/setup installs it with DOTSPHERE_TEST_PACKAGES=1)";
  }

  // The emulator's command line: its defaults as a user starts it, large enough for the picture
  // to be at least twice the frame's size, so that every frame pixel has a centre of its own.
  std::vector<std::string> EmulatorCommand(const fs::path& script) const {
    const std::string emulator = GetParam().emulator;
    if (emulator == "xterm")
      return {*emulatorPath, "-ti", "vt340", "-T", Title, "-geometry", "120x40", "-hold", "-e", "/bin/sh", script};
    // mlterm cannot hold its window once the shell has ended, so the shell waits instead; its
    // scrollbar, on by default, would stand in the border left of the cells.
    if (emulator == "mlterm")
      return {*emulatorPath, "--title", Title,     "--geometry",
              "120x40",      "--bg",    "#203040", "--sb=false",
              "-e",          "/bin/sh", "-c",      "/bin/sh " + ShellQuoted(script.string()) + "; exec cat"};
    // A background that is not black, so that the picture's own black shows.
    return {*emulatorPath, "--config",
            "NONE",        "--title",
            Title,         "--hold",
            "-o",          "linux_display_server=x11",
            "-o",          "background=#203040",
            "-o",          "remember_window_size=no",
            "-o",          "initial_window_width=800",
            "-o",          "initial_window_height=600",
            "/bin/sh",     script};
  }

  // Inside the terminal: note its size, run the program with a pid file that the test signals
  // through, then note how it ended.
  fs::path WriteScript(const std::vector<std::string>& arguments) const {
    std::string command = "exec env -u TMUX -u STY -u DOTSPHERE_TERMINAL_GRAPHICS -u NO_COLOR " + ShellQuoted(Program);
    for (const std::string& argument : arguments) command += " " + ShellQuoted(argument);
    const std::string pid = ShellQuoted((scratch / "pid").string());
    const std::string status = ShellQuoted((scratch / "status").string());
    // The program's pid is its shell's, which it replaces.
    const fs::path program = scratch / "program.sh";
    std::ofstream(program) << "echo $$ >" << pid << ".partial && mv " << pid << ".partial " << pid << "\n"
                           << command << " 2>" << ShellQuoted((scratch / "err").string()) << "\n";
    // The shell's own word on how its child ended goes aside, not onto the screen.
    const fs::path script = scratch / "run.sh";
    std::ofstream(script) << ShellQuoted(DOTSPHERE_TERMINAL_SIZE_PROBE) << " "
                          << ShellQuoted((scratch / "size").string()) << " || exit 1\n"
                          << "echo " << ShellQuoted(LineAbove) << "\n"
                          << "sh " << ShellQuoted(program.string()) << " 2>/dev/null\n"
                          << "echo $? >" << status << ".partial && mv " << status << ".partial " << status << "\n";
    return script;
  }

  // Screenshots until `ready` holds and the window has stood still for a while: a terminal may
  // show an image or a frame's text in parts.
  std::optional<Screenshot> WaitForStill(Window window, const std::function<bool(const Screenshot&)>& ready,
                                         Clock::duration patience = Patience) {
    constexpr auto Still = std::chrono::milliseconds(300);
    const auto deadline = Clock::now() + patience;
    std::optional<Screenshot> last;
    auto since = Clock::now();
    while (Clock::now() < deadline) {
      std::optional<Screenshot> shot = x11.Capture(window);
      if (!shot || !last || shot->pixels != last->pixels || !ready(*shot)) {
        last = std::move(shot);
        since = Clock::now();
      } else if (Clock::now() - since >= Still) {
        return shot;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return std::nullopt;
  }

  std::string Differences(const Screenshot& shot, const Rect& drawn, const Grid& grid,
                          const std::vector<std::uint8_t>& frame) const;
  std::optional<Screenshot> LookAtAFrame(Window window, Grid& grid, int pid, const char* when);
  void Watch();

  X11Session x11;
  int emulatorPid = -1;
  std::optional<std::string> emulatorPath;
  testing_support::ScratchFolder scratchFolder;
  const fs::path& scratch = scratchFolder.path();
  const fs::path frames = scratch / "frames";
  std::uint32_t background = 0;  // the terminal's, taken from the window's corner
};

// The last frame file that the run has written: the frame on the screen is this one or, when
// the run was stopped between writing it and drawing it, the one before.
int LastFrameWritten(const fs::path& folder) {
  int last = -1;
  while (last + 1 < AnimationFrames && fs::exists(folder / testing_support::FrameFileName(last + 1))) ++last;
  return last;
}

bool WaitFor(const std::function<bool()>& condition) {
  const auto deadline = Clock::now() + Patience;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// R, S, T (stopped), ... as /proc gives it.
char ProcessState(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t name = stat.rfind(')');
  return name != std::string::npos && name + 2 < stat.size() ? stat[name + 2] : '?';
}

bool WaitForFrame(const fs::path& folder, int frame) {
  const auto deadline = Clock::now() + Patience;
  while (LastFrameWritten(folder) < frame) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// How the screenshot differs from one frame; empty when it shows exactly that frame.
std::string EmulatorPictures::Differences(const Screenshot& shot, const Rect& drawn, const Grid& grid,
                                          const std::vector<std::uint8_t>& frame) const {
  std::ostringstream why;
  if (GetParam().drawing == Drawing::Braille) {
    // Each cell is 2x4 dots, the picture at most 320 dots across, over every row, centred in
    // whole cells.
    Rect picture = FourByThree({0, 0, std::min(grid.columns, Width / 2) * grid.cellWidth, grid.rows * grid.cellHeight});
    const int pictureColumns = (picture.width + grid.cellWidth - 1) / grid.cellWidth;
    const int pictureRows = (picture.height + grid.cellHeight - 1) / grid.cellHeight;
    picture.left = grid.left + (grid.columns - pictureColumns) / 2 * grid.cellWidth;
    picture.top = grid.top + (grid.rows - pictureRows) / 2 * grid.cellHeight;
    const CellDifferences differences = CompareCells(shot, background, grid, picture, frame);
    if (differences.missing > 0 || differences.extra > 0)
      why << "of " << differences.lit << " lit pixels, " << differences.missing << " in dark cells, and "
          << differences.extra << " cells lit for none, in a 4:3 picture of " << picture;
    return why.str();
  }
  // Sixel colours are given in percent, so a grey may be a few steps off.
  const int tolerance = GetParam().drawing == Drawing::Sixel ? 3 : 0;
  const PixelDifferences differences = ComparePixels(shot, drawn, frame, tolerance);
  if (differences.mask > 0 || differences.colour > 0)
    why << "of " << differences.lit << " pixels lit, " << differences.mask << " lit and dark swapped, "
        << differences.colour << " in another grey; first " << differences.first;
  return why.str();
}

// Stopped as a debugger stops it, the program leaves its last frame on the screen. On a busy
// machine the emulator may stand still for a while before it has drawn all it was sent, so what
// stands still is looked at until it shows one of the frames written since just before the stop.
// A stop in the middle of sending a frame may leave part of it shown for good: after a while the
// run goes on, and a later frame is looked at.
// Returns the screenshot, which also shows the picture at its place, shape and size.
std::optional<Screenshot> EmulatorPictures::LookAtAFrame(Window window, Grid& grid, int pid, const char* when) {
  constexpr auto UntilAFrameIsShown = std::chrono::seconds(10);
  const EmulatorCase& c = GetParam();
  std::map<int, std::vector<std::uint8_t>> decoded;
  std::optional<Screenshot> shot;
  std::string why;
  int shown = -1;
  for (int attempt = 0; attempt < 5 && shown < 0; ++attempt) {
    const int before = LastFrameWritten(frames);
    EXPECT_EQ(kill(pid, SIGSTOP), 0);
    // Larger than the cursor or a line of text: the picture.
    const auto showsAPicture = [&](const Screenshot& candidate) {
      background = candidate.At(0, 0);
      const Rect drawn = Drawn(candidate, background);
      return drawn.width > candidate.width / 2 && drawn.height > candidate.height / 2;
    };
    const auto frameShown = [&](const Screenshot& candidate) {
      // The cells fill the window but for a border as wide on each side.
      grid.left = (candidate.width - grid.columns * grid.cellWidth) / 2;
      grid.top = (candidate.height - grid.rows * grid.cellHeight) / 2;
      const int last = LastFrameWritten(frames);
      for (int frame = std::max(before - 1, 0); frame <= last; ++frame) {
        auto pixels = decoded.find(frame);
        if (pixels == decoded.end()) {
          auto png = testing_support::ReadPng((frames / testing_support::FrameFileName(frame)).string());
          if (!png) continue;
          pixels = decoded.emplace(frame, std::move(png->pixels)).first;
        }
        why = Differences(candidate, Drawn(candidate, background), grid, pixels->second);
        if (why.empty()) return frame;
      }
      return -1;
    };
    shot = WaitForStill(
        window,
        [&](const Screenshot& candidate) {
          if (!showsAPicture(candidate)) return false;
          shown = frameShown(candidate);
          return shown >= 0;
        },
        UntilAFrameIsShown);
    if (!shot) {
      shot = WaitForStill(window, showsAPicture);
      if (!shot) {
        ADD_FAILURE() << "no picture stood still in " << c.emulator << " " << when;
        return std::nullopt;
      }
      shown = frameShown(*shot);
    }
    const int last = LastFrameWritten(frames);
    EXPECT_EQ(kill(pid, SIGCONT), 0);
    if (shown < 0 && !WaitForFrame(frames, last + 2)) break;
  }
  EXPECT_GE(shown, 0) << "the screen " << when << " showed none of the last frames written: " << why << " ("
                      << c.emulator << " drawing its cells in " << c.font << ", " << grid.cellWidth << "x"
                      << grid.cellHeight << " pixels each)";

  if (c.drawing != Drawing::Braille) {
    // Above the last row, so that an image never scrolls the screen; 4:3, centred, and for
    // sixel at the top left of the cell it starts in.
    Rect picture = FourByThree({grid.left, grid.top, grid.columns * grid.cellWidth, (grid.rows - 1) * grid.cellHeight});
    if (c.drawing == Drawing::Sixel) {
      picture.left -= (picture.left - grid.left) % grid.cellWidth;
      picture.top -= (picture.top - grid.top) % grid.cellHeight;
    }
    const Rect drawn = Drawn(*shot, background);
    const auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    EXPECT_TRUE(near(drawn.left, picture.left) && near(drawn.top, picture.top) && near(drawn.width, picture.width) &&
                near(drawn.height, picture.height))
        << when << ": drawn " << drawn << ", wanted " << picture << " in " << grid.columns << "x" << grid.rows
        << " cells";
  }
  return shot;
}

void EmulatorPictures::Watch() {
  const EmulatorCase& c = GetParam();
  const auto window = x11.WaitForWindow(Title, std::chrono::duration<double>(Patience).count());
  ASSERT_TRUE(window) << "no " << c.emulator << " window appeared";
  const auto size = WaitForFile(scratch / "size");
  ASSERT_TRUE(size) << "the shell in " << c.emulator << " did not start";
  Grid grid;
  int pixelWidth = 0;
  int pixelHeight = 0;
  std::istringstream(*size) >> grid.columns >> grid.rows >> pixelWidth >> pixelHeight;
  ASSERT_GT(grid.columns, 0) << *size;
  ASSERT_GT(grid.rows, 0) << *size;
  ASSERT_GT(pixelWidth, 0) << c.emulator << " should tell its pixel size: " << *size;
  grid.cellWidth = pixelWidth / grid.columns;
  grid.cellHeight = pixelHeight / grid.rows;
  const auto pidText = WaitForFile(scratch / "pid");
  ASSERT_TRUE(pidText) << "dotsphere did not start";
  const int pid = std::stoi(*pidText);

  ASSERT_TRUE(WaitForFrame(frames, FirstFrameLookedAt)) << "the run did not reach frame " << FirstFrameLookedAt;
  const auto shot = LookAtAFrame(*window, grid, pid, "at the start");
  ASSERT_TRUE(shot);
  if (const char* folder = std::getenv("DOTSPHERE_SCREENSHOTS")) WritePng(fs::path(folder) / c.what, *shot);

  // Stopped from the keyboard in the middle of a frame: the terminal reads nothing for a while,
  // so that the program waits to write the rest, and the stop comes then. The picture is taken
  // away and the frames drawn whole again after the run goes on. Braille frames are left
  // whole: a cut-off escape makes kitty log a parse error, which the check at the end would
  // take for a string ended that never began.
  if (c.drawing != Drawing::Braille) {
    ASSERT_EQ(kill(emulatorPid, SIGSTOP), 0);
    const bool waitedToWrite = WaitFor([&] { return WaitingToWrite(pid); });
    const int atStop = LastFrameWritten(frames);
    EXPECT_EQ(kill(pid, SIGTSTP), 0);
    ASSERT_EQ(kill(emulatorPid, SIGCONT), 0);
    ASSERT_TRUE(waitedToWrite) << "the program never waited for " << c.emulator << " to read";
    // Without a job-control shell above it, the program's stop is not kept: it goes on by itself,
    // or is continued here.
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'T' || LastFrameWritten(frames) > atStop; }));
    kill(pid, SIGCONT);
    ASSERT_TRUE(WaitForFrame(frames, LastFrameWritten(frames) + 2));
    ASSERT_TRUE(LookAtAFrame(*window, grid, pid, "after a stop in the middle of a frame"));
  }

  // Made small and then large again while the picture is on: the shell's screen keeps its lines.
  x11.Resize(*window, (2 * grid.left + grid.columns * grid.cellWidth) / 2,
             (2 * grid.top + grid.rows * grid.cellHeight) / 2);
  ASSERT_TRUE(WaitForFrame(frames, LastFrameWritten(frames) + 5));

  // Made narrow and tall, as a user drags its border, so that the picture now fills the width
  // where it filled the height: at least 660 pixels wide, so that each frame pixel still has a
  // centre of its own, and some rows taller than the picture.
  Grid resized = grid;
  resized.columns = (660 + grid.cellWidth - 1) / grid.cellWidth;
  resized.rows = resized.columns * grid.cellWidth * 3 / 4 / grid.cellHeight + 4;
  x11.Resize(*window, 2 * grid.left + resized.columns * grid.cellWidth, 2 * grid.top + resized.rows * grid.cellHeight);
  // A few frames on, the picture has followed.
  ASSERT_TRUE(WaitForFrame(frames, LastFrameWritten(frames) + 5));
  ASSERT_TRUE(LookAtAFrame(*window, resized, pid, "after a resize"));

  // Ended as a user's kill ends it, which gives the terminal back as the last frame does: the
  // screen as it was before, empty but for the line above, the cursor and kitty's line on
  // holding the window.
  ASSERT_EQ(kill(pid, SIGTERM), 0);
  const auto status = WaitForFile(scratch / "status");
  ASSERT_TRUE(status) << "dotsphere did not end on SIGTERM";
  EXPECT_EQ(std::stoi(*status), 128 + SIGTERM);
  EXPECT_EQ(ReadWhole(scratch / "err").value_or("?"), "");
  const int textBelow = resized.top + 3 * resized.cellHeight;
  const auto after = WaitForStill(*window, [&](const Screenshot& candidate) {
    const Rect text = Drawn(candidate, background);
    return Drawn(candidate, background, textBelow).Empty() && !text.Empty() &&
           text.top < resized.top + resized.cellHeight;
  });
  // What stayed, to look at.
  if (const char* folder = std::getenv("DOTSPHERE_SCREENSHOTS"); folder && !after)
    if (auto last = x11.Capture(*window)) WritePng(fs::path(folder) / (std::string(c.what) + "-after"), *last);
  EXPECT_TRUE(after) << "the picture was not taken away from the screen after the run";
}

TEST_P(EmulatorPictures, ShowTheFramesInPlaceAfterAStopAndAResizeAndLeaveNothing) {
  const EmulatorCase& c = GetParam();
  std::vector<std::string> arguments{"--display", "terminal", "--seed",   std::to_string(Seed),
                                     "--rate",    Rate,       "--frames", frames.string()};
  arguments.insert(arguments.end(), c.graphics.begin(), c.graphics.end());
  const fs::path script = WriteScript(arguments);
  std::vector<std::string> environment = x11.Environment();
  environment.emplace_back("LIBGL_ALWAYS_SOFTWARE=1");
  const testing_support::ProcessResult result = testing_support::RunProcess(
      EmulatorCommand(script),
      [&](int pid) {
        emulatorPid = pid;
        Watch();
        kill(pid, SIGTERM);
      },
      environment);
  // Braille opens no string: kitty, which logs each sequence it cannot read, has nothing to say
  // of one ended at the run's end.
  if (c.drawing == Drawing::Braille) {
    EXPECT_EQ(result.err.find("Unknown char after ESC"), std::string::npos) << result.err;
  }
  if (HasFailure()) std::cerr << c.emulator << " wrote:\n" << result.out << result.err;
}

INSTANTIATE_TEST_SUITE_P(
    Emulators, EmulatorPictures,
    // kitty draws with software OpenGL here: on a busy machine it may answer the start's queries
    // after their bounded wait, and the program then rightly draws braille, so its protocol is
    // named. The answers themselves are read in the terminal tests.
    testing::Values(
        EmulatorCase{"terminal-sixel", "xterm", {}, Drawing::Sixel, XServerFont},
        EmulatorCase{"terminal-sixel-mlterm", "mlterm", {}, Drawing::Sixel, PinnedFont},
        EmulatorCase{"terminal-kitty", "kitty", {"--terminal-graphics", "kitty"}, Drawing::Kitty, PinnedFont},
        EmulatorCase{"terminal-braille", "kitty", {"--terminal-graphics", "braille"}, Drawing::Braille, PinnedFont}),
    [](const testing::TestParamInfo<EmulatorCase>& info) {
      std::string name = info.param.what;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

}  // namespace
}  // namespace dotsphere
