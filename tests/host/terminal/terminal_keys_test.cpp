// The terminal monitor's keys among the other bytes a terminal sends.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/terminal/terminal_keys.hpp"

namespace dotsphere::host {
namespace {

using Keys = std::vector<ViewerAction>;

struct KeyCase {
  std::vector<std::string> reads;  // as they come, one read each
  Keys keys;
};

class TerminalKeyReading : public testing::TestWithParam<KeyCase> {};

TEST_P(TerminalKeyReading, FindsTheKeysAndPassesOverEverySequence) {
  TerminalKeyReader reader;
  Keys keys;
  for (const std::string& read : GetParam().reads) {
    const Keys some = reader.Feed(read);
    keys.insert(keys.end(), some.begin(), some.end());
  }
  EXPECT_EQ(keys, GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, TerminalKeyReading,
    testing::Values(KeyCase{{" .[]\x7f\bq"},
                            {ViewerAction::Pause, ViewerAction::Step, ViewerAction::Slower, ViewerAction::Faster,
                             ViewerAction::StartingRate, ViewerAction::StartingRate, ViewerAction::Quit}},
                    KeyCase{{"\x1b"}, {ViewerAction::Quit}},  // Esc alone
                    KeyCase{{"\x1b\x1b"}, {ViewerAction::Quit, ViewerAction::Quit}},
                    KeyCase{{"\x1b[A\x1bOP\x1b[1;5C"}, {}},  // arrows and F1: their '[' is no key
                    KeyCase{{"\x1bq\x1b."}, {}},             // Alt+q and Alt+.
                    // Ctrl+., Alt+Space, Super+[ and Ctrl+] as kitty's and xterm's keyboard
                    // modes send them: other programs' shortcuts, no pacing keys.
                    KeyCase{{"\x1b[46;5u\x1b[32;3u\x1b[91;9u\x1b[27;5;93~"}, {}},
                    KeyCase{{"\x1b[?62;4c"}, {}},                               // a late answer to the start's query
                    KeyCase{{"\x1b_Gi=31;OK\x1b\\", "x"}, {}},                  // kitty's, ended by ST
                    KeyCase{{"\x1b]11;rgb:0/0/0\a."}, {ViewerAction::Step}},    // a colour answer ended by BEL
                    KeyCase{{"\x1b[4;600;", "800t]"}, {ViewerAction::Faster}},  // an answer split across reads
                    KeyCase{{"\x1b_Gi=1;", "q\x1b\\ "}, {ViewerAction::Pause}}));

}  // namespace
}  // namespace dotsphere::host
