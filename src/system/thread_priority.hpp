#pragma once
// Work that may fall behind the show (a recording's encoder) gives way to it.

namespace dotsphere::platform {

// From now on the calling thread gets the processor only when the program's own thread does
// not want it, as far as the system allows without privileges; on Linux the threads it starts
// afterwards (a library's own) inherit that. Nothing is said when the system refuses: the work
// is then done as before, only with less room for the show.
void GiveWayToTheShow() noexcept;

}  // namespace dotsphere::platform
