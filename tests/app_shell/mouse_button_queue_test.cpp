/*
 * Checks that queued mouse button changes are handed out one per frame, so that a click shorter
 * than a frame is still seen as a press and a release. Frames writes each frame's left button as a
 * letter, D for down and u for up.
 */
#include "app/shell/mouse_button_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Steps frames until the queue is drained; each frame's left-button state.
std::string Frames(MouseButtonQueue& q, bool backend_down) {
  std::string out;
  // The limit ends the loop even if the queue never reports itself empty; the string would then be
  // too long and the comparison fails.
  for (int frame = 0; frame < 10; ++frame) {
    bool down[3] = {backend_down, false, false};
    const bool more = StepMouseButtons(q, down);
    out += down[0] ? 'D' : 'u';
    if (!more) break;
  }
  return out;
}

TEST(MouseButtonQueue, EachChangeReachesItsOwnFrame) {
  struct Case {
    const char* name;
    std::vector<bool> changes;
    bool backend_down;  // what the back end read this frame
    const char* frames;
  };
  const Case cases[] = {
      {"nothing waits: the back end's state stands", {}, true, "D"},
      {"a press", {true}, true, "D"},
      {"press and release between two frames", {true, false}, false, "Du"},
      {"a whole double-click between two frames", {true, false, true, false}, false, "DuDu"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MouseButtonQueue q;
    for (bool d : c.changes) q.changes[0].push_back(d);
    EXPECT_EQ(Frames(q, c.backend_down), c.frames);
    EXPECT_TRUE(q.changes[0].empty());
  }
}

TEST(MouseButtonQueue, ButtonsStepSideBySide) {
  MouseButtonQueue q;
  q.changes[0] = {true, false};
  q.changes[1] = {true};
  bool down[3] = {false, false, true};
  EXPECT_TRUE(StepMouseButtons(q, down));
  EXPECT_TRUE(down[0]);
  EXPECT_TRUE(down[1]);
  EXPECT_TRUE(down[2]);  // nothing queued: left as read
  // The same array goes in again. Button 1 has nothing left to hand out, so it keeps the true from
  // the first step.
  EXPECT_FALSE(StepMouseButtons(q, down));
  EXPECT_FALSE(down[0]);
  EXPECT_TRUE(down[1]);
}

}  // namespace
