// Which turns may leave the picture on screen instead of drawing it again.
#include "app/viewer/present_skip.h"

#include <gtest/gtest.h>

#include "media/redraw.h"

namespace {

using RedrawLogic::WakeBit;
using RedrawLogic::WakeReason;

// The size is the same in every quiet turn because a change of size alone forces a new drawing.
TurnFacts Quiet(std::uint32_t bits) {
  TurnFacts f;
  f.wake_bits = bits;
  f.framebuffer_w = 1280;
  f.framebuffer_h = 720;
  return f;
}

TEST(PresentSkip, KeepsOnlyQuietTurnsThatWouldDrawTheSameBytes) {
  // Both turns of a case pass these same bytes, so the turn's facts alone decide the result.
  const std::vector<std::uint8_t> bytes = {1, 2, 3, 4};
  struct Case {
    const char* name;
    TurnFacts facts;
    bool keep;
  };
  // Each of these four carries a wake bit that is kept on its own, so the one changed fact must be
  // what causes the drawing.
  TurnFacts playing = Quiet(WakeBit(WakeReason::Safety));
  playing.playing = true;
  TurnFacts written = Quiet(WakeBit(WakeReason::Decode));
  written.textures_written = true;
  TurnFacts exposed = Quiet(WakeBit(WakeReason::Safety));
  exposed.exposed = true;
  TurnFacts resized = Quiet(WakeBit(WakeReason::Safety));
  resized.framebuffer_w = 1000;
  const Case cases[] = {
      {"the time-out", Quiet(WakeBit(WakeReason::Safety)), true},
      {"a frame for the cache only", Quiet(WakeBit(WakeReason::Decode)), true},
      {"a wake the interface asked for", Quiet(WakeBit(WakeReason::Scheduled)), true},
      {"a due wake with nothing pending", Quiet(0), true},
      {"fill frame and time-out", Quiet(WakeBit(WakeReason::Decode) | WakeBit(WakeReason::Safety)), true},
      {"a command", Quiet(WakeBit(WakeReason::Ipc)), false},
      {"input", Quiet(WakeBit(WakeReason::Input)), false},
      {"a thumbnail", Quiet(WakeBit(WakeReason::Thumbnail)), false},
      {"another worker's result", Quiet(WakeBit(WakeReason::Other)), false},
      {"a probe result", Quiet(WakeBit(WakeReason::Cache)), false},
      {"a fill frame with a command", Quiet(WakeBit(WakeReason::Decode) | WakeBit(WakeReason::Ipc)), false},
      {"playing", playing, false},
      {"a texture written", written, false},
      {"the window exposed", exposed, false},
      {"the window resized", resized, false},
  };
  // Each case gets a fresh object and a first turn that draws, which gives the second turn bytes
  // and a 1280 x 720 size to compare with. In the mixed cases one bit that needs drawing outweighs
  // a quiet one.
  for (const Case& c : cases) {
    PresentSkip skip;
    EXPECT_FALSE(skip.KeepOnScreen(Quiet(WakeBit(WakeReason::Ipc)), bytes)) << "first turn draws";
    EXPECT_EQ(skip.KeepOnScreen(c.facts, bytes), c.keep) << c.name;
    // Turns that draw leave the count alone.
    EXPECT_EQ(skip.kept(), c.keep ? 1u : 0u) << c.name;
  }
}

TEST(PresentSkip, DrawsWhenTheBytesDifferAndRemembersWhatItDrew) {
  PresentSkip skip;
  const TurnFacts quiet = Quiet(WakeBit(WakeReason::Decode));
  EXPECT_FALSE(skip.KeepOnScreen(quiet, {1, 2, 3})) << "nothing drawn yet";
  EXPECT_TRUE(skip.KeepOnScreen(quiet, {1, 2, 3}));
  EXPECT_FALSE(skip.KeepOnScreen(quiet, {1, 2, 4}));
  EXPECT_TRUE(skip.KeepOnScreen(quiet, {1, 2, 4}));
  // These bytes were on screen two drawings ago, but only the last drawn ones count, so going back
  // to them draws again.
  EXPECT_FALSE(skip.KeepOnScreen(quiet, {1, 2, 3}));
  // The second and fourth calls.
  EXPECT_EQ(skip.kept(), 2u);
}

}  // namespace
