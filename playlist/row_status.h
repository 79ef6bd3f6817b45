// Setting the review status of rows from the playlist's menus.
#pragma once

#include <cstdint>
#include <vector>

// Rows inside the playlist take `status` (0 pending, 1 approved, 2 not
// approved); a studio status kept from a tracker is cleared, as the
// reviewer's decision replaces it. Each change marks the review changed.
// Returns the number of rows changed.
int32_t SetPlaylistRowsStatus(const std::vector<int32_t>& rows, int32_t status);
