#pragma once
// What a library prints by itself on the C library's standard error stream (x264 does, when an
// allocation fails), kept for the program's own line instead of shown.

#include <memory>
#include <string>

namespace dotsphere::platform {

// While one lives, the lines that other threads (a library's own, or a worker of the program's
// that calls it) write on the standard error stream are kept, not shown; the lines of the thread
// that made it pass as before, unless it calls the library inside a KeptOnThisThread. Make it
// before the library starts threads, and end it after they are gone.
class LibraryMessages {
 public:
  LibraryMessages();
  ~LibraryMessages();
  LibraryMessages(const LibraryMessages&) = delete;
  LibraryMessages& operator=(const LibraryMessages&) = delete;

  // The last line kept, "name [error]: text" shortened to "name: text"; empty when none.
  std::string LastLine() const;

  // While one lives, the calling thread's lines are kept too.
  class KeptOnThisThread {
   public:
    KeptOnThisThread() noexcept;
    ~KeptOnThisThread();
    KeptOnThisThread(const KeptOnThisThread&) = delete;
    KeptOnThisThread& operator=(const KeptOnThisThread&) = delete;

   private:
    bool before_;
  };

  struct Tap;

 private:
  std::unique_ptr<Tap> tap_;
};

}  // namespace dotsphere::platform
