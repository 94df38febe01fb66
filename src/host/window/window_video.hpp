#pragma once
// Starting SDL's video on a window system that answers, with one readable reason where none
// does: every server and compositor is asked with a deadline first.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dotsphere::host {

// The video drivers built into SDL, in its order of preference.
std::vector<std::string> BuiltInVideoDrivers();

// Whether SDL's video starts on one of `drivers` (tried in order); it is stopped again.
bool WindowOpensWith(std::span<const std::string> drivers);

// Starts SDL's video on the first of `drivers` that works; on failure `reason` says why: in
// the words of the first driver whose display the environment names, or else of the first
// driver tried.
bool StartVideo(std::span<const std::string> drivers, std::string& reason);

// Whether the environment names a desktop for this driver to connect to; a failure there says
// more than that of a driver that had none (or, as the console's, needs none).
bool DisplayNamed(std::string_view driver);

// `reason` with what a library printed by itself meanwhile, as words for the program's one
// line: its lines joined, blank ones dropped, control characters escaped.
std::string WithTheirWords(const std::string& reason, std::string_view printed);

}  // namespace dotsphere::host
