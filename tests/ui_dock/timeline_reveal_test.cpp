#include <gtest/gtest.h>

#include "ui/dock/timeline_reveal.h"

namespace {

// Work area 0,0 1000 x 800; overlay 200 high; the band is y >= 770.
struct Driver {
  TimelineReveal r;
  TimelineRevealFrame f;
  Driver() {
    f.work = {0, 0, 1000, 800};
    f.overlay_h = 200;
    f.pointer_valid = true;
    f.mouse_x = 500;
    f.mouse_y = 300;
    Step(0.0);  // the first overlay frame
  }
  bool Step(double now, float y = -1, bool button = false) {
    f.now = now;
    if (y >= 0) f.mouse_y = y;
    f.button_down = button;
    return StepTimelineReveal(r, f);
  }
};

TEST(TimelineReveal, HeldAtFirstThenLeavesWhenThePointerIsAway) {
  Driver d;
  EXPECT_TRUE(d.Step(1.9));  // the first 2 s keep it in
  EXPECT_TRUE(d.Step(2.1));
  EXPECT_TRUE(d.Step(2.8));
  EXPECT_FALSE(d.Step(2.95)) << "0.8 s after it started being away";
}

TEST(TimelineReveal, RestingInTheBandRevealsAfterADwell) {
  Driver d;
  d.Step(2.0);
  EXPECT_FALSE(d.Step(3.0));   // hidden now
  EXPECT_FALSE(d.Step(3.05));  // a frame with the pointer above the band arms it
  EXPECT_FALSE(d.Step(3.1, 790));
  EXPECT_FALSE(d.Step(3.4, 790));
  EXPECT_TRUE(d.Step(3.46, 790));
  // Away 0.7 s and back inside the timeline keeps it; 0.8 s away hides it.
  EXPECT_TRUE(d.Step(4.0, 100));
  EXPECT_TRUE(d.Step(4.7, 100));
  EXPECT_TRUE(d.Step(4.75, 700));  // inside the overlay's area
  EXPECT_TRUE(d.Step(5.0, 100));
  EXPECT_FALSE(d.Step(5.81, 100));
}

TEST(TimelineReveal, AButtonHeldIntoTheBandDisarmsUntilThePointerComesBack) {
  Driver d;
  d.Step(2.0);
  d.Step(3.0);
  d.Step(3.1, 790, true);  // dragged in with the button held
  EXPECT_FALSE(d.Step(3.2, 790));
  EXPECT_FALSE(d.Step(4.0, 790)) << "disarmed: resting no longer reveals";
  d.Step(4.1, 300);  // out of the band arms it again
  d.Step(4.2, 790);
  EXPECT_TRUE(d.Step(4.6, 790));
}

TEST(TimelineReveal, PinnedAndShortcutKeepItIn) {
  Driver d;
  d.f.pinned = true;
  EXPECT_TRUE(d.Step(10.0, 100));
  EXPECT_TRUE(d.Step(20.0, 100));
  d.f.pinned = false;
  d.f.shortcut_time = 19.5;
  EXPECT_TRUE(d.Step(21.0, 100));
  EXPECT_TRUE(d.Step(21.6, 100));
  EXPECT_EQ(d.f.shortcut_time, -1.0) << "expired after 2 s";
  EXPECT_FALSE(d.Step(22.5, 100));
}

TEST(TimelineReveal, SlideAndOverlayPlace) {
  EXPECT_FLOAT_EQ(SlideTimeline(0.0f, true, 0.1), 0.2f);  // the step is capped at 1/30 s
  EXPECT_FLOAT_EQ(SlideTimeline(0.5f, false, 1.0 / 60.0), 0.4f);
  EXPECT_FLOAT_EQ(SlideTimeline(0.95f, true, 1.0 / 30.0), 1.0f);
  EXPECT_FLOAT_EQ(SlideTimeline(0.05f, false, 1.0 / 30.0), 0.0f);
  const DockArea work{0, 20, 1000, 800};
  EXPECT_FLOAT_EQ(TimelineOverlayRect(work, 200, 1.0f).y, 620.0f);
  EXPECT_FLOAT_EQ(TimelineOverlayRect(work, 200, 0.0f).y, 820.0f);
  EXPECT_FLOAT_EQ(TimelineOverlayRect(work, 200, 0.5f).y, 720.0f);
  EXPECT_FLOAT_EQ(TimelineOverlayRect(work, 200, 0.5f).w, 1000.0f);
}

}  // namespace
