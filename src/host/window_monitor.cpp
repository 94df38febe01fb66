/*
 * Shows frames in an SDL window. The constructor starts SDL's video on a driver that works, Open
 * makes the window and its renderer, and each Present handles the waiting events before it scales
 * the frame into a streaming texture and draws that on black. Once the viewer closes the window,
 * Present releases everything and answers Gone until Open is called again. The window, renderer
 * and texture pointers are null whenever there is no such object, and the other methods go by
 * that.
 */
#include "host/window_monitor.hpp"

#include <SDL.h>

#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "host/sharp_scaler.hpp"
#include "host/window_drivers.hpp"
#include "host/window_icon.hpp"

namespace dotsphere::host {

namespace {

constexpr const char* WindowTitle = "dotsphere";

// Starts SDL's video on the first of `drivers` that works; on failure `reason` says why (SDL's
// own words for the first driver tried).
bool StartVideo(std::span<const std::string> drivers, std::string& reason) {
  // Ctrl-C belongs to the animation (it is its Ctrl-Break), not to SDL's quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  for (const std::string& driver : drivers) {
    // A set SDL_VIDEODRIVER outranks the hint, and is then the only driver in the list.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, driver.c_str());
    // Success leaves the video subsystem running, so the caller owes one SDL_QuitSubSystem; after
    // a failure there is nothing to stop.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) == 0) return true;
    if (reason.empty()) reason = SDL_GetError();
  }
  // Reached with no reason when the list is empty.
  if (reason.empty()) reason = "no window system is available";
  return false;
}

// An OpenGL implemented on the CPU (as under a virtual X server) costs far more for a plain
// copy of our ready-made picture than SDL's own software path does.
bool RunsOnSoftwareOpenGl(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  // The name test also matches SDL's "opengles2" renderer. With any other renderer there may be no
  // OpenGL context to question.
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::string_view(info.name).find("opengl") == std::string_view::npos)
    return false;
  using GetString = const unsigned char* (*)(unsigned);
  // glGetString answers for the current context, which is the new renderer's as long as this runs
  // right after its creation.
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned GlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(getString(GlRenderer));
  if (name == nullptr) return false;
  const std::string_view rendererName = name;
  for (std::string_view software : {"llvmpipe", "softpipe", "swrast", "Software Rasterizer"})
    if (rendererName.find(software) != std::string_view::npos) return true;
  return false;
}

// Lets SDL choose a renderer, then replaces it if its OpenGL runs on the CPU. The first one has to
// go before the second is made, because a window holds only one renderer. Null means that creation
// failed, with the cause in SDL_GetError.
SDL_Renderer* CreateRenderer(SDL_Window* window) {
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr || !RunsOnSoftwareOpenGl(renderer)) return renderer;
  SDL_DestroyRenderer(renderer);
  // Without this hint SDL may still show the software renderer's surface through an accelerated
  // texture, which would bring the slow OpenGL back.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  return SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
}

class WindowMonitor final : public platform::Monitor {
 public:
  explicit WindowMonitor(const MonitorOptions& options) : options_(options) {
    const std::vector<std::string> drivers =
        WindowDriversToTry(ProcessEnvironment(), BuiltInVideoDrivers(), /*automatic=*/false);
    std::string reason;
    // A throw here skips the destructor, so SDL_QuitSubSystem is not called for a video that never
    // started.
    if (!StartVideo(drivers, reason)) throw platform::HostError("cannot open a window: " + reason);
  }

  ~WindowMonitor() override {
    Destroy();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
  }

  void Open() override {
    const PixelRect size = InitialWindowSize(options_.scale, options_.aspect);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options_.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ =
        SDL_CreateWindow(WindowTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width, size.height, flags);
    if (window_ != nullptr) {
      SetWindowIcon(window_);
      renderer_ = CreateRenderer(window_);
    }
    // Catches a failed window as well as a failed renderer, since renderer_ stays null in both
    // cases. The error text is copied before Destroy, whose SDL calls could replace it.
    if (renderer_ == nullptr) {
      const std::string reason = SDL_GetError();
      Destroy();
      throw platform::HostError("cannot open a window: " + reason);
    }
    // Black from the first moment, before the first frame is ready.
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderPresent(renderer_);
  }

  Viewer Present(platform::FramePixels frame) override {
    if (window_ == nullptr) return Viewer::Gone;
    if (!HandleEvents()) {
      Destroy();
      return Viewer::Gone;
    }
    Draw(frame);
    return Viewer::Watching;
  }

  void Close() override { Destroy(); }

  void Abandon() noexcept override { Destroy(); }

 private:
  // False once the viewer has closed the window.
  bool HandleEvents() {
    SDL_Event event;
    // Empties the queue on every frame, which also keeps the desktop from taking the window for a
    // hung one.
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) return false;
      if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE) return false;
      // Key repeats are skipped, or holding F11 down would flip the mode again and again.
      if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        const SDL_Keycode key = event.key.keysym.sym;
        const bool altEnter = (key == SDLK_RETURN || key == SDLK_KP_ENTER) && (event.key.keysym.mod & KMOD_ALT) != 0;
        if (key == SDLK_F11 || altEnter) ToggleFullscreen();
      }
    }
    return true;
  }

  void ToggleFullscreen() {
    const bool fullscreen = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    SDL_SetWindowFullscreen(window_, fullscreen ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  }

  void Draw(platform::FramePixels frame) {
    int outputWidth = 0;
    int outputHeight = 0;
    // Asked in pixels on every frame: on a high-DPI screen the output is larger than the window
    // size SDL reports, and it can change between two frames.
    SDL_GetRendererOutputSize(renderer_, &outputWidth, &outputHeight);
    const WindowLayout layout = LayoutPicture(outputWidth, outputHeight, options_.aspect);
    // A missing texture also leads here, so a failed creation is tried again on the next frame and
    // a reopened window gets its own texture.
    if (layout != layout_ || picture_ == nullptr) Resize(layout);

    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    void* pixels = nullptr;
    int pitch = 0;
    // If there is no texture or it cannot be locked, the frame is still presented, all black.
    if (picture_ != nullptr && SDL_LockTexture(picture_, nullptr, &pixels, &pitch) == 0) {
      // SDL gives the pitch in bytes and a pixel takes 4, so a pitch of 5760 is a row step of 1440
      // pixels. The step may exceed the picture's width.
      scaler_.Render(frame, static_cast<std::uint32_t*>(pixels), pitch / 4);
      SDL_UnlockTexture(picture_);
      const SDL_Rect destination{layout.picture.x, layout.picture.y, layout.picture.width, layout.picture.height};
      SDL_RenderCopy(renderer_, picture_, nullptr, &destination);
    }
    SDL_RenderPresent(renderer_);
  }

  // The window's pixel size changed (resize, fullscreen, another screen): a new picture size.
  void Resize(const WindowLayout& layout) {
    layout_ = layout;
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = nullptr;
    // An output without area gets no texture, and the scaler keeps its previous setup.
    if (layout.picture.width <= 0 || layout.picture.height <= 0) return;
    scaler_.Configure(layout);
    picture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, layout.picture.width,
                                 layout.picture.height);
  }

  // Releases the texture, then the renderer, then the window, each before the object it depends
  // on. Nulling the pointers makes a second call harmless, as when the destructor follows Close.
  void Destroy() noexcept {
    if (picture_ != nullptr) SDL_DestroyTexture(picture_);
    picture_ = nullptr;
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
  }

  MonitorOptions options_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the picture at the window's pixel size
  WindowLayout layout_;
  SharpScaler scaler_;
};

}  // namespace

std::vector<std::string> BuiltInVideoDrivers() {
  const int count = SDL_GetNumVideoDrivers();
  std::vector<std::string> drivers;
  // A negative count reports an error; cast to size_t unclamped, it would ask for an enormous
  // reservation.
  drivers.reserve(static_cast<std::size_t>(std::max(count, 0)));
  for (int i = 0; i < count; ++i) drivers.emplace_back(SDL_GetVideoDriver(i));
  return drivers;
}

bool WindowOpensWith(std::span<const std::string> drivers) {
  std::string reason;
  if (!StartVideo(drivers, reason)) return false;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

std::unique_ptr<platform::Monitor> MakeWindowMonitor(const MonitorOptions& options) {
  return std::make_unique<WindowMonitor>(options);
}

}  // namespace dotsphere::host
