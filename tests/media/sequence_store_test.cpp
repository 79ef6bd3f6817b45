/*
 * Exercises the shared frame-list store, the numbers and texts that describe how each track fills,
 * and the watcher that extends a list as new frames land on disk. The store hands out lists that
 * stay as they were published, so the tests hold one across later changes and compare pointers to
 * tell whether a new list came out. The watcher tests write real numbered files, then drive either
 * one pass or the looping thread. Track stores, fill states, the place reader and the running flag
 * are process-wide, so tests here can affect one another through them.
 */
#include "media/sequence_store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <pthread.h>

#include "app/core/app_state.h"

#include "media/sequence_watcher.h"
#include "sequence_fixtures.h"

namespace {

using namespace SequenceLogic;
using namespace seqfixtures;

TEST(SequenceStore, HelpersToleratePlainAndOddLists) {
  SequenceStore store;
  EXPECT_TRUE(store.Empty());
  EXPECT_EQ(store.Get(), EmptySequence()) << "a new store shares the one empty list";
  EXPECT_EQ(store.FirstOr("fallback"), "fallback");
  store.Install({"", "/b"});
  EXPECT_EQ(store.FirstOr("fallback"), "fallback") << "an empty first path takes the fallback";
  store.Install({"/a", "/b"});
  EXPECT_EQ(store.FirstOr("fallback"), "/a");
  EXPECT_EQ(store.Size(), 2u);

  // The list has two entries, so -1 and 2 sit just outside each end and must give an empty string
  // instead of failing.
  SharedFrames list = store.Get();
  EXPECT_EQ(FrameAt(list, -1), "");
  EXPECT_EQ(FrameAt(list, 2), "");
  EXPECT_EQ(FrameAt(list, 1), "/b");
  EXPECT_FALSE(FrameMatches(list, -1, "/a"));
  // FrameAt gives "" for this index too, yet it must not count as a match: a bad index matches no
  // path, not even the empty one.
  EXPECT_FALSE(FrameMatches(list, 2, ""));
  EXPECT_TRUE(FrameMatches(list, 0, "/a"));
  EXPECT_EQ(FrameAt(nullptr, 0), "");
  EXPECT_EQ(FirstFrame(nullptr), "");

  SharedFrames appended = store.Append({"/c"});
  EXPECT_EQ(appended->size(), 3u);
  EXPECT_EQ(list->size(), 2u) << "a published list never changes under its readers";
  store.Clear();
  EXPECT_EQ(store.Get(), EmptySequence());
  EXPECT_EQ(list->at(1), "/b") << "a holder keeps its list after the store lets go";
}

// Four threads add 250 entries each, so 4 x 250 = 1000 must remain. If an append copied the list
// and published it without shutting out the others, two threads could start from the same list and
// one entry would vanish.
TEST(SequenceStore, ConcurrentAppendsLoseNothing) {
  SequenceStore store;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&store, t] {
      for (int i = 0; i < 250; ++i) store.Append({std::to_string(t) + ":" + std::to_string(i)});
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(store.Size(), 1000u);
}

TEST(SequenceStore, FillStateTexts) {
  struct Case {
    int32_t state, stride;
    const char* text;
  };
  // The stride changes the text of state 1 only when it is not 0. States outside the known range,
  // here 9 and -1, read the same as state 0.
  const Case cases[] = {
      {0, 0, "no fill thread"},
      {1, 0, "filling coarse to fine: around the playhead first"},
      {1, 8, "filling coarse to fine, stride 8"},
      {2, 0, "complete at this proxy scale"},
      {3, 0, "following the playhead (playing)"},
      {4, 0, "waiting: RAM soft limit reached"},
      {5, 0, "waiting: track B holds its Smart RAM-Fit share"},
      {6, 0, "waiting: yields to track A (B not on screen)"},
      {9, 0, "no fill thread"},
      {-1, 0, "no fill thread"},
  };
  for (const Case& c : cases) EXPECT_EQ(TrackFillStateText(c.state, c.stride), c.text) << c.state;
}

TEST(SequenceStore, FillStatesFollowWhatTheTracksShow) {
  struct Case {
    TrackPlace place;
    size_t a, b;
    int32_t want_a, want_b;
  };
  // The place fields are, in order, A shows a movie, B shows a movie, and compare mode. A track
  // gets the requested state (3) only if it shows a sequence with frames; otherwise it gets 0.
  const Case cases[] = {
      {{false, false, false}, 10, 10, 3, 0},  // B only in compare mode
      {{false, false, true}, 10, 10, 3, 3},
      {{true, false, true}, 10, 10, 0, 3},    // A shows a movie
      {{false, true, true}, 0, 10, 0, 0},     // A empty, B a movie
  };
  for (const Case& c : cases) {
    SetTrackPlaceReader([p = c.place] { return p; });
    // A stride other than 0 is planted first, so the check for 0 below proves that the call clears
    // it.
    g_track_fill_stride[0] = 7;
    SetSequenceTrackFillStates(FollowingPlayhead, c.a, c.b);
    EXPECT_EQ(g_track_fill_state[0].load(), c.want_a);
    EXPECT_EQ(g_track_fill_state[1].load(), c.want_b);
    EXPECT_EQ(g_track_fill_stride[0].load(), 0);
  }
  SetTrackPlaceReader(nullptr);
}

TEST(SequenceWatcher, PublishesGrowthOnlyOverTheListItRead) {
  fs::path dir = FreshDir("watch_once");
  std::vector<std::string> ten = MakeFrames(dir, "w.%04d.exr", 1, 10, {});
  SequenceStore store;
  store.Install(ten);
  EXPECT_FALSE(WatchStoreOnce(store)) << "nothing new on disk";
  MakeFrames(dir, "w.%04d.exr", 11, 25, {});
  // The user loads another clip while the watcher looks at the disk.
  EXPECT_FALSE(WatchStoreOnce(store, [&] { store.Install({"/other/clip.0001.exr"}); }));
  // The install made during the pass wins: one entry, not 25. Publishing found frames over a list
  // other than the one read would bring the old clip back.
  EXPECT_EQ(store.Size(), 1u);
  EXPECT_EQ(store.First(), "/other/clip.0001.exr");

  store.Install(ten);
  EXPECT_TRUE(WatchStoreOnce(store));
  EXPECT_EQ(store.Size(), 25u);

  // An empty list has no path from which to look for more frames.
  SequenceStore empty;
  EXPECT_FALSE(WatchStoreOnce(empty));
}

TEST(SequenceWatcher, ThreadSeesARenderGrowAndSurvivesARemovedFrame) {
  fs::path dir = FreshDir("watch_thread");
  std::vector<std::string> ten = MakeFrames(dir, "r.%04d.exr", 1, 10, {});
  g_sequence_store_a.Install(ten);
  g_sequence_store_b.Clear();
  std::atomic<bool> run{true};
  std::atomic<int> turns{0};
  WatcherTiming timing{5, 2, [&] { ++turns; }};
  std::thread watcher([&] { RunSequenceWatcher(timing, [&] { return run.load(); }); });

  auto wait_for = [](const std::function<bool()>& cond) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The condition is tried once more after the deadline, so a success during the last sleep
    // still counts.
    while (!cond() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return cond();
  };
  MakeFrames(dir, "r.%04d.exr", 11, 25, {});
  EXPECT_TRUE(wait_for([] { return g_sequence_store_a.Size() == 25; }));

  // A frame removed while the watcher runs: the list stands, more frames later
  // do not replace it (a listed frame is gone), and the remaining frames stay.
  fs::remove(dir / "r.0005.exr");
  MakeFrames(dir, "r.%04d.exr", 26, 30, {});
  // Holding the list itself lets the later check compare pointers, which would also catch a new
  // list with equal contents.
  SharedFrames before = g_sequence_store_a.Get();
  int seen = turns.load();
  // A turn may already be under way when the count is taken. Three more turns leave room for whole
  // ones that see the changed directory.
  EXPECT_TRUE(wait_for([&] { return turns.load() >= seen + 3; }));
  EXPECT_EQ(g_sequence_store_a.Get(), before);
  EXPECT_EQ(g_sequence_store_a.Size(), 25u);

  // The flag must drop before the join, or the loop would keep running and the join would never
  // return.
  run = false;
  watcher.join();
  g_sequence_store_a.Clear();
}

}  // namespace

namespace {

TEST(SequenceWatcher, RunsAsVpSeqWatchUntilTheApplicationStops) {
  g_application_running = true;  // whatever an earlier test in this process left
  std::thread t = StartSequenceWatcher();
  char name[32] = {};
  // The thread names itself first thing; wait for it with a bound.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    pthread_getname_np(t.native_handle(), name, sizeof name);
    if (std::string(name) == "vp-seq-watch") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // A check that does not abort the test matters here: returning early would destroy a thread not
  // yet joined, which ends the process.
  EXPECT_STREQ(name, "vp-seq-watch");
  g_application_running = false;
  t.join();  // returns within one 100 ms step
  g_application_running = true;
}

}  // namespace
