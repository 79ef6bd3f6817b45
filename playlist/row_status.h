// Setting the review status of rows: the playlist's menus, the status
// buttons, the essential panels and the status keys share one rule.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

// The live session's say in a decision. `by_host` hears of a status this seat
// set (so a host can tell the room); `guest_sends` returns true when this
// seat is a guest that sends its decision to the host instead of setting it.
// The session layer installs them; with none, no session is running.
struct ReviewDecisionHooks {
  std::function<void(int32_t row)> by_host;
  std::function<bool(int32_t row, int32_t status)> guest_sends;
};
void InstallReviewDecisionHooks(ReviewDecisionHooks hooks);
void ReviewDecisionByHost(int32_t row);
bool GuestSendsDecision(int32_t row, int32_t status);

// Rows inside the playlist take `status` (0 pending, 1 approved, 2 not
// approved); a studio status kept from a tracker is cleared, as the
// reviewer's decision replaces it. Each change marks the review changed; a
// changed status is told to the session. Returns the number of rows changed.
int32_t SetPlaylistRowsStatus(const std::vector<int32_t>& rows, int32_t status);

// The shot on screen's setter (essential panels, status keys): a guest seat
// whose decision goes to the host leaves the row as it is. Returns 1 when
// the row changed.
int32_t SetEssentialShotStatus(int32_t row, int32_t status);
