#include <span>

#include "app/cli.hpp"

int main(int argc, char** argv) {
  return dotsphere::app::RunCommandLine(
      std::span<const char* const>(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0)));
}
