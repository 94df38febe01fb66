#pragma once
// Runs the built program as a user would and collects what it printed and how it ended.

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace dotsphere::testing_support {

struct ProcessResult {
  int exitStatus = -1;  // -1 when it did not exit normally
  int signal = 0;       // the signal that ended it, if any
  std::string out;
  std::string err;
  std::chrono::duration<double> elapsed{};
};

// `whileRunning`, when given, is called with the child's pid once it has started. The child
// sees no desktop (DISPLAY and WAYLAND_DISPLAY unset) unless `environment` ("NAME=value", or
// "NAME" alone to remove one) gives one.
ProcessResult RunProcess(const std::vector<std::string>& arguments,
                         const std::function<void(int pid)>& whileRunning = {},
                         const std::vector<std::string>& environment = {});

// For `whileRunning`: waits up to `seconds` for the child to end (it is reaped by RunProcess);
// one still running then is stuck, and is killed. False then.
bool AwaitEndOrKill(int pid, double seconds);

}  // namespace dotsphere::testing_support

#include <termios.h>

namespace dotsphere::testing_support {

struct TerminalResult {
  ProcessResult process;  // out holds everything the terminal showed
  termios before{};
  termios after{};
  std::string input;  // what the terminal's input still held for the shell after the run
};

// Runs the program on a new pseudo-terminal as its controlling terminal, so that it is the
// terminal's foreground job. `whileRunning` gets the pid and the terminal's master side.
TerminalResult RunInTerminal(const std::vector<std::string>& arguments,
                             const std::function<void(int pid, int master)>& whileRunning = {}, int columns = 80,
                             int rows = 24);

// What a program wrote to a terminal just before it ended may not have reached the master side
// yet, however long ago it ended. Once nothing holds the secondary side open any more, the
// master reads all that is left and then fails: this reads until then.
void DrainUntilClosed(int master, std::string& into);

// The process sleeps until the terminal takes more output.
bool WaitingToWrite(int pid);

// Waits, within a loose bound, until a run has written frame `frame` into `frames`; meanwhile
// reads what the program shows on `terminal`, when given, into `shown`, so that it never
// stalls.
bool WaitForFrame(const std::filesystem::path& frames, int frame, int terminal = -1, std::string* shown = nullptr);

}  // namespace dotsphere::testing_support

#include <cstdio>

namespace dotsphere::testing_support {

// A program whose standard output is read as it runs, for output too large to hold at once.
class OutputStream {
 public:
  explicit OutputStream(const std::vector<std::string>& arguments);
  ~OutputStream();
  OutputStream(const OutputStream&) = delete;
  OutputStream& operator=(const OutputStream&) = delete;

  // Reads exactly `size` bytes; false when the output ends first.
  bool Read(void* data, std::size_t size);
  // Whether the output has ended here; then waits for the program and returns its status.
  bool AtEnd();
  int Finish();

 private:
  int pid_ = -1;
  std::FILE* output_ = nullptr;
};

}  // namespace dotsphere::testing_support
