#pragma once
// The systems the program is built for, for what one of them lacks: an option or a variable
// that needs X11 means nothing on Windows, so that build neither lists nor takes it.

#include <string_view>

namespace dotsphere::platform {

enum class System : unsigned { Posix = 1, Windows = 2, Web = 4 };

// A set of systems, such as those whose builds have an option.
enum class Systems : unsigned { Every = 7, Posix = 1, Windows = 2 };

constexpr bool Has(Systems systems, System system) {
  return (static_cast<unsigned>(systems) & static_cast<unsigned>(system)) != 0;
}

inline constexpr System ThisSystem =
#if defined(__EMSCRIPTEN__)
    System::Web;
#elif defined(_WIN32)
    System::Windows;
#else
    System::Posix;
#endif

// As the system calls itself, for "not available on Windows".
constexpr std::string_view SystemName(System system) {
  return system == System::Windows ? "Windows" : system == System::Web ? "the web page" : "this system";
}

}  // namespace dotsphere::platform
