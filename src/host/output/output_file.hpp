#pragma once
// An output file that appears whole or not at all: written under a temporary name in the
// target's folder and renamed onto the target when complete. Every writer of frames and
// recordings goes through it.

#include <filesystem>
#include <string>
#include <string_view>

namespace dotsphere::host {

// The file a write to `target` replaces: symbolic links followed to their end, so that a link
// stays and the file it names is replaced. A target that does not exist is returned as it is.
std::filesystem::path FollowLinks(const std::filesystem::path& target);

// Who chose the file's name: the user, who may name a link to the file to replace, or the
// program itself inside a folder, where a link is never followed, since anyone who may write
// in that folder could have planted it.
enum class NamedBy { User, Program };

// Throws platform::HostError ("<context>: it is a directory", ...) when `target` exists and is
// not a regular file (or, named by the user, a link to one): devices, FIFOs, sockets and
// folders are never written.
void RefuseUnlessRegularFile(const std::filesystem::path& target, std::string_view context, NamedBy namedBy);

class OutputFile {
 public:
  // Checks the target and creates the temporary beside the file it resolves to. `context`
  // begins every error message, such as "cannot record to run.gif". Throws platform::HostError.
  OutputFile(const std::filesystem::path& target, std::string context, NamedBy namedBy);
  ~OutputFile();  // abandons the file unless it was committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The temporary's descriptor, to be closed by whoever takes it (a FILE*, a library); -1 once
  // taken.
  int TakeDescriptor();
  const std::string& TemporaryPath() const { return temporary_; }

  // Closes the descriptor if it was not taken, then renames the temporary onto the target,
  // which keeps the permissions of a file it replaces. Throws platform::HostError, having
  // abandoned the file.
  void Commit();
  // Removes the temporary. Safe to call more than once.
  void Abandon() noexcept;

  // Abandons the file and throws platform::HostError "<context>: <reason>".
  [[noreturn]] void Fail(std::string_view reason);

 private:
  std::string context_;
  std::filesystem::path destination_;  // the target with its links followed
  std::string temporary_;
  int descriptor_ = -1;
  int slot_ = -1;
};

}  // namespace dotsphere::host
