#include "system/signals.hpp"

#include <windows.h>

#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "system/temporary_files.hpp"
#include "system/tty/tty_modes.hpp"
#include "system/windows/wide_path.hpp"

namespace dotsphere::platform {

namespace {

// Windows ends a process whose console is closed, or whose user logs off, a few seconds after
// asking its handler; these statuses say which, as a POSIX shell would after SIGHUP and SIGTERM.
constexpr int ConsoleClosed = 1;
constexpr int SessionEnded = 15;

bool installed = false;

// Runs on a thread of its own, which Windows starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      NoteCtrlBreak();
      return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      terminal::GiveBack();
      RemoveTemporaries();
      GiveBackConsoleCodePage();
      ExitProcess(static_cast<UINT>(ExitOnSignal(event == CTRL_CLOSE_EVENT ? ConsoleClosed : SessionEnded)));
    default:
      return FALSE;
  }
}

}  // namespace

void InstallSignalHandlers() {
  if (installed) return;
  installed = SetConsoleCtrlHandler(OnConsoleEvent, TRUE) != 0;
}

void RemoveSignalHandlers() noexcept {
  if (!installed) return;
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  installed = false;
}

// There is no stopping a process from its console.
bool TakeContinued() noexcept { return false; }

// A console says nothing when it is resized: the terminal monitor asks for the size again as
// it draws.
void WatchTerminalSize(void (*)(int)) {}
void StopWatchingTerminalSize() noexcept {}

std::span<const EndingSignal> EndingSignals() {
  static constexpr EndingSignal Endings[] = {{"SIGHUP", ConsoleClosed, {}, "its console was closed"},
                                             {"SIGTERM", SessionEnded, {}, "the user logged off or Windows shut down"}};
  return Endings;
}

}  // namespace dotsphere::platform
