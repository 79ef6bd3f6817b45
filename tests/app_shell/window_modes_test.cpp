// Screen-mode decisions: maximising again after fullscreen, presentation
// entering and leaving, its controls, the pointer over the picture and the
// menu bar's caption.
#include "app/shell/window_modes.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowModes, RemaximiseAsksThreeMoreTimesThenGivesUp) {
  RemaximiseWatch w{true, 1.0, 0};
  EXPECT_FALSE(StepRemaximise(w, 0.9, false).ask_again);  // not yet time
  for (int i = 1; i <= 3; ++i) {
    const RemaximiseStep s = StepRemaximise(w, w.next, false);
    EXPECT_TRUE(s.ask_again) << i;
    EXPECT_EQ(s.log, "[Fullscreen] not maximised again yet: asking the window manager again");
    EXPECT_EQ(w.count, i);
  }
  const double next = w.next;
  EXPECT_FALSE(StepRemaximise(w, next - 0.01, false).ask_again);
  const RemaximiseStep last = StepRemaximise(w, next, false);
  EXPECT_FALSE(last.ask_again);
  EXPECT_EQ(last.log, "[Fullscreen] the window manager did not maximise the window again: left as it is");
  EXPECT_FALSE(w.active);

  RemaximiseWatch at_once{true, 1.0, 0};
  EXPECT_EQ(StepRemaximise(at_once, 1.0, true).log, "");  // maximised at the first look: nothing said
  EXPECT_FALSE(at_once.active);
  RemaximiseWatch later{true, 1.0, 2};
  EXPECT_EQ(StepRemaximise(later, 1.0, true).log, "[Fullscreen] maximised again after 2 more request(s)");
}

TEST(WindowModes, PresentationReturnsToTheStateItFound) {
  // From a window: enters fullscreen, and leaves it again.
  PresentationRecord p;
  PresentationStep s = StepPresentation(p, 1, false, false, 10.0);
  EXPECT_TRUE(s.entered && p.on);
  EXPECT_EQ(s.fullscreen, 1);
  s = StepPresentation(p, -1, false, true, 10.1);  // fullscreen still pending: stays on
  EXPECT_TRUE(p.on);
  s = StepPresentation(p, 0, true, false, 11.0);
  EXPECT_TRUE(s.left);
  EXPECT_FALSE(p.on);
  EXPECT_EQ(s.fullscreen, 0);

  // From fullscreen: the window stays fullscreen when it ends.
  PresentationRecord q;
  s = StepPresentation(q, 1, true, false, 1.0);
  EXPECT_EQ(s.fullscreen, -1);
  s = StepPresentation(q, 0, true, false, 2.0);
  EXPECT_TRUE(s.left);
  EXPECT_EQ(s.fullscreen, -1);

  // Fullscreen left by other means ends presentation.
  PresentationRecord r;
  StepPresentation(r, 1, true, false, 1.0);
  s = StepPresentation(r, -1, false, false, 2.0);
  EXPECT_TRUE(s.left);
  EXPECT_FALSE(r.on);
  EXPECT_EQ(s.fullscreen, -1);

  // Asking for the present state changes nothing.
  PresentationRecord off;
  s = StepPresentation(off, 0, false, false, 1.0);
  EXPECT_FALSE(s.entered || s.left);
  EXPECT_EQ(s.fullscreen, -1);
}

TEST(WindowModes, ControlsAndPointer) {
  PresentationRecord p;
  p.on = true;
  p.start = 10.0;
  struct Case {
    double now, last_move;
    bool tool, held, shown_before, shown;
  };
  const Case cases[] = {
      {11.0, 10.1, false, false, false, false},  // the move that started it does not count
      {11.0, 10.5, false, false, false, true},
      {13.4, 10.5, false, false, true, true},
      {13.6, 10.5, false, false, true, false},  // 3 s after the last move
      {13.6, 10.5, false, true, true, true},    // held open
      {13.6, 10.5, false, true, false, false},  // holding does not bring them back
      {11.0, 10.5, true, false, true, false},   // a tool hides them
  };
  for (const Case& c : cases) {
    p.controls_shown = c.shown_before;
    EXPECT_EQ(PresentationControlsShown(p, c.now, c.last_move, c.tool, c.held), c.shown) << c.now << " " << c.last_move;
  }
  PresentationRecord off;
  EXPECT_FALSE(PresentationControlsShown(off, 11.0, 10.5, false, false));

  EXPECT_FALSE(HidePointerOverPicture(false, false, false, 12.0, 10.0));
  EXPECT_TRUE(HidePointerOverPicture(false, false, false, 13.5, 10.0));
  EXPECT_TRUE(HidePointerOverPicture(true, false, false, 10.5, 10.4));   // presentation, controls hidden
  EXPECT_FALSE(HidePointerOverPicture(true, false, true, 10.5, 10.4));   // controls shown
  EXPECT_FALSE(HidePointerOverPicture(true, true, false, 10.5, 10.4));   // a tool keeps it
}

TEST(WindowModes, CaptionFallsBackInOrder) {
  EXPECT_EQ(WindowCaption("/r/Dailies_0412.vpl", "/m/shot.mov", "/s/plate/plate.0001.exr", "/m/a.mov"), "Dailies_0412");
  EXPECT_EQ(WindowCaption("", "/m/shot_010.mov", "/s/plate/plate.0001.exr", "/m/a.mov"), "shot_010.mov");
  EXPECT_EQ(WindowCaption("", "", "/s/plate/plate.0001.exr", "/m/a.mov"), "plate");
  EXPECT_EQ(WindowCaption("", "", "", "/m/a.mov"), "a.mov");
  EXPECT_EQ(WindowCaption("", "", "", ""), "Vestrel Review");
}

}  // namespace
