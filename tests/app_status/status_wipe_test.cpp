/*
 * Checks the JSON describing the wipe between two tracks, and the small block for the onion skin.
 * Each wipe test starts from the inputs of Shown(), a wipe that is on screen, changes a few
 * members and reads the answer. The expected pixels follow from the picture's position and size,
 * with the swipe and the pivot given as fractions of it.
 */
#include "app/status/status_wipe.h"

#include <gtest/gtest.h>

#include "review/onion_skin.h"

namespace {

// The picture starts at (100, 50) and is 400 wide and 200 high. With a swipe of 0.5 and no angle
// the line stands at x = 100 + 0.5 x 400 = 300 and runs from y = 50 to 250.
WipeStatusInputs Shown() {
  WipeStatusInputs in;
  in.ab_mode = true;
  in.ab_view = 1;
  in.swipe = 0.5f;
  in.angle = 0.0f;
  in.picture = {100, 50, 400, 200, false, false, 0};
  return in;
}

TEST(WipeStatus, NullUnlessTheWipeIsOnScreen) {
  WipeStatusInputs in = Shown();
  EXPECT_TRUE(WipeStatusJsonFor(in).is_object());
  // Each case changes one input of a fresh Shown(), so a null can only come from that change. The
  // lambdas capture nothing, which lets them convert to plain function pointers.
  struct Case {
    const char* what;
    void (*change)(WipeStatusInputs&);
  } cases[] = {
      {"compare off", [](WipeStatusInputs& i) { i.ab_mode = false; }},
      {"track A", [](WipeStatusInputs& i) { i.ab_view = 0; }},
      {"track B", [](WipeStatusInputs& i) { i.ab_view = 2; }},
      {"narrow", [](WipeStatusInputs& i) { i.picture.width = 1.0f; }},
      {"flat", [](WipeStatusInputs& i) { i.picture.height = 0.5f; }},
  };
  for (const Case& c : cases) {
    WipeStatusInputs v = Shown();
    c.change(v);
    EXPECT_TRUE(WipeStatusJsonFor(v).is_null()) << c.what;
  }
}

TEST(WipeStatus, LineHandleAndPicture) {
  const nlohmann::json j = WipeStatusJsonFor(Shown());
  EXPECT_EQ(j["line"], (nlohmann::json{300.0, 50.0, 300.0, 250.0}));
  EXPECT_EQ(j["handle"], (nlohmann::json{300.0, 150.0}));
  EXPECT_DOUBLE_EQ(j["handle_to_line_px"].get<double>(), 0.0);
  EXPECT_EQ(j["picture"], (nlohmann::json{100.0, 50.0, 400.0, 200.0}));
  EXPECT_EQ(j["swipe"], 0.5);
  EXPECT_EQ(j["rotation"], 0);
  EXPECT_FALSE(j["dragging"].get<bool>());
}

TEST(WipeStatus, KeptPivotOffTheLineAndFlips) {
  WipeStatusInputs in = Shown();
  // A pivot kept for another wipe is not used, but it is reported.
  in.pivot = {true, 0.9f, 0.1f, 0.3f, 0.0f};
  nlohmann::json j = WipeStatusJsonFor(in);
  // The pivot was stored for a swipe of 0.3 and the swipe is now 0.5, so the handle goes back to
  // the middle of the line.
  EXPECT_EQ(j["handle"], (nlohmann::json{300.0, 150.0}));
  EXPECT_NEAR(j["pivot_sampled"][0].get<double>(), 0.9, 1e-6);
  // A flipped view puts a quarter wipe on the right.
  in = Shown();
  in.swipe = 0.25f;
  in.picture.flip_h = true;
  j = WipeStatusJsonFor(in);
  // Unflipped, a quarter would be at 100 + 0.25 x 400 = 200; mirrored, it is at 100 + 0.75 x 400 =
  // 400.
  EXPECT_EQ(j["line"][0], 400.0);
  EXPECT_TRUE(j["flip_h"].get<bool>());
  // The handle away from the line: its distance in pixels.
  in = Shown();
  in.pivot = {true, 0.75f, 0.5f, 0.5f, 0.0f};
  j = WipeStatusJsonFor(in);
  EXPECT_EQ(j["handle"], (nlohmann::json{400.0, 150.0}));
  // This pivot matches the current swipe and angle, so it is used: x = 100 + 0.75 x 400 = 400,
  // against a line at 300.
  EXPECT_DOUBLE_EQ(j["handle_to_line_px"].get<double>(), 100.0);
}

TEST(WipeStatus, CoincidentEndsGiveTheDistanceToThePoint) {
  WipeStatusInputs in = Shown();
  in.picture = {0, 0, 100, 100, false, false, 0};
  in.swipe = 0.0f;
  in.angle = 45.0f;  // touches the corner (0, 0) only
  in.pivot = {true, 0.3f, 0.4f, 0.0f, 45.0f};
  const nlohmann::json j = WipeStatusJsonFor(in);
  // The line has shrunk to the point (0, 0) and has no direction to measure against. The handle is
  // at (30, 40), so the distance is the square root of 900 + 1600, which is 50.
  EXPECT_NEAR(j["handle_to_line_px"].get<double>(), 50.0, 1e-3);
}

TEST(WipeStatus, DragAndRotationFlags) {
  WipeStatusInputs in = Shown();
  in.drag = {true, false};
  in.rotation_active = false;
  in.right_button_down = true;
  nlohmann::json j = WipeStatusJsonFor(in);
  EXPECT_TRUE(j["dragging"].get<bool>());
  EXPECT_FALSE(j["moving"].get<bool>());
  EXPECT_FALSE(j["rotating"].get<bool>());
  // Rotating needs both this flag and the right button held; each is tried without the other.
  in.rotation_active = true;
  EXPECT_TRUE(WipeStatusJsonFor(in)["rotating"].get<bool>());
  in.right_button_down = false;
  EXPECT_FALSE(WipeStatusJsonFor(in)["rotating"].get<bool>());
}

}  // namespace

TEST(PaintOverStatus, OnionCountsItsGhostsOnlyWhileOn) {
  const OnionSkinSettings s{3, 1, 0.6f, false};
  const nlohmann::json on = PaintOverOnionJson(s, true);
  // Each default differs from the value expected, so a missing member fails instead of passing by
  // accident.
  EXPECT_EQ(on.value("before", -1), 3);
  EXPECT_EQ(on.value("after", -1), 1);
  EXPECT_EQ(on.value("tint", true), false);
  EXPECT_EQ(on.value("on", false), true);
  EXPECT_EQ(on.value("ghosts", -1), 4);
  const nlohmann::json off = PaintOverOnionJson(s, false);
  EXPECT_EQ(off.value("on", true), false);
  EXPECT_EQ(off.value("ghosts", -1), 0);
  EXPECT_EQ(PaintOverOnionJson({0, 0, 0.5f, true}, true).value("ghosts", -1), 0);
}
