/*
 * Runs a private Xvfb as a child process and drives it as an ordinary X client over one
 * connection. The constructor sets the display name and connection that the other methods use, so
 * callers check Available() first. A test then usually waits for a window by title and passes its
 * id to the remaining calls. Those calls report a vanished window through empty results, because X
 * errors are ignored once the connection is made.
 */
#include "x11_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace dotsphere::testing_support {

namespace {

// Searches depth first, testing a window before its children, and stops at the first exact match.
std::optional<Window> FindByTitle(::Display* display, Window parent, const std::string& title) {
  char* name = nullptr;
  if (XFetchName(display, parent, &name) != 0 && name != nullptr) {
    const bool match = title == name;
    XFree(name);
    if (match) return parent;
  }
  Window root = 0;
  Window ignored = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, parent, &root, &ignored, &children, &count) == 0) return std::nullopt;
  std::optional<Window> found;
  for (unsigned i = 0; i < count && !found; ++i) found = FindByTitle(display, children[i], title);
  if (children != nullptr) XFree(children);
  return found;
}

// Xlib's default handler ends the process on a protocol error; with this one the failed call just
// returns its failure value.
int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Session::X11Session() {
  int ready[2];
  if (pipe(ready) != 0) return;
  serverPid_ = fork();
  if (serverPid_ == 0) {
    close(ready[0]);
    const std::string fd = std::to_string(ready[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    // _exit skips the exit handlers and stream flushing that belong to the parent.
    _exit(127);
  }
  // While the parent held this write end, the read below would never see end of file if Xvfb
  // failed to start.
  close(ready[1]);
  std::string number;
  char c = 0;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) return;
  // Xvfb writes its display number and a newline, so "12\n" gives ":12".
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  XSetErrorHandler(IgnoreXErrors);  // the window may go away between two calls
}

X11Session::~X11Session() {
  // Disconnect before stopping the server, since a lost connection is a fatal error in Xlib.
  if (display_ != nullptr) XCloseDisplay(display_);
  if (serverPid_ > 0) {
    kill(serverPid_, SIGTERM);
    // Reaps the child so that no zombie is left.
    waitpid(serverPid_, nullptr, 0);
  }
}

std::optional<Window> X11Session::WaitForWindow(const std::string& title, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < deadline) {
    XSync(display_, False);
    XWindowAttributes attributes{};
    const auto window = FindByTitle(display_, DefaultRootWindow(display_), title);
    // A window can exist before it is mapped, so a title match alone is not enough.
    if (window && XGetWindowAttributes(display_, *window, &attributes) != 0 && attributes.map_state == IsViewable)
      return window;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

std::optional<Screenshot> X11Session::Capture(Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  XImage* image = XGetImage(display_, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Screenshot shot;
  shot.width = attributes.width;
  shot.height = attributes.height;
  shot.pixels.reserve(static_cast<std::size_t>(shot.width) * shot.height);
  // Row by row, the order in which Screenshot::At indexes; the mask drops bits above the 24 of
  // colour.
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      shot.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return shot;
}

void X11Session::RequestClose(Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  // Xlib buffers requests, so without a flush this one could wait unsent.
  XFlush(display_);
}

void X11Session::Resize(Window window, int width, int height) {
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display_);
}

std::vector<unsigned long> X11Session::Icon(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
  // The length limit counts 32-bit units: 1 << 20 allows 4 MiB.
  if (XGetWindowProperty(display_, window, icon, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &remaining,
                         &data) != Success ||
      data == nullptr)
    return {};
  std::vector<unsigned long> items;
  if (format == 32) {
    // Xlib sign-extends each 32-bit item into its long.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // With a 64-bit long, 0xFF000000 arrives as 0xFFFFFFFFFF000000 and the mask restores it.
    for (unsigned long i = 0; i < count; ++i) items.push_back(values[i] & 0xFFFFFFFFul);
  }
  XFree(data);
  return items;
}

}  // namespace dotsphere::testing_support
