#include "host/window/window_drivers.hpp"

#include <string_view>

namespace dotsphere::host {

namespace {

bool IsSet(const EnvironmentLookup& environment, const char* name) { return environment(name) != nullptr; }

bool IsSetAndNotEmpty(const EnvironmentLookup& environment, const char* name) {
  const char* value = environment(name);
  return value != nullptr && *value != '\0';
}

bool WorthTrying(std::string_view driver, const EnvironmentLookup& environment, bool automatic) {
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev") return false;
  if (driver == "KMSDRM") return !automatic;
  // Without a runtime folder Wayland cannot connect, and says so on stderr itself.
  if (driver == "wayland") return IsSet(environment, "WAYLAND_DISPLAY") || IsSet(environment, "XDG_RUNTIME_DIR");
  // Xlib connects only to the display that DISPLAY names; an explicit choice still tries it,
  // so that SDL's own words say why it failed.
  if (driver == "x11") return !automatic || IsSetAndNotEmpty(environment, "DISPLAY");
  return true;
}

}  // namespace

std::vector<std::string> WindowDriversToTry(const EnvironmentLookup& environment, std::span<const std::string> builtIn,
                                            bool automatic) {
  if (const char* chosen = environment("SDL_VIDEODRIVER")) return {chosen};
  std::vector<std::string> drivers;
  for (const std::string& driver : builtIn)
    if (WorthTrying(driver, environment, automatic)) drivers.push_back(driver);
  return drivers;
}

bool WaylandFirst(const EnvironmentLookup& environment, std::span<const std::string> builtIn) {
  const std::vector<std::string> drivers = WindowDriversToTry(environment, builtIn, /*automatic=*/true);
  return !drivers.empty() && drivers.front() == "wayland";
}

bool WindowSystemAvailable(const MonitorSurroundings& surroundings) {
  const std::vector<std::string> drivers =
      WindowDriversToTry(surroundings.environment, surroundings.videoDrivers, /*automatic=*/true);
  return !drivers.empty() && surroundings.windowOpens(drivers);
}

}  // namespace dotsphere::host
