// The RAM-fit banner as it stands now and whether it shows, the rows'
// resident frames refreshed every 30 frames, and the counts of the
// whole-playlist precache notice.
#pragma once

#include <cstdint>

#include "media/ram_fit_banner.h"

class PlaylistManager;
class RAMCache;

// The banner for the current fit: the free RAM (read again at most every
// 0.5 s), the RAM limit when the user chose one below the machine's RAM,
// and no offer once offers were dismissed for good.
MemoryBudget::RamFitBannerText RamFitBannerNow();
// Notifications on, something to say, not dismissed, and an offer not
// dismissed for good unless the clip on screen does not fit whole.
bool RamFitBannerShown(const MemoryBudget::RamFitBannerText& banner);

// Counts the resident frames of every row and of track B's clip.
void RefreshRamFitResidency(PlaylistManager& playlist, RAMCache& cache);

// For the memory ledger's precache notice: rows with media and frames, and
// those of them not entirely resident (g_playlist).
bool RamFitPrecacheCounts(std::uint64_t& wanted, std::uint64_t& missing);

namespace RamFitResidencyDetail {
void ResetForTests();
}
