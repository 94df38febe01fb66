// What the animation costs: one frame's transform, the whole run headless and unpaced, the
// run with frame output and with recording in each format, and the floor that no run can go below: the
// sine and cosine evaluations the animation must make.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "geometry/rotation.hpp"
#include "host/picture/palette.hpp"
#include "host/recorders/frame_writer.hpp"
#include "host/recorders/gif_recorder.hpp"
#include "host/recorders/recorders.hpp"
#include "host/terminal/terminal_painter.hpp"
#include "platform/host_seam.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"
#include "scene/scene_data.hpp"
#include "support/lossy_picture.hpp"
#include "support/process.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t Seed = 2026;

fs::path ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "dotsphere-bench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// Runs the whole animation as the program does, with `observers` beside the headless display.
void RunOnce(std::initializer_list<platform::FrameObserver*> observers = {}) {
  Distance = InitialDistance;
  DistanceStep = InitialDistanceStep;
  platform::HostSettings settings;
  settings.seed = Seed;
  settings.observers.assign(observers.begin(), observers.end());
  platform::BeginRun(std::move(settings));
  benchmark::DoNotOptimize(RunAnimation());
  platform::EndRun();
}

void TransformOneFrame(benchmark::State& state) {
  RunOnce();  // builds the cloud
  AngleXY = Real6{Extended(190)};
  AngleZY = Real6{Extended(300)};
  AngleZX = Real6{Extended(200)};
  Distance = -75;
  for (auto _ : state) {
    TransformCloud();
    benchmark::ClobberMemory();
  }
}
BENCHMARK(TransformOneFrame)->Unit(benchmark::kMillisecond);

void WholeRun(benchmark::State& state) {
  for (auto _ : state) RunOnce();
}
BENCHMARK(WholeRun)->Unit(benchmark::kMillisecond);

// Into a fresh folder, and into one that holds the frames already, each replaced. In wall
// time: what the file system does at a rename is not the process's.
void WholeRunWithFrames(benchmark::State& state, bool full) {
  const fs::path scratch = ScratchFolder();
  const fs::path folder = scratch / "frames";
  if (full) {
    fs::create_directory(folder);
    host::FrameWriter writer(folder, AnimationFrames);
    RunOnce({&writer});
  }
  for (auto _ : state) {
    if (!full) {
      state.PauseTiming();
      fs::remove_all(folder);
      fs::create_directory(folder);
      state.ResumeTiming();
    }
    host::FrameWriter writer(folder, AnimationFrames);
    RunOnce({&writer});
  }
  fs::remove_all(scratch);
}
BENCHMARK_CAPTURE(WholeRunWithFrames, Fresh, false)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholeRunWithFrames, Full, true)->Unit(benchmark::kMillisecond)->UseRealTime();

void WholeRunWithRecord(benchmark::State& state) {
  const fs::path folder = ScratchFolder();
  host::RecordingSettings settings;
  settings.path = folder / "run.gif";
  settings.frames = AnimationFrames;
  settings.comment = "benchmark";
  for (auto _ : state) {
    host::GifRecorder recorder(settings);
    RunOnce({&recorder});
  }
  fs::remove_all(folder);
}
BENCHMARK(WholeRunWithRecord)->Unit(benchmark::kMillisecond);

// Keeps every frame drawn, to compare a recording with.
class FrameKeeper : public platform::FrameObserver {
 public:
  void Observe(int, platform::FramePixels frame) override { frames.emplace_back(frame.begin(), frame.end()); }
  std::vector<std::vector<std::uint8_t>> frames;
};

// The frame as packed RGB at the recording's size: the sharp upscale a scaled video is made
// from, black around it, or the frame itself.
std::vector<std::uint8_t> ExpectedRgb(const std::vector<std::uint8_t>& frame, int width, int height) {
  if (width != platform::ScreenWidth || height != platform::ScreenHeight)
    return testing_support::SharpUpscale(frame, width, height);
  std::vector<std::uint8_t> rgb;
  rgb.reserve(frame.size() * 3);
  for (std::uint8_t index : frame) {
    const host::Rgb8 c = host::DefaultColour(index);
    rgb.insert(rgb.end(), {c.red, c.green, c.blue});
  }
  return rgb;
}

// The recording decoded by ffmpeg against the frames drawn, over all of them (infinite when
// lossless); NaN when it cannot be decoded whole.
double RecordingPsnr(const fs::path& file, const std::vector<std::vector<std::uint8_t>>& frames) {
  testing_support::OutputStream probe({DOTSPHERE_FFPROBE, "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "stream=width,height", "-of", "csv=p=0:s=x", file.string()});
  std::string line(64, '\0');
  std::size_t length = 0;
  while (length < line.size() && probe.Read(&line[length], 1) && line[length] != '\n') ++length;
  probe.Finish();
  int width = 0;
  int height = 0;
  if (std::sscanf(line.c_str(), "%dx%d", &width, &height) != 2) return NAN;
  testing_support::OutputStream decoder({DOTSPHERE_FFMPEG, "-v", "error", "-i", file.string(), "-f", "rawvideo",
                                         "-pix_fmt", "rgb24", "-vsync", "passthrough", "-"});
  std::vector<std::uint8_t> decoded(static_cast<std::size_t>(width) * height * 3);
  double squared = 0.0;
  std::size_t compared = 0;
  for (const std::vector<std::uint8_t>& frame : frames) {
    if (!decoder.Read(decoded.data(), decoded.size())) break;
    squared += testing_support::SquaredError(decoded, ExpectedRgb(frame, width, height));
    compared += decoded.size();
  }
  const bool whole = decoder.AtEnd() && decoder.Finish() == 0 && compared == frames.size() * decoded.size();
  if (!whole) return NAN;
  return testing_support::Psnr(squared, compared);
}

// The whole run recorded in another format at its default size (the videos at 1600x1200), with
// the file's size and its PSNR against the frames drawn, measured once after the timing.
void WholeRunRecordedAs(benchmark::State& state, const char* name) {
  const host::RecorderChoice* choice = host::FindRecorder(name);
  if (choice == nullptr || choice->make == nullptr) {
    state.SkipWithError("this build cannot record that format");
    return;
  }
  const fs::path folder = ScratchFolder();
  host::RecordingSettings settings;
  settings.path = folder / name;
  settings.frames = AnimationFrames;
  settings.comment = "benchmark";
  for (auto _ : state) {
    const std::unique_ptr<platform::FrameObserver> recorder = choice->make(settings);
    RunOnce({recorder.get()});
  }
  FrameKeeper keeper;
  RunOnce({&keeper});
  // In the label, as the other benchmarks have no such figures.
  std::array<char, 64> label{};
  std::snprintf(label.data(), label.size(), "%ju bytes at PSNR %.2f dB", std::uintmax_t{fs::file_size(settings.path)},
                RecordingPsnr(settings.path, keeper.frames));
  state.SetLabel(label.data());
  fs::remove_all(folder);
}
BENCHMARK_CAPTURE(WholeRunRecordedAs, Mp4, "run.mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholeRunRecordedAs, WebM, "run.webm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholeRunRecordedAs, Apng, "run.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholeRunRecordedAs, Ffv1, "run.mkv")->Unit(benchmark::kMillisecond)->UseRealTime();

const std::vector<std::vector<std::uint8_t>>& RunFrames() {
  static const std::vector<std::vector<std::uint8_t>> frames = [] {
    FrameKeeper keeper;
    RunOnce({&keeper});
    return keeper.frames;
  }();
  return frames;
}

// One terminal painter through the run's frames in a terminal of `columns` x `rows` cells of
// 10x20 pixels, from a blank screen, as at the start and after a resize: the CPU time and the
// bytes written a frame.
void TerminalPainterFrame(benchmark::State& state, const char* painter, int columns, int rows) {
  const std::vector<std::vector<std::uint8_t>>& frames = RunFrames();
  const std::string name = painter;
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::unique_ptr<host::TerminalPainter> made;
    if (name == "kitty") made = host::MakeKittyPainter(host::Aspect::Original);
    if (name == "sixel") made = host::MakeSixelPainter(host::Aspect::Original);
    if (name == "braille") made = host::MakeBraillePainter(host::Aspect::Original, host::ColourMode::TrueColour);
    made->Relayout({columns, rows, columns * 10, rows * 20});
    for (const std::vector<std::uint8_t>& frame : frames) {
      out.clear();
      made->AppendFrame(platform::FramePixels(frame.data(), platform::ScreenBytes), out);
      bytes += out.size();
    }
  }
  const auto count = static_cast<double>(frames.size());
  state.counters["cpu_per_frame"] =
      benchmark::Counter(count, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["bytes_per_frame"] =
      benchmark::Counter(static_cast<double>(bytes) / count, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(TerminalPainterFrame, Kitty80x24, "kitty", 80, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TerminalPainterFrame, Kitty200x60, "kitty", 200, 60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TerminalPainterFrame, Sixel80x24, "sixel", 80, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TerminalPainterFrame, Sixel200x60, "sixel", 200, 60)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TerminalPainterFrame, Braille80x24, "braille", 80, 24)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TerminalPainterFrame, Braille200x60, "braille", 200, 60)->Unit(benchmark::kMillisecond);

// The floor: the run's 964,800 sine and cosine evaluations, each afresh, at the angles the
// run uses (three a frame, four evaluations each for every one of the 201 points).
void SineCosineFloor(benchmark::State& state) {
  for (auto _ : state) {
    for (int frame = 0; frame < AnimationFrames; ++frame) {
      const Real6 angles[3] = {RadianAngle(Real6{Extended(90 + frame)}), RadianAngle(Real6{Extended(3 * frame)}),
                               RadianAngle(Real6{Extended(2 * frame)})};
      for (int point = 0; point < PointCount; ++point) {
        for (const Real6& t : angles) {
          benchmark::DoNotOptimize(Cos(t));
          benchmark::DoNotOptimize(Sin(t));
          benchmark::DoNotOptimize(Sin(t));
          benchmark::DoNotOptimize(Cos(t));
        }
      }
    }
  }
  state.SetLabel(std::to_string(AnimationFrames * PointCount * 3 * 4) + " evaluations");
}
BENCHMARK(SineCosineFloor)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace dotsphere
