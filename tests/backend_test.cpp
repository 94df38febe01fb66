// The two extended-precision back ends draw the same frames.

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

// The parameter is the random seed, so each seed is a test of its own with a fresh folder.
class SameFrames : public testing::TestWithParam<std::uint32_t> {
 protected:
  testing_support::ScratchFolder scratchFolder;
  // Refers into `scratchFolder`, which must therefore be declared first.
  const fs::path& scratch = scratchFolder.path();
};

TEST_P(SameFrames, FromBothBackEnds) {
  const std::string seed = std::to_string(GetParam());
  // Both programs get the same arguments except for the folder, so a difference in the frames
  // comes from the program.
  for (const auto& [program, folder] : {std::pair{DOTSPHERE_X87_BINARY, "x87"}, {DOTSPHERE_MPFR_BINARY, "mpfr"}}) {
    const auto result = testing_support::RunProcess(
        {program, "--display", "none", "--rate", "0", "--seed", seed, "--frames", (scratch / folder).string()});
    // A failed run ends the test here, before missing frames could hide its error output.
    ASSERT_EQ(result.exitStatus, platform::ExitFinished) << program << ": " << result.err;
  }
  for (int frame = 0; frame < AnimationFrames; ++frame) {
    const std::string name = testing_support::FrameFileName(frame);
    const auto x87 = testing_support::ReadPng((scratch / "x87" / name).string());
    const auto mpfr = testing_support::ReadPng((scratch / "mpfr" / name).string());
    // Both files must be readable before their pixels are compared; the first bad frame ends the
    // test.
    ASSERT_TRUE(x87 && mpfr) << name;
    ASSERT_EQ(x87->pixels, mpfr->pixels) << "seed " << seed << ", " << name;
  }
}

// The seeds include both ends of the 32-bit range and the step from 65535 to 65536, where the low
// 16 bits wrap.
INSTANTIATE_TEST_SUITE_P(Seeds, SameFrames,
                         testing::Values(0u, 1u, 7u, 42u, 1999u, 65535u, 65536u, 0x00FF00FFu, 0x12345678u, 0x6E9824A7u,
                                         0xDEADBEEFu, 0xFFFFFFFFu));

}  // namespace
}  // namespace dotsphere
