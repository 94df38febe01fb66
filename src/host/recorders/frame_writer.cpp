#include "host/recorders/frame_writer.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

#include "host/output/output_file.hpp"
#include "host/output/png_image.hpp"
#include "system/files.hpp"
#include "system/temporary_files.hpp"

namespace dotsphere::host {

FrameWriter::FrameWriter(std::filesystem::path folder, int frames) : folder_(std::move(folder)) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  if (error) throw platform::HostError("cannot create " + folder_.string() + ": " + error.message());
  if (!std::filesystem::is_directory(folder_, error))
    throw platform::HostError("cannot write frames to " + folder_.string() + ": not a directory");
  // Permission bits do not tell the whole story (read-only mounts, root): try a real file.
  std::string probe;
  int slot = -1;
  const int descriptor = platform::CreateTemporary(folder_.string(), probe, slot);
  if (descriptor < 0)
    throw platform::HostError("cannot write frames to " + folder_.string() + ": " + std::strerror(errno));
  platform::CloseFile(descriptor);
  platform::RemoveTemporary(slot);
  // A frame's name taken by a device, a FIFO or a folder is found now, not halfway through.
  for (int i = 0; i < frames; ++i) {
    const std::filesystem::path frame = folder_ / FrameName(i);
    RefuseUnlessRegularFile(frame, "cannot write " + frame.string(), NamedBy::Program);
  }
}

std::filesystem::path FrameWriter::FrameName(int frameIndex) {
  char name[32];
  std::snprintf(name, sizeof name, "frame-%03d.png", frameIndex);
  return name;
}

void FrameWriter::Observe(int frameIndex, platform::FramePixels frame) {
  WriteFramePng(folder_ / FrameName(frameIndex), frame);
}

}  // namespace dotsphere::host
