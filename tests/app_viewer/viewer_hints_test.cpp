/*
 * Checks when the loading spinner shows, by changing single facts of a viewer that waits for its
 * first picture and asking LoadingSpinnerShows for a yes or no.
 */
#include "app/viewer/viewer_hints.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Media with no picture yet; each case changes one fact from there.
LoadingSpinnerFacts Waiting() {
  // The time is 10.0 so that the hold cases can set a start shortly before it.
  LoadingSpinnerFacts f;
  f.has_current_row = true;
  f.now = 10.0;
  return f;
}

TEST(LoadingSpinner, ShowsOnlyWhileMediaHasNoPictureToShow) {
  struct Case {
    std::string name;
    void (*change)(LoadingSpinnerFacts&);
    bool shows;
  };
  // Unavailable media and a ring that supplies the picture both win over a running switch, while a
  // switch or a hidden glitch brings the spinner back over a picture. A hold delays it: nothing
  // after 10.0 - 9.5 = 0.5 s, shown after 1 s. The start time counts only while the hold is
  // active, so 9.9 without a hold delays nothing.
  const Case cases[] = {
      {"current row, no texture", [](LoadingSpinnerFacts&) {}, true},
      {"frames without a row", [](LoadingSpinnerFacts& f) { f.has_current_row = false; f.has_frames = true; }, true},
      {"rows but none current", [](LoadingSpinnerFacts& f) { f.has_current_row = false; }, false},
      {"its file is missing or did not open", [](LoadingSpinnerFacts& f) { f.media_unavailable = true; }, false},
      {"unavailable while switching",
       [](LoadingSpinnerFacts& f) { f.media_unavailable = true; f.transitioning = true; }, false},
      {"picture up", [](LoadingSpinnerFacts& f) { f.has_texture = true; }, false},
      {"picture up, rows switching", [](LoadingSpinnerFacts& f) { f.has_texture = true; f.transitioning = true; }, true},
      {"picture up, glitch hidden", [](LoadingSpinnerFacts& f) { f.has_texture = true; f.glitch_hidden = true; }, true},
      {"hold just began", [](LoadingSpinnerFacts& f) { f.hold_active = true; f.hold_started_at = 9.5; }, false},
      {"hold began 1 s ago", [](LoadingSpinnerFacts& f) { f.hold_active = true; f.hold_started_at = 9.0; }, true},
      {"old hold start, no hold", [](LoadingSpinnerFacts& f) { f.hold_started_at = 9.9; }, true},
      {"ring supplies the picture", [](LoadingSpinnerFacts& f) { f.ring_supplies = true; }, false},
      {"ring while switching", [](LoadingSpinnerFacts& f) { f.transitioning = true; f.ring_supplies = true; }, false},
  };
  for (const Case& c : cases) {
    // Fresh facts each time, so no change carries over into the next case.
    LoadingSpinnerFacts f = Waiting();
    c.change(f);
    EXPECT_EQ(LoadingSpinnerShows(f), c.shows) << c.name;
  }
}

}  // namespace
