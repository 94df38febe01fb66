// Writes the size of the terminal on its standard output, in cells and pixels, as
// "columns rows width height" to the file it is given, so that a test outside the terminal
// knows where the terminal's cells fall in its window.

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  winsize size{};
  if (argc != 2 || ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 1;
  // Whole or not at all: the test polls for the file.
  const std::string partial = std::string(argv[1]) + ".partial";
  {
    std::ofstream out(partial);
    out << size.ws_col << ' ' << size.ws_row << ' ' << size.ws_xpixel << ' ' << size.ws_ypixel << '\n';
    if (!out) return 1;
  }
  std::error_code error;
  std::filesystem::rename(partial, argv[1], error);
  return error ? 1 : 0;
}
