#pragma once
// The program's strings are UTF-8; Windows takes names as UTF-16. Windows only.

#include <string>
#include <string_view>

namespace dotsphere::platform {

std::wstring Widened(std::string_view utf8);
std::string Narrowed(std::wstring_view utf16);

// Puts back the console's output code page the program found at its start, if it changed it
// (PrepareProcess sets UTF-8). Safe from the console's control handler; safe to call again.
void GiveBackConsoleCodePage() noexcept;

// errno for the calling thread's last Windows error, for strerror.
int ErrnoFromLastError();

}  // namespace dotsphere::platform
