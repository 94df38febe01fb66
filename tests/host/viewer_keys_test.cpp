// The one table of the viewer's keys: every monitor, the help and the page read it, so a row that
// binds a key twice or leaves a place without words shows up wherever it is read.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "host/viewer_keys.hpp"

namespace dotsphere::host {
namespace {

constexpr KeyPlace Places[] = {KeyPlace::Terminal, KeyPlace::Window, KeyPlace::Page};

TEST(ViewerKeys, NoKeyDoesTwoThingsInOnePlace) {
  for (const KeyPlace place : Places) {
    std::set<Key> bound;
    for (const KeyBinding& binding : KeyTable()) {
      if (!Within(binding.places, place)) continue;
      for (const KeyPress& press : binding.presses)
        EXPECT_TRUE(bound.insert(press.key).second) << KeyName(press.key) << " bound twice";
    }
  }
}

TEST(ViewerKeys, EveryRowHasTheWordsOfWhereItIsAnswered) {
  for (const KeyBinding& binding : KeyTable()) {
    const std::string names(KeyName(binding.presses.front().key));
    const bool program = Within(binding.places, KeyPlace::Terminal) || Within(binding.places, KeyPlace::Window);
    EXPECT_EQ(binding.meaning.empty(), !program) << names;
    EXPECT_EQ(binding.pageMeaning.empty(), !Within(binding.places, KeyPlace::Page)) << names;
  }
}

TEST(ViewerKeys, EachPlaceAnswersItsOwnKeys) {
  const std::pair<Key, KeyPlace> unanswered[] = {{Key::F12, KeyPlace::Terminal},
                                                 {Key::F11, KeyPlace::Terminal},
                                                 {Key::S, KeyPlace::Window},
                                                 {Key::AltEnter, KeyPlace::Page},
                                                 {Key::ShiftF12, KeyPlace::Page}};
  for (const auto& [key, place] : unanswered) EXPECT_FALSE(ActionOf(key, place)) << KeyName(key);
  EXPECT_EQ(ActionOf(Key::F11, KeyPlace::Page), ViewerAction::Fullscreen);
  EXPECT_EQ(ActionOf(Key::F11, KeyPlace::Window), ViewerAction::Fullscreen);
  EXPECT_EQ(ActionOf(Key::Escape, KeyPlace::Terminal), ViewerAction::Quit);
  EXPECT_EQ(ActionOf(Key::RightBracket, KeyPlace::Page), ViewerAction::Faster);
}

}  // namespace
}  // namespace dotsphere::host
