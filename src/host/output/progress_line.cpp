#include "host/output/progress_line.hpp"

#include <cstdio>

#include "host/output/escape_controls.hpp"
#include "system/process.hpp"
#include "system/tty/tty_escapes.hpp"
#include "system/tty/tty_modes.hpp"

namespace dotsphere::host {

namespace {

constexpr auto QuietStart = std::chrono::seconds(1);
constexpr auto ShortestInterval = std::chrono::milliseconds(100);

}  // namespace

ProgressLine::ProgressLine(bool enabled, std::string_view label, int total, bool enabledOnceOver)
    : enabled_(enabled && total > 0),
      enabledOnceOver_((enabled || enabledOnceOver) && total > 0),
      label_(EscapeControls(label)),
      total_(total),
      start_(Clock::now()) {}

void ProgressLine::Update(int done) {
  if (!enabled_) return;
  Show("recording " + label_ + ": " + std::to_string(done) + "/" + std::to_string(total_) + " frames (" +
       std::to_string(done * 100 / total_) + "%)");
}

void ProgressLine::UpdateLeft(int done) {
  if (!enabledOnceOver_) return;
  Show("finishing " + label_ + ": " + std::to_string(total_ - done) + " of " + std::to_string(total_) + " frames left");
}

void ProgressLine::Show(const std::string& text) {
  const Clock::time_point now = Clock::now();
  if (now - start_ < QuietStart || (shown_ && now - lastShown_ < ShortestInterval)) return;
  // Marked before it is written: a signal that ends the run as soon as the line shows (or while
  // it is being written) must find it to erase. Erasing a line not yet shown is harmless.
  platform::terminal::SetErrorLineShown(true);
  const std::string_view erase = platform::terminal::escapes::EraseToLineEnd;
  std::fprintf(stderr, "\rdotsphere: %s%.*s", text.c_str(), static_cast<int>(erase.size()), erase.data());
  std::fflush(stderr);
  shown_ = true;
  lastShown_ = now;
}

void ProgressLine::Clear() noexcept {
  if (!shown_) return;
  const std::string_view clear = platform::terminal::escapes::ClearLine;
  std::fprintf(stderr, "%.*s", static_cast<int>(clear.size()), clear.data());
  std::fflush(stderr);
  // Only once it is erased: a signal before then erases it itself.
  platform::terminal::SetErrorLineShown(false);
  shown_ = false;
}

bool StderrIsTerminal() { return platform::IsTerminal(platform::StandardStream::Error); }

}  // namespace dotsphere::host
