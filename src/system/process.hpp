#pragma once
// The process and its standard streams, as the program expects to find them.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dotsphere::platform {

enum class StandardStream { Input, Output, Error };

// Which standard streams the process was started with closed.
struct ClosedStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Keeps the three standard streams taken (a closed one is opened on the null device, so that
// the first file the program opens never takes its place and receives the picture or a
// message), and makes a reader that has gone, a full disk or a file-size limit a failed write
// to report rather than a killed process. Call it first.
ClosedStreams PrepareProcess();

// The arguments after the program's name, as UTF-8 wherever the system keeps them in another
// form (Windows hands main them in its ANSI code page, which loses most names).
std::vector<std::string> ProgramArguments(int argc, char** argv);

bool IsTerminal(StandardStream stream);

// Shows `text` to someone who may have no console, as a screensaver's settings do: in a box of
// the system's own over the window `owner` (0: none), until it is dismissed; where there are no
// such boxes, on standard output.
void ShowNote(std::uint64_t owner, const std::string& title, const std::string& text);

enum class Answer { Yes, No, Silent, Broke };

// Asks `question` in a child process and waits at most `seconds` for it, so that a server that
// takes a connection and then says nothing cannot hang the program: Silent when the child is
// still asking then (it is ended), Broke when it ended without answering (a crash). Yes where
// no child can be made: then the caller finds out for itself. The child takes none of the
// program's signal handlers, and what it writes on stderr goes where the program's does.
Answer AskApart(bool (*question)(), double seconds);

// Holds back what is written on the standard error from now until Release or the end of the
// object: libraries that print their own lines (Xlib, libwayland) then reach the user only
// inside the program's one line. EndAtOnce still writes on the real standard error meanwhile.
class HeldErrorOutput {
 public:
  HeldErrorOutput();
  ~HeldErrorOutput();
  HeldErrorOutput(const HeldErrorOutput&) = delete;
  HeldErrorOutput& operator=(const HeldErrorOutput&) = delete;

  // Gives the standard error back; what was written on it meanwhile (the first 64 KiB or so).
  std::string Release();

 private:
  struct Held;  // the platform's own
  std::unique_ptr<Held> held_;
};

}  // namespace dotsphere::platform
