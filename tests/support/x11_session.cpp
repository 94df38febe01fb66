/*
 * Starts a private Xvfb server and works on it in two ways: through one Xlib connection, display_,
 * to look at windows and send events, and through xdotool for input that should come from the
 * server's own keyboard and pointer. The constructor must have connected before the Xlib methods
 * are used, since they take display_ unchecked. Xlib queues requests, so methods that change
 * something flush or sync afterwards; what the window manager does in answer is polled for. The
 * destructor closes the connection first and ends the server last.
 */
#include "x11_session.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/scrnsaver.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace dotsphere::testing_support {

namespace {

// Looks at the window itself, then depth first below it, and stops at the first match. The root's
// children are not enough, because a window manager puts client windows inside frames of its own.
// A window that vanishes meanwhile counts as no match.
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

// Xlib's default handler ends the process on a protocol error. With this one the failed call
// reports through its own result, and the handler serves every display in the process.
int IgnoreXErrors(::Display*, XErrorEvent*) { return 0; }

}  // namespace

X11Session::X11Session(int screenWidth, int screenHeight) {
  int ready[2];
  if (pipe(ready) != 0) return;
  const std::string fd = std::to_string(ready[1]);
  const std::string screen = std::to_string(screenWidth) + "x" + std::to_string(screenHeight) + "x24";
  // It tells of every display number it finds taken before it settles on a free one: its
  // output goes with the rest.
  serverPid_ =
      StartHelper(private_.Variables(), {"Xvfb", "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp"});
  // With our copy of the write end closed, the read below meets end of file if the server exits
  // without giving a number; otherwise it would wait for ever.
  close(ready[1]);
  std::string number;
  char c = 0;
  while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
  close(ready[0]);
  if (number.empty()) return;
  name_ = ":" + number;
  display_ = XOpenDisplay(name_.c_str());
  XSetErrorHandler(IgnoreXErrors);  // the window may go away between two calls
}

X11Session::~X11Session() {
  // Closed while the server still runs: losing the server under an open connection is an I/O
  // error, which Xlib by default answers by ending the process.
  if (display_ != nullptr) XCloseDisplay(display_);
  if (windowManagerPid_ > 0) {
    kill(windowManagerPid_, SIGTERM);
    waitpid(windowManagerPid_, nullptr, 0);
  }
  if (serverPid_ > 0) {
    kill(serverPid_, SIGTERM);
    waitpid(serverPid_, nullptr, 0);
  }
}

bool X11Session::StartWindowManager(double seconds) {
  windowManagerPid_ = StartHelper(Environment(), {"openbox", "--sm-disable"});
  // It announces itself on the root window before it is done starting, and a window mapped
  // in between may never be managed: ready is when a window of ours gets its frame.
  const Window root = DefaultRootWindow(display_);
  const Window probe = XCreateSimpleWindow(display_, root, 0, 0, 16, 16, 0, 0, 0);
  XMapWindow(display_, probe);
  XFlush(display_);
  int polls = 0;
  const bool managed = WaitUntil(
      [&] {
        if (++polls % 50 == 0) {  // asked again, in case the first request fell into the gap
          XUnmapWindow(display_, probe);
          XMapWindow(display_, probe);
          XFlush(display_);
        }
        Window probeRoot = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned count = 0;
        // A window manager that frames a window makes it a child of the frame, so a parent other
        // than the root shows that the probe is managed.
        if (XQueryTree(display_, probe, &probeRoot, &parent, &children, &count) == 0) return false;
        if (children != nullptr) XFree(children);
        return parent != root;
      },
      seconds);
  XDestroyWindow(display_, probe);
  XSync(display_, False);
  // The second wait gets the full time again, so the whole call can take about twice `seconds`.
  return managed && AwaitWindowManagerIdle(seconds);
}

// Openbox takes what it is sent in order, and may still be at work on the probe: unmanaging it,
// or managing it anew after a remap above, which it does holding the server. Stopped then, it
// would freeze every client. Its answer to a request sent after all that shows it done.
bool X11Session::AwaitWindowManagerIdle(double seconds) {
  const Window root = DefaultRootWindow(display_);
  const Window ping = XCreateSimpleWindow(display_, root, 0, 0, 1, 1, 0, 0, 0);
  const Atom extents = XInternAtom(display_, "_NET_FRAME_EXTENTS", False);
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = ping;
  request.xclient.message_type = XInternAtom(display_, "_NET_REQUEST_FRAME_EXTENTS", False);
  request.xclient.format = 32;
  // Sent to the root with the substructure masks, because the window manager is the client that
  // selects redirection there.
  XSendEvent(display_, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display_);
  const bool answered = WaitUntil(
      [&] {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        // A property that does not exist yet still gives Success, with type None (0), so the type
        // tells whether the answer has come.
        if (XGetWindowProperty(display_, ping, extents, 0, 4, False, AnyPropertyType, &type, &format, &count, &after,
                               &data) != Success)
          return false;
        if (data != nullptr) XFree(data);
        return type != 0;
      },
      seconds);
  XDestroyWindow(display_, ping);
  XSync(display_, False);
  return answered;
}

std::optional<Window> X11Session::WaitForWindow(const std::string& title, double seconds) {
  std::optional<Window> found;
  WaitUntil(
      [&] {
        XSync(display_, False);
        XWindowAttributes attributes{};
        const auto window = FindByTitle(display_, DefaultRootWindow(display_), title);
        // A matching title is not enough: IsViewable means that the window and all its ancestors
        // are mapped, so one still being set up is looked for again.
        if (window && XGetWindowAttributes(display_, *window, &attributes) != 0 && attributes.map_state == IsViewable)
          found = window;
        return found.has_value();
      },
      seconds);
  return found;
}

std::optional<Geometry> X11Session::GeometryOf(Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  Geometry geometry{0, 0, attributes.width, attributes.height};
  Window child = 0;
  // The attributes give a position relative to the parent, which may be a frame. A window at (4,
  // 20) inside a borderless frame at (100, 50) is reported at (104, 70).
  if (XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &geometry.x, &geometry.y, &child) == 0)
    return std::nullopt;
  return geometry;
}

std::string X11Session::Title(Window window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(display_, window, &name) != 0 && name != nullptr) title = name;
  if (name != nullptr) XFree(name);
  return title;
}

bool X11Session::HasFocus(Window window) {
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  return focus == window;
}

void X11Session::Focus(Window window) {
  // The server refuses focus for a window that is not viewable, and the error handler swallows
  // that; HasFocus tells whether it worked.
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  XSync(display_, False);
}

bool X11Session::PressKeys(const std::string& keys) {
  // With no window named, xdotool feeds the keys in as the keyboard's own, so they go to whatever
  // has the focus. SendKey instead addresses one window, focused or not.
  const int pid = StartHelper(Environment(), {"xdotool", "key", keys});
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool X11Session::SendKey(Window window, const std::string& key, bool press) {
  const KeySym symbol = XStringToKeysym(key.c_str());
  const KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  // A name Xlib does not know and a key absent from the keyboard map both end here, as no real key
  // has code 0.
  if (code == 0) return false;
  XKeyEvent event{};
  event.type = press ? KeyPress : KeyRelease;
  event.display = display_;
  event.window = window;
  event.root = DefaultRootWindow(display_);
  event.time = CurrentTime;
  event.same_screen = True;
  event.keycode = code;
  XEvent sent{};
  sent.xkey = event;
  // The event arrives marked as sent by a client, which the receiver can see. Success means only
  // that it was sent, not that anyone acted on it.
  const bool done = XSendEvent(display_, window, True, press ? KeyPressMask : KeyReleaseMask, &sent) != 0;
  XSync(display_, False);
  return done;
}

bool X11Session::MovePointer(int x, int y) {
  const int pid = StartHelper(Environment(), {"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool X11Session::Click() {
  // Button 1 is pressed wherever the pointer is, so MovePointer comes first.
  const int pid = StartHelper(Environment(), {"xdotool", "click", "1"});
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An image of the root includes the visible windows on it, so this is the whole screen.
std::optional<Screenshot> X11Session::CaptureScreen() { return Capture(DefaultRootWindow(display_)); }

std::optional<Screenshot> X11Session::Capture(Window window) {
  XWindowAttributes attributes{};
  if (XGetWindowAttributes(display_, window, &attributes) == 0) return std::nullopt;
  return Capture(window, {0, 0, attributes.width, attributes.height});
}

std::optional<Screenshot> X11Session::Capture(Window window, const Geometry& part) {
  // The server refuses a part that reaches outside the window, or a window that is not viewable.
  // The ignored error then leaves a null image, hence nullopt.
  XImage* image = XGetImage(display_, window, part.x, part.y, static_cast<unsigned>(part.width),
                            static_cast<unsigned>(part.height), AllPlanes, ZPixmap);
  if (image == nullptr) return std::nullopt;
  Screenshot shot;
  shot.width = part.width;
  shot.height = part.height;
  shot.pixels.reserve(static_cast<std::size_t>(shot.width) * shot.height);
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x)
      shot.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, x, y)) & 0xFFFFFF);
  XDestroyImage(image);
  return shot;
}

void X11Session::RequestClose(Window window) {
  // Asks as a window manager's close button does: the client decides what to do with
  // WM_DELETE_WINDOW, so the window may remain for a while or for good.
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display_, window, False, NoEventMask, &event);
  XFlush(display_);
}

void X11Session::Resize(Window window, int width, int height) {
  // Only a request: a window manager may intercept and alter it, and the flush does not wait, so
  // the new size has to be polled for with GeometryOf.
  XResizeWindow(display_, window, static_cast<unsigned>(width), static_cast<unsigned>(height));
  XFlush(display_);
}

Window X11Session::CreateWindow(const std::string& title, int width, int height, std::uint32_t background) {
  const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                                            static_cast<unsigned>(height), 0, 0, background);
  XStoreName(display_, window, title.c_str());
  XMapWindow(display_, window);
  XSync(display_, False);
  return window;
}

void X11Session::DestroyWindow(Window window) {
  XDestroyWindow(display_, window);
  XSync(display_, False);
}

bool X11Session::IsMapped(Window window) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display_, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

Window X11Session::Root() const { return DefaultRootWindow(display_); }

std::vector<Window> X11Session::TopLevelWindows() {
  Window root = 0;
  Window parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XSync(display_, False);
  // Gives the root's direct children from bottom to top of the stack. Under a window manager these
  // are its frames, not the client windows inside them.
  if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) return {};
  std::vector<Window> windows;
  for (unsigned i = 0; i < count; ++i)
    if (IsMapped(children[i])) windows.push_back(children[i]);
  if (children != nullptr) XFree(children);
  return windows;
}

std::optional<ScreenSaverState> X11Session::ScreenSaver() {
  int event = 0;
  int error = 0;
  if (XScreenSaverQueryExtension(display_, &event, &error) == 0) return std::nullopt;
  XScreenSaverInfo* info = XScreenSaverAllocInfo();
  if (info == nullptr) return std::nullopt;
  std::optional<ScreenSaverState> state;
  // The idle time comes in milliseconds: 2500 is given back as 2.5 seconds.
  if (XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info) != 0)
    state = ScreenSaverState{static_cast<double>(info->idle) / 1000.0, info->state == ScreenSaverOn};
  XFree(info);
  return state;
}

void X11Session::SetScreenSaverTimeout(int seconds) {
  // A timeout of 0 turns the screen saver off, and -1 restores the server's default.
  XSetScreenSaver(display_, seconds, 0, DontPreferBlanking, AllowExposures);
  XSync(display_, False);
}

std::map<std::string, std::string> X11Session::Properties(Window window) {
  std::map<std::string, std::string> properties;
  int count = 0;
  Atom* names = XListProperties(display_, window, &count);
  for (int i = 0; i < count; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so up to 4 MiB of a property is read and anything beyond
    // that is left out.
    if (XGetWindowProperty(display_, window, names[i], 0, 1 << 20, False, AnyPropertyType, &type, &format, &items,
                           &remaining, &data) != Success)
      continue;
    // Xlib hands 32-bit items over as longs.
    const std::size_t size = format == 32 ? sizeof(long) : static_cast<std::size_t>(format / 8);
    // Type and format are kept so that equal bytes of different types compare unequal. A STRING
    // (atom 31) of 8-bit items holding abc gives 31/8:abc; two 32-bit items add 16 bytes where a
    // long has 8.
    std::string value = std::to_string(type) + "/" + std::to_string(format) + ":";
    if (data != nullptr) value.append(reinterpret_cast<const char*>(data), items * size);
    if (data != nullptr) XFree(data);
    char* name = XGetAtomName(display_, names[i]);
    properties[name != nullptr ? name : std::to_string(names[i])] = value;
    if (name != nullptr) XFree(name);
  }
  if (names != nullptr) XFree(names);
  return properties;
}

bool X11Session::HasSessionBus() {
  std::string machine;
  for (const char* file : {"/var/lib/dbus/machine-id", "/etc/machine-id"})
    if (machine.empty()) std::ifstream(file) >> machine;
  const passwd* user = getpwuid(getuid());
  if (machine.empty() || user == nullptr) return false;
  const std::string selection = std::string("_DBUS_SESSION_BUS_SELECTION_") + user->pw_name + "_" + machine;
  // True asks only for an atom that already exists, so None means that no client has ever named
  // this selection. An existing atom may still have no owner, hence the second test.
  const Atom atom = XInternAtom(display_, selection.c_str(), True);
  return atom != None && XGetSelectionOwner(display_, atom) != None;
}

std::vector<unsigned long> X11Session::Icon(Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
  // By convention the items are a width, a height and then that many ARGB pixels, repeated for
  // each size: a 1 by 1 icon gives three items. A missing property gives an empty list.
  if (XGetWindowProperty(display_, window, icon, 0, 1 << 20, False, AnyPropertyType, &type, &format, &count, &remaining,
                         &data) != Success ||
      data == nullptr)
    return {};
  std::vector<unsigned long> items;
  if (format == 32) {
    // Xlib sign-extends each 32-bit item into its long.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    // With 64-bit longs an opaque black pixel arrives as 0xFFFFFFFFFF000000, and the mask brings
    // it back to 0xFF000000.
    for (unsigned long i = 0; i < count; ++i) items.push_back(values[i] & 0xFFFFFFFFul);
  }
  XFree(data);
  return items;
}

}  // namespace dotsphere::testing_support
