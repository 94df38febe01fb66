#pragma once
// The process and its standard streams, as the program expects to find them.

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

bool IsTerminal(StandardStream stream);

}  // namespace dotsphere::platform
