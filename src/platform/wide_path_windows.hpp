#pragma once
// The program's strings are UTF-8; Windows takes names as UTF-16. Windows only.

#include <string>
#include <string_view>

namespace dotsphere::platform {

std::wstring Widened(std::string_view utf8);
std::string Narrowed(std::wstring_view utf16);

// errno for the calling thread's last Windows error, for strerror.
int ErrnoFromLastError();

}  // namespace dotsphere::platform
