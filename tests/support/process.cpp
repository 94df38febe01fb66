/*
 * Starts programs by fork and execv and gathers what they write and how they end. RunProcess reads
 * two pipes until both close and then reaps the child, while RunInTerminal gives the child a
 * pseudo-terminal and reads its master side until the child has ended and the terminal is closed.
 * OutputStream leaves the reading to its caller, piece by piece. The callbacks run in the parent
 * after the fork, and helpers such as AwaitEndOrKill leave the child unreaped for the run that
 * started it.
 */
#include "process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "scratch_folder.hpp"

namespace dotsphere::testing_support {

namespace {

// Does one read, which blocks when nothing is there, so callers poll first. End of file (0) and
// failure (-1) both clear `open`: a pipe ends with the first, a terminal's master side with the
// second.
void Drain(int descriptor, std::string& into, bool& open) {
  std::array<char, 4096> buffer{};
  const ssize_t count = read(descriptor, buffer.data(), buffer.size());
  if (count > 0)
    into.append(buffer.data(), static_cast<std::size_t>(count));
  else
    open = false;
}

// Runs in the child only. The desktop names go first, so that an entry can set them again. putenv
// keeps the pointer it is given, so the entries must live until exec.
void PrepareEnvironment(const std::vector<std::string>& environment) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  for (const std::string& entry : environment) {
    if (entry.find('=') == std::string::npos)
      unsetenv(entry.c_str());
    else
      putenv(const_cast<char*>(entry.c_str()));
  }
}

// execv does not search PATH, so the first argument must be a path, and the list must not be
// empty. It returns only on failure; _exit then skips the exit handlers and the stdio buffers
// copied from the test.
[[noreturn]] void Execute(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

}  // namespace

void DrainUntilClosed(int master, std::string& into) {
  for (bool open = true; open;) {
    // A hang-up wakes poll although only POLLIN is asked for; the read in Drain then fails and
    // ends the loop.
    pollfd watched{master, POLLIN, 0};
    // Loose: only a terminal that something still holds open waits this long.
    if (poll(&watched, 1, 60'000) <= 0) break;
    Drain(master, into, open);
  }
}

// The kernel's file starts with the number of the system call the process is blocked in. For a
// process that is not blocked it holds a word instead, which does not parse, and the answer is
// false.
bool WaitingToWrite(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  file >> number;
  return number == SYS_write || number == SYS_ppoll
#ifdef SYS_poll
         || number == SYS_poll
#endif
      ;
}

bool WaitForFrame(const std::filesystem::path& frames, int frame, int terminal, std::string* shown) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!std::filesystem::exists(frames / FrameFileName(frame))) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (terminal < 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    pollfd ready{terminal, POLLIN, 0};
    // The 5 ms limit takes the place of the sleep above: the frame's file is looked for again even
    // while the terminal is silent.
    if (poll(&ready, 1, 5) <= 0) continue;
    std::array<char, 4096> buffer{};
    const ssize_t count = read(terminal, buffer.data(), buffer.size());
    if (count > 0) shown->append(buffer.data(), static_cast<std::size_t>(count));
  }
  return true;
}

ProcessResult RunProcess(const std::vector<std::string>& arguments, const std::function<void(int pid)>& whileRunning,
                         const std::vector<std::string>& environment) {
  int out[2];
  int err[2];
  if (pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe failed");
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int nothing = open("/dev/null", O_RDONLY);
    dup2(nothing, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    close(out[0]);
    close(err[0]);
    PrepareEnvironment(environment);
    Execute(arguments);
  }
  // While the parent held a write end, the reads below would never meet the end of the output.
  close(out[1]);
  close(err[1]);
  // Nothing is read until this returns, so a child that fills a pipe waits in its write until
  // then.
  if (whileRunning) whileRunning(pid);

  ProcessResult result;
  bool outOpen = true;
  bool errOpen = true;
  while (outOpen || errOpen) {
    // Both pipes are watched at once: reading one to its end first could leave the child blocked
    // on the other.
    std::array<pollfd, 2> watched{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    if (poll(watched.data(), watched.size(), -1) < 0) continue;
    if (outOpen && watched[0].revents != 0) Drain(out[0], result.out, outOpen);
    if (errOpen && watched[1].revents != 0) Drain(err[0], result.err, errOpen);
  }
  close(out[0]);
  close(err[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  result.elapsed = std::chrono::steady_clock::now() - start;
  // An exit with 3 gives exitStatus 3 and signal 0; an end by SIGKILL leaves exitStatus -1 and
  // gives signal 9.
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace dotsphere::testing_support

#include <pty.h>

namespace dotsphere::testing_support {

bool AwaitEndOrKill(int pid, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    siginfo_t info{};
    // WNOWAIT leaves the ended child to be reaped by the caller's waitpid, which needs its status.
    // With WNOHANG, waitid also returns 0 when nothing has ended, and si_pid then stays 0.
    if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  return false;
}

TerminalResult RunInTerminal(const std::vector<std::string>& arguments,
                             const std::function<void(int pid, int master)>& whileRunning, int columns, int rows) {
  int master = -1;
  int secondary = -1;
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = static_cast<unsigned short>(rows);
  if (openpty(&master, &secondary, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
  TerminalResult result;
  tcgetattr(secondary, &result.before);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // Only a session leader without a controlling terminal can take one, so setsid comes before
    // TIOCSCTTY.
    setsid();
    ioctl(secondary, TIOCSCTTY, 0);
    dup2(secondary, STDIN_FILENO);
    dup2(secondary, STDOUT_FILENO);
    dup2(secondary, STDERR_FILENO);
    close(master);
    close(secondary);
    PrepareEnvironment({});
    Execute(arguments);
  }
  if (whileRunning) whileRunning(pid, master);

  // The secondary side stays open here while the program runs, so that reading never fails early.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    pollfd watched{master, POLLIN, 0};
    if (poll(&watched, 1, 50) > 0) {
      bool open = true;
      Drain(master, result.process.out, open);
    }
  }
  result.process.elapsed = std::chrono::steady_clock::now() - start;
  if (WIFEXITED(status)) result.process.exitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.process.signal = WTERMSIG(status);
  // The settings are read once nothing holds the terminal open any more: under Wine the console's
  // own process gives the terminal back, and may do so after the program itself has ended. The
  // master side reads them for the secondary's, which keeps its settings and its unread input
  // while the master is open, and opens again by name for that input.
  std::array<char, 64> name{};
  if (ptsname_r(master, name.data(), name.size()) != 0) throw std::runtime_error("ptsname_r failed");
  // With this descriptor still open the master would see no hang-up, and the drain would wait out
  // its whole minute.
  close(secondary);
  DrainUntilClosed(master, result.process.out);
  tcgetattr(master, &result.after);
  secondary = open(name.data(), O_RDWR | O_NOCTTY);
  if (secondary < 0) throw std::runtime_error("cannot open the terminal's secondary side again");
  termios raw = result.after;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // Without ICANON an unfinished line can be read too, and with both values 0 a read returns 0 at
  // once when no input is left, which ends the loop below.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  tcsetattr(secondary, TCSANOW, &raw);
  char buffer[256];
  for (ssize_t count; (count = read(secondary, buffer, sizeof buffer)) > 0;)
    result.input.append(buffer, static_cast<std::size_t>(count));
  close(secondary);
  close(master);
  return result;
}

}  // namespace dotsphere::testing_support

namespace dotsphere::testing_support {

OutputStream::OutputStream(const std::vector<std::string>& arguments) {
  int out[2];
  if (pipe(out) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    dup2(out[1], STDOUT_FILENO);
    close(out[0]);
    close(out[1]);
    Execute(arguments);
  }
  close(out[1]);
  output_ = fdopen(out[0], "rb");
}

OutputStream::~OutputStream() { Finish(); }

bool OutputStream::Read(void* data, std::size_t size) {
  return output_ != nullptr && std::fread(data, 1, size, output_) == size;
}

// Tests by taking a byte and does not put it back: after a false answer the next Read starts one
// byte further on.
bool OutputStream::AtEnd() { return output_ == nullptr || std::fgetc(output_) == EOF; }

// The pipe is closed before the wait, so a program still writing gets an error or SIGPIPE instead
// of blocking forever. A second call, as from the destructor, finds pid_ at -1 and returns -1, as
// does an end by a signal.
int OutputStream::Finish() {
  if (output_ != nullptr) {
    std::fclose(output_);
    output_ = nullptr;
  }
  if (pid_ <= 0) return -1;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace dotsphere::testing_support
