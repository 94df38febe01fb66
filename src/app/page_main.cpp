// The program as a web page's worker runs it: the command line's start-up check and run, with
// the page as the one monitor and no options. The page's script calls these functions.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/recording_comment.hpp"
#include "host/output/png_bytes.hpp"
#include "host/page/page_monitor.hpp"
#include "host/picture/palette.hpp"
#include "host/recorders/gif_encoder.hpp"
#include "numeric/extended.hpp"
#include "numeric/trig_check.hpp"
#include "platform/exit_status.hpp"
#include "platform/host_seam.hpp"
#include "scene/animation.hpp"
#include "scene/cloud.hpp"
#include "system/web/page.hpp"

namespace {

std::array<std::uint8_t, dotsphere::platform::ScreenBytes> framePlace{};
std::vector<std::uint8_t> pngBytes;
constexpr std::size_t PaletteBytes = std::size_t{3} * 256;  // red, green and blue of each index
std::array<std::uint8_t, PaletteBytes> paletteBytes{};
std::vector<std::uint8_t> gifBytes;

// The GIF that `--record FILE.gif` writes for the same seed, kept in memory, each kept frame
// told to the page.
class GifKeeper final : public dotsphere::platform::FrameObserver {
 public:
  explicit GifKeeper(std::uint32_t seed)
      : encoder_(dotsphere::host::OriginalRecordingRate, dotsphere::AnimationFrames,
                 dotsphere::app::RecordingComment(seed), std::nullopt) {
    Keep();
  }
  void Observe(int frameIndex, dotsphere::platform::FramePixels frame) override {
    if (!encoder_.Add(frameIndex, frame)) return;
    Keep();
    dotsphere::platform::page::ShowProgress(++kept_, encoder_.KeptFrames());
  }
  void Finish() override {
    encoder_.Finish();
    Keep();
  }
  bool Finished() const { return kept_ == encoder_.KeptFrames(); }

 private:
  void Keep() {
    const std::vector<std::uint8_t> bytes = encoder_.TakeBytes();
    gifBytes.insert(gifBytes.end(), bytes.begin(), bytes.end());
  }
  dotsphere::host::GifEncoder encoder_;
  int kept_ = 0;
};

}  // namespace

extern "C" {

// The seed the time of day gives now, for a run the page names by its seed.
std::uint32_t dotsphere_seed_from_clock() { return dotsphere::SeedFromTime(dotsphere::platform::GetTimeOfDay()); }

// The whole run from `seed`, every frame handed to the page as it is drawn; text for the page's
// text screen goes to standard output. Returns the exit status.
int dotsphere_run(std::uint32_t seed) {
  using namespace dotsphere;
  if (!ExtendedArithmeticWorks() || !SineAndCosineAccurate()) {
    std::puts("Numeric co-processor required");
    std::fflush(stdout);
    return platform::ExitNoCoprocessor;
  }
  const std::unique_ptr<platform::Monitor> monitor = host::MakePageMonitor();
  platform::HostSettings settings;
  settings.monitor = monitor.get();
  settings.seed = seed;
  platform::BeginRun(std::move(settings));
  const int status = RunAnimation();
  platform::EndRun();
  return status;
}

// Makes the GIF of the run from `seed` (no frames shown); returns its size, and
// dotsphere_gif_bytes where it is, until the next call. -1 when the run ended before its last
// frame; a failure of the encoder aborts the module.
int dotsphere_record_gif(std::uint32_t seed) {
  using namespace dotsphere;
  gifBytes.clear();
  GifKeeper keeper(seed);
  platform::HostSettings settings;
  settings.observers.push_back(&keeper);
  settings.seed = seed;
  platform::BeginRun(std::move(settings));
  const int status = RunAnimation();
  platform::EndRun();
  if (status != platform::ExitFinished || !keeper.Finished()) return -1;
  return static_cast<int>(gifBytes.size());
}

const std::uint8_t* dotsphere_gif_bytes() { return gifBytes.data(); }

// Where the page puts a frame (64000 palette indices) to be made into a PNG file.
std::uint8_t* dotsphere_png_frame() { return framePlace.data(); }

// Makes the frame there into the PNG file that --frames writes; returns its size, and
// dotsphere_png_bytes where it is, until the next call.
int dotsphere_encode_png() {
  pngBytes = dotsphere::host::FramePngBytes(dotsphere::platform::FramePixels(framePlace));
  return static_cast<int>(pngBytes.size());
}

const std::uint8_t* dotsphere_png_bytes() { return pngBytes.data(); }

// The default palette in 8-bit colour, red, green and blue for each of the 256 indices: the
// page paints the frames with it.
const std::uint8_t* dotsphere_palette() {
  const auto& colours = dotsphere::host::DefaultColours();
  for (std::size_t i = 0; i < colours.size(); ++i) {
    paletteBytes[3 * i] = colours[i].red;
    paletteBytes[3 * i + 1] = colours[i].green;
    paletteBytes[3 * i + 2] = colours[i].blue;
  }
  return paletteBytes.data();
}

}  // extern "C"
