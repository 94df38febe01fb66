// What the page's own thread runs of the program: the keys it answers and their buttons (from
// the one key table), the range of rates, and the pacer that decides when each frame is shown.
// Times are the page's milliseconds (performance.now()).

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "host/viewer_keys.hpp"
#include "platform/pacer.hpp"
#include "platform/platform.hpp"
#include "scene/animation.hpp"

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string Number(double value) {
  std::string text(32, '\0');
  text.resize(static_cast<std::size_t>(std::snprintf(text.data(), text.size(), "%.17g", value)));
  return text;
}

std::string PageFacts() {
  using namespace dotsphere;
  std::string rows;
  for (const host::KeyBinding& binding : host::KeyTable()) {
    if (!host::Within(binding.places, host::KeyPlace::Page)) continue;
    std::string presses;
    for (const host::KeyPress& press : binding.presses) {
      presses += std::string(presses.empty() ? "" : ",") + "{\"key\":" + Quoted(host::BrowserKeyName(press.key)) +
                 ",\"name\":" + Quoted(host::KeyName(press.key)) +
                 ",\"typed\":" + (host::KnownByCharacter(press.key) ? "true" : "false") +
                 ",\"action\":" + Quoted(host::ActionName(press.action)) +
                 ",\"label\":" + Quoted(host::ActionLabel(press.action)) + "}";
    }
    rows += std::string(rows.empty() ? "" : ",") + "{\"presses\":[" + presses +
            "],\"words\":" + Quoted(binding.pageMeaning) + "}";
  }
  return "{\"keys\":[" + rows + "],\"slowestRate\":" + Number(platform::SlowestRate) +
         ",\"fastestRate\":" + Number(platform::FastestRate) + ",\"rateRange\":" + Quoted(platform::RateRange()) +
         ",\"originalRate\":" + Number(platform::OriginalRefreshRate) +
         ",\"frames\":" + std::to_string(AnimationFrames) + "}";
}

dotsphere::platform::Pacer pacer;

std::int64_t Nanoseconds(double milliseconds) { return std::llround(milliseconds * 1e6); }

}  // namespace

extern "C" {

// The page's keys, the words and buttons that go with them, and the numbers the page checks its
// address against, as JSON.
const char* dotsphere_page_facts() {
  static const std::string facts = PageFacts();
  return facts.c_str();
}

// A run starts at `rate` frames a second (0: unpaced).
void dotsphere_pace_begin(double rate) { pacer = dotsphere::platform::Pacer(rate); }

void dotsphere_pace_start_from(int frame, double now) { pacer.StartFrom(frame, Nanoseconds(now)); }

// While playing: the frame whose time it is at `now`, from `shown` on; AnimationFrames once the
// last one has had its time.
int dotsphere_pace_due(int shown, double now) {
  int due = shown;
  for (; due < dotsphere::AnimationFrames; ++due) {
    const auto end = pacer.EndOfFrame(due);
    if (!end || *end > Nanoseconds(now)) break;
  }
  return due;
}

// Whether `frame`, on show while paused, has ended (a step was asked for).
bool dotsphere_pace_stepping(int frame) { return pacer.Paused() && pacer.EndOfFrame(frame).has_value(); }

void dotsphere_pace_frame_ended(int frame, double now) { pacer.FrameEnded(frame, Nanoseconds(now)); }
void dotsphere_pace_toggle_pause(int frame, double now) { pacer.TogglePause(frame, Nanoseconds(now)); }
void dotsphere_pace_step() { pacer.Step(); }
void dotsphere_pace_slower(int frame, double now) { pacer.Slower(frame, Nanoseconds(now)); }
void dotsphere_pace_faster(int frame, double now) { pacer.Faster(frame, Nanoseconds(now)); }
void dotsphere_pace_back_to_starting_rate(int frame, double now) { pacer.BackToStartingRate(frame, Nanoseconds(now)); }
void dotsphere_pace_stop() { pacer.Stop(); }
bool dotsphere_pace_paused() { return pacer.Paused(); }
double dotsphere_pace_rate() { return pacer.Rate(); }
double dotsphere_pace_starting_rate() { return pacer.StartingRate(); }

}  // extern "C"
