// The program on a co-processor whose sine falls short: it must refuse, not draw.

#include <gtest/gtest.h>

#include "platform/exit_status.hpp"
#include "support/process.hpp"
#include "support/program.hpp"
#include "support/scratch_folder.hpp"

namespace dotsphere {
namespace {

TEST(WorseSine, TheProgramRefusesWithTheCoprocessorMessageAndWritesNothing) {
  testing_support::ScratchFolder scratch;
  // Under an emulator the library goes to the emulated program, not to the emulator itself.
#if defined(DOTSPHERE_EMULATED)
  const std::string preload = "QEMU_SET_ENV=LD_PRELOAD=" DOTSPHERE_WORSE_SINE;
#else
  const std::string preload = "LD_PRELOAD=" DOTSPHERE_WORSE_SINE;
#endif
  const testing_support::ProcessResult result = testing_support::RunProcess(
      {testing_support::Program, "--display", "none", "--rate", "0", "--frames", scratch.path().string()}, {},
      {preload, "ASAN_OPTIONS=verify_asan_link_order=0"});
  EXPECT_EQ(result.out, "Numeric co-processor required\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exitStatus, platform::ExitNoCoprocessor);
  EXPECT_TRUE(testing_support::EntryNames(scratch.path()).empty());
}

}  // namespace
}  // namespace dotsphere
