#pragma once
// Loading a module, a library the program opens itself at run time, from one exact file: never
// by a search path, and checked first, so that a damaged or unfit file is refused with a reason
// instead of hanging or crashing the program inside the system's loader.

#include <filesystem>
#include <stdexcept>

namespace dotsphere::platform {

// The running program's own file, its links resolved, so that a link to it elsewhere finds
// the modules beside the real program. Throws std::filesystem::filesystem_error.
std::filesystem::path ProgramFile();

// Why a module did not load ("it is a FIFO, not a regular file", "it is cut short: ..."),
// without its name, which the caller gives.
class ModuleError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A loaded module. It stays loaded until UnloadModule, which must not be called while anything
// it made is still in use.
struct Module {
  void* handle = nullptr;
};

// Opens `path` once, without waiting on it (a FIFO in its place is refused, not waited for),
// checks that it is a regular file holding the whole library its headers describe, and loads
// that very file, its own constructors run. Throws ModuleError.
Module LoadModule(const std::filesystem::path& path);

// The address of `name` (a variable or a function given C linkage) in the module; null when it
// has none.
void* FindInModule(Module module, const char* name) noexcept;

void UnloadModule(Module module) noexcept;

}  // namespace dotsphere::platform
