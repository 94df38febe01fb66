#include "host/output/output_file.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/host_seam.hpp"
#include "system/files.hpp"
#include "system/temporary_files.hpp"

namespace dotsphere::host {

namespace fs = std::filesystem;

namespace {

// As the kernel allows when it resolves a path.
constexpr int MostLinksFollowed = 40;

[[noreturn]] void Refuse(std::string_view context, std::string_view reason) {
  throw platform::HostError(std::string(context) + ": " + std::string(reason));
}

// Why a file of this kind is never written over.
std::string Unwritable(platform::FileKind kind) {
  switch (kind) {
    case platform::FileKind::Missing:
    case platform::FileKind::Regular:
    case platform::FileKind::Other:
      break;
    case platform::FileKind::LinkLoop:  // names no file to replace
      return std::strerror(errno);
    case platform::FileKind::Link:
      return "it is a symbolic link, not a regular file";
    case platform::FileKind::Directory:
      return "it is a directory";
    case platform::FileKind::Device:
      return "it is a device, not a regular file";
    case platform::FileKind::Fifo:
      return "it is a FIFO, not a regular file";
    case platform::FileKind::Socket:
      return "it is a socket, not a regular file";
  }
  return "not a regular file";
}

}  // namespace

// A relative link counts from the folder it lies in: /a/b pointing to ../c gives /a/../c. When the
// limit is reached, the path found so far is returned.
fs::path FollowLinks(const fs::path& target) {
  fs::path path = target;
  for (int i = 0; i < MostLinksFollowed; ++i) {
    const std::optional<std::string> written = platform::ReadSymbolicLink(path.string());
    if (!written) return path;
    const fs::path link(*written);
    path = link.is_absolute() ? link : path.parent_path() / link;
  }
  return path;
}

void RefuseUnlessRegularFile(const fs::path& target, std::string_view context, NamedBy namedBy) {
  const platform::FileKind kind =
      namedBy == NamedBy::User ? platform::KindOfFile(target.string()) : platform::KindOfEntry(target.string());
  if (kind != platform::FileKind::Missing && kind != platform::FileKind::Regular) Refuse(context, Unwritable(kind));
}

OutputFile::OutputFile(const fs::path& target, std::string context, NamedBy namedBy) : context_(std::move(context)) {
  RefuseUnlessRegularFile(target, context_, namedBy);
  destination_ = namedBy == NamedBy::User ? FollowLinks(target) : target;
  // What the links lead to is itself replaced without following anything: where the system
  // cannot read a link, it is refused now rather than at the end.
  if (namedBy == NamedBy::User) RefuseUnlessRegularFile(destination_, context_, NamedBy::Program);
  descriptor_ = platform::CreateTemporary(destination_.parent_path().string(), temporary_, slot_);
  if (descriptor_ < 0) Refuse(context_, std::strerror(errno));
}

OutputFile::~OutputFile() { Abandon(); }

// Whoever takes the descriptor must close it; the -1 keeps Abandon from closing it again.
int OutputFile::TakeDescriptor() {
  const int descriptor = descriptor_;
  descriptor_ = -1;
  return descriptor;
}

void OutputFile::Commit() {
  if (descriptor_ >= 0 && !platform::CloseFile(TakeDescriptor())) Fail(std::strerror(errno));
  // The target may have been replaced by something else, a link included, while the file was
  // written: it is looked at again as the file is put in place.
  const platform::Commit commit =
      platform::CommitTemporary(slot_, destination_.parent_path().string(), destination_.filename().string());
  switch (commit.outcome) {
    case platform::Commit::Outcome::Committed:
      slot_ = -1;
      return;
    case platform::Commit::Outcome::Failed:
      Fail(std::strerror(commit.error));
    case platform::Commit::Outcome::InTheWay:
      Fail(Unwritable(commit.found));
    case platform::Commit::Outcome::FolderReplaced:
      Fail("its folder was moved or replaced during the run");
  }
  Fail("not put in place");
}

void OutputFile::Abandon() noexcept {
  if (descriptor_ >= 0) platform::CloseFile(TakeDescriptor());
  platform::RemoveTemporary(slot_);
  slot_ = -1;
}

void OutputFile::Fail(std::string_view reason) {
  // Composed before Abandon, since the reason may lie in strerror's buffer, which later calls may
  // overwrite.
  const std::string message = context_ + ": " + std::string(reason);
  Abandon();
  throw platform::HostError(message);
}

}  // namespace dotsphere::host
