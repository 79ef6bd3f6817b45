#include "ui/dock/auto_hide_panels.h"

#include <gtest/gtest.h>

namespace {

using namespace AutoHidePanels;

// A 1000 x 800 window at the origin, work area the same; the middle height is 400.
struct Driver {
  State s;
  float left = 0, right = 0, top = 0;
  double left_call = -1, right_call = -1, top_call = -1;
  Frame f;
  Driver() {
    f.work_w = f.window_w = 1000;
    f.work_h = 800;
    f.step = 1.0f / 30.0f;
    f.mouse_x = 500;
    f.mouse_y = 400;
    f.top_bar_height = 40;
    Go(0.0);
  }
  Result Go(double now) {
    f.now = now;
    return Step(f, s, {left, left_call}, {right, right_call}, {top, top_call});
  }
  Result At(double now, float x, float y, bool click = false) {
    f.mouse_x = x;
    f.mouse_y = y;
    f.clicked = click;
    return Go(now);
  }
};

TEST(AutoHidePanels, HeldInAtFirstThenOutAfterTheyAreLeft) {
  Driver d;
  const Result r = d.Go(1.0);
  EXPECT_TRUE(r.moving) << "forced for the first 2 s";
  EXPECT_FLOAT_EQ(d.left, 0.4f);  // two frames of 1/30 s at 6 per second
  EXPECT_FALSE(d.s.left.shown) << "forcing does not mark the panel shown";
  for (int i = 0; i < 10; ++i) d.At(2.1 + i * 0.05, 500, 400);
  EXPECT_FLOAT_EQ(d.left, 0.0f);
  EXPECT_FLOAT_EQ(d.top, 0.0f);
}

TEST(AutoHidePanels, ClickNearAnEdgeCallsAtOnceAndDwellsTakeTheirTime) {
  Driver d;
  d.At(3.0, 500, 400);
  d.At(3.1, 20, 380, true);  // within 35 of the left edge and 60 of the middle
  EXPECT_TRUE(d.s.left.shown);
  EXPECT_GT(d.left_call, 0.0);
  d.At(3.2, 200, 400);  // inside its reach: the call is dropped
  EXPECT_EQ(d.left_call, -1.0);

  // The right edge needs 0.2 s of rest, the top 0.12 s.
  d.At(4.0, 995, 100);
  d.At(4.15, 995, 100);
  EXPECT_FALSE(d.s.right.shown);
  d.At(4.21, 995, 100);
  EXPECT_TRUE(d.s.right.shown);
  d.At(5.0, 100, 5);
  d.At(5.13, 100, 5);
  EXPECT_TRUE(d.s.top.shown);
}

TEST(AutoHidePanels, WhatKeepsTheDwellFromStarting) {
  struct Case {
    const char* what;
    bool button, tool_allows, timeline;
    float y;
  } cases[] = {
      {"button held", true, true, false, 100},
      {"paint tool", false, false, false, 100},
      {"timeline zone", false, true, true, 700},
  };
  for (const Case& c : cases) {
    Driver d;
    d.f.button_down = c.button;
    d.f.tool_allows = c.tool_allows;
    d.f.timeline_showing = c.timeline;
    d.At(3.0, 10, c.y);
    d.At(3.5, 10, c.y);
    EXPECT_FALSE(d.s.left.shown) << c.what;
  }
  // Near the middle height the timeline zone is not reached: the dwell runs.
  Driver d;
  d.f.timeline_showing = true;
  d.At(3.0, 10, 100);
  d.At(3.3, 10, 100);
  EXPECT_TRUE(d.s.left.shown);
}

TEST(AutoHidePanels, LeavesAfterThePointerIsOutOfReachAndPresentationDrivesAllOut) {
  Driver d;
  d.At(3.0, 20, 400, true);
  ASSERT_TRUE(d.s.left.shown);
  d.At(3.1, 200, 400);   // in reach
  d.At(3.2, 600, 400);   // out of reach (400 px)
  d.At(3.9, 600, 400);
  EXPECT_TRUE(d.s.left.shown);
  d.At(4.01, 600, 400);
  EXPECT_FALSE(d.s.left.shown);

  Driver p;
  p.f.left_pinned = p.f.right_pinned = p.f.top_pinned = true;
  p.left = p.right = p.top = 1.0f;
  p.f.presentation = true;
  p.At(3.0, 500, 400);
  EXPECT_FLOAT_EQ(p.left, 0.8f);
  EXPECT_FLOAT_EQ(p.right, 0.8f);
  EXPECT_FLOAT_EQ(p.top, 0.8f);
}

TEST(AutoHidePanels, DisabledTopBarAndRightPopups) {
  Driver d;
  d.f.top_bar_disabled = true;
  d.top = 1.0f;
  d.At(3.0, 500, 5);
  d.At(3.5, 500, 5);
  EXPECT_LT(d.top, 1.0f);
  EXPECT_FALSE(d.s.top.shown);
  // An open popup of the right panel keeps it within reach, not forced in.
  Driver r;
  r.f.right_popup_open = true;
  r.At(3.0, 500, 400);
  EXPECT_FALSE(r.s.right.shown);
  r.At(3.1, 990, 380, true);
  ASSERT_TRUE(r.s.right.shown);
  r.At(3.2, 100, 400);
  r.At(4.5, 100, 400);
  EXPECT_TRUE(r.s.right.shown);
}

// A menu open in the left panel keeps the panel in while the pointer
// leaves it for the far side; once the menu closes, the panel goes.
TEST(AutoHidePanels, AnOpenLeftPopupHoldsTheLeftPanelIn) {
  Driver d;
  for (int i = 0; i < 5; ++i) d.At(3.0 + i * 0.1, 20, 400);  // a dwell at the edge, no call
  ASSERT_TRUE(d.s.left.shown);
  d.left = 1.0f;
  d.f.left_popup_open = true;
  for (int i = 0; i < 20; ++i) d.At(3.5 + i * 0.1, 900, 400);
  EXPECT_FLOAT_EQ(d.left, 1.0f) << "slid away under an open menu";
  d.f.left_popup_open = false;
  for (int i = 0; i < 20; ++i) d.At(5.6 + i * 0.1, 900, 400);
  EXPECT_FLOAT_EQ(d.left, 0.0f);
}

}  // namespace
