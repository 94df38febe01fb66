#pragma once
// Files by path and by descriptor, for the host's output: what a name is, where a link leads,
// and writing and closing with the reason of a failure in errno.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace dotsphere::platform {

enum class FileKind { Missing, LinkLoop, Link, Regular, Directory, Device, Fifo, Socket, Other };

// What `path` names, with links followed. LinkLoop: the links never end in a file (errno says
// so). Missing covers every other reason that nothing is found.
FileKind KindOfFile(const std::string& path);

// What `path` itself is, a symbolic link being a Link (links in the folders before it are
// followed). Missing covers every reason that nothing is found.
FileKind KindOfEntry(const std::string& path);

// Where the symbolic link `path` leads, as written in it; nothing when `path` is no link.
std::optional<std::string> ReadSymbolicLink(const std::string& path);

// Writes all of `bytes`, carrying on after an interruption. False with errno set, or with
// errno 0 when the system took nothing and gave no reason.
bool WriteAll(int descriptor, const void* bytes, std::size_t size);

// False with errno set; the descriptor is closed either way.
bool CloseFile(int descriptor);

// A stdio stream over `descriptor`, which it then owns; null with errno set.
std::FILE* OpenStream(int descriptor, const char* mode);

}  // namespace dotsphere::platform
