#include <windows.h>

#include "system/module_loader.hpp"
#include "system/windows/wide_path.hpp"

namespace dotsphere::platform {

std::filesystem::path ProgramFile() {
  std::wstring name(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0) throw std::filesystem::filesystem_error("cannot name the program", std::error_code());
    if (length < name.size()) {
      name.resize(length);
      return std::filesystem::path(name);
    }
    name.resize(name.size() * 2);
  }
}

// The Windows program is one file: the recorders that need a module of their own (the videos,
// with FFmpeg) are not built for it.
Module LoadModule(const std::filesystem::path&) { throw ModuleError("this build loads no modules"); }

void* FindInModule(Module, const char*) noexcept { return nullptr; }

void UnloadModule(Module) noexcept {}

}  // namespace dotsphere::platform
