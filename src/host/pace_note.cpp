#include "host/pace_note.hpp"

#include <cstdio>

namespace dotsphere::host {

std::string PaceNote(const platform::PaceState& pace) {
  if (pace.paused) return "paused";
  if (pace.rate == pace.startingRate) return "";
  if (pace.rate <= 0.0) return "unpaced";
  // To the thousandth, as --rate is written, without the zeros after it.
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", pace.rate);
  std::string rate = text;
  rate.erase(rate.find_last_not_of('0') + 1);
  if (rate.ends_with('.')) rate.pop_back();
  return rate + " Hz";
}

}  // namespace dotsphere::host
