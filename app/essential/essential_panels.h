// app/essential holds the essential level, the contact sheet and the
// storyboard. It may use app/prefs, app/routes, app/keymap, the loop's state,
// app/core and the libraries below app; no other panel folder.
//
// The essential interface level's panels in the running player: the
// dispatch the docked panels call first, and the controllers of the shots
// list, the transport strip and its status row.
#pragma once

#include <cstdint>
#include <functional>

#include "review/finish_review.h"

struct PlayerContext;

// The to-review filter of the shots list (also read by the next shot).
extern bool g_essential_shots_to_review;

// Docked views: 0 "Media & Session", 1 "Inspector & Tools", 2 "Timeline &
// Version Board". True when the essential content was drawn in the current
// window; false at the complete level or in a copy of the panel.
bool DrawEssentialPanel(int view, PlayerContext& ctx);

// The playlist row of the next shot after the one on screen, or -1.
std::int32_t EssentialNextShot();

// Where the status row's Finish Review banner was last drawn, for the
// "finish_review" status object.
extern FinishReviewBannerLast g_finish_review_banner_last;
// The Finish Review flow lives above the panels: the status row and its
// banner start it with the Pending rows, and the banner shows only while it
// is idle. Installed by the loop's wiring.
struct EssentialFinishReviewHooks {
  std::function<void(std::int32_t pending)> ask;
  std::function<bool()> idle;
};
void SetEssentialFinishReviewHooks(EssentialFinishReviewHooks hooks);
