/*
 * Checks when a frame is drawn, how long the loop sleeps and what is recorded as having ended the
 * sleep. Each wake reason is a bit in one process-wide atomic word: requests raise bits, the
 * installed poster is called for the first of them, and the wait drains the word into a
 * RedrawRecord. No real window or clock takes part, as the wait runs on callbacks that read a
 * scripted FakeWindow through g_win. The word, the poster and g_win outlive a test, so a test must
 * set them up before it uses them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "media/frame_queues.h"
#include "media/redraw.h"

using RedrawLogic::Decide;
using RedrawLogic::FrameFacts;
using RedrawLogic::LoopState;
using RedrawLogic::WakeReason;

namespace {

// The poster is a plain function without a context argument, so the count has to be global, and it
// is atomic because requests arrive from several threads.
std::atomic<int> g_posts{0};
void CountPost() { g_posts.fetch_add(1); }

// Empties the word before installing the counting poster: a bit left by an earlier test would look
// like a wake already posted, and the first request would then post nothing. The destructor takes
// the poster out again, so later tests do not count here.
struct PosterScope {
  PosterScope() {
    RedrawLogic::PendingWakes().store(0);
    g_posts = 0;
    RedrawLogic::WakePoster().store(&CountPost);
  }
  ~PosterScope() {
    RedrawLogic::WakePoster().store(nullptr);
    RedrawLogic::PendingWakes().store(0);
  }
};

TEST(RedrawTest, OneWakePerDrainHoweverManyRequests) {
  PosterScope scope;
  std::vector<std::thread> ts;
  // The three threads may run in any order. Whichever raises the first bit posts the wake, and the
  // other two only add theirs.
  for (WakeReason r : {WakeReason::Thumbnail, WakeReason::Ipc, WakeReason::Decode}) {
    ts.emplace_back([r] { RedrawLogic::RequestRedraw(r); });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(g_posts.load(), 1);
  // The exchange reads and drains the word in one step. FirstWake then picks Ipc out of Thumbnail,
  // Ipc and Decode, so it goes by rank and not by arrival, which the threads leave open.
  const std::uint32_t bits = RedrawLogic::PendingWakes().exchange(0);
  EXPECT_EQ(RedrawLogic::FirstWake(bits), WakeReason::Ipc);
  // This request leaves its Cache bit set. The queue part below therefore has to clear the word
  // again, or its first push would post no wake.
  RedrawLogic::RequestRedraw(WakeReason::Cache);
  EXPECT_EQ(g_posts.load(), 2);  // the word was drained: a fresh wake

  // Waking queue: two pushes before a drain post only one wake.
  RedrawLogic::PendingWakes().store(0);
  g_posts = 0;
  upload_queue.push(MakeFrame());
  upload_queue.push(MakeFrame());
  EXPECT_EQ(g_posts.load(), 1);
  EXPECT_EQ(RedrawLogic::PendingWakes().load(), RedrawLogic::WakeBit(WakeReason::Decode));
  // One wake stands for both frames, so the consumer must pop until the queue is empty. Doing so
  // here also leaves the global queue empty for other tests.
  SharedFrame f;
  int n = 0;
  while (upload_queue.try_pop(f)) ++n;
  EXPECT_EQ(n, 2);
}

TEST(RedrawTest, RequestsBeforeThePosterArePostedNowhereButKept) {
  RedrawLogic::PendingWakes().store(0);
  RedrawLogic::WakePoster().store(nullptr);
  RedrawLogic::RequestRedraw(WakeReason::Other);
  EXPECT_EQ(RedrawLogic::PendingWakes().exchange(0), RedrawLogic::WakeBit(WakeReason::Other));
  EXPECT_STREQ(RedrawLogic::WakeReasonText(WakeReason::Safety), "safety");
  EXPECT_STREQ(RedrawLogic::WakeReasonText(WakeReason(42)), "none");
}

// Facts of a window at rest: the last input is 5 s old, outside what counts as recent, and the
// fields not set here keep their defaults. Tests change one or two fields to bring out a single
// rule.
FrameFacts Idle(double now) {
  FrameFacts f;
  f.now = now;
  f.last_input = now - 5.0;
  f.refresh_hz = 60;
  return f;
}

TEST(RedrawTest, DecisionTable) {
  struct Case {
    const char* name;
    FrameFacts f;
    bool draw;
    double wait;
    LoopState state;
  };
  FrameFacts input = Idle(10);
  input.input_active = true;
  FrameFacts recent = Idle(10);
  recent.last_input = 9.5;
  FrameFacts owed = Idle(10);
  owed.frames_to_draw = 1;
  // The frame is due 20 ms from now, and the table expects a wait of 0.0215 s, so a paced wait
  // runs 1.5 ms past the due time.
  FrameFacts play24 = Idle(10);
  play24.playing = true;
  play24.playback_fps = 24;
  play24.next_due = 10.02;
  // Same due time as the 24 fps case. At a playback rate equal to the 60 Hz refresh there is no
  // pacing, so it draws at once although the frame is still 20 ms away.
  FrameFacts play60 = play24;
  play60.playback_fps = 60;
  FrameFacts late = play24;
  late.next_due = 9.0;
  FrameFacts sched = Idle(10);
  sched.scheduled = 10.2;
  FrameFacts far = play24;
  far.next_due = 30;
  const Case cases[] = {
      {"input", input, true, 0, LoopState::Animating},
      {"recent input", recent, true, 0, LoopState::Animating},
      {"owed frame", owed, true, 0, LoopState::Animating},
      {"idle", Idle(10), false, 1.0, LoopState::Asleep},
      {"24 on 60 paced", play24, false, 0.0215, LoopState::Playing},
      {"60 on 60 unpaced", play60, true, 0, LoopState::Playing},
      {"overdue", late, true, 0, LoopState::Playing},
      {"scheduled", sched, false, 0.2, LoopState::Asleep},
      {"paced capped at 1 s", far, false, 1.0, LoopState::Playing},
  };
  for (const Case& c : cases) {
    const auto d = Decide(c.f);
    EXPECT_EQ(d.draw_now, c.draw) << c.name;
    EXPECT_NEAR(d.wait_seconds, c.wait, 1e-9) << c.name;
    EXPECT_EQ(d.state, c.state) << c.name;
  }
}

// A scripted clock and event wait.
struct FakeWindow {
  double t = 100.0;
  // A second value of 0 scripts an event that ends the wait without raising a bit.
  std::vector<std::pair<double, std::uint32_t>> events;  // at offset into a wait: bits to raise
  bool input = false;
  int waits = 0;
};
FakeWindow* g_win = nullptr;
double Now() { return g_win->t; }
void Poll() {}
bool InputQueued() { return g_win->input; }
// Uses up one event per call, with its offset counted from the start of this wait. An event that
// comes no earlier than the timeout is dropped and the full time passes. For example, a 0.0215 s
// wait with an event at 0.005 moves the clock by 0.005 only.
void WaitTimeout(double s) {
  ++g_win->waits;
  if (!g_win->events.empty()) {
    auto e = g_win->events.front();
    g_win->events.erase(g_win->events.begin());
    if (e.first < s) {
      g_win->t += e.first;
      if (e.second) RedrawLogic::PendingWakes().fetch_or(e.second);
      return;
    }
  }
  g_win->t += s;
}

RedrawLogic::EventPump Pump() { return {&Now, &Poll, &WaitTimeout, &InputQueued}; }

TEST(RedrawTest, WaitRecordsWhatEndedIt) {
  RedrawLogic::WakePoster().store(nullptr);
  struct Case {
    const char* name;
    bool playing;
    double scheduled;
    std::vector<std::pair<double, std::uint32_t>> events;
    WakeReason want;
    // Frames owed after the wait: a decode wake gives 1, an ipc wake 2, and a wait that simply
    // runs out gives 0.
    int want_frames;
    double want_elapsed;
  };
  const std::uint32_t decode = RedrawLogic::WakeBit(WakeReason::Decode);
  const std::uint32_t ipc = RedrawLogic::WakeBit(WakeReason::Ipc);
  const Case cases[] = {
      {"idle safety", false, -1, {}, WakeReason::Safety, 0, 1.0},
      {"scheduled", false, 100.2, {}, WakeReason::Scheduled, 0, 0.2},
      {"decode while paused", false, -1, {{0.3, decode}}, WakeReason::Decode, 1, 0.3},
      {"ipc while paused", false, -1, {{0.1, ipc}}, WakeReason::Ipc, 2, 0.1},
      {"decode while playing keeps the paced wait", true, -1, {{0.005, decode}}, WakeReason::Playback, 0,
       0.0215},
  };
  for (const Case& c : cases) {
    FakeWindow win;
    g_win = &win;
    win.events = c.events;
    RedrawLogic::PendingWakes().store(0);
    RedrawRecord rec;
    rec.facts = Idle(win.t);
    rec.facts.playing = c.playing;
    rec.facts.playback_fps = 24;
    // In the playing case the decode event cuts the first wait at 5 ms. The loop has to go back to
    // sleep for the remaining 16.5 ms to reach the expected 0.0215 s in total.
    rec.facts.next_due = c.playing ? win.t + 0.02 : -1;
    rec.facts.scheduled = c.scheduled;
    const double t0 = win.t;
    RedrawLogic::WaitForNextFrame(rec, Pump());
    EXPECT_EQ(WakeReason(rec.last_wake), c.want) << c.name;
    EXPECT_EQ(rec.facts.frames_to_draw, c.want_frames) << c.name;
    EXPECT_NEAR(win.t - t0, c.want_elapsed, 1e-6) << c.name;
    // The record is new for each case, so a count of 1 shows that the reason is booked once even
    // when the wait took two rounds.
    EXPECT_EQ(rec.wake_counts[std::size_t(c.want)], 1u) << c.name;
  }
  g_win = nullptr;
}

TEST(RedrawTest, ThumbnailsAloneWhilePausedAreDrawnAtTheirPace) {
  RedrawLogic::WakePoster().store(nullptr);
  const std::uint32_t thumb = RedrawLogic::WakeBit(WakeReason::Thumbnail);
  const std::uint32_t ipc = RedrawLogic::WakeBit(WakeReason::Ipc);
  struct Case {
    const char* name;
    // With a last turn 0.05 s ago, the pace has pace - 0.05 s left to run when the wait begins. In
    // the third case the ipc offset counts from the second wait, so it arrives after 0.01 + 0.05 =
    // 0.06 s.
    double last_turn_ago;  // the last turn ended this long before the wait
    std::vector<std::pair<double, std::uint32_t>> events;
    WakeReason want;
    double want_elapsed;
    bool thumbnail_taken;
  };
  const double pace = RedrawLogic::kThumbnailDrawPace;
  const Case cases[] = {
      {"a thumbnail soon after a turn waits for the pace", 0.05, {{0.01, thumb}}, WakeReason::Thumbnail,
       pace - 0.05, true},
      {"a thumbnail long after the last turn draws at once", 2.0, {{0.01, thumb}}, WakeReason::Thumbnail, 0.01,
       true},
      {"a request meanwhile draws at once and takes the thumbnail along", 0.05, {{0.01, thumb}, {0.05, ipc}},
       WakeReason::Ipc, 0.06, true},
  };
  for (const Case& c : cases) {
    FakeWindow win;
    g_win = &win;
    win.events = c.events;
    RedrawLogic::PendingWakes().store(0);
    RedrawRecord rec;
    rec.facts = Idle(win.t);
    // Fills one slot of the ring by hand: present_index is the next slot to write and
    // present_count the number filled, so both are 1.
    rec.present_times[0] = win.t - c.last_turn_ago;
    rec.present_index = 1;
    rec.present_count = 1;
    const double t0 = win.t;
    RedrawLogic::WaitForNextFrame(rec, Pump());
    EXPECT_EQ(WakeReason(rec.last_wake), c.want) << c.name;
    EXPECT_NEAR(win.t - t0, c.want_elapsed, 1e-6) << c.name;
    EXPECT_EQ((rec.turn_bits & thumb) != 0, c.thumbnail_taken) << c.name;
    EXPECT_GE(rec.facts.frames_to_draw, 1) << c.name;
  }
  // Playing, thumbnails never end the paced wait (as before).
  FakeWindow win;
  g_win = &win;
  win.events = {{0.005, thumb}};
  RedrawLogic::PendingWakes().store(0);
  RedrawRecord rec;
  rec.facts = Idle(win.t);
  rec.facts.playing = true;
  rec.facts.playback_fps = 24;
  rec.facts.next_due = win.t + 0.02;
  rec.present_times[0] = win.t - 0.01;
  rec.present_index = 1;
  rec.present_count = 1;
  RedrawLogic::WaitForNextFrame(rec, Pump());
  EXPECT_EQ(WakeReason(rec.last_wake), WakeReason::Playback);
  g_win = nullptr;
}

TEST(RedrawTest, EarlyEventWithoutBitsIsInputUnlessPaced) {
  FakeWindow win;
  g_win = &win;
  // The event comes at 0.4 s, before the idle limit of 1 s, and raises no bit. With nothing in the
  // word to explain it, the early end is booked as input.
  win.events = {{0.4, 0}};
  RedrawLogic::PendingWakes().store(0);
  RedrawRecord rec;
  rec.facts = Idle(win.t);
  RedrawLogic::WaitForNextFrame(rec, Pump());
  EXPECT_EQ(WakeReason(rec.last_wake), WakeReason::Input);
  g_win = nullptr;
}

TEST(RedrawTest, EndTurnKeepsTheRings) {
  RedrawRecord rec;
  rec.facts.frames_to_draw = 2;
  rec.animation_ask = true;
  rec.animation = "spinner";
  rec.scheduled_next = 5.0;
  // The turn's requests move into the facts for the next decision, and scheduled_next falls back
  // to -1. A request therefore lasts one turn: the second EndTurn, with no new ask, clears the
  // animation.
  RedrawLogic::EndTurn(rec, 1.0);
  EXPECT_TRUE(rec.facts.animation_asked);
  EXPECT_STREQ(rec.animation, "spinner");
  EXPECT_EQ(rec.facts.scheduled, 5.0);
  EXPECT_EQ(rec.scheduled_next, -1.0);
  EXPECT_EQ(rec.facts.frames_to_draw, 1);
  RedrawLogic::EndTurn(rec, 2.0);
  EXPECT_FALSE(rec.facts.animation_asked);
  EXPECT_STREQ(rec.animation, "");
  // Together with the two turns above this makes 602. The count stops at the ring's 512 slots,
  // while the index wraps to 602 - 512 = 90.
  for (int i = 0; i < 600; ++i) RedrawLogic::EndTurn(rec, 3.0 + i);
  EXPECT_EQ(rec.present_count, 512);
  EXPECT_EQ(rec.frames, 602u);
  EXPECT_EQ(rec.present_index, 602 % 512);
}

TEST(RedrawTest, RefreshRateChoice) {
  using RedrawLogic::MonitorFacts;
  const MonitorFacts mons[] = {{0, 0, 1920, 1080, true, 60}, {1920, 0, 2560, 1440, true, 144}, {0, 1080, 100, 100, true, 0}};
  EXPECT_EQ(RedrawLogic::PickRefreshHz(false, 0, 0, 0, 0, -1, mons, 3, 0), 60);
  // The window's centre decides: 2000 + 800 / 2 = 2400 lies on the second monitor, which begins at
  // x 1920.
  EXPECT_EQ(RedrawLogic::PickRefreshHz(true, 2000, 100, 800, 600, -1, mons, 3, 0), 144);
  EXPECT_EQ(RedrawLogic::PickRefreshHz(true, 1520, 100, 800, 600, -1, mons, 3, 0), 144);  // centre x 1920: right edge exclusive
  EXPECT_EQ(RedrawLogic::PickRefreshHz(true, 1500, 100, 800, 600, -1, mons, 3, 1), 60);   // centre x 1900
  EXPECT_EQ(RedrawLogic::PickRefreshHz(true, 9000, 9000, 10, 10, -1, mons, 3, 1), 144);   // nowhere: primary
  EXPECT_EQ(RedrawLogic::PickRefreshHz(true, 0, 1080, 10, 10, -1, mons, 3, 0), 60);       // rate 0 gives 60
  // The centre (5, 5) lies on the first monitor, but the index 1 given before the list takes
  // precedence and yields 144.
  EXPECT_EQ(RedrawLogic::PickRefreshHz(true, 0, 0, 10, 10, 1, mons, 3, 0), 144);          // full screen
  EXPECT_EQ(RedrawLogic::PickRefreshHz(true, 0, 0, 10, 10, -1, nullptr, 0, -1), 60);
}

}  // namespace
