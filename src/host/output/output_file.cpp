#include "host/output/output_file.hpp"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/host.hpp"
#include "platform/temporary_files.hpp"

namespace dotsphere::host {

namespace fs = std::filesystem;

namespace {

// As the kernel allows when it resolves a path.
constexpr int MostLinksFollowed = 40;

[[noreturn]] void Refuse(std::string_view context, std::string_view reason) {
  throw platform::HostError(std::string(context) + ": " + std::string(reason));
}

}  // namespace

fs::path FollowLinks(const fs::path& target) {
  fs::path path = target;
  for (int i = 0; i < MostLinksFollowed; ++i) {
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return path;
    std::vector<char> buffer(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
    const ssize_t length = readlink(path.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size()) return path;
    const fs::path link(std::string(buffer.data(), static_cast<std::size_t>(length)));
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

void RefuseUnlessRegularFile(const fs::path& target, std::string_view context) {
  struct stat status {};
  if (stat(target.c_str(), &status) != 0) {
    // A loop of links names no file to replace; anything else missing is created.
    if (errno == ELOOP) Refuse(context, std::strerror(errno));
    return;
  }
  if (S_ISREG(status.st_mode)) return;
  if (S_ISDIR(status.st_mode)) Refuse(context, "it is a directory");
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) Refuse(context, "it is a device, not a regular file");
  if (S_ISFIFO(status.st_mode)) Refuse(context, "it is a FIFO, not a regular file");
  if (S_ISSOCK(status.st_mode)) Refuse(context, "it is a socket, not a regular file");
  Refuse(context, "not a regular file");
}

OutputFile::OutputFile(const fs::path& target, std::string context) : context_(std::move(context)) {
  RefuseUnlessRegularFile(target, context_);
  destination_ = FollowLinks(target);
  descriptor_ = platform::CreateTemporary(destination_.parent_path().string(), temporary_, slot_);
  if (descriptor_ < 0) Refuse(context_, std::strerror(errno));
}

OutputFile::~OutputFile() { Abandon(); }

int OutputFile::TakeDescriptor() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

void OutputFile::Commit() {
  if (descriptor_ >= 0 && close(TakeDescriptor()) != 0) Fail(std::strerror(errno));
  // The target may have been replaced by something else while the file was written.
  try {
    RefuseUnlessRegularFile(destination_, context_);
  } catch (const platform::HostError&) {
    Abandon();
    throw;
  }
  if (platform::CommitTemporary(slot_, destination_.c_str()) != 0) Fail(std::strerror(errno));
  slot_ = -1;
}

void OutputFile::Abandon() noexcept {
  if (descriptor_ >= 0) close(TakeDescriptor());
  platform::RemoveTemporary(slot_);
  slot_ = -1;
}

void OutputFile::Fail(std::string_view reason) {
  const std::string message = context_ + ": " + std::string(reason);
  Abandon();
  throw platform::HostError(message);
}

}  // namespace dotsphere::host
