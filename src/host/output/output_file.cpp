/*
 * Collects output in a temporary file beside its destination and puts it in place only on Commit.
 * The constructor checks the target, follows its links and opens the temporary; without a Commit,
 * the destructor abandons it. Failures throw HostError, led by the context.
 */
#include "host/output/output_file.hpp"

#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/files.hpp"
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

void RefuseUnlessRegularFile(const fs::path& target, std::string_view context) {
  switch (platform::KindOfFile(target.string())) {
    case platform::FileKind::Missing:  // created
    case platform::FileKind::Regular:
      return;
    case platform::FileKind::LinkLoop:  // names no file to replace
      // Relies on errno still being as KindOfFile left it.
      Refuse(context, std::strerror(errno));
    case platform::FileKind::Directory:
      Refuse(context, "it is a directory");
    case platform::FileKind::Device:
      Refuse(context, "it is a device, not a regular file");
    case platform::FileKind::Fifo:
      Refuse(context, "it is a FIFO, not a regular file");
    case platform::FileKind::Socket:
      Refuse(context, "it is a socket, not a regular file");
    case platform::FileKind::Other:
      break;
  }
  Refuse(context, "not a regular file");
}

OutputFile::OutputFile(const fs::path& target, std::string context) : context_(std::move(context)) {
  RefuseUnlessRegularFile(target, context_);
  destination_ = FollowLinks(target);
  // The folder is the final destination's, not that of a link leading there.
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
  // Closing can report a write error that came late, so its failure stops the commit.
  if (descriptor_ >= 0 && !platform::CloseFile(TakeDescriptor())) Fail(std::strerror(errno));
  // The target may have been replaced by something else while the file was written.
  try {
    RefuseUnlessRegularFile(destination_, context_);
  } catch (const platform::HostError&) {
    Abandon();
    throw;
  }
  if (platform::CommitTemporary(slot_, destination_.string().c_str()) != 0) Fail(std::strerror(errno));
  // The destructor's Abandon must not act on a slot already committed.
  slot_ = -1;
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
