// Adds a line to the file named by its argument with the console's state that a program may
// change and must give back: its input and output modes, its output code page and its cursor.
// Windows only.

#include <windows.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  DWORD input = 0;
  DWORD output = 0;
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &input);
  GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &output);
  GetConsoleCursorInfo(GetStdHandle(STD_OUTPUT_HANDLE), &cursor);
  std::FILE* file = std::fopen(argv[1], "a");
  if (file == nullptr) return 1;
  std::fprintf(file, "input mode %#lx, output mode %#lx, code page %u, cursor %s at %lu %%\n", input, output,
               GetConsoleOutputCP(), cursor.bVisible != 0 ? "shown" : "hidden", cursor.dwSize);
  return std::fclose(file) == 0 ? 0 : 1;
}
