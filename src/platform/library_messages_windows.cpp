#include "platform/library_messages.hpp"

namespace dotsphere::platform {

// This build runs no library that prints by itself (the video recorder is not built here).
struct LibraryMessages::Tap {};

LibraryMessages::LibraryMessages() = default;

LibraryMessages::~LibraryMessages() = default;

std::string LibraryMessages::LastLine() const { return {}; }

// Nothing is kept, so there is nothing to put back.
LibraryMessages::KeptOnThisThread::KeptOnThisThread() noexcept { before_ = false; }

LibraryMessages::KeptOnThisThread::~KeptOnThisThread() = default;

}  // namespace dotsphere::platform
