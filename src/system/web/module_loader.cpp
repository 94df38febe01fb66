#include "system/module_loader.hpp"

namespace dotsphere::platform {

// A page's worker is one module already: it loads no others.
std::filesystem::path ProgramFile() { return "dotsphere.wasm"; }

Module LoadModule(const std::filesystem::path&) { throw ModuleError("a web page loads no modules"); }

void* FindInModule(Module, const char*) noexcept { return nullptr; }

void UnloadModule(Module) noexcept {}

}  // namespace dotsphere::platform
