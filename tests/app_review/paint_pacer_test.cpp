// The pacing of a driver's drawing sends on the session interface's fake
// seat: changes that are not final within 50 ms of the last send are held
// back, the frame's flush sends the held one once the time has passed, a
// final change is never held, and a hold whose row is gone, or that a
// driver not following would send, is dropped.
#include <gtest/gtest.h>

#include "app/review/paint_session.h"
#include "fake_session_seat.h"
#include "playlist/playlist_manager.h"

namespace {

struct PaintPacer : ::testing::Test {
  FakeSessionSeat seat;
  double now = 100.0;
  void SetUp() override {
    g_annotation_pacer = AnnotationPacer{};
    g_current_playlist_idx = -1;
    InstallPaintSessionClock([this] { return now; });
    seat.Host();
  }
  void TearDown() override {
    InstallPaintSessionClock(nullptr);
    g_annotation_pacer = AnnotationPacer{};
  }
  std::size_t Sent() const { return seat.sent.size(); }
};

}  // namespace

TEST_F(PaintPacer, ChangesWithinFiftyMillisecondsWaitForTheFlush) {
  BroadcastAnnotations(0, 5, false);
  ASSERT_EQ(Sent(), 1u) << "the first change goes at once";
  now += 0.010;
  BroadcastAnnotations(0, 5, false);
  now += 0.010;
  BroadcastAnnotations(0, 6, false);
  EXPECT_EQ(Sent(), 1u);
  EXPECT_TRUE(g_annotation_pacer.held);
  EXPECT_EQ(g_annotation_pacer.frame, 6) << "the newest change is the one held";

  now = 100.049;
  FlushHeldAnnotations();
  EXPECT_EQ(Sent(), 1u) << "49 ms: still held";
  now = 100.0501;
  FlushHeldAnnotations();
  ASSERT_EQ(Sent(), 2u);
  EXPECT_EQ(seat.sent.back().frame, 6);
  EXPECT_FALSE(seat.sent.back().final);
  EXPECT_FALSE(g_annotation_pacer.held);
  FlushHeldAnnotations();
  EXPECT_EQ(Sent(), 2u) << "a flush with nothing held sends nothing";

  // A final change right after a send is never held back.
  now += 0.001;
  BroadcastAnnotations(0, 6, true);
  ASSERT_EQ(Sent(), 3u);
  EXPECT_TRUE(seat.sent.back().final);
}

TEST_F(PaintPacer, AHoldIsDroppedWhenItsRowIsGoneOrTheDriverDoesNotFollow) {
  const struct {
    const char* what;
    std::function<void(PaintPacer&)> change;
    bool sends;
  } cases[] = {
      {"unchanged", [](PaintPacer&) {}, true},
      {"another row", [](PaintPacer&) { g_current_playlist_idx = 3; }, false},
      {"the driver stopped following", [](PaintPacer& t) { t.seat.facts.sync_lock = false; }, false},
      {"the connection went", [](PaintPacer& t) { t.seat.facts.connected = false; }, false},
      {"the clock went back", [](PaintPacer& t) { t.now -= 1.0; }, true},
  };
  for (const auto& c : cases) {
    SetUp();
    seat.sent.clear();
    BroadcastAnnotations(0, 2, false);
    now += 0.01;
    BroadcastAnnotations(0, 2, false);
    ASSERT_TRUE(g_annotation_pacer.held) << c.what;
    if (std::string(c.what) != "the clock went back") now += 0.1;
    c.change(*this);
    FlushHeldAnnotations();
    EXPECT_EQ(Sent(), c.sends ? 2u : 1u) << c.what;
    EXPECT_FALSE(g_annotation_pacer.held) << c.what << ": the hold is dropped in every case";
  }
}

TEST_F(PaintPacer, AGuestsChangesAreNotPaced) {
  seat.Guest();
  BroadcastAnnotations(0, 1, false);
  BroadcastAnnotations(0, 1, false);
  EXPECT_EQ(Sent(), 2u) << "the seat turns only final changes into proposals";
  EXPECT_FALSE(g_annotation_pacer.held);
}
