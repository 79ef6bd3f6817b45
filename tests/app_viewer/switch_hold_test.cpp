// The viewer during a media switch: the held picture while the new clip has
// no frame, the switch background when there is nothing to hold, and the one
// log line that sums the switch up.
#include <gtest/gtest.h>

#include <string>

#include "app/viewer/switch_hold.h"
#include "playlist/row_switch.h"

namespace {

SwitchHoldFacts Facts(bool known, bool texture, bool glitch, bool transitioning, double now) {
  SwitchHoldFacts f;
  f.frame_known = known;
  f.has_texture = texture;
  f.glitch_hidden = glitch;
  f.transitioning = transitioning;
  f.now = now;
  return f;
}

TEST(SwitchHold, NothingToHoldShowsTheBackgroundUntilTheFrame) {
  SwitchHold hold;
  hold.active = false;  // the first clip: no picture was on screen
  hold.log_pending = true;
  hold.started_at = 10.0;
  SwitchHoldScreen screen;
  for (double t : {10.0, 10.02, 10.04}) {
    const SwitchHoldPlan p = PlanSwitchPresent(hold, screen, Facts(false, false, true, true, t));
    EXPECT_EQ(p.present, SwitchPresent::Background);
    EXPECT_STREQ(p.redraw, "spinner");
    EXPECT_TRUE(p.log_line.empty());
  }
  const SwitchHoldPlan shown = PlanSwitchPresent(hold, screen, Facts(true, true, false, false, 10.25));
  EXPECT_EQ(shown.present, SwitchPresent::Picture);
  EXPECT_EQ(shown.log_line, "[Switch] picture held 250 ms over 0 presents, background on 3 presents");
  EXPECT_FALSE(hold.log_pending);
  EXPECT_TRUE(PlanSwitchPresent(hold, screen, Facts(true, true, false, false, 10.3)).log_line.empty());
}

TEST(SwitchHold, ThePictureIsHeldUntilANewFrameIsKnown) {
  SwitchHold hold;
  hold.active = true;
  hold.log_pending = true;
  hold.started_at = 5.0;
  SwitchHoldScreen screen;
  // Probe wait, then the swap covers the viewport: the old picture stays.
  EXPECT_EQ(PlanSwitchPresent(hold, screen, Facts(false, true, false, true, 5.01)).present, SwitchPresent::Held);
  const SwitchHoldPlan p = PlanSwitchPresent(hold, screen, Facts(false, true, true, true, 5.05));
  EXPECT_EQ(p.present, SwitchPresent::Held);
  EXPECT_STREQ(p.redraw, "switch hold");
  EXPECT_EQ(hold.held_presents, 2);
  EXPECT_EQ(hold.background_presents, 0);
  const SwitchHoldPlan shown = PlanSwitchPresent(hold, screen, Facts(true, true, false, false, 5.1));
  EXPECT_FALSE(hold.active);
  EXPECT_EQ(shown.present, SwitchPresent::Picture);
  EXPECT_EQ(shown.log_line, "[Switch] picture held 100 ms over 2 presents, background on 0 presents");
}

TEST(SwitchHold, ARecentHeldPictureKeepsTheBackgroundAwayForOneSecond) {
  SwitchHold hold;
  hold.active = true;
  hold.log_pending = true;
  hold.started_at = 0.0;
  SwitchHoldScreen screen;
  EXPECT_EQ(PlanSwitchPresent(hold, screen, Facts(false, true, true, false, 1.0)).present, SwitchPresent::Held);
  // The texture went (the hold can no longer draw) while still covered.
  struct Case {
    double now;
    SwitchPresent present;
  };
  const Case cases[] = {{1.5, SwitchPresent::Picture}, {1.99, SwitchPresent::Picture}, {2.0, SwitchPresent::Background},
                        {3.0, SwitchPresent::Background}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.now);
    const SwitchHoldPlan p = PlanSwitchPresent(hold, screen, Facts(false, false, true, false, c.now));
    EXPECT_EQ(p.present, c.present);
    EXPECT_TRUE(p.log_line.empty());
  }
  EXPECT_EQ(hold.held_presents, 1);
  EXPECT_EQ(hold.background_presents, 2);
}

TEST(SwitchHold, NoSwitchNoLog) {
  SwitchHold hold;
  SwitchHoldScreen screen;
  const SwitchHoldPlan p = PlanSwitchPresent(hold, screen, Facts(false, false, false, false, 1.0));
  EXPECT_EQ(p.present, SwitchPresent::Picture);
  EXPECT_STREQ(p.redraw, "");
  EXPECT_TRUE(p.log_line.empty());
}

}  // namespace
