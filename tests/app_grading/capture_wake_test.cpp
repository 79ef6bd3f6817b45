// When the scope capture asks the loop for a turn of its own.
#include <gtest/gtest.h>

#include "app/grading/scopes_window.h"

namespace {

TEST(CaptureWake, PausedTurnsCollectAndTakeWhilePlayingRidesOnPlaybackTurns) {
  struct Case {
    const char* name;
    bool playing, busy, changed;
    double last_capture, hz_max, want;
  };
  const double now = 100.0;
  const Case cases[] = {
      {"paused, a readback in flight: collected a sixtieth later", false, true, false, 99.99, 15, now + 1.0 / 60.0},
      {"paused, busy and changed: collecting comes first", false, true, true, 99.99, 15, now + 1.0 / 60.0},
      {"paused, changed, the rate allows it now", false, false, true, 99.0, 15, now},
      {"paused, changed, taken once the rate allows", false, false, true, 99.98, 15, 99.98 + 1.0 / 15.0},
      {"paused, changed, no rate: a second after the last", false, false, true, 99.5, 0, 100.5},
      {"paused, nothing new: no turn", false, false, false, 99.0, 15, -1},
      {"playing, busy: the next frame's turn collects it", true, true, false, 99.99, 15, -1},
      {"playing, changed: the next frame's turn takes it", true, false, true, 99.0, 15, -1},
  };
  for (const Case& c : cases) {
    CaptureWakeFacts f;
    f.now = now;
    f.playing = c.playing;
    f.busy = c.busy;
    f.picture_changed = c.changed;
    f.last_capture = c.last_capture;
    f.hz_max = c.hz_max;
    // A wanted value of -1 means that no turn is asked for.
    EXPECT_DOUBLE_EQ(CaptureWakeAt(f), c.want) << c.name;
  }
}

}  // namespace
