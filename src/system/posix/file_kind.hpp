#pragma once
// What a file's mode says it is, for the POSIX platform's own files.

#include "system/files.hpp"

namespace dotsphere::platform {

// `mode` is a stat's st_mode.
FileKind KindOfMode(unsigned mode);

}  // namespace dotsphere::platform
