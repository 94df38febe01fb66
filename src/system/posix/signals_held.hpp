#pragma once
// Holding signals off for a scope, for the POSIX platform's own files.

#include <array>
#include <cstddef>
#include <initializer_list>

namespace dotsphere::platform {

// Holds off a set of signals on the calling thread while it lives, so that a handler never sees
// a change half made; they are delivered when it ends, if still pending.
class SignalsHeld {
 public:
  struct Every {};

  explicit SignalsHeld(std::initializer_list<int> numbers) noexcept;
  explicit SignalsHeld(Every) noexcept;
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  alignas(8) std::array<std::byte, 128> before_{};  // the system's set of held signals
};

}  // namespace dotsphere::platform
