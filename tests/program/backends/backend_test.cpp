// Every extended-precision back end draws the frames that MPFR, the independent check, draws.

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/exit_status.hpp"
#include "scene/animation.hpp"
#include "support/png_reader.hpp"
#include "support/process.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere {
namespace {

namespace fs = std::filesystem;

// The back ends this host builds besides MPFR.
struct CheckedBackend {
  // Also names the folder under the scratch folder that holds this back end's frames, so it must
  // differ from "mpfr" and from the other names.
  const char* name;
  const char* program;
};
constexpr CheckedBackend CheckedBackends[] = {
#if defined(DOTSPHERE_X87_BINARY)
    {"x87", DOTSPHERE_X87_BINARY},
#endif
#if defined(DOTSPHERE_SOFT_BINARY)
    {"soft", DOTSPHERE_SOFT_BINARY},
#endif
};

class SameFrames : public testing::TestWithParam<std::uint32_t> {
 protected:
  testing_support::ScratchFolder scratchFolder;
  // Declared after scratchFolder because members are initialised in the order of their
  // declaration, and this one calls path() on it.
  const fs::path& scratch = scratchFolder.path();
};

// Returns void because ASSERT_EQ needs that. A failure leaves only this function, so callers wrap
// the call in ASSERT_NO_FATAL_FAILURE to stop as well.
void WriteFrames(const char* program, const std::string& seed, const fs::path& folder) {
  const auto result = testing_support::RunProcess(
      {program, "--display", "none", "--rate", "0", "--seed", seed, "--frames", folder.string()});
  ASSERT_EQ(result.exitStatus, platform::ExitFinished) << program << ": " << result.err;
}

TEST_P(SameFrames, FromEveryBackEndAsFromMpfr) {
  const std::string seed = std::to_string(GetParam());
  // MPFR draws once per seed, and its frames then serve the comparison with each back end in the
  // loop.
  ASSERT_NO_FATAL_FAILURE(WriteFrames(DOTSPHERE_MPFR_BINARY, seed, scratch / "mpfr"));
  for (const CheckedBackend& backend : CheckedBackends) {
    ASSERT_NO_FATAL_FAILURE(WriteFrames(backend.program, seed, scratch / backend.name));
    for (int frame = 0; frame < AnimationFrames; ++frame) {
      const std::string name = testing_support::FrameFileName(frame);
      const auto checked = testing_support::ReadPng((scratch / backend.name / name).string());
      const auto mpfr = testing_support::ReadPng((scratch / "mpfr" / name).string());
      // Stops before the pixels are dereferenced when either file gave no picture, as when a run
      // wrote too few frames.
      ASSERT_TRUE(checked && mpfr) << backend.name << ", " << name;
      ASSERT_EQ(checked->pixels, mpfr->pixels) << backend.name << ", seed " << seed << ", " << name;
    }
  }
}

// 65535 and 65536 stand on either side of the 16-bit border, and 0xFFFFFFFF is the largest seed
// the parameter type holds; to_string passes it on as 4294967295.
INSTANTIATE_TEST_SUITE_P(Seeds, SameFrames,
                         testing::Values(0u, 1u, 7u, 42u, 1999u, 65535u, 65536u, 0x00FF00FFu, 0x12345678u, 0x6E9824A7u,
                                         0xDEADBEEFu, 0xFFFFFFFFu));

}  // namespace
}  // namespace dotsphere
