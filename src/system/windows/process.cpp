#include "system/process.hpp"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h, whose types it uses.
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "system/temporary_files.hpp"
#include "system/tty/tty_modes.hpp"
#include "system/windows/wide_path.hpp"

namespace dotsphere::platform {

namespace {

DWORD HandleNumber(StandardStream stream) {
  switch (stream) {
    case StandardStream::Input:
      return STD_INPUT_HANDLE;
    case StandardStream::Output:
      return STD_OUTPUT_HANDLE;
    case StandardStream::Error:
      break;
  }
  return STD_ERROR_HANDLE;
}

// Opens the null device in place of `descriptor` if the process was started without it;
// whether it was.
bool KeepTaken(int descriptor) {
  if (_get_osfhandle(descriptor) != -1 && _get_osfhandle(descriptor) != -2) return false;
  const int null = _open("NUL", _O_RDWR | _O_BINARY);
  if (null >= 0 && null != descriptor) {
    _dup2(null, descriptor);
    _close(null);
  }
  return true;
}

// The console's code page before the program set UTF-8; 0 while it is not changed. The console
// is the shell's too: what the program changes there it gives back.
volatile LONG savedCodePage = 0;

void GiveBackCodePageAtExit() { GiveBackConsoleCodePage(); }

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>{};
  }
  std::vector<std::string> arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(Narrowed(wide[i]));
  LocalFree(static_cast<HLOCAL>(wide));
  return arguments;
}

void ShowNote(std::uint64_t owner, const std::string& title, const std::string& text) {
  // An owner that is no window (gone meanwhile, or a handle mistyped) makes the box fail unseen:
  // it then stands alone.
  HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(owner));
  if (window != nullptr && IsWindow(window) == FALSE) window = nullptr;
  MessageBoxW(window, Widened(text).c_str(), Widened(title).c_str(), MB_OK | MB_ICONINFORMATION);
}

void GiveBackConsoleCodePage() noexcept {
  const auto codePage = static_cast<UINT>(InterlockedExchange(&savedCodePage, 0));
  if (codePage != 0) SetConsoleOutputCP(codePage);
}

ClosedStreams PrepareProcess() {
  ClosedStreams closed;
  closed.input = KeepTaken(0);
  closed.output = KeepTaken(1);
  closed.error = KeepTaken(2);
  // Bytes as they are: the picture's escapes and the PNG files must not gain carriage returns.
  for (const int descriptor : {0, 1, 2}) _setmode(descriptor, _O_BINARY);
  // No dialog box for a failure: the program says why in one line.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  // The program's messages are UTF-8 (the names in them too), and a console shows the bytes it
  // is given in its output code page.
  const UINT codePage = GetConsoleOutputCP();
  if (codePage != 0 && codePage != CP_UTF8 && SetConsoleOutputCP(CP_UTF8) != 0) {
    InterlockedExchange(&savedCodePage, static_cast<LONG>(codePage));
    std::atexit(GiveBackCodePageAtExit);
  }
  return closed;
}

// A console, not merely a character device: the null device is one too.
bool IsTerminal(StandardStream stream) {
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(HandleNumber(stream)), &mode) != 0;
}

// No child is made to ask apart: the caller finds out for itself.
Answer AskApart(bool (*)(), double) { return Answer::Yes; }

// SDL's Windows video prints nothing of its own on the standard error: nothing is held.
struct HeldErrorOutput::Held {};
HeldErrorOutput::HeldErrorOutput() = default;
HeldErrorOutput::~HeldErrorOutput() = default;
std::string HeldErrorOutput::Release() { return {}; }

void EndAtOnce(const char* message) noexcept {
  terminal::GiveBack();
  RemoveTemporaries();
  constexpr std::string_view Lead = "dotsphere: ";
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD written = 0;
  WriteFile(error, Lead.data(), static_cast<DWORD>(Lead.size()), &written, nullptr);
  WriteFile(error, message, static_cast<DWORD>(std::strlen(message)), &written, nullptr);
  WriteFile(error, "\n", 1, &written, nullptr);
  GiveBackConsoleCodePage();
  _exit(ExitHostFailure);
}

}  // namespace dotsphere::platform
