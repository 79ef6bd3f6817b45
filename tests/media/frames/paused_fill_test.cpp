/*
 * Checks the fill that requests missing sequence frames while playback is paused. A cursor gives
 * the frame order, a turn rule splits the requests between tracks A and B, and
 * DispatchPausedTrackFill combines both with the cache's contents and limits. It is called turn by
 * turn, keeps its progress between calls and publishes a state per track. The request function is
 * replaced by a recorder, so tests see which frames were asked for and in what order. Much of the
 * state is global, so the fixture resets it around each test.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/fill_environment.h"
#include "media/frame_queues.h"
#include "media/memory_ceiling.h"
#include "media/memory_pool.h"
#include "media/paused_fill.h"
#include "media/ram_cache.h"
#include "media/sequence_store.h"

namespace {

using SequenceLogic::FillCursor;
using SequenceLogic::TrackFillTurn;

// Runs a cursor from its reset until it returns a negative frame. The bound of 1000 entries ends
// the loop if that never comes.
std::vector<int> Pass(int len, int anchor) {
  FillCursor c;
  SequenceLogic::ResetFillCursor(c, anchor, len);
  std::vector<int> out;
  for (int f = SequenceLogic::NextFillFrame(c); f >= 0 && out.size() < 1000; f = SequenceLogic::NextFillFrame(c)) {
    out.push_back(f);
  }
  return out;
}

// Positions are offsets from the anchor, wrapped at the length. For 10 frames from anchor 3 the
// offsets are 0, 9, 8, then 4, then 2 and 6, then the odd ones 1, 3, 5, 7 and 9, which gives 3, 2,
// 1, 7, 5, 9, 4, 6, 8, 0, 2. The last offset comes first as the clip's far end and again in the
// bisection.
TEST(FillCursorTest, CoarseToFineFromTheStart) {
  struct Case {
    int len, anchor;
    std::vector<int> want;
  } cases[] = {
      {8, 0, {0, 7, 4, 2, 6, 1, 3, 5, 7}},
      {10, 3, {3, 2, 1, 7, 5, 9, 4, 6, 8, 0, 2}},
      {1, 0, {0}},
      {2, 0, {0, 1, 1}},
      {5, -1, {4, 3, 3, 1, 0, 2}},  // a negative anchor starts inside the clip
      {0, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Pass(c.len, c.anchor), c.want) << "len " << c.len << " anchor " << c.anchor;
}

TEST(FillCursorTest, EveryFrameOnceInAPass) {
  for (int len : {3, 7, 64, 100, 1000}) {
    const std::vector<int> pass = Pass(len, 17);
    std::set<int> frames(pass.begin(), pass.end());
    EXPECT_EQ(int(frames.size()), len) << len;
    // One entry more than the length is allowed because the last offset turns up twice.
    EXPECT_LE(int(pass.size()), len + 1) << len;
  }
}

// The fields are the first track, the second, whether they alternate, and whether the second waits
// for the first. View 0 puts A first and lets B yield, views 1 and 3 alternate, view 2 puts B
// first. Without compare the view is ignored and -1 stands for no second track.
TEST(FillTurnTest, CompareViewTable) {
  struct Case {
    bool compare;
    int view;
    TrackFillTurn want;
  } cases[] = {
      {true, 0, {0, 1, false, true}}, {true, 1, {0, 1, true, false}}, {true, 2, {1, 0, false, false}},
      {true, 3, {0, 1, true, false}}, {false, 2, {0, -1, false, false}},
  };
  for (const Case& c : cases) {
    const TrackFillTurn t = SequenceLogic::TrackFillTurnFor(c.compare, c.view);
    EXPECT_EQ(t.first, c.want.first) << c.view;
    EXPECT_EQ(t.second, c.want.second) << c.view;
    EXPECT_EQ(t.alternate, c.want.alternate) << c.view;
    EXPECT_EQ(t.second_yields, c.want.second_yields) << c.view;
  }
}

// One pixel wide at four bytes a pixel, so the height follows from the byte count and a test can
// choose a frame's exact size.
SharedFrame Frame(const FrameID& id, std::uint64_t bytes = 4) {
  SharedFrame fr = MakeFrame();
  fr->id = id;
  fr->width = 1;
  fr->height = int(bytes / 4);
  fr->byte_count = bytes;
  fr->pixels = std::make_shared<PixelBuffer>(bytes, 0);
  fr->state = FrameData::kComplete;
  return fr;
}

const std::string kA = "/shots/a/a.0001.exr";
// Track B's frames are cached under a key with a prefix, which keeps them apart from those of
// track A.
const std::string kB = "seq_b_/shots/b/b.0001.exr";

// The main loop's request function as far as the fill sees it: a frame
// already asked for is not asked again; `decode` files it at once.
struct Requests {
  explicit Requests(RAMCache* c) : cache(c) {}
  RAMCache* cache = nullptr;
  bool decode = false;
  // Holds what counts as in flight. Clearing it lets the same frames be asked for again, while
  // order is the record that the tests read.
  std::set<std::pair<bool, int>> asked;
  std::vector<std::pair<bool, int>> order;

  TrackFrameRequest Fn() {
    // The function captures this object, so the object must outlive the turn that uses it. The
    // fill is expected to pass no path and priority 0.
    return [this](std::int32_t f, int track, const std::string& path, int priority) {
      const bool b = track == 1;
      EXPECT_TRUE(path.empty());
      EXPECT_EQ(priority, 0);
      // Returning false tells the fill that nothing new was issued, so the frame does not use up
      // one of the turn's requests.
      if (!asked.insert({b, f}).second) return false;
      order.push_back({b, f});
      if (decode) cache->put(FrameID(b ? kB : kA, f, 0), Frame(FrameID(b ? kB : kA, f, 0)));
      return true;
    };
  }
  std::vector<int> Frames(bool b, size_t from = 0) const {
    std::vector<int> out;
    for (size_t i = from; i < order.size(); ++i) {
      if (order[i].first == b) out.push_back(order[i].second);
    }
    return out;
  }
};

class PausedFillTest : public ::testing::Test {
 protected:
  // The fill's progress, the track places, the scale, the allowance and both request lists are
  // global and would carry over from the previous test. The inner block releases the first mutex
  // before the second is taken, so the two are not held together.
  void SetUp() override {
    PausedFillDetail::ResetForTests();
    SetFillEnvironment({});
    SetPlace(false, false, false);
    g_proxy_scale.store(1.0f);
    g_cache_allowance_bytes.store(1ull << 30);
    {
      std::lock_guard<std::mutex> a(g_req_mut);
      g_requested_frames.clear();
    }
    std::lock_guard<std::mutex> b(g_req_mut_b);
    g_requested_frames_b.clear();
  }
  void TearDown() override {
    SequenceLogic::SetTrackPlaceReader(nullptr);
    SetFillEnvironment({});
    PausedFillDetail::ResetForTests();
    g_sequence_store_b.Clear();
  }
  static void SetPlace(bool a_movie, bool b_movie, bool ab) {
    SequenceLogic::SetTrackPlaceReader([=] { return SequenceLogic::TrackPlace{a_movie, b_movie, ab}; });
  }
  // One call stands for one turn of the main loop. The defaults describe a single track with room
  // in the cache.
  void Turn(int playhead, std::uint64_t frames_a, std::uint64_t frames_b = 0, TrackFillTurn turn = {},
            bool room = true, const std::string& key_a = kA) {
    DispatchPausedTrackFill(room, turn, cache_, playhead, frames_a, frames_b, key_a, kB, req_.Fn());
  }

  MemoryPool pool_;
  RAMCache cache_{1ull << 30, &pool_};
  Requests req_{&cache_};
};

// A turn issues 24 requests. Four turns ask for 96 frames, the fifth for the last four, and the
// sixth goes through the clip again, finds nothing missing and reports Complete. Decoding at once
// makes each requested frame present for the next turn.
TEST_F(PausedFillTest, AFillsCoarseToFineAndThenReportsComplete) {
  req_.decode = true;
  Turn(10, 100);
  ASSERT_EQ(req_.order.size(), 24u);
  EXPECT_EQ(req_.Frames(false)[0], 10);
  EXPECT_EQ(req_.Frames(false)[1], 9);
  EXPECT_EQ(g_track_fill_state[0].load(), SequenceLogic::CoarseToFine);
  EXPECT_EQ(g_track_fill_state[1].load(), SequenceLogic::NoFill);
  int turns = 1;
  while (g_track_fill_state[0].load() != SequenceLogic::Complete && turns < 20) {
    Turn(10, 100);
    ++turns;
  }
  EXPECT_EQ(g_track_fill_state[0].load(), SequenceLogic::Complete);
  // 100 frames at 24 a turn, then a checking pass that finds nothing missing.
  EXPECT_EQ(turns, 6);
  EXPECT_EQ(req_.asked.size(), 100u);
  EXPECT_EQ(req_.order.size(), 100u);
}

TEST_F(PausedFillTest, OneFrameSequenceIsCompleteAfterItsFrame) {
  req_.decode = true;
  Turn(0, 1);
  EXPECT_EQ(req_.Frames(false), std::vector<int>{0});
  Turn(0, 1);
  EXPECT_EQ(g_track_fill_state[0].load(), SequenceLogic::Complete);
  EXPECT_EQ(req_.order.size(), 1u);
}

// From anchor 10 the pass goes 10, 9, then 10 + 64 = 74 and 10 + 32 = 42. With the first three in
// flight, 42 is the first request, and the turn still issues its full 24.
TEST_F(PausedFillTest, RequestsAlreadyInFlightAreSkippedNotCountedAsIssued) {
  for (int f : {10, 9, 74}) req_.asked.insert({false, f});
  Turn(10, 100);
  const std::vector<int> got = req_.Frames(false);
  ASSERT_EQ(got.size(), 24u);
  EXPECT_EQ(got[0], 42);  // 10, 9 and 74 went by: the next of the pass
}

// The anchor belongs to the clip. With the same key a playhead at 50 still starts the pass at 10;
// with another key the pass starts at 50.
TEST_F(PausedFillTest, MovingThePlayheadRestartsFromTheAnchorAndANewClipMovesIt) {
  Turn(10, 100);
  req_.asked.clear();
  req_.order.clear();
  Turn(50, 100);  // same clip: the pass starts again from its anchor
  EXPECT_EQ(req_.Frames(false)[0], 10);
  req_.asked.clear();
  req_.order.clear();
  Turn(50, 100, 0, {}, true, "/shots/c/c.0001.exr");
  EXPECT_EQ(req_.Frames(false)[0], 50);
}

TEST_F(PausedFillTest, ARefusedFrameEndsThePassWaitingInsteadOfComplete) {
  // There is room for two frames of four bytes. Frames 1 and 2 fill it, and frame 0 is the last to
  // be reached from playhead 1, so the cache refuses it.
  RAMCache small(8, &pool_);
  RAMCache::PlaybackContext ctx;
  ctx.current_clip = kA;
  ctx.playhead = 1;
  ctx.frame_count = 10;
  small.set_playback_context(ctx);
  for (int f : {1, 2}) small.put(FrameID(kA, f, 0), Frame(FrameID(kA, f, 0)));
  small.put(FrameID(kA, 0, 0), Frame(FrameID(kA, 0, 0)));  // behind the playhead, no room: refused
  ASSERT_TRUE(small.stands_refused(FrameID(kA, 0, 0), 1.0f));
  // No request is made for a frame the cache refuses, or it would be decoded and thrown away again
  // and again. Since it is still missing, the track must not claim to be complete.
  DispatchPausedTrackFill(true, {}, small, 0, 3, 0, kA, kB, req_.Fn());
  EXPECT_TRUE(req_.order.empty());
  EXPECT_EQ(g_track_fill_state[0].load(), SequenceLogic::WaitingRamSoftLimit);
}

// Looking at a frame that is already cached also costs an attempt. Without a bound on attempts,
// one turn over a long finished sequence would walk through all of it.
TEST_F(PausedFillTest, AttemptsPerTurnAreBoundedOnALongCompleteSequence) {
  for (int f = 0; f < 2000; ++f) cache_.put(FrameID(kA, f, 0), Frame(FrameID(kA, f, 0)));
  g_track_fill_state[0].store(SequenceLogic::CoarseToFine);
  for (int turn = 1; turn <= 3; ++turn) {
    Turn(0, 2000);
    EXPECT_NE(g_track_fill_state[0].load(), SequenceLogic::Complete) << turn;
  }
  Turn(0, 2000);  // 2,001 attempts at 512 a turn: the fourth turn ends the pass
  EXPECT_EQ(g_track_fill_state[0].load(), SequenceLogic::Complete);
  EXPECT_TRUE(req_.order.empty());
}

TEST_F(PausedFillTest, NoRoomWaitsAndStillForgetsTheRequestsOfPlayback) {
  SetPlace(false, false, true);
  // One request goes to each queue and both are recorded, as playback would leave them.
  const FrameID queued[] = {FrameID(kA, 30, 0), FrameID(kA, 31, 0)};
  for (const FrameID& id : queued) ASSERT_TRUE(RequestOnce(id));
  priority_decode_queue.enqueue(queued[0]);
  decode_queue.enqueue(queued[1]);
  g_fill_followed_the_playhead.store(true);

  Turn(10, 100, 50, SequenceLogic::TrackFillTurnFor(true, 1), false);
  EXPECT_TRUE(req_.order.empty());
  EXPECT_EQ(g_track_fill_state[0].load(), SequenceLogic::WaitingRamSoftLimit);
  EXPECT_EQ(g_track_fill_state[1].load(), SequenceLogic::WaitingRamSoftLimit);
  EXPECT_FALSE(g_fill_followed_the_playhead.load());
  FrameID left;
  EXPECT_FALSE(priority_decode_queue.try_dequeue(left));
  EXPECT_FALSE(decode_queue.try_dequeue(left));
  // RequestOnce succeeds only if the old record is gone. A record that outlived its queue entry
  // would block the frame, since nothing would decode it and nobody could ask again.
  for (const FrameID& id : queued) EXPECT_TRUE(RequestOnce(id)) << "still recorded: " << id.frame;
}

// Track A holds a movie here, so the sequence fill asks for nothing and reports NoFill instead of
// Complete.
TEST_F(PausedFillTest, AMovieOnTrackATakesNoPart) {
  SetPlace(true, false, false);
  Turn(10, 100);
  EXPECT_TRUE(req_.order.empty());
  EXPECT_EQ(g_track_fill_state[0].load(), SequenceLogic::NoFill);
}

// With A in view, A's missing frames take all 24 requests and B waits. Once A is complete, B gets
// its look-ahead around the playhead before its own pass.
TEST_F(PausedFillTest, ViewAYieldsTrackBThenGivesItItsLookAhead) {
  SetPlace(false, false, true);
  const TrackFillTurn turn = SequenceLogic::TrackFillTurnFor(true, 0);
  Turn(40, 100, 100, turn);
  EXPECT_EQ(req_.Frames(false).size(), 24u);
  EXPECT_TRUE(req_.Frames(true).empty());
  EXPECT_EQ(g_track_fill_state[1].load(), SequenceLogic::YieldsToTrackA);

  // Track A is complete: B gets the requests, first 25 after its frame, then
  // 10 before it, then its own coarse-to-fine pass.
  for (int f = 0; f < 100; ++f) cache_.put(FrameID(kA, f, 0), Frame(FrameID(kA, f, 0)));
  req_.order.clear();
  std::vector<int> b;
  // Several turns are needed because A's pass must first find A complete and B's requests are
  // spread over more than one turn. Frames returns the whole record so far, so b ends up with the
  // requests of all three.
  for (int i = 0; i < 3; ++i) {
    Turn(40, 100, 100, turn);
    const std::vector<int> got = req_.Frames(true);
    b = got;
  }
  ASSERT_GE(b.size(), 37u);
  for (int k = 0; k < 25; ++k) EXPECT_EQ(b[size_t(k)], 41 + k);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(b[size_t(25 + k)], 39 - k);
  EXPECT_EQ(b[35], 40);  // the pass starts at B's frame; 39 was asked already
  EXPECT_EQ(g_track_fill_state[1].load(), SequenceLogic::CoarseToFine);
}

// With a single frame, looking ahead and behind would wrap onto that same frame, so B goes
// straight to its pass.
TEST_F(PausedFillTest, OneFrameTrackBSkipsTheLookAhead) {
  SetPlace(false, false, true);
  for (int f = 0; f < 10; ++f) cache_.put(FrameID(kA, f, 0), Frame(FrameID(kA, f, 0)));
  Turn(5, 10, 1, SequenceLogic::TrackFillTurnFor(true, 0));
  EXPECT_EQ(req_.Frames(true), std::vector<int>{0});
}

// The 24 requests of a turn are shared: A takes the even positions and B the odd ones, 12 each.
TEST_F(PausedFillTest, AlternateTurnsAskBothTracksInTurn) {
  SetPlace(false, false, true);
  Turn(0, 50, 50, SequenceLogic::TrackFillTurnFor(true, 1));
  ASSERT_EQ(req_.order.size(), 24u);
  for (size_t i = 0; i < req_.order.size(); ++i) EXPECT_EQ(req_.order[i].first, i % 2 == 1) << i;
}

// With 392 bytes held, two frames of four bytes fill the share of 400, and the state stays
// CoarseToFine because those two are pending. With 400 held nothing can be asked for and nothing
// is pending, so B reports that it waits for its share. In the last row the limit is 0.85 x 4 =
// 3.4 bytes, less than one frame.
TEST_F(PausedFillTest, TrackBWaitsForItsRamFitShareAndTheLimit) {
  SetPlace(false, false, true);
  g_sequence_store_b.Install({"/shots/b/b.0001.exr", "/shots/b/b.0002.exr"});
  const TrackFillTurn view_b = SequenceLogic::TrackFillTurnFor(true, 2);  // B first
  // 100 frames in a share of 400 bytes: 4 bytes a frame.
  struct Case {
    const char* name;
    std::uint64_t allowance;
    std::uint64_t held_bytes;  // of B's clip, in one frame away from the pass's start
    std::int32_t state;
    size_t b_requests;
  } cases[] = {
      {"share left for two frames", 1ull << 30, 392, SequenceLogic::CoarseToFine, 2},
      {"share used, nothing pending", 1ull << 30, 400, SequenceLogic::WaitingTrackBShare, 0},
      // The limit (0.85 of the allowance) leaves no room for one frame.
      {"RAM limit", 4, 0, SequenceLogic::WaitingRamSoftLimit, 0},
  };
  FillEnvironment env;
  env.track_b_fit_share_bytes = [](const std::string&, float) { return std::uint64_t(400); };
  SetFillEnvironment(env);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row starts without the progress of the one before, and with its own cache and recorder.
    PausedFillDetail::ResetForTests();
    RAMCache cache(1ull << 30, &pool_);
    Requests req(&cache);
    if (c.held_bytes > 0) cache.put(FrameID(kB, 50, 0), Frame(FrameID(kB, 50, 0), c.held_bytes));
    // A complete track A cannot use up requests, so the count below depends on B's limits alone.
    for (int f = 0; f < 100; ++f) cache.put(FrameID(kA, f, 0), Frame(FrameID(kA, f, 0)));  // A is complete
    g_cache_allowance_bytes.store(c.allowance);
    DispatchPausedTrackFill(true, view_b, cache, 0, 100, 100, kA, kB, req.Fn());
    EXPECT_EQ(g_track_fill_state[1].load(), c.state);
    EXPECT_EQ(req.Frames(true).size(), c.b_requests);
  }
}

}  // namespace
