// Whether a recording slows the show it records: a paced run at the original rate, watched in
// a monitor (the window where DISPLAY is set, else none) while a video of the given size is
// recorded, as `dotsphere --record FILE --record-size WxH` does. Prints when each part of the
// run happened from the start: the recorder opened, the first and the last frame shown, the
// frames that came late, and the file complete. Run it under `taskset` (and beside a load) to
// see a small machine.
//
//   dotsphere_recording_pace_bench [FILE.EXT [WxH [MONITOR]]]   (run.webm 4096x2304 auto)

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/monitor_surroundings.hpp"
#include "host/monitors.hpp"
#include "host/recorders/recorders.hpp"
#include "platform/host_seam.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"
#include "scene/scene_data.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// When each frame was handed on, before the monitor shows it; said as soon as the show is over
// (this observer finishes before the recorder), so that a run can be ended from outside then.
class ShowTimes : public platform::FrameObserver {
 public:
  ShowTimes(std::string what, Clock::time_point start, double opened)
      : what_(std::move(what)), start_(start), opened_(opened) {}
  void Observe(int, platform::FramePixels) override { times_.push_back(Since(start_)); }
  void Finish() override {
    if (times_.empty()) return;
    // The last frame is handed on this long after the first when every frame comes on time.
    const double due = (AnimationFrames - 1) / platform::OriginalRefreshRate;
    std::printf(
        "%s: monitor and recorder made at %.3f s, frame 0 at %.3f s, last frame at %.3f s (%.3f s after frame 0, due "
        "%.3f), %d late\n",
        what_.c_str(), opened_, times_.front(), times_.back(), times_.back() - times_.front(), due,
        platform::LateFrames());
    std::fflush(stdout);
  }

 private:
  std::string what_;
  Clock::time_point start_;
  double opened_;
  std::vector<double> times_;
};

int Measure(const std::string& name, const std::string& sizeText, const std::string& monitorName) {
  std::string pattern = (fs::temp_directory_path() / "dotsphere-bench-XXXXXX").string();
  const fs::path scratch = mkdtemp(pattern.data());
  host::RecordingSettings recording;
  recording.path = scratch / name;
  recording.frames = AnimationFrames;
  recording.comment = "bench";
  int width = 0;
  int height = 0;
  if (std::sscanf(sizeText.c_str(), "%dx%d", &width, &height) == 2) recording.size = host::VideoSize{width, height};
  const host::RecorderChoice* format = host::FindRecorder(recording.path);
  if (format == nullptr || format->make == nullptr) {
    std::fprintf(stderr, "this build cannot record %s\n", name.c_str());
    return 1;
  }
  const host::MonitorChoice& choice = host::ResolveMonitor(monitorName, host::ProcessSurroundings());

  const Clock::time_point start = Clock::now();
  int status = 0;
  try {
    platform::TakeOverSignals();
    const std::unique_ptr<platform::Monitor> monitor = choice.make(host::MonitorOptions{});
    const std::unique_ptr<platform::FrameObserver> recorder = format->make(recording);
    ShowTimes show(name + " " + sizeText + " on " + std::string(choice.name), start, Since(start));
    Distance = InitialDistance;
    DistanceStep = InitialDistanceStep;
    platform::HostSettings settings;
    settings.monitor = monitor.get();
    settings.rate = platform::OriginalRefreshRate;
    settings.seed = 2026;
    settings.observers = {&show, recorder.get()};
    platform::BeginRun(std::move(settings));
    RunAnimation();
    std::printf("%s complete at %.3f s\n", name.c_str(), Since(start));
    platform::EndRun();
  } catch (const platform::HostError& error) {
    platform::EndRun();
    std::fprintf(stderr, "%s\n", error.what());
    status = 1;
  }
  fs::remove_all(scratch);
  return status;
}

}  // namespace
}  // namespace dotsphere

int main(int argc, char** argv) {
  const std::string name = argc > 1 ? argv[1] : "run.webm";
  const std::string size = argc > 2 ? argv[2] : "4096x2304";
  const std::string monitor = argc > 3 ? argv[3] : "auto";
  return dotsphere::Measure(name, size, monitor);
}
