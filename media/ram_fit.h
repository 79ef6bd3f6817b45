// The playlist RAM fit's records and arithmetic: what each row (and the clip
// on track B) would take in RAM at its tier, the status against the budget,
// the one tier proposed for the rows the user fixed, and track B's share of
// a row's frames. The playlist side (playlist/playlist_ram_fit) walks the
// rows, runs these and publishes the snapshot.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class RAMCache;

struct RamFitItem {
  std::int32_t width = 0;   // 0 while not measured
  std::int32_t height = 0;
  std::int32_t frames = 0;
  std::int32_t bytes_per_pixel = 4;
  bool is_video = false;
  double seconds = 0.0;
  std::int32_t proxy_idx = 4;  // 0..3 fixed, 4 smart
};

// A movie longer than this streams from disk and takes no place in the fit.
inline constexpr double kRamFitStreamedSeconds = 120.0;
bool RamFitItemStreamed(const RamFitItem& item);

struct TrackBFitWiring {
  bool b_is_video = false;
  std::string b_path;
  std::string b_key;
  std::string a_key;
  float b_scale = 1.0f;
  float b_screen_tier = 0.0f;
  std::vector<float> row_scales;  // the decode scale of each playlist row
};

struct TrackBFitShare {
  std::int32_t shares_row = -1;
  bool shares = false;
  bool b_zeroed = false;
  std::int32_t promoted_row = -1;
  std::uint64_t own_bytes = 0;
};

enum RamFitStatus : std::int32_t {
  kRamFitFits = 0,
  kRamFitNeedsFixedItems = 1,
  kRamFitDoesNotFit = 2,
  kRamFitUnmeasured = 3,
};
// "fits", "needs_fixed_items", "does_not_fit", "unmeasured".
const char* RamFitStatusName(std::int32_t status);

struct RamFitResult {
  std::int32_t ceiling_px = 0;
  float common_scale = 1.0f;
  std::vector<float> row_scales;
  std::vector<std::uint64_t> row_bytes;
  std::vector<bool> row_streamed;
  std::vector<bool> row_measured;
  std::uint64_t estimated_bytes = 0;
  std::uint64_t budget_bytes = 0;
  std::int32_t status = kRamFitFits;
  float suggested_fixed_scale = 0.0f;
  std::int32_t unmeasured_count = 0;
};

namespace MemoryBudget {
// What the banner says about the clip on screen.
enum OnScreenFitWords : std::int32_t { kWordsNone = 0, kWordsFits = 1, kWordsNotEnoughRam = 2, kWordsStreams = 3 };
}  // namespace MemoryBudget

struct RamFitSnapshot : RamFitResult {
  std::vector<std::string> paths;  // rows first, then track B
  std::vector<std::int32_t> effective_proxy_idx;
  std::vector<std::int32_t> row_proxy_idx;
  std::uint64_t count = 0;  // playlist rows; items from here on are track B's
  std::int32_t track_b_index = -1;
  std::int32_t shares_row = -1;
  bool shares = false;
  std::uint64_t own_bytes = 0;
  std::int32_t fixed_offer_tier = -1;
  std::int32_t fixed_offer_items = 0;
  std::int32_t on_screen_words = MemoryBudget::kWordsNone;
  std::int32_t on_screen_tier = 0;
};

// The last fit, written only by the fit; readers copy under the mutex.
extern std::mutex g_ram_fit_mut;
extern RamFitSnapshot g_ram_fit;
// The fit cap (all ones: unset).
extern std::atomic<std::uint64_t> g_ram_fit_cap;
// The banner stays hidden until its content changes.
extern std::atomic<bool> g_ram_fit_banner_dismissed;
// Set by the automation; the main loop applies the stored proposal.
extern std::atomic<bool> g_ram_fit_apply_requested;
// The screen tier of the clip on screen, for the memory status.
extern std::atomic<float> g_on_screen_screen_tier;

// min(fit cap, 0.85 x the cache allowance).
std::uint64_t RamFitBudgetBytes();
// The held bytes without the speculative share (counted as at most a tenth of `total`).
std::uint64_t FitCountedCacheBytesNow(std::uint64_t held, std::uint64_t total);

// The frame rate of a rate choice: 0 23.976, 1 24, 2 25, 3 30, 4 50, 5 60;
// any other the custom rate when above 0, else 24.
double RateOfRateChoice(std::int32_t choice, float custom_rate);

// frames x bytes per pixel x the scaled picture (each side at least 1).
std::uint64_t RamFitBytesAt(const RamFitItem& item, float scale);

// The estimate, status and proposal of one fit.
struct RamFitEstimate {
  std::vector<float> scales;
  std::vector<std::uint64_t> bytes;
  std::vector<bool> streamed;
  std::vector<bool> measured;
  std::uint64_t total = 0;
  std::int32_t unmeasured = 0;
  std::int32_t status = kRamFitFits;
  std::int32_t offer_tier = -1;  // -1 no proposal
  std::int32_t offer_items = 0;
  float suggested_scale = 0.0f;
};
// `screen_scales` are the items' on-screen tiers (0 for none); the first
// `row_count` items are playlist rows, the only ones a proposal lowers.
RamFitEstimate EstimateRamFit(const std::vector<RamFitItem>& items, const std::vector<float>& screen_scales,
                              const std::vector<std::int32_t>& effective_idx, std::size_t row_count,
                              std::uint64_t budget, std::int32_t screen_width, std::int32_t screen_height);

// Whether track B's clip reads a playlist row's frames, and what that costs:
// B's item may be zeroed, and the shared row raised to B's screen tier.
TrackBFitShare ApplyTrackBShareToFit(RAMCache& cache, std::vector<RamFitItem>& items,
                                     std::vector<float>& screen_scales, std::vector<std::int32_t>& effective_idx,
                                     const std::vector<std::string>& paths, std::size_t row_count,
                                     std::int32_t b_index, const TrackBFitWiring& wiring);
