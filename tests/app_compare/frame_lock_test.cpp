// The reference frame lock's frame choice.
#include <gtest/gtest.h>

#include "app/compare/frame_lock.h"

namespace {

// With 9 due out of 24 frames, a lock on 99 gives 23, the last frame, and one on -3 gives 0. A
// count of 0 must give 0, not -1. An empty lock clip locks nothing, even when the shown clip is
// empty too.
TEST(FrameLock, LockedFrameIsShownOnlyOnItsClipAndClamped) {
  const struct {
    bool locked;
    const char* lock_clip;
    std::int32_t locked_frame;
    const char* clip;
    std::int32_t due, count, want;
  } cases[] = {
      {false, "/a.mov", 5, "/a.mov", 9, 24, 9},  {true, "/a.mov", 5, "/a.mov", 9, 24, 5},
      {true, "/a.mov", 5, "/b.mov", 9, 24, 9},   {true, "/a.mov", 99, "/a.mov", 9, 24, 23},
      {true, "/a.mov", -3, "/a.mov", 9, 24, 0},  {true, "/a.mov", 5, "/a.mov", 0, 0, 0},
      {true, "", 5, "", 9, 24, 9},
  };
  for (const auto& c : cases)
    EXPECT_EQ(FrameUnderLock(c.locked, c.lock_clip, c.locked_frame, c.clip, c.due, c.count), c.want)
        << c.locked << " " << c.lock_clip << " " << c.locked_frame << " " << c.clip;
}

}  // namespace
