#pragma once
// Which thread the signals meant for the program reach: its own, never a worker's.

#include <array>
#include <cstddef>

namespace dotsphere::platform {

// While one lives, the calling thread holds off every signal, and every thread it starts
// meanwhile (a worker, or a library's own threads) holds them off for good: the run's handling
// then always runs on the program's thread, which alone may give the terminal back.
class SignalsHeldOff {
 public:
  SignalsHeldOff() noexcept;
  ~SignalsHeldOff();
  SignalsHeldOff(const SignalsHeldOff&) = delete;
  SignalsHeldOff& operator=(const SignalsHeldOff&) = delete;

 private:
  alignas(8) std::array<std::byte, 128> previous_{};  // the system's set of held signals
};

}  // namespace dotsphere::platform
