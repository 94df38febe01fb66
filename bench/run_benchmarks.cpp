// What the animation costs: one frame's transform, the whole run headless and unpaced, the
// run with frame output and with recording in each format, and the floor that no run can go below: the
// sine and cosine evaluations the animation must make.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "geometry/rotation.hpp"
#include "host/recorders/frame_writer.hpp"
#include "host/recorders/gif_recorder.hpp"
#include "host/recorders/recorders.hpp"
#include "platform/host.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"
#include "scene/scene_data.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t Seed = 2026;

fs::path ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "dotsphere-bench-XXXXXX").string();
  return mkdtemp(pattern.data());
}

// Runs the whole animation as the program does, with `observer` beside the headless display.
void RunOnce(platform::FrameObserver* observer) {
  Distance = InitialDistance;
  DistanceStep = InitialDistanceStep;
  platform::HostSettings settings;
  settings.seed = Seed;
  if (observer != nullptr) settings.observers.push_back(observer);
  platform::BeginRun(std::move(settings));
  benchmark::DoNotOptimize(RunAnimation());
  platform::EndRun();
}

void TransformOneFrame(benchmark::State& state) {
  RunOnce(nullptr);  // builds the cloud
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
  for (auto _ : state) RunOnce(nullptr);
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
    RunOnce(&writer);
  }
  for (auto _ : state) {
    if (!full) {
      state.PauseTiming();
      fs::remove_all(folder);
      fs::create_directory(folder);
      state.ResumeTiming();
    }
    host::FrameWriter writer(folder, AnimationFrames);
    RunOnce(&writer);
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
    RunOnce(&recorder);
  }
  fs::remove_all(folder);
}
BENCHMARK(WholeRunWithRecord)->Unit(benchmark::kMillisecond);

// The whole run recorded in another format at its default size (the videos at 1600x1200).
void WholeRunRecordedAs(benchmark::State& state, const char* name) {
  const host::RecorderChoice* choice = host::FindRecorder(name);
  if (choice == nullptr || choice->make == nullptr) {
    state.SkipWithError("this build cannot record that format");
    return;
  }
  const fs::path folder = ScratchFolder();
  for (auto _ : state) {
    host::RecordingSettings settings;
    settings.path = folder / name;
    settings.frames = AnimationFrames;
    settings.comment = "benchmark";
    const std::unique_ptr<platform::FrameObserver> recorder = choice->make(settings);
    RunOnce(recorder.get());
  }
  fs::remove_all(folder);
}
BENCHMARK_CAPTURE(WholeRunRecordedAs, Mp4, "run.mp4")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholeRunRecordedAs, WebM, "run.webm")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholeRunRecordedAs, Apng, "run.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(WholeRunRecordedAs, Ffv1, "run.mkv")->Unit(benchmark::kMillisecond)->UseRealTime();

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
