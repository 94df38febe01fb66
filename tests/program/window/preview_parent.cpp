// Stands in for Windows' screensaver settings in the screensaver's tests: a window of its own,
// WIDTH x HEIGHT inside, in which the screensaver is to show its preview. It writes the
// window's handle, as Windows passes it to "/p", on a line of its own; when its standard input
// ends, it destroys the window, as the settings do when they close, and exits.
//   dotsphere_preview_parent WIDTH HEIGHT

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

LRESULT CALLBACK OnMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  WNDCLASSW kind{};
  kind.lpfnWndProc = OnMessage;
  kind.hInstance = GetModuleHandleW(nullptr);
  kind.lpszClassName = L"preview parent";
  // Not black, so that a preview that leaves some of it unpainted shows.
  kind.hbrBackground = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
  if (RegisterClassW(&kind) == 0) return 1;
  // A popup has no frame: its inside is the whole window, as the settings' little monitor is.
  HWND window = CreateWindowExW(0, kind.lpszClassName, L"preview parent", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20,
                                20, width, height, nullptr, nullptr, kind.hInstance, nullptr);
  if (window == nullptr) return 1;
  std::printf("%llu\n", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(window)));
  std::fflush(stdout);
  std::thread([window] {
    while (std::getchar() != EOF) {
    }
    PostMessageW(window, WM_CLOSE, 0, 0);
  }).detach();
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}
