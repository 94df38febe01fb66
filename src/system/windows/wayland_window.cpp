/*
 * Gives the Wayland window's interface bodies that refuse: the probe answers false with a reason,
 * and the constructor throws a HostError with the same words. No window object can therefore come
 * into being, and the other methods are there to complete the class.
 */
#include "system/wayland_window.hpp"

#include "platform/host_seam.hpp"

namespace dotsphere::platform {

// Windows has no Wayland compositor to connect to.

bool WaylandCompositorAnswers(double, std::string& reason) {
  reason = "cannot be reached on Windows";
  return false;
}

struct WaylandWindow::State {};

WaylandWindow::WaylandWindow(const std::string&, const SizeChooser&, bool, double) {
  throw HostError("cannot be reached on Windows");
}
WaylandWindow::~WaylandWindow() = default;
bool WaylandWindow::Dispatch(std::string&) { return false; }
// The answer that would end a loop waiting on it.
bool WaylandWindow::CloseAsked() const { return true; }
std::vector<WaylandKey> WaylandWindow::TakeKeys() { return {}; }
bool WaylandWindow::TakeResized() { return false; }
WaylandCanvas WaylandWindow::Canvas() { return {}; }
void WaylandWindow::Show() {}
void WaylandWindow::SetTitle(const std::string&) {}
void WaylandWindow::SetFullscreen(bool) {}
bool WaylandWindow::Fullscreen() const { return false; }
void WaylandWindow::KeepScreenAwake(bool) {}

}  // namespace dotsphere::platform
