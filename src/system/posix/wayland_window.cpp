#include "system/wayland_window.hpp"

#include <fcntl.h>
#include <libdecor.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>
#include <xkbcommon/xkbcommon.h>

#include <fractional-scale-v1-client-protocol.h>
#include <idle-inhibit-unstable-v1-client-protocol.h>
#include <viewporter-client-protocol.h>
#include <xdg-output-unstable-v1-client-protocol.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

#include "platform/host_seam.hpp"
#include "system/process.hpp"

namespace dotsphere::platform {

namespace {

using Clock = std::chrono::steady_clock;

// The longest side, in the screen's pixels, of the window's buffers: more than any screen has,
// at 256 MB a buffer. A compositor may configure a window far larger (one dragged or scripted
// to 30000 logical pixels a side), whose buffer at the scale would take gigabytes and overflow
// the size a shared memory pool can have.
constexpr int MaxBufferLength = 8192;

// libwayland's own lines (a protocol error, a missing runtime folder) would reach stderr beside
// the program's one line: they are kept for it instead, the latest one.
std::array<char, 256> libraryWords{};

void KeepLibraryLog(const char* format, va_list arguments) {
  std::vsnprintf(libraryWords.data(), libraryWords.size(), format, arguments);
  std::string_view words(libraryWords.data());
  while (!words.empty() && (words.back() == '\n' || words.back() == ' ')) words.remove_suffix(1);
  libraryWords[words.size()] = '\0';
}

void QuietLibraryLog() {
  libraryWords[0] = '\0';
  wl_log_set_handler_client(KeepLibraryLog);
}

// Reads and dispatches what arrives within `timeout` (none: only what is there). False once the
// connection has failed.
bool ReadEvents(wl_display* display, Clock::duration timeout) {
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  if (wl_display_flush(display) < 0 && errno != EAGAIN) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd ready{wl_display_get_fd(display), POLLIN, 0};
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(timeout).count();
  if (poll(&ready, 1, static_cast<int>(std::clamp<decltype(milliseconds)>(milliseconds, 0, INT_MAX))) > 0) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  return wl_display_dispatch_pending(display) >= 0;
}

// Waits until `done` or the deadline; false when the deadline came first or the connection failed.
bool Await(wl_display* display, const std::function<bool()>& done, Clock::time_point deadline) {
  while (!done()) {
    const Clock::time_point now = Clock::now();
    if (now >= deadline || !ReadEvents(display, deadline - now)) return false;
  }
  return true;
}

void OnSyncDone(void* data, wl_callback*, std::uint32_t) { *static_cast<bool*>(data) = true; }
const wl_callback_listener SyncListener{OnSyncDone};

// Whether the compositor has answered everything asked before, by the deadline.
bool RoundTrip(wl_display* display, Clock::time_point deadline) {
  bool done = false;
  wl_callback* callback = wl_display_sync(display);
  wl_callback_add_listener(callback, &SyncListener, &done);
  const bool answered = Await(
      display, [&] { return done; }, deadline);
  // Also one the compositor never answered.
  wl_callback_destroy(callback);
  return answered;
}

// Why the connection failed, to follow the compositor's name.
std::string FailureOf(wl_display* display) {
  const int error = wl_display_get_error(display);
  if (error == EPROTO) {
    const wl_interface* interface = nullptr;
    std::uint32_t id = 0;
    const std::uint32_t code = wl_display_get_protocol_error(display, &interface, &id);
    return "ended the connection over protocol error " + std::to_string(code) + " on " +
           (interface != nullptr ? interface->name : "the display");
  }
  return "broke off the connection";
}

std::string ConnectFailure() {
  const int error = errno;
  if (libraryWords[0] != '\0') return "does not take a connection (" + std::string(libraryWords.data()) + ")";
  return "does not take a connection" + (error != 0 ? ": " + std::string(std::strerror(error)) : std::string());
}

// wl_display_connect's blocking connect waits for ever on a compositor that has stopped taking
// connections (its queue full): the socket is connected here, without blocking, by the deadline,
// where WAYLAND_DISPLAY and XDG_RUNTIME_DIR name it as libwayland reads them. A socket handed
// over (WAYLAND_SOCKET), or no runtime folder for a relative name, is left to libwayland, which
// connects nothing then and says why. Null with errno set when it fails, ETIMEDOUT by the deadline.
wl_display* ConnectBy(Clock::time_point deadline) {
  const char* named = std::getenv("WAYLAND_DISPLAY");
  const std::string name = named != nullptr && *named != '\0' ? named : "wayland-0";
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (std::getenv("WAYLAND_SOCKET") != nullptr || (name.front() != '/' && (runtime == nullptr || *runtime == '\0')))
    return wl_display_connect(nullptr);
  const std::string path = name.front() == '/' ? name : std::string(runtime) + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return nullptr;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (socket < 0) return nullptr;
  // A local socket whose queue is full says so (EAGAIN) rather than connecting later: it is
  // tried again until the deadline.
  while (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    const int error = errno;
    if ((error != EAGAIN && error != EINTR) || Clock::now() >= deadline) {
      close(socket);
      errno = error == EAGAIN ? ETIMEDOUT : error;
      return nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // libwayland expects the blocking socket it would have made itself.
  fcntl(socket, F_SETFL, fcntl(socket, F_GETFL) & ~O_NONBLOCK);
  return wl_display_connect_to_fd(socket);
}

struct Globals {
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  wl_seat* seat = nullptr;
  zwp_idle_inhibit_manager_v1* idleInhibition = nullptr;  // not every compositor offers it
  // A compositor that offers both tells a surface its scale in 120ths: the window then draws
  // at the screen's resolution and has the compositor show that buffer at its logical size.
  wp_fractional_scale_manager_v1* fractionalScales = nullptr;
  wp_viewporter* viewporter = nullptr;
  // Each output's size in the compositor's logical pixels, which at a fractional scale is not
  // its mode divided by the whole scale that wl_output tells.
  zxdg_output_manager_v1* outputSizes = nullptr;
  bool shell = false;  // xdg_wm_base, which libdecor binds itself
  // Told the seat's keyboard and pointer as the compositor says them: right after the seat is
  // bound, within the first round trip, so its listener goes on at the bind.
  std::function<void(std::uint32_t capabilities)> seatChanged;
  struct Output {
    wl_output* output;
    std::uint32_t name;
    int scale;
    int width = 0;  // its current mode, in its own pixels
    int height = 0;
    zxdg_output_v1* logical = nullptr;
    int logicalWidth = 0;  // 0 until the compositor tells it
    int logicalHeight = 0;

    // In the compositor's logical pixels.
    int AreaWidth() const { return logicalWidth > 0 ? logicalWidth : width / scale; }
    int AreaHeight() const { return logicalHeight > 0 ? logicalHeight : height / scale; }
  };
  std::vector<Output> outputs;
};

void OnOutputGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                      const char*, const char*, std::int32_t) {}
void OnOutputMode(void* data, wl_output* output, std::uint32_t flags, std::int32_t width, std::int32_t height,
                  std::int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto& globals = *static_cast<Globals*>(data);
  for (Globals::Output& known : globals.outputs) {
    if (known.output != output) continue;
    known.width = width;
    known.height = height;
  }
}
void OnOutputDone(void*, wl_output*) {}
void OnOutputScale(void* data, wl_output* output, std::int32_t scale) {
  auto& globals = *static_cast<Globals*>(data);
  for (Globals::Output& known : globals.outputs)
    if (known.output == output) known.scale = std::max(scale, 1);
}
void OnOutputText(void*, wl_output*, const char*) {}
const wl_output_listener OutputListener{OnOutputGeometry, OnOutputMode, OnOutputDone,
                                        OnOutputScale,    OnOutputText, OnOutputText};

void OnLogicalPosition(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void OnLogicalSize(void* data, zxdg_output_v1* logical, std::int32_t width, std::int32_t height) {
  auto& globals = *static_cast<Globals*>(data);
  for (Globals::Output& known : globals.outputs) {
    if (known.logical != logical) continue;
    known.logicalWidth = width;
    known.logicalHeight = height;
  }
}
void OnLogicalDone(void*, zxdg_output_v1*) {}
void OnLogicalText(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener LogicalOutputListener{OnLogicalPosition, OnLogicalSize, OnLogicalDone, OnLogicalText,
                                                    OnLogicalText};

// Asks for the logical sizes of the outputs not yet asked about, once both are bound.
void FollowLogicalSizes(Globals& globals) {
  if (globals.outputSizes == nullptr) return;
  for (Globals::Output& output : globals.outputs) {
    if (output.logical != nullptr) continue;
    output.logical = zxdg_output_manager_v1_get_xdg_output(globals.outputSizes, output.output);
    zxdg_output_v1_add_listener(output.logical, &LogicalOutputListener, &globals);
  }
}

void OnSeatCapabilities(void* data, wl_seat*, std::uint32_t capabilities) {
  auto& globals = *static_cast<Globals*>(data);
  if (globals.seatChanged) globals.seatChanged(capabilities);
}
void OnSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener SeatListener{OnSeatCapabilities, OnSeatName};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t version) {
  auto& globals = *static_cast<Globals*>(data);
  const std::string_view offered(interface);
  if (offered == wl_compositor_interface.name && globals.compositor == nullptr) {
    // Version 4 damages the buffer in its own pixels, which a scaled window needs.
    if (version < 4) return;
    globals.compositor = static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 4));
  } else if (offered == wl_shm_interface.name && globals.shm == nullptr) {
    globals.shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
  } else if (offered == wl_seat_interface.name && globals.seat == nullptr) {
    globals.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 5u)));
    wl_seat_add_listener(globals.seat, &SeatListener, &globals);
  } else if (offered == zwp_idle_inhibit_manager_v1_interface.name && globals.idleInhibition == nullptr) {
    globals.idleInhibition = static_cast<zwp_idle_inhibit_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_idle_inhibit_manager_v1_interface, 1));
  } else if (offered == wp_fractional_scale_manager_v1_interface.name && globals.fractionalScales == nullptr) {
    globals.fractionalScales = static_cast<wp_fractional_scale_manager_v1*>(
        wl_registry_bind(registry, name, &wp_fractional_scale_manager_v1_interface, 1));
  } else if (offered == wp_viewporter_interface.name && globals.viewporter == nullptr) {
    globals.viewporter = static_cast<wp_viewporter*>(wl_registry_bind(registry, name, &wp_viewporter_interface, 1));
  } else if (offered == zxdg_output_manager_v1_interface.name && globals.outputSizes == nullptr) {
    globals.outputSizes =
        static_cast<zxdg_output_manager_v1*>(wl_registry_bind(registry, name, &zxdg_output_manager_v1_interface, 1));
    FollowLogicalSizes(globals);
  } else if (offered == wl_output_interface.name) {
    auto* output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 2));
    globals.outputs.push_back({output, name, 1});
    wl_output_add_listener(output, &OutputListener, &globals);
    FollowLogicalSizes(globals);
  } else if (offered == "xdg_wm_base") {
    globals.shell = true;
  }
}

void OnGlobalRemoved(void* data, wl_registry*, std::uint32_t name) {
  auto& outputs = static_cast<Globals*>(data)->outputs;
  const auto gone =
      std::find_if(outputs.begin(), outputs.end(), [&](const auto& output) { return output.name == name; });
  if (gone == outputs.end()) return;
  if (gone->logical != nullptr) zxdg_output_v1_destroy(gone->logical);
  wl_output_destroy(gone->output);
  outputs.erase(gone);
}

const wl_registry_listener RegistryListener{OnGlobal, OnGlobalRemoved};

// What a window needs that the compositor lacks, or empty.
std::string Lacking(const Globals& globals) {
  if (globals.compositor == nullptr) return "offers no surfaces (wl_compositor 4)";
  if (globals.shm == nullptr) return "offers no shared memory (wl_shm)";
  if (!globals.shell) return "offers no windows (xdg_wm_base)";
  return {};
}

void DestroyGlobals(Globals& globals) {
  for (const Globals::Output& output : globals.outputs) {
    if (output.logical != nullptr) zxdg_output_v1_destroy(output.logical);
    wl_output_destroy(output.output);
  }
  globals.outputs.clear();
  if (globals.outputSizes != nullptr) zxdg_output_manager_v1_destroy(globals.outputSizes);
  if (globals.seat != nullptr) wl_seat_destroy(globals.seat);
  if (globals.idleInhibition != nullptr) zwp_idle_inhibit_manager_v1_destroy(globals.idleInhibition);
  if (globals.fractionalScales != nullptr) wp_fractional_scale_manager_v1_destroy(globals.fractionalScales);
  if (globals.viewporter != nullptr) wp_viewporter_destroy(globals.viewporter);
  if (globals.shm != nullptr) wl_shm_destroy(globals.shm);
  if (globals.compositor != nullptr) wl_compositor_destroy(globals.compositor);
  globals = {};
}

}  // namespace

bool WaylandCompositorAnswers(double seconds, std::string& reason) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  QuietLibraryLog();
  errno = 0;
  wl_display* display = ConnectBy(deadline);
  if (display == nullptr) {
    reason = errno == ETIMEDOUT ? "does not answer" : ConnectFailure();
    return false;
  }
  Globals globals;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &RegistryListener, &globals);
  const bool answered = RoundTrip(display, deadline);
  if (!answered) reason = wl_display_get_error(display) != 0 ? FailureOf(display) : "does not answer";
  if (answered) reason = Lacking(globals);
  DestroyGlobals(globals);
  wl_registry_destroy(registry);
  wl_display_disconnect(display);
  return reason.empty();
}

struct WaylandWindow::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  Globals globals;
  libdecor* decorations = nullptr;
  std::string decorationError;
  libdecor_frame* frame = nullptr;
  wl_surface* surface = nullptr;
  wl_keyboard* keyboard = nullptr;
  wl_pointer* pointer = nullptr;
  wl_cursor_theme* pointerTheme = nullptr;  // loaded when the pointer first comes over the window
  wl_surface* pointerSurface = nullptr;
  zwp_idle_inhibitor_v1* awake = nullptr;             // while the screen is kept awake
  wp_fractional_scale_v1* fractionalScale = nullptr;  // both or neither, where the compositor offers them
  wp_viewport* viewport = nullptr;
  int toldScale = 0;  // in 120ths, as the compositor prefers it for the surface; 0 until it says
  xkb_context* keyContext = nullptr;
  xkb_keymap* keymap = nullptr;
  xkb_state* keyState = nullptr;

  std::vector<wl_output*> enteredOutputs;
  bool configured = false;
  bool closeAsked = false;
  bool resized = false;
  bool fullscreen = false;
  int floatingWidth = 0;  // the size asked for, kept for the compositor that leaves it to us
  int floatingHeight = 0;
  int width = 0;  // logical pixels, as configured
  int height = 0;
  int scale = WaylandScaleUnit;       // in 120ths
  std::vector<std::uint32_t> canvas;  // BufferWidth() by BufferHeight()
  std::vector<WaylandKey> keys;

  struct Buffer {
    wl_buffer* buffer = nullptr;
    void* memory = nullptr;
    std::size_t bytes = 0;
    int width = 0;
    int height = 0;
    bool busy = false;   // with the compositor until it gives it back
    bool stale = false;  // of a size gone: destroyed once given back
  };
  std::array<Buffer, 2> buffers;
  bool showPending = false;  // a picture waits for a buffer to be given back

  ~State() {
    if (opening == this) opening = nullptr;
    for (Buffer& buffer : buffers) Release(buffer);
    if (keyState != nullptr) xkb_state_unref(keyState);
    if (keymap != nullptr) xkb_keymap_unref(keymap);
    if (keyContext != nullptr) xkb_context_unref(keyContext);
    if (keyboard != nullptr) wl_keyboard_destroy(keyboard);
    if (pointer != nullptr) wl_pointer_destroy(pointer);
    if (pointerSurface != nullptr) wl_surface_destroy(pointerSurface);
    if (pointerTheme != nullptr) wl_cursor_theme_destroy(pointerTheme);
    if (awake != nullptr) zwp_idle_inhibitor_v1_destroy(awake);
    if (viewport != nullptr) wp_viewport_destroy(viewport);
    if (fractionalScale != nullptr) wp_fractional_scale_v1_destroy(fractionalScale);
    if (frame != nullptr) libdecor_frame_unref(frame);
    if (surface != nullptr) wl_surface_destroy(surface);
    if (decorations != nullptr) libdecor_unref(decorations);
    DestroyGlobals(globals);
    if (registry != nullptr) wl_registry_destroy(registry);
    if (display != nullptr) {
      wl_display_flush(display);
      wl_display_disconnect(display);
    }
  }

  static void Release(Buffer& buffer) {
    if (buffer.buffer != nullptr) wl_buffer_destroy(buffer.buffer);
    if (buffer.memory != nullptr) munmap(buffer.memory, buffer.bytes);
    buffer = {};
  }

  int BufferWidth() const { return WaylandBufferLength(width, scale); }
  int BufferHeight() const { return WaylandBufferLength(height, scale); }

  // The scale the compositor prefers for the surface, where it says one; otherwise the whole
  // scale of the outputs the window is on, or before it is on any, of the largest output.
  int WantedScale() const {
    if (viewport != nullptr && toldScale > 0) return toldScale;
    int wanted = 1;
    for (const Globals::Output& output : globals.outputs) {
      const bool entered =
          std::find(enteredOutputs.begin(), enteredOutputs.end(), output.output) != enteredOutputs.end();
      if (entered || enteredOutputs.empty()) wanted = std::max(wanted, output.scale);
    }
    return wanted * WaylandScaleUnit;
  }

  // `wanted`, or the largest scale below it at which a window of `logical` pixels a side keeps
  // its buffer within the bound; without a viewport, only whole scales can be shown.
  int ScaleWithin(int logical, int wanted) const {
    if (WaylandBufferLength(logical, wanted) <= MaxBufferLength) return wanted;
    if (viewport != nullptr) return MaxBufferLength * WaylandScaleUnit / logical;
    return std::max(MaxBufferLength / logical, 1) * WaylandScaleUnit;
  }

  // A canvas for a new size or scale, black.
  void Resize(int newWidth, int newHeight, int wantedScale) {
    const int newScale = ScaleWithin(std::max(newWidth, newHeight), wantedScale);
    if (newWidth == width && newHeight == height && newScale == scale && !canvas.empty()) return;
    width = newWidth;
    height = newHeight;
    scale = newScale;
    canvas.assign(static_cast<std::size_t>(BufferWidth()) * BufferHeight(), 0);
    for (Buffer& buffer : buffers) {
      if (buffer.busy)
        buffer.stale = true;
      else
        Release(buffer);
    }
    resized = true;
  }

  void FollowScale() {
    if (configured) Resize(width, height, WantedScale());
  }

  Buffer* FreeBuffer() {
    for (Buffer& buffer : buffers)
      if (buffer.buffer != nullptr && !buffer.busy && !buffer.stale) return &buffer;
    for (Buffer& buffer : buffers)
      if (buffer.buffer == nullptr && MakeBuffer(buffer)) return &buffer;
    return nullptr;
  }

  bool MakeBuffer(Buffer& buffer) {
    const int bufferWidth = BufferWidth();
    const int bufferHeight = BufferHeight();
    const std::size_t bytes = static_cast<std::size_t>(bufferWidth) * bufferHeight * 4;
    const int file = memfd_create("dotsphere-window", MFD_CLOEXEC);
    if (file < 0) return false;
    if (ftruncate(file, static_cast<off_t>(bytes)) != 0) {
      close(file);
      return false;
    }
    void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
    if (memory == MAP_FAILED) {
      close(file);
      return false;
    }
    wl_shm_pool* pool = wl_shm_create_pool(globals.shm, file, static_cast<std::int32_t>(bytes));
    buffer.buffer =
        wl_shm_pool_create_buffer(pool, 0, bufferWidth, bufferHeight, bufferWidth * 4, WL_SHM_FORMAT_XRGB8888);
    wl_shm_pool_destroy(pool);
    close(file);
    buffer.memory = memory;
    buffer.bytes = bytes;
    buffer.width = bufferWidth;
    buffer.height = bufferHeight;
    wl_buffer_add_listener(buffer.buffer, &BufferListener, this);
    return true;
  }

  void Show() {
    if (!configured || canvas.empty()) return;
    Buffer* buffer = FreeBuffer();
    showPending = buffer == nullptr;
    if (buffer == nullptr) return;
    std::memcpy(buffer->memory, canvas.data(), buffer->bytes);
    buffer->busy = true;
    if (viewport != nullptr)
      wp_viewport_set_destination(viewport, width, height);
    else
      wl_surface_set_buffer_scale(surface, scale / WaylandScaleUnit);
    wl_surface_attach(surface, buffer->buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(surface);
    wl_display_flush(display);
  }

  static void OnBufferReleased(void* data, wl_buffer* released) {
    auto& state = *static_cast<State*>(data);
    for (Buffer& buffer : state.buffers) {
      if (buffer.buffer != released) continue;
      buffer.busy = false;
      if (buffer.stale) Release(buffer);
    }
  }
  static constexpr wl_buffer_listener BufferListener{OnBufferReleased};

  static void OnEnter(void* data, wl_surface*, wl_output* output) {
    auto& state = *static_cast<State*>(data);
    state.enteredOutputs.push_back(output);
    state.FollowScale();
  }
  static void OnLeave(void* data, wl_surface*, wl_output* output) {
    auto& state = *static_cast<State*>(data);
    std::erase(state.enteredOutputs, output);
    state.FollowScale();
  }
  static constexpr wl_surface_listener SurfaceListener{OnEnter, OnLeave};

  static void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale) {
    auto& state = *static_cast<State*>(data);
    // No screen has a scale beyond 16; a larger one times a window's size could pass what an int
    // holds. Such a scale is not followed (the buffers' own bound keeps their memory in check).
    if (scale == 0 || scale > static_cast<std::uint32_t>(WaylandScaleUnit) * 16) return;
    state.toldScale = static_cast<int>(scale);
    state.FollowScale();
  }
  static constexpr wp_fractional_scale_v1_listener FractionalScaleListener{OnPreferredScale};

  static void OnConfigure(libdecor_frame* frame, libdecor_configuration* configuration, void* data) {
    auto& state = *static_cast<State*>(data);
    libdecor_window_state windowState = LIBDECOR_WINDOW_STATE_NONE;
    if (libdecor_configuration_get_window_state(configuration, &windowState))
      state.fullscreen = (windowState & LIBDECOR_WINDOW_STATE_FULLSCREEN) != 0;
    int newWidth = 0;
    int newHeight = 0;
    if (!libdecor_configuration_get_content_size(configuration, frame, &newWidth, &newHeight) || newWidth <= 0 ||
        newHeight <= 0) {
      newWidth = state.floatingWidth;
      newHeight = state.floatingHeight;
    }
    // A window may stay smaller than the compositor asks; at a scale of 1 its buffer is its size.
    newWidth = std::min(newWidth, MaxBufferLength);
    newHeight = std::min(newHeight, MaxBufferLength);
    libdecor_state* content = libdecor_state_new(newWidth, newHeight);
    libdecor_frame_commit(frame, content, configuration);
    libdecor_state_free(content);
    if (!state.fullscreen) {
      state.floatingWidth = newWidth;
      state.floatingHeight = newHeight;
    }
    state.configured = true;
    state.Resize(newWidth, newHeight, state.WantedScale());
  }
  static void OnClose(libdecor_frame*, void* data) { static_cast<State*>(data)->closeAsked = true; }
  static void OnCommit(libdecor_frame*, void* data) {
    auto& state = *static_cast<State*>(data);
    wl_surface_commit(state.surface);
  }
  static void OnDismissPopup(libdecor_frame*, const char*, void*) {}
  static inline libdecor_frame_interface FrameInterface = [] {
    libdecor_frame_interface callbacks{};
    callbacks.configure = OnConfigure;
    callbacks.close = OnClose;
    callbacks.commit = OnCommit;
    callbacks.dismiss_popup = OnDismissPopup;
    return callbacks;
  }();

  // libdecor's context carries no data of ours: its error goes to the one window there is.
  static inline State* opening = nullptr;
  static void OnDecorationError(libdecor*, libdecor_error, const char* message) {
    if (opening != nullptr && opening->decorationError.empty()) opening->decorationError = message;
  }
  static inline libdecor_interface DecorationInterface = [] {
    libdecor_interface callbacks{};
    callbacks.error = OnDecorationError;
    return callbacks;
  }();

  void FollowSeat(std::uint32_t capabilities) {
    const bool hasKeyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    if (hasKeyboard && keyboard == nullptr) {
      keyboard = wl_seat_get_keyboard(globals.seat);
      wl_keyboard_add_listener(keyboard, &KeyboardListener, this);
    } else if (!hasKeyboard && keyboard != nullptr) {
      wl_keyboard_destroy(keyboard);
      keyboard = nullptr;
    }
    const bool hasPointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    if (hasPointer && pointer == nullptr) {
      pointer = wl_seat_get_pointer(globals.seat);
      wl_pointer_add_listener(pointer, &PointerListener, this);
    } else if (!hasPointer && pointer != nullptr) {
      wl_pointer_destroy(pointer);
      pointer = nullptr;
    }
  }

  // A surface shows no pointer of its own until it sets one: over the picture, the theme's
  // default arrow (XCURSOR_THEME and XCURSOR_SIZE, as the desktop sets them; libwayland's own
  // arrow where no theme is installed). libdecor sets its own over the title bar.
  void ShowPointer(std::uint32_t serial) {
    if (pointerTheme == nullptr) {
      const char* named = std::getenv("XCURSOR_SIZE");
      const int size = named != nullptr ? std::atoi(named) : 0;
      pointerTheme =
          wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), size > 0 && size <= 256 ? size : 24, globals.shm);
      if (pointerTheme == nullptr) return;
      pointerSurface = wl_compositor_create_surface(globals.compositor);
    }
    wl_cursor* arrow = wl_cursor_theme_get_cursor(pointerTheme, "default");
    if (arrow == nullptr) arrow = wl_cursor_theme_get_cursor(pointerTheme, "left_ptr");
    if (arrow == nullptr || arrow->image_count == 0) return;
    wl_cursor_image* image = arrow->images[0];
    wl_buffer* buffer = wl_cursor_image_get_buffer(image);
    if (buffer == nullptr) return;
    wl_pointer_set_cursor(pointer, serial, pointerSurface, static_cast<std::int32_t>(image->hotspot_x),
                          static_cast<std::int32_t>(image->hotspot_y));
    wl_surface_attach(pointerSurface, buffer, 0, 0);
    wl_surface_damage_buffer(pointerSurface, 0, 0, INT32_MAX, INT32_MAX);
    wl_surface_commit(pointerSurface);
  }

  static void OnPointerEnter(void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t,
                             wl_fixed_t) {
    auto& state = *static_cast<State*>(data);
    if (surface == state.surface) state.ShowPointer(serial);
  }
  static void OnPointerLeave(void*, wl_pointer*, std::uint32_t, wl_surface*) {}
  static void OnPointerMotion(void*, wl_pointer*, std::uint32_t, wl_fixed_t, wl_fixed_t) {}
  static void OnPointerButton(void*, wl_pointer*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
  static void OnPointerAxis(void*, wl_pointer*, std::uint32_t, std::uint32_t, wl_fixed_t) {}
  static void OnPointerFrame(void*, wl_pointer*) {}
  static void OnPointerAxisSource(void*, wl_pointer*, std::uint32_t) {}
  static void OnPointerAxisStop(void*, wl_pointer*, std::uint32_t, std::uint32_t) {}
  static void OnPointerAxisSteps(void*, wl_pointer*, std::uint32_t, std::int32_t) {}
  static inline wl_pointer_listener PointerListener = [] {
    wl_pointer_listener callbacks{};
    callbacks.enter = OnPointerEnter;
    callbacks.leave = OnPointerLeave;
    callbacks.motion = OnPointerMotion;
    callbacks.button = OnPointerButton;
    callbacks.axis = OnPointerAxis;
    callbacks.frame = OnPointerFrame;
    callbacks.axis_source = OnPointerAxisSource;
    callbacks.axis_stop = OnPointerAxisStop;
    callbacks.axis_discrete = OnPointerAxisSteps;
    return callbacks;
  }();

  static void OnKeymap(void* data, wl_keyboard*, std::uint32_t format, std::int32_t file, std::uint32_t size) {
    auto& state = *static_cast<State*>(data);
    if (format != WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1) {
      close(file);
      return;
    }
    void* text = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0);
    close(file);
    if (text == MAP_FAILED) return;
    xkb_keymap* keymap = xkb_keymap_new_from_buffer(state.keyContext, static_cast<const char*>(text),
                                                    strnlen(static_cast<const char*>(text), size),
                                                    XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    munmap(text, size);
    if (keymap == nullptr) return;
    if (state.keyState != nullptr) xkb_state_unref(state.keyState);
    if (state.keymap != nullptr) xkb_keymap_unref(state.keymap);
    state.keymap = keymap;
    state.keyState = xkb_state_new(keymap);
  }
  static void OnKeyboardEnter(void*, wl_keyboard*, std::uint32_t, wl_surface*, wl_array*) {}
  static void OnKeyboardLeave(void*, wl_keyboard*, std::uint32_t, wl_surface*) {}
  static void OnKey(void* data, wl_keyboard*, std::uint32_t, std::uint32_t, std::uint32_t key, std::uint32_t pressed) {
    auto& state = *static_cast<State*>(data);
    if (pressed != WL_KEYBOARD_KEY_STATE_PRESSED || state.keyState == nullptr) return;
    const xkb_keycode_t code = key + 8;  // evdev's numbers, as XKB counts them
    WaylandKey typed;
    typed.symbol = xkb_state_key_get_one_sym(state.keyState, code);
    const xkb_keysym_t* symbols = nullptr;
    const xkb_layout_index_t layout = xkb_state_key_get_layout(state.keyState, code);
    if (xkb_keymap_key_get_syms_by_level(state.keymap, code, layout, 0, &symbols) > 0) typed.plainSymbol = symbols[0];
    const auto active = [&](const char* modifier) {
      return xkb_state_mod_name_is_active(state.keyState, modifier, XKB_STATE_MODS_EFFECTIVE) > 0;
    };
    typed.shift = active(XKB_MOD_NAME_SHIFT);
    typed.control = active(XKB_MOD_NAME_CTRL);
    typed.alt = active(XKB_MOD_NAME_ALT);
    typed.logo = active(XKB_MOD_NAME_LOGO);
    std::array<char, 64> text{};
    xkb_state_key_get_utf8(state.keyState, code, text.data(), text.size());
    typed.text = text.data();
    state.keys.push_back(std::move(typed));
  }
  static void OnModifiers(void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
                          std::uint32_t locked, std::uint32_t group) {
    auto& state = *static_cast<State*>(data);
    if (state.keyState != nullptr) xkb_state_update_mask(state.keyState, depressed, latched, locked, 0, 0, group);
  }
  static void OnRepeatInfo(void*, wl_keyboard*, std::int32_t, std::int32_t) {}
  static constexpr wl_keyboard_listener KeyboardListener{OnKeymap, OnKeyboardEnter, OnKeyboardLeave,
                                                         OnKey,    OnModifiers,     OnRepeatInfo};
};

WaylandWindow::WaylandWindow(const std::string& title, const SizeChooser& chooseSize, bool fullscreen, double seconds)
    : state_(std::make_unique<State>()) {
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  State& state = *state_;
  QuietLibraryLog();
  errno = 0;
  state.display = ConnectBy(deadline);
  if (state.display == nullptr) throw HostError(errno == ETIMEDOUT ? "does not answer" : ConnectFailure());
  state.keyContext = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  state.globals.seatChanged = [&state](std::uint32_t capabilities) { state.FollowSeat(capabilities); };
  state.registry = wl_display_get_registry(state.display);
  wl_registry_add_listener(state.registry, &RegistryListener, &state.globals);
  // The outputs' scales and logical sizes come after the outputs themselves.
  if (!RoundTrip(state.display, deadline) || !RoundTrip(state.display, deadline))
    throw HostError(wl_display_get_error(state.display) != 0 ? FailureOf(state.display) : "does not answer");
  if (const std::string lacking = Lacking(state.globals); !lacking.empty()) throw HostError(lacking);

  // The largest output, in the compositor's logical pixels, as the area a window may take.
  int areaWidth = 0;
  int areaHeight = 0;
  for (const Globals::Output& output : state.globals.outputs) {
    if (output.AreaWidth() * output.AreaHeight() <= areaWidth * areaHeight) continue;
    areaWidth = output.AreaWidth();
    areaHeight = output.AreaHeight();
  }
  const std::array<int, 2> size = chooseSize(areaWidth, areaHeight);
  state.floatingWidth = size[0];
  state.floatingHeight = size[1];
  state.surface = wl_compositor_create_surface(state.globals.compositor);
  wl_surface_add_listener(state.surface, &State::SurfaceListener, &state);
  if (state.globals.fractionalScales != nullptr && state.globals.viewporter != nullptr) {
    state.fractionalScale =
        wp_fractional_scale_manager_v1_get_fractional_scale(state.globals.fractionalScales, state.surface);
    wp_fractional_scale_v1_add_listener(state.fractionalScale, &State::FractionalScaleListener, &state);
    state.viewport = wp_viewporter_get_viewport(state.globals.viewporter, state.surface);
  }
  // libdecor says on stderr which decorations it found to draw with, or that it draws none; the
  // fonts it first draws the title bar with, at the first configuration, may complain there of
  // a broken configuration or an unwritable cache. The program says nothing here of its own.
  const HeldErrorOutput held;
  state.decorations = libdecor_new(state.display, &State::DecorationInterface);
  if (state.decorations == nullptr) throw HostError("offers no windows");
  State::opening = &state;
  state.frame = libdecor_decorate(state.decorations, state.surface, &State::FrameInterface, &state);
  if (state.frame == nullptr) throw HostError("offers no windows: " + state.decorationError);
  libdecor_frame_set_title(state.frame, title.c_str());
  libdecor_frame_set_app_id(state.frame, "dotsphere");
  libdecor_frame_map(state.frame);
  wl_surface_commit(state.surface);
  if (!Await(
          state.display, [&] { return state.configured || !state.decorationError.empty(); }, deadline)) {
    throw HostError(wl_display_get_error(state.display) != 0 ? FailureOf(state.display)
                                                             : "does not say how to show the window");
  }
  if (!state.configured) throw HostError("refused the window: " + state.decorationError);
  // libdecor makes the toplevel that goes fullscreen only once it has its shell, which the
  // first configuration shows.
  if (fullscreen) SetFullscreen(true);
}

WaylandWindow::~WaylandWindow() = default;

bool WaylandWindow::Dispatch(std::string& reason) {
  State& state = *state_;
  if (!ReadEvents(state.display, Clock::duration::zero()) || wl_display_get_error(state.display) != 0) {
    reason = wl_display_get_error(state.display) == EPROTO ? FailureOf(state.display) : std::string();
    return false;
  }
  if (state.showPending) state.Show();
  return true;
}

bool WaylandWindow::CloseAsked() const { return state_->closeAsked; }

std::vector<WaylandKey> WaylandWindow::TakeKeys() { return std::exchange(state_->keys, {}); }

bool WaylandWindow::TakeResized() { return std::exchange(state_->resized, false); }

WaylandCanvas WaylandWindow::Canvas() {
  State& state = *state_;
  return {state.canvas.data(), state.BufferWidth(), state.BufferHeight(), state.BufferWidth()};
}

void WaylandWindow::Show() { state_->Show(); }

void WaylandWindow::SetTitle(const std::string& title) {
  libdecor_frame_set_title(state_->frame, title.c_str());
  wl_display_flush(state_->display);
}

void WaylandWindow::SetFullscreen(bool fullscreen) {
  if (fullscreen)
    libdecor_frame_set_fullscreen(state_->frame, nullptr);
  else
    libdecor_frame_unset_fullscreen(state_->frame);
  wl_display_flush(state_->display);
}

void WaylandWindow::KeepScreenAwake(bool awake) {
  State& state = *state_;
  if (awake == (state.awake != nullptr) || state.globals.idleInhibition == nullptr) return;
  if (awake) {
    state.awake = zwp_idle_inhibit_manager_v1_create_inhibitor(state.globals.idleInhibition, state.surface);
  } else {
    zwp_idle_inhibitor_v1_destroy(state.awake);
    state.awake = nullptr;
  }
  wl_display_flush(state.display);
}

bool WaylandWindow::Fullscreen() const { return state_->fullscreen; }

}  // namespace dotsphere::platform
