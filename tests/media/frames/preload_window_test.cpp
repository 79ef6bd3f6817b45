#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/fill_environment.h"
#include "media/memory_ledger.h"
#include "media/preload_window.h"

namespace {

using MemoryBudget::PlanPreloadWindow;
using MemoryBudget::PreloadInputs;
using MemoryBudget::WindowEntry;

// "item:frames:why" per entry.
std::vector<std::string> Texts(const MemoryBudget::PreloadPlan& plan) {
  std::vector<std::string> out;
  for (const WindowEntry& e : plan.entries) {
    out.push_back(std::to_string(e.item) + ":" + std::to_string(e.frames) + ":" + e.why);
  }
  return out;
}

using Texts_ = std::vector<std::string>;

TEST(PreloadPlanTest, RowsHeadsAndReasons) {
  const std::vector<std::int32_t> five = {100, 48, 49, 0, 10};
  struct Case {
    const char* name;
    PreloadInputs in;
    Texts_ want;
  } cases[] = {
      {"one row, whatever the settings", {0, {100}, true, true, true, true, false}, {"0:-1:on screen"}},
      {"no row on screen", {-1, five}, {}},
      {"row past the end", {5, five}, {}},
      {"middle row: next and previous heads", {2, five},
       {"2:-1:on screen", "3:48:next, start", "1:-1:previous, start"}},
      // 48 frames are planned whole, 49 get the head, an unknown count gets the head.
      {"heads by duration", {1, five}, {"1:-1:on screen", "2:48:next, start", "0:48:previous, start"}},
      {"last row, no loop", {4, five}, {"4:-1:on screen", "3:48:previous, start"}},
      {"last row, loop playlist", {4, five, true},
       {"4:-1:on screen", "0:48:next, start", "3:48:previous, start"}},
      {"two rows with wrap: once, as next", {0, {10, 20}, true}, {"0:-1:on screen", "1:-1:next, start"}},
      {"continuous playback, playing", {2, five, false, true, false, true},
       {"2:-1:on screen", "3:-1:next, plays next", "1:-1:previous, start"}},
      {"continuous playback, paused", {2, five, false, true, false, false},
       {"2:-1:on screen", "3:48:next, start", "1:-1:previous, start"}},
      // The whole playlist wraps, turns the heads whole and adds the rest in
      // playlist order after the row on screen.
      {"whole playlist from the first row", {0, five, false, false, true},
       {"0:-1:on screen", "1:-1:next, start", "4:-1:previous, start", "2:-1:whole playlist",
        "3:-1:whole playlist"}},
      {"whole playlist from the middle", {3, five, false, false, true},
       {"3:-1:on screen", "4:-1:next, start", "2:-1:previous, start", "0:-1:whole playlist",
        "1:-1:whole playlist"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Texts(PlanPreloadWindow(c.in)), c.want) << c.name;
}

TEST(PreloadPlanTest, PausedStillPlansTheRows) {
  PreloadInputs in{1, {10, 10, 10}};
  in.paused = true;
  const MemoryBudget::PreloadPlan plan = PlanPreloadWindow(in);
  EXPECT_TRUE(plan.paused);
  EXPECT_EQ(plan.entries.size(), 3u);
}

class PreloadWindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    SetFillEnvironment({});
    g_precache_whole_playlist = false;
    RefreshPreloadWindow(false, false);
  }
  static void Rows(std::vector<std::string> paths, std::vector<std::int32_t> durations, std::int32_t current,
                   bool scrubbing = false) {
    FillEnvironment env;
    env.preload_rows = [=] { return PreloadRows{paths, durations, current}; };
    env.scrubbing = [scrubbing] { return scrubbing; };
    SetFillEnvironment(env);
  }
};

TEST_F(PreloadWindowTest, PublishesThePlanWithSlashedPathsForTheFills) {
  Rows({"C:\\shots\\a.mov", "/shots/b.0001.exr", "/shots/c.mov", "C:\\shots\\a.mov"}, {100, 30, 200, 100}, 1);
  RefreshPreloadWindow(false, false);
  {
    std::lock_guard<std::mutex> lock(g_preload_window_mut);
    EXPECT_EQ(g_preload_window_paths[0], "C:/shots/a.mov");
    EXPECT_EQ(g_preload_window_durations, (std::vector<std::int32_t>{100, 30, 200, 100}));
    EXPECT_FALSE(g_preload_window.paused);
  }
  struct Case {
    std::string path;
    bool found;
    std::int32_t frames;
  } cases[] = {
      {"/shots/b.0001.exr", true, -1},  // on screen
      {"/shots/c.mov", true, 48},       // next
      {"C:/shots/a.mov", true, 48},     // previous (row 0), the first entry with the path
      {"C:\\shots\\a.mov", false, -1},  // callers pass the slashed form
      {"/shots/other.mov", false, -1},
  };
  for (const Case& c : cases) {
    std::int32_t frames = 7;
    bool paused = true, plays_next = true;
    EXPECT_EQ(PreloadWindowFor(c.path, frames, paused, plays_next), c.found) << c.path;
    EXPECT_EQ(frames, c.frames) << c.path;
    EXPECT_FALSE(paused);
    EXPECT_FALSE(plays_next);
  }
}

TEST_F(PreloadWindowTest, ASharedPathAnswersFromTheFirstEntryInEntryOrder) {
  // Row 3 plays next (whole), row 1 is the previous row's head: the path of
  // both answers from "next".
  FillEnvironment env;
  env.preload_rows = [] { return PreloadRows{{"/x.mov", "/a.mov", "/y.mov", "/a.mov"}, {500, 500, 500, 500}, 2}; };
  env.continuous_playback = [] { return true; };
  SetFillEnvironment(env);
  RefreshPreloadWindow(true, false);
  std::int32_t frames = 0;
  bool paused = false, plays_next = false;
  ASSERT_TRUE(PreloadWindowFor("/a.mov", frames, paused, plays_next));
  EXPECT_EQ(frames, -1);
  EXPECT_TRUE(plays_next);
}

TEST_F(PreloadWindowTest, ScrubbingOrPaintingHoldsTheFillsBack) {
  for (bool scrubbing : {false, true}) {
    for (bool painting : {false, true}) {
      Rows({"/a.mov", "/b.mov"}, {10, 10}, 0, scrubbing);
      RefreshPreloadWindow(false, painting);
      std::int32_t frames = 0;
      bool paused = false, plays_next = false;
      EXPECT_TRUE(PreloadWindowFor("/b.mov", frames, paused, plays_next));
      EXPECT_EQ(paused, scrubbing || painting);
    }
  }
}

TEST_F(PreloadWindowTest, WholePlaylistPrecacheAndAnEmptyPlan) {
  Rows({"/a.mov", "/b.mov", "/c.mov", "/d.mov"}, {500, 500, 500, 500}, 0);
  g_precache_whole_playlist = true;
  RefreshPreloadWindow(false, false);
  std::int32_t frames = 0;
  bool paused = false, plays_next = false;
  ASSERT_TRUE(PreloadWindowFor("/c.mov", frames, paused, plays_next));
  EXPECT_EQ(frames, -1);
  Rows({"/a.mov"}, {10}, -1);  // nothing on screen
  RefreshPreloadWindow(false, false);
  EXPECT_FALSE(PreloadWindowFor("/a.mov", frames, paused, plays_next));
}

}  // namespace
