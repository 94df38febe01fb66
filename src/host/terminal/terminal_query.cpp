/*
 * Holds a short question-and-answer exchange with the terminal over standard output and input.
 * Line editing and echo are switched off for its length, the queries are written, and bytes are
 * gathered until the device attributes answer is complete, time runs out or input fails. The
 * earlier settings are then put back, and whatever arrived is returned unparsed, possibly
 * incomplete.
 */
#include "host/terminal/terminal_query.hpp"

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include "host/terminal/terminal_escapes.hpp"

namespace dotsphere::host {

namespace {

// Compares device numbers, because the two descriptors may have been opened separately and still
// lead to one terminal.
bool SameTerminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_rdev == second.st_rdev;
}

// The primary device attributes answer: ESC [ ? digits and semicolons, then c.
bool HasDeviceAttributes(std::string_view reply) {
  // A match may be another reply or one still cut short, so the search goes on behind it. ESC [ ?
  // 62 ; 4 counts only once its c has come.
  for (std::size_t at = reply.find(escapes::PrimaryDeviceAttributesAnswer); at != std::string_view::npos;
       at = reply.find(escapes::PrimaryDeviceAttributesAnswer, at + 1)) {
    std::size_t i = at + escapes::PrimaryDeviceAttributesAnswer.size();
    while (i < reply.size() && ((reply[i] >= '0' && reply[i] <= '9') || reply[i] == ';')) ++i;
    if (i < reply.size() && reply[i] == 'c') return true;
  }
  return false;
}

bool WriteQueries(std::string_view text) {
  // A write may take only part of the text; the rest is sent in the next round.
  while (!text.empty()) {
    const ssize_t count = write(STDOUT_FILENO, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  return true;
}

}  // namespace

std::string QueryTerminal(std::string_view queries, std::chrono::milliseconds timeout) {
  std::string reply;
  // A background job that changed the terminal's settings or read from it would be stopped by job
  // control.
  if (!SameTerminal(STDIN_FILENO, STDOUT_FILENO) || tcgetpgrp(STDIN_FILENO) != getpgrp()) return reply;
  termios saved{};
  if (tcgetattr(STDIN_FILENO, &saved) != 0) return reply;
  // The answers come without a line end: read them byte by byte, and show none of them.
  termios raw = saved;
  raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
  // With both at zero a read returns at once with what is there; the waiting is left to poll and
  // its time limit.
  raw.c_cc[VMIN] = 0;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) return reply;
  if (WriteQueries(queries)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The size is checked before each read, so a reply can end up to 255 bytes past 4095 plus one.
    while (!HasDeviceAttributes(reply) && reply.size() < 4096) {
      // Worked out anew each round, so that interruptions and answers in small pieces do not
      // stretch the total wait.
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd input{STDIN_FILENO, POLLIN, 0};
      const int ready = poll(&input, 1, static_cast<int>(left.count()));
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) break;
      char buffer[256];
      const ssize_t count = read(STDIN_FILENO, buffer, sizeof buffer);
      if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (count <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(count));
    }
  }
  // A failed write and each break of the loop lead here, so the shell's line editing and echo come
  // back after them too.
  tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return reply;
}

}  // namespace dotsphere::host
