#pragma once
// A job-control shell on a pseudo-terminal of its own, as a user's shell runs a job: it gives
// the job the terminal, takes it back at each stop, and stops, continues or ends the job when
// the test says.

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace dotsphere::testing_support {

// What a job-control shell does to a job; each step waits for the one before it.
enum class Act {
  CtrlZ,    // typed: the terminal stops the job
  Stop,     // SIGSTOP, which the job cannot see coming
  Fg,       // the terminal given to the job, and SIGCONT
  Bg,       // SIGCONT alone: the job goes on in the background
  Forward,  // the terminal given to a running job, without a signal, as bash's fg does
  Term,     // SIGTERM
};

struct Step {
  Act act;
  int atFrame = -1;                   // once the run has written this frame; -1: once the step before has happened
  std::chrono::milliseconds pause{};  // and this long after that, the user away
  bool stalled = false;               // comes while nobody reads the terminal and the job waits to write
};

// What the terminal showed and the shell saw of one job.
struct Job {
  std::vector<std::string> shown;     // what the terminal showed before the first step, after it, ...
  std::vector<termios> whileStopped;  // the settings as the shell got them back at each stop
  int exitStatus = -1;
  termios before{};
  termios after{};
  std::chrono::duration<double> afterLastStep{};  // from the last step to the end
};

// What the shell writes on the terminal when the job stops.
inline constexpr std::string_view StopNotice = "[stopped]";

// Runs `arguments` on a new pseudo-terminal as a job-control shell runs a job: in a process group
// of its own, given the terminal unless `background` (a job with no shell above it would be an
// orphan, which the terminal does not stop). The shell takes the terminal back whenever the job
// stops, and does the steps in order, the test typing Ctrl-Z where a user would.
Job RunAsJob(const std::vector<std::string>& arguments, bool background, const std::vector<Step>& steps,
             const std::filesystem::path& frames);

}  // namespace dotsphere::testing_support
