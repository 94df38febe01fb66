// What showing the picture costs: whole paced runs under a virtual X server, in a 960x720
// window and fullscreen at 1920x1080 under a window manager, each measured from outside as a
// user's desktop sees it: the CPU time of dotsphere and of the X server over the run, and the
// time from start to the first frame on screen. A headless paced run gives the animation's own
// share (with the program's start), and the difference what showing the picture adds. Prints
// one line a case and whether the targets are met.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/x11_session.hpp"

namespace dotsphere {
namespace {

using testing_support::Geometry;
using testing_support::WaitUntil;
using testing_support::X11Session;
using Clock = std::chrono::steady_clock;

struct Case {
  const char* name;
  std::vector<std::string> arguments;
  bool window;         // a window is opened and its first frame timed
  bool manager;        // under a window manager (fullscreen needs one)
  double targetShare;  // at most this share of one core for dotsphere, or 0 for none
};

struct Measure {
  double share = 0;        // of one core, dotsphere
  double serverShare = 0;  // of one core, the X server
  double firstFrame = -1;  // seconds from start to the first lit pixel on screen
};

// User and system time of a process so far, from /proc.
double ProcessSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The fields after the command name, which is in parentheses and may hold spaces.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i)
    if (i == 14 || i == 15) ticks += std::stod(field);
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int Launch(const std::string& program, const std::vector<std::string>& arguments, const std::string& display) {
  std::vector<std::string> all{program};
  all.insert(all.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : all) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::string variable = "DISPLAY=" + display;
  const int pid = fork();
  if (pid == 0) {
    putenv(variable.data());
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

std::optional<Measure> RunOnce(const std::string& program, const Case& c) {
  X11Session x11(1920, 1080);
  if (!x11.Available()) return std::nullopt;
  if (c.manager && !x11.StartWindowManager(20)) return std::nullopt;
  const double serverBefore = ProcessSeconds(x11.ServerPid());
  const Clock::time_point start = Clock::now();
  const int pid = Launch(program, c.arguments, x11.Name());
  Measure measure;
  if (c.window) {
    // A small square at the centre of the picture, where the sphere's dots are.
    const auto window = x11.WaitForWindow("dotsphere", 20);
    if (window &&
        WaitUntil(
            [&] {
              const auto geometry = x11.GeometryOf(*window);
              if (!geometry || geometry->width < 64 || geometry->height < 64) return false;
              const auto shot = x11.Capture(*window, {geometry->width / 2 - 32, geometry->height / 2 - 32, 64, 64});
              return shot && std::any_of(shot->pixels.begin(), shot->pixels.end(), [](std::uint32_t p) { return p; });
            },
            20))
      measure.firstFrame = std::chrono::duration<double>(Clock::now() - start).count();
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  const double seconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  measure.share = seconds / elapsed;
  measure.serverShare = (ProcessSeconds(x11.ServerPid()) - serverBefore) / elapsed;
  return measure;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace
}  // namespace dotsphere

int main(int argc, char** argv) {
  using namespace dotsphere;
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [RUNS]\n", argv[0]);
    return 2;
  }
  const std::string program = argv[1];
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<Case> cases{
      {"headless, the animation alone", {"--display", "none", "--seed", "2026", "--rate", "70.086"}, false, false, 0},
      {"window 960x720", {"--display", "window", "--seed", "2026"}, true, false, 0.05},
      {"fullscreen 1920x1080", {"--display", "window", "--seed", "2026", "--fullscreen"}, true, true, 0.10},
  };
  std::printf("%-30s %14s %14s %14s %14s\n", "paced run (median of runs)", "dotsphere", "of it, shown", "X server",
              "first frame");
  bool met = true;
  std::string verdicts;
  double animationShare = 0;  // the headless run's, which comes first
  for (const Case& c : cases) {
    std::vector<double> shares, serverShares, firstFrames;
    for (int i = 0; i < runs; ++i) {
      const auto measure = RunOnce(program, c);
      if (!measure) {
        std::fprintf(stderr, "window_bench: %s: the run failed (Xvfb, openbox, or the program)\n", c.name);
        return 1;
      }
      shares.push_back(measure->share);
      serverShares.push_back(measure->serverShare);
      firstFrames.push_back(measure->firstFrame);
    }
    const double share = Median(shares);
    if (!c.window) animationShare = share;
    char firstFrame[32] = "-";
    char shown[32] = "-";
    if (c.window) {
      std::snprintf(firstFrame, sizeof firstFrame, "%.0f ms", Median(firstFrames) * 1000);
      std::snprintf(shown, sizeof shown, "%.1f %%", (share - animationShare) * 100);
    }
    std::printf("%-30s %12.1f %% %14s %12.1f %% %14s\n", c.name, share * 100, shown, Median(serverShares) * 100,
                firstFrame);
    if (c.targetShare > 0) {
      const bool ok = share <= c.targetShare;
      met = met && ok;
      char line[160];
      std::snprintf(line, sizeof line, "%s: dotsphere %.1f %% of a core (target: at most %.0f %%) %s\n", c.name,
                    share * 100, c.targetShare * 100, ok ? "met" : "MISSED");
      verdicts += line;
    }
  }
  std::printf("\n%s", verdicts.c_str());
  return met ? 0 : 3;
}
