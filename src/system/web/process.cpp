#include "system/process.hpp"

#include <cstdio>
#include <cstdlib>

#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"

namespace dotsphere::platform {

// A worker's standard streams are the page's console and text screen, always there.
ClosedStreams PrepareProcess() { return {}; }

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
}

bool IsTerminal(StandardStream) { return false; }

// A worker has no boxes to show: the page shows what the worker writes.
void ShowNote(std::uint64_t, const std::string&, const std::string& text) { std::puts(text.c_str()); }

// No processes to ask apart: the question is asked here.
Answer AskApart(bool (*question)(), double) { return question() ? Answer::Yes : Answer::No; }

// Nothing prints on a worker's standard error by itself: nothing is held.
struct HeldErrorOutput::Held {};
HeldErrorOutput::HeldErrorOutput() = default;
HeldErrorOutput::~HeldErrorOutput() = default;
std::string HeldErrorOutput::Release() { return {}; }

void EndAtOnce(const char* message) noexcept {
  std::fprintf(stderr, "dotsphere: %s\n", message);
  std::fflush(stderr);
  std::_Exit(ExitHostFailure);
}

}  // namespace dotsphere::platform
