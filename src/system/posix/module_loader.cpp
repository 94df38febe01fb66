#include "system/module_loader.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

namespace dotsphere::platform {

namespace {

constexpr unsigned char NativeClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char NativeData = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

[[noreturn]] void Refuse(const std::string& reason) { throw ModuleError(reason); }

// Closes the descriptor however the load ends: the loader keeps its own mappings.
class Descriptor {
 public:
  explicit Descriptor(int value) : value_(value) {}
  ~Descriptor() {
    if (value_ >= 0) close(value_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return value_; }

 private:
  int value_;
};

void ReadExactly(int descriptor, void* into, std::size_t size, off_t offset) {
  auto* bytes = static_cast<unsigned char*>(into);
  while (size > 0) {
    const ssize_t got = pread(descriptor, bytes, size, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Refuse(std::strerror(errno));
    if (got == 0) Refuse("it changed while it was read");
    bytes += got;
    size -= static_cast<std::size_t>(got);
    offset += got;
  }
}

std::string CutShort(off_t size, std::uint64_t needed) {
  return "it is cut short: " + std::to_string(size) + " bytes, where its headers need " + std::to_string(needed);
}

// The system's loader maps each segment of the file as its program headers place it and then
// reads them: a segment reaching past the end of the file faults (SIGBUS) rather than failing.
// So every extent the headers state must lie within the file. A file that is no library of
// this machine's kind at all is left to the loader, which refuses it before it maps anything.
void CheckExtents(int descriptor, off_t size) {
  unsigned char ident[EI_NIDENT] = {};
  ReadExactly(descriptor, ident, static_cast<std::size_t>(std::min<off_t>(size, sizeof ident)), 0);
  if (size < SELFMAG || std::memcmp(ident, ELFMAG, SELFMAG) != 0) Refuse("it is not a library (no ELF header)");
  if (size < static_cast<off_t>(sizeof ident)) Refuse(CutShort(size, sizeof(ElfW(Ehdr))));
  if (ident[EI_CLASS] != NativeClass || ident[EI_DATA] != NativeData) return;

  ElfW(Ehdr) header{};
  if (size < static_cast<off_t>(sizeof header)) Refuse(CutShort(size, sizeof header));
  ReadExactly(descriptor, &header, sizeof header, 0);
  if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum == 0 || header.e_phnum == PN_XNUM)
    Refuse("its program headers are damaged");
  const std::uint64_t fileSize = static_cast<std::uint64_t>(size);
  const std::uint64_t tableEnd = std::uint64_t{header.e_phoff} + std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr));
  if (header.e_phoff > fileSize || tableEnd > fileSize) Refuse(CutShort(size, tableEnd));

  std::uint64_t needed = 0;
  for (unsigned i = 0; i < header.e_phnum; ++i) {
    ElfW(Phdr) segment{};
    ReadExactly(descriptor, &segment, sizeof segment, static_cast<off_t>(header.e_phoff + i * sizeof segment));
    if (segment.p_filesz == 0) continue;
    const std::uint64_t offset = segment.p_offset;
    const std::uint64_t length = segment.p_filesz;
    if (offset > UINT64_MAX - length) Refuse("its program headers are damaged");
    if (offset + length > needed) needed = offset + length;
  }
  if (needed > fileSize) Refuse(CutShort(size, needed));
}

}  // namespace

std::filesystem::path ProgramFile() { return std::filesystem::read_symlink("/proc/self/exe"); }

Module LoadModule(const std::filesystem::path& path) {
  // Not blocking: opening a FIFO for reading would wait for a writer for ever.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) Refuse(std::strerror(errno));
  struct stat status {};
  if (fstat(file.get(), &status) != 0) Refuse(std::strerror(errno));
  if (S_ISDIR(status.st_mode)) Refuse("it is a directory");
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) Refuse("it is a device, not a regular file");
  if (S_ISFIFO(status.st_mode)) Refuse("it is a FIFO, not a regular file");
  if (S_ISSOCK(status.st_mode)) Refuse("it is a socket, not a regular file");
  if (!S_ISREG(status.st_mode)) Refuse("it is not a regular file");
  CheckExtents(file.get(), status.st_size);

  // The loader opens the file that was checked, through its descriptor, and not whatever the
  // name may lead to by now.
  const std::string opened = "/proc/self/fd/" + std::to_string(file.get());
  void* handle = dlopen(opened.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* reason = dlerror();
    std::string text = reason != nullptr ? reason : "the system's loader gave no reason";
    // The loader names the file first; the caller names it already.
    const std::string prefix = opened + ": ";
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    Refuse(text);
  }
  return Module{handle};
}

void* FindInModule(Module module, const char* name) noexcept { return dlsym(module.handle, name); }

void UnloadModule(Module module) noexcept {
  if (module.handle != nullptr) dlclose(module.handle);
}

}  // namespace dotsphere::platform
