/*
 * Runs a program as a job on a pseudo-terminal and takes it through scripted stops, continues and
 * signals. A forked process plays the shell: it owns the session, starts the job in a process
 * group of its own and waits on it. It reports the pid, each stop and the exit through one pipe
 * and takes one-letter orders from another. Meanwhile the caller reads the terminal's master side,
 * files the output by the number of steps done, and does the next step once its conditions hold.
 */
#include "job_control_shell.hpp"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <thread>

#include "support/process.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere::testing_support {
namespace {

namespace fs = std::filesystem;

// A negative frame number means that the step waits for no frame.
bool WrittenFrame(const fs::path& frames, int frame) { return frame < 0 || fs::exists(frames / FrameFileName(frame)); }

}  // namespace

Job RunAsJob(const std::vector<std::string>& arguments, bool background, const std::vector<Step>& steps,
             const fs::path& frames) {
  Job job;
  // shown[i] holds what appeared after i steps, so the output after the last step needs one slot
  // more.
  job.shown.resize(steps.size() + 1);
  int master = -1;
  int secondary = -1;
  winsize size{};
  size.ws_col = 100;
  size.ws_row = 40;
  if (openpty(&master, &secondary, nullptr, nullptr, &size) != 0) return job;
  tcgetattr(secondary, &job.before);
  int report[2];
  int command[2];
  if (pipe(report) != 0 || pipe(command) != 0) return job;
  const pid_t shell = fork();
  if (shell == 0) {
    close(master);
    close(report[0]);
    close(command[1]);
    // Only a session leader without a terminal can take one as its controlling terminal, and
    // tcsetpgrp works on no other.
    setsid();
    ioctl(secondary, TIOCSCTTY, 0);
    signal(SIGTTOU, SIG_IGN);  // as a shell does, to hand the terminal over
    const pid_t child = fork();
    if (child == 0) {
      // Child and shell both set the group, so it exists whichever of them runs first.
      setpgid(0, 0);
      if (!background) tcsetpgrp(secondary, getpid());
      // Restored only after tcsetpgrp, which would otherwise stop this background group, and
      // before execv, since an ignored signal stays ignored across it.
      signal(SIGTTOU, SIG_DFL);
      for (int descriptor = 0; descriptor < 3; ++descriptor) dup2(secondary, descriptor);
      close(secondary);
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      unsetenv("DISPLAY");
      unsetenv("WAYLAND_DISPLAY");
      execv(argv[0], argv.data());
      _exit(127);
    }
    setpgid(child, child);
    if (!background) tcsetpgrp(secondary, child);
    if (write(report[1], "P", 1) != 1 || write(report[1], &child, sizeof child) != sizeof child) _exit(1);
    // The main thread blocks in waitpid, so orders need a thread of their own. For 'f' the
    // terminal is handed over before SIGCONT, so that the job wakes in the foreground; 'b'
    // continues it without the terminal, and 'w' gives it the terminal without continuing it.
    std::thread orders([&] {
      for (char order = 0; read(command[0], &order, 1) == 1;) {
        if (order == 'f' || order == 'w') tcsetpgrp(secondary, child);
        if (order == 'f' || order == 'b') kill(-child, SIGCONT);
        if (order == 's') kill(-child, SIGSTOP);
        if (order == 't') kill(-child, SIGTERM);
      }
    });
    orders.detach();
    int status = 0;
    while (waitpid(child, &status, WUNTRACED) == child) {
      if (WIFSTOPPED(status)) {
        tcsetpgrp(secondary, getpgrp());
        termios settings{};
        // Read before anything resets them, these are the settings the job left behind when it
        // stopped.
        tcgetattr(secondary, &settings);
        // As a shell says that the job stopped: after all that the job wrote before.
        if (write(secondary, StopNotice.data(), StopNotice.size()) != std::ssize(StopNotice)) _exit(1);
        if (write(report[1], "S", 1) != 1 || write(report[1], &settings, sizeof settings) != sizeof settings) _exit(1);
        continue;
      }
      const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (write(report[1], "X", 1) != 1 || write(report[1], &exitStatus, sizeof exitStatus) != sizeof exitStatus)
        _exit(1);
      _exit(0);
    }
    _exit(1);
  }
  close(report[1]);
  close(command[0]);

  pid_t pid = -1;
  std::size_t next = 0;                           // the step to do
  int stops = 0;                                  // stops the shell has seen
  int stopsAwaited = 0;                           // those the steps done so far bring
  std::string all;                                // everything shown
  std::chrono::steady_clock::time_point ready{};  // when the next step's condition held
  std::chrono::steady_clock::time_point lastStep{};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    // Once a stalled step's frame is written, the master is no longer read, so the terminal fills
    // up until the job blocks in a write.
    const bool stalling = next < steps.size() && steps[next].stalled && WrittenFrame(frames, steps[next].atFrame);
    std::array<pollfd, 2> watched{{{master, static_cast<short>(stalling ? 0 : POLLIN), 0}, {report[0], POLLIN, 0}}};
    // The short timeout lets frame files and pauses be checked again even when nothing arrives.
    if (poll(watched.data(), watched.size(), 5) < 0) continue;
    if (watched[0].revents & POLLIN) {
      std::array<char, 4096> buffer{};
      const ssize_t count = read(master, buffer.data(), buffer.size());
      if (count > 0) {
        job.shown[next].append(buffer.data(), static_cast<std::size_t>(count));
        all.append(buffer.data(), static_cast<std::size_t>(count));
      }
      continue;  // take everything shown before looking at what the shell says
    }
    if (watched[1].revents & POLLIN) {
      char kind = 0;
      if (read(report[0], &kind, 1) != 1) break;
      if (kind == 'P') {
        if (read(report[0], &pid, sizeof pid) != sizeof pid) break;
      } else if (kind == 'S') {
        termios settings{};
        if (read(report[0], &settings, sizeof settings) != sizeof settings) break;
        job.whileStopped.push_back(settings);
        ++stops;
      } else {
        if (read(report[0], &job.exitStatus, sizeof job.exitStatus) != sizeof job.exitStatus) break;
        // Meaningful only if at least one step was done, since lastStep otherwise still holds the
        // clock's epoch.
        job.afterLastStep = std::chrono::steady_clock::now() - lastStep;
        break;
      }
    }
    if (next == steps.size() || pid < 0) continue;
    const Step& step = steps[next];
    // A stop counts once the shell's notice has come: what the job wrote before it, which may
    // reach this side of the terminal later than the shell's report, has come too.
    std::size_t noticesShown = 0;
    // Searches all the output, since a notice may be split between two reads or lie in an earlier
    // step's slot.
    for (std::size_t at = all.find(StopNotice); at != std::string::npos; at = all.find(StopNotice, at + 1))
      ++noticesShown;
    // After a Ctrl-Z or Stop step, stopsAwaited is one higher, so the next step waits for one more
    // report and one more notice.
    const bool due = stops >= stopsAwaited && noticesShown >= static_cast<std::size_t>(stopsAwaited) &&
                     WrittenFrame(frames, step.atFrame) && (!step.stalled || WaitingToWrite(pid));
    if (!due) {
      // The pause counts only while the conditions hold without a break.
      ready = {};
      continue;
    }
    if (ready == std::chrono::steady_clock::time_point{}) ready = std::chrono::steady_clock::now();
    if (std::chrono::steady_clock::now() - ready < step.pause) continue;
    // Indexed by the value of Act, so the letters must keep the order of its enumerators.
    static constexpr std::array Orders{'\0', 's', 'f', 'b', 'w', 't'};
    bool done = true;
    if (step.act == Act::CtrlZ) {
      const char stop = 0x1A;  // what the keyboard sends for Ctrl-Z
      // Typed at the master, the byte becomes a SIGTSTP only if the terminal's settings still turn
      // it into a signal; otherwise the job reads it as input.
      done = write(master, &stop, 1) == 1;
    } else {
      done = write(command[1], &Orders[static_cast<std::size_t>(step.act)], 1) == 1;
    }
    if (!done) break;
    if (step.act == Act::CtrlZ || step.act == Act::Stop) ++stopsAwaited;
    lastStep = std::chrono::steady_clock::now();
    ready = {};
    ++next;
  }
  waitpid(shell, nullptr, 0);
  tcgetattr(secondary, &job.after);
  // The master reports the terminal closed only when no copy of this side is open, so this one has
  // to go before the drain.
  close(secondary);
  // What is still on its way to the terminal.
  DrainUntilClosed(master, job.shown[next]);
  close(report[0]);
  close(command[1]);
  close(master);
  return job;
}

}  // namespace dotsphere::testing_support
