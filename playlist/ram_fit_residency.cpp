/*
 * Works out what the RAM-fit banner says, whether it shows, and how much of the playlist is held
 * in RAM. RamFitBannerNow joins a cached system memory reading with the fit kept under
 * g_ram_fit_mut, and RamFitBannerShown then decides on the result. RefreshRamFitResidency stores
 * frame counts by path in g_ram_fit_resident. RamFitPrecacheCounts reads those stored counts, so
 * its answer is only as fresh as the last refresh.
 */
#include "playlist/ram_fit_residency.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/memory_ceiling.h"
#include "media/memory_facts.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/ram_fit.h"
#include "media/rows_resident.h"
#include "media/track_b_keys.h"
#include "playlist/playlist_manager.h"
#include "playlist/tier_loop_hooks.h"

namespace {

constexpr std::int32_t kOffersDismissedBit = 0x80;

// read tells a reading never taken from one taken at time 0.
struct MemoryReading {
  bool read = false;
  double at = 0.0;
  SystemMemoryFacts facts;
};
MemoryReading& Reading() {
  static MemoryReading r;
  return r;
}

}  // namespace

namespace RamFitResidencyDetail {
void ResetForTests() {
  Reading() = MemoryReading{};
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_resident_mut);
    g_ram_fit_resident.clear();
  }
  g_ram_fit_track_b_resident = 0;
}
}  // namespace RamFitResidencyDetail

MemoryBudget::RamFitBannerText RamFitBannerNow() {
  MemoryReading& m = Reading();
  const double now = TierLoop::UiSeconds();
  // The first call always reads; after that a reading taken at 10.0 s serves until 10.5 s.
  if (!m.read || now - m.at >= 0.5) {
    m.facts = ReadSystemMemory();
    m.read = true;
    m.at = now;
  }
  const std::int32_t limit = g_ram_limit_gb.load();
  // 0 stands for no limit to mention: a chosen 32 on a 64 GB machine gives 32, a chosen 64 gives
  // 0.
  const std::int32_t shown_limit = TierLoop::RamLimitChosen() && limit < g_available_ram_gb.load() ? limit : 0;
  const bool offers_dismissed = (TierLoop::DismissedNotices() & kOffersDismissedBit) != 0;
  MemoryBudget::FixedItemsOffer offer;
  std::int32_t words, tier;
  {
    // One lock covers the offer and the on-screen values, so they belong to the same fit.
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    if (!offers_dismissed) offer = {g_ram_fit.fixed_offer_tier, g_ram_fit.fixed_offer_items};
    words = g_ram_fit.on_screen_words;
    tier = g_ram_fit.on_screen_tier;
  }
  const std::uint64_t free_bytes = m.facts.known ? m.facts.available_bytes : 0;
  return MemoryBudget::RamFitBannerFor(offer, words, tier, free_bytes, shown_limit);
}

bool RamFitBannerShown(const MemoryBudget::RamFitBannerText& banner) {
  if (!TierLoop::NotificationsOn() || !banner.show || g_ram_fit_banner_dismissed.load()) return false;
  return (TierLoop::DismissedNotices() & kOffersDismissedBit) == 0 || banner.short_;
}

void RefreshRamFitResidency(PlaylistManager& playlist, RAMCache& cache) {
  // The paths are copied so that the playlist lock is released before the cache is counted.
  std::vector<std::string> paths;
  {
    std::lock_guard<std::recursive_mutex> lock(playlist.lock);
    for (const PlaylistItem& row : playlist.rows_unlocked()) paths.push_back(row.path);
  }
  std::map<std::string, int> counts = PrefetchBudget::RowsResidentFrames(paths, cache);
  std::string b;
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    b = g_video_path_b;
  }
  if (b.empty()) b = TrackBSequenceClipKeyOr("");
  g_ram_fit_track_b_resident = b.empty() ? 0 : PrefetchBudget::RowsResidentFrames({b}, cache)[b];
  std::lock_guard<std::mutex> lock(g_ram_fit_resident_mut);
  // Swapping in a whole new map drops the counts of rows that have left the playlist.
  g_ram_fit_resident.swap(counts);
}

bool RamFitPrecacheCounts(std::uint64_t& wanted, std::uint64_t& missing) {
  wanted = 0;
  missing = 0;
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  std::lock_guard<std::mutex> resident(g_ram_fit_resident_mut);
  for (const PlaylistItem& row : g_playlist.rows_unlocked()) {
    if (row.path.empty() || row.duration_frames <= 0) continue;
    ++wanted;
    auto it = g_ram_fit_resident.find(row.path);
    // A path without a count is missing too, as is a 100-frame row with 99 frames resident.
    if (it == g_ram_fit_resident.end() || it->second < row.duration_frames) ++missing;
  }
  return true;
}
