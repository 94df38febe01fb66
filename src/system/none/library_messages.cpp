#include "system/library_messages.hpp"

namespace dotsphere::platform {

// No library that prints by itself runs in these builds (a page's worker; Windows, which
// builds no video recorder).
struct LibraryMessages::Tap {};

LibraryMessages::LibraryMessages() = default;

LibraryMessages::~LibraryMessages() = default;

std::string LibraryMessages::LastLine() const { return {}; }

// Nothing is kept, so there is nothing to put back.
LibraryMessages::KeptOnThisThread::KeptOnThisThread() noexcept { before_ = false; }

LibraryMessages::KeptOnThisThread::~KeptOnThisThread() = default;

}  // namespace dotsphere::platform
