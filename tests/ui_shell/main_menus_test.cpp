// The Playback menu's entries and the interface level switch.
#include "ui/shell/main_menus.h"

#include <gtest/gtest.h>

#include "ui/shell/interface_level.h"

namespace {

// Each row runs one entry on its own starting state and checks only playing, reverse and playhead.
// PlayReverse starts backward play from rest, turns forward play round, and stops when already
// running backward, with the direction kept. The frame steps stop playback as well as moving by
// one.
TEST(PlaybackMenu, EntriesChangeTheState) {
  struct Case {
    PlaybackMenuEntry entry;
    PlaybackMenuState before;
    bool playing, reverse;
    std::int32_t playhead;
  };
  // Every state has 48 frames, so an out point of -1 makes GoToOut land on 47, the last frame,
  // while an out point of 20 is used as it is.
  auto at = [](bool playing, bool reverse, std::int32_t playhead, std::int64_t in, std::int64_t out) {
    PlaybackMenuState s;
    s.playing = playing;
    s.reverse = reverse;
    s.playhead = playhead;
    s.in_point = in;
    s.out_point = out;
    s.frame_count = 48;
    return s;
  };
  const Case cases[] = {
      {PlaybackMenuEntry::PlayPause, at(true, true, 5, 0, -1), false, true, 5},  // direction kept
      {PlaybackMenuEntry::PlayPause, at(false, false, 5, 0, -1), true, false, 5},
      {PlaybackMenuEntry::PlayReverse, at(true, true, 5, 0, -1), false, true, 5},
      {PlaybackMenuEntry::PlayReverse, at(true, false, 5, 0, -1), true, true, 5},
      {PlaybackMenuEntry::PlayReverse, at(false, false, 5, 0, -1), true, true, 5},
      {PlaybackMenuEntry::PreviousFrame, at(true, false, 0, 0, -1), false, false, -1},  // no clamp here
      {PlaybackMenuEntry::NextFrame, at(true, false, 47, 0, -1), false, false, 48},
      {PlaybackMenuEntry::GoToIn, at(false, false, 30, 0, -1), false, false, 0},
      {PlaybackMenuEntry::GoToIn, at(false, false, 30, 12, -1), false, false, 12},
      {PlaybackMenuEntry::GoToOut, at(false, false, 3, 0, -1), false, false, 47},
      {PlaybackMenuEntry::GoToOut, at(false, false, 3, 0, 20), false, false, 20},
  };
  for (const Case& c : cases) {
    PlaybackMenuState s = c.before;
    ApplyPlaybackMenuEntry(c.entry, s);
    EXPECT_EQ(s.playing, c.playing) << int(c.entry);
    EXPECT_EQ(s.reverse, c.reverse) << int(c.entry);
    EXPECT_EQ(s.playhead, c.playhead) << int(c.entry);
  }
  // Loop is applied a second time to show that the entry toggles the flag instead of just setting
  // it.
  PlaybackMenuState s;
  ApplyPlaybackMenuEntry(PlaybackMenuEntry::Loop, s);
  ApplyPlaybackMenuEntry(PlaybackMenuEntry::Continuous, s);
  ApplyPlaybackMenuEntry(PlaybackMenuEntry::DontWait, s);
  EXPECT_TRUE(s.loop && s.continuous && s.dont_wait_incomplete);
  ApplyPlaybackMenuEntry(PlaybackMenuEntry::Loop, s);
  EXPECT_FALSE(s.loop);
}

TEST(InterfaceLevel, SwitchCountsClearsOptInsAndSavesOnlyOnChange) {
  std::vector<int> saved;
  // The saver holds a reference to the local vector, so it has to be taken out again at the end of
  // the test, before the vector is destroyed.
  InstallUiLevelSaver([&saved](int level) { saved.push_back(level); });
  // Storing directly bypasses SetUiLevel, so the starting level is neither counted nor saved.
  g_ui_level.store(1);
  // The book is global and may already hold counts, so the checks compare with this starting
  // value.
  const int changes = g_ui_level_book.changes;
  SetUiLevel(1);  // the present level: nothing
  EXPECT_EQ(g_ui_level_book.changes, changes);
  EXPECT_TRUE(saved.empty());

  g_ui_level_book.opened_chat = true;
  g_ui_level_book.opened_console = true;
  SetUiLevel(0);
  EXPECT_EQ(g_ui_level.load(), 0);
  EXPECT_EQ(g_ui_level_book.changes, changes + 1);
  EXPECT_FALSE(g_ui_level_book.opened_chat);
  EXPECT_FALSE(g_ui_level_book.opened_console);
  // This repeats the present level and adds nothing, which is why only 0 and 1 are saved and the
  // count ends at two above the start.
  SetUiLevel(0);
  SetUiLevel(1);
  EXPECT_EQ(saved, (std::vector<int>{0, 1}));
  EXPECT_EQ(g_ui_level_book.changes, changes + 2);
  EXPECT_STREQ(UiLevelName(0), "essential");
  EXPECT_STREQ(UiLevelName(1), "complete");
  InstallUiLevelSaver(nullptr);
}

}  // namespace
