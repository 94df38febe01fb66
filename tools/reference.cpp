// Writes a file made from the option table at build time:
//   dotsphere_reference OUTPUT manual VERSION DATE PROGRAM...
//   dotsphere_reference OUTPUT bash|zsh|fish PROGRAM...

#include <cstdio>
#include <fstream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/completion.hpp"
#include "app/manual_page.hpp"

// Picks a generator by the second argument, builds the whole text in memory and only then opens
// the output, so a usage error (exit 2) leaves an existing file untouched, while a failed write
// exits with 1.
int main(int argc, char** argv) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (arguments.size() < 3) {
    std::fputs("usage: dotsphere_reference OUTPUT manual VERSION DATE PROGRAM... | OUTPUT bash|zsh|fish PROGRAM...\n",
               stderr);
    return 2;
  }
  const std::string_view kind = arguments[1];
  const std::span<const std::string_view> rest = std::span(arguments).subspan(2);
  std::string text;
  // Three entries cover the version, the date and at least one program, which keeps rest[0] and
  // rest[1] in range.
  if (kind == "manual" && rest.size() >= 3) {
    text = dotsphere::app::ManualPage(rest[0], rest[1], rest.subspan(2));
  } else if (kind == "bash") {
    text = dotsphere::app::CompletionScript(dotsphere::app::Shell::Bash, rest);
  } else if (kind == "zsh") {
    text = dotsphere::app::CompletionScript(dotsphere::app::Shell::Zsh, rest);
  } else if (kind == "fish") {
    text = dotsphere::app::CompletionScript(dotsphere::app::Shell::Fish, rest);
  } else {
    std::fprintf(stderr, "dotsphere_reference: unknown kind '%s'\n", std::string(kind).c_str());
    return 2;
  }
  // Binary mode stops Windows from turning "\n" into "\r\n".
  std::ofstream out{std::string(arguments[0]), std::ios::binary};
  out << text;
  // Closing flushes the buffer, so a late write error, such as a full disk, shows in the stream
  // state tested next.
  out.close();
  if (!out) {
    std::fprintf(stderr, "dotsphere_reference: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
