#include "system/library_messages.hpp"

#include <cstdio>
#include <mutex>
#include <string_view>
#include <thread>

namespace dotsphere::platform {

namespace {

thread_local bool keptHere = false;

// "x264 [error]: text" as "x264: text"; any other line as it is.
std::string Shortened(std::string_view line) {
  const std::size_t open = line.find(" [");
  const std::size_t close = line.find("]: ");
  if (open == std::string_view::npos || close == std::string_view::npos || open > close ||
      line.substr(0, open).find(' ') != std::string_view::npos)
    return std::string(line);
  return std::string(line.substr(0, open)) + ": " + std::string(line.substr(close + 3));
}

}  // namespace

struct LibraryMessages::Tap {
  std::FILE* shown = nullptr;  // the standard error stream that was in place
  std::FILE* stream = nullptr;
  std::thread::id owner = std::this_thread::get_id();
  mutable std::mutex mutex;
  std::string partial;
  std::string last;

  static ssize_t Write(void* cookie, const char* bytes, std::size_t size) {
    auto* tap = static_cast<Tap*>(cookie);
    if (std::this_thread::get_id() == tap->owner && !keptHere) {
      std::fwrite(bytes, 1, size, tap->shown);
      std::fflush(tap->shown);
      return static_cast<ssize_t>(size);
    }
    const std::lock_guard lock(tap->mutex);
    tap->partial.append(bytes, size);
    for (std::size_t end; (end = tap->partial.find('\n')) != std::string::npos; tap->partial.erase(0, end + 1))
      if (end > 0) tap->last = Shortened(std::string_view(tap->partial).substr(0, end));
    return static_cast<ssize_t>(size);
  }
};

// The C library lets a program set its standard streams: every library that writes on
// `stderr` then writes on the tap, which passes the program's own lines on to the real one.
LibraryMessages::LibraryMessages() : tap_(std::make_unique<Tap>()) {
  cookie_io_functions_t functions{};
  functions.write = &Tap::Write;
  tap_->stream = fopencookie(tap_.get(), "w", functions);
  if (tap_->stream == nullptr) return;  // nothing kept, as before
  std::setvbuf(tap_->stream, nullptr, _IONBF, 0);
  std::fflush(stderr);
  tap_->shown = stderr;
  stderr = tap_->stream;
}

LibraryMessages::~LibraryMessages() {
  if (tap_->stream == nullptr) return;
  stderr = tap_->shown;
  std::fclose(tap_->stream);
}

std::string LibraryMessages::LastLine() const {
  const std::lock_guard lock(tap_->mutex);
  return tap_->last;
}

LibraryMessages::KeptOnThisThread::KeptOnThisThread() noexcept : before_(keptHere) { keptHere = true; }

LibraryMessages::KeptOnThisThread::~KeptOnThisThread() { keptHere = before_; }

}  // namespace dotsphere::platform
