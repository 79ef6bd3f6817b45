/*
 * Works out how much RAM the playlist rows and track B's clip need at their tiers, compares the
 * sum with a budget, and looks for one coarser tier for fixed rows when it is too much.
 * ApplyTrackBShareToFit edits the item, on-screen and index vectors in place, so its changes count
 * only if it runs before EstimateRamFit reads them. The vectors run parallel: one index means the
 * same row in each.
 */
#include "media/ram_fit.h"

#include <algorithm>
#include <cmath>

#include "app/core/text.h"
#include "media/clip_scale.h"
#include "media/memory_ceiling.h"
#include "media/movie_thread_a.h"
#include "media/ram_cache.h"

std::mutex g_ram_fit_mut;
RamFitSnapshot g_ram_fit;
std::atomic<std::uint64_t> g_ram_fit_cap{~0ull};
std::atomic<bool> g_ram_fit_banner_dismissed{false};
std::atomic<bool> g_ram_fit_apply_requested{false};
std::atomic<float> g_on_screen_screen_tier{0.0f};

bool RamFitItemStreamed(const RamFitItem& item) { return item.is_video && item.seconds > kRamFitStreamedSeconds; }

const char* RamFitStatusName(std::int32_t status) {
  switch (status) {
    case kRamFitFits: return "fits";
    case kRamFitNeedsFixedItems: return "needs_fixed_items";
    case kRamFitDoesNotFit: return "does_not_fit";
    case kRamFitUnmeasured: return "unmeasured";
    default: return "fits";
  }
}

std::uint64_t RamFitBudgetBytes() {
  const double share = double(0.85f) * double(g_cache_allowance_bytes.load());
  // Converting a double of 2^64 or more to a 64-bit integer is undefined, and the literal itself
  // rounds to 2^64, so such a share becomes all ones.
  const std::uint64_t allowance_part = share >= 18446744073709551615.0 ? ~0ull : std::uint64_t(share);
  return std::min(g_ram_fit_cap.load(), allowance_part);
}

std::uint64_t FitCountedCacheBytesNow(std::uint64_t held, std::uint64_t total) {
  // Including held in the minimum keeps the subtraction from wrapping. With 10 GB held, 3 GB
  // speculative and a total of 16 GB, the tenth (1.6 GB) wins and 8.4 GB are counted.
  const std::uint64_t share = std::min({g_speculative_share_bytes.load(), held, std::uint64_t(double(total) * 0.1)});
  return held - share;
}

double RateOfRateChoice(std::int32_t choice, float custom_rate) {
  switch (choice) {
    case 0: return double(23.976f);
    case 1: return 24.0;
    case 2: return 25.0;
    case 3: return 30.0;
    case 4: return 50.0;
    case 5: return 60.0;
    default: return custom_rate > 0.0f ? double(custom_rate) : 24.0;
  }
}

std::uint64_t RamFitBytesAt(const RamFitItem& item, float scale) {
  if (item.frames <= 0 || item.bytes_per_pixel <= 0) return 0;
  // Sides are cut to whole pixels, not rounded. 1920x1080 at 0.5 with 4 bytes per pixel and 100
  // frames gives 960 x 540 x 4 x 100 = 207,360,000 bytes.
  const std::uint64_t w = std::uint64_t(std::max<std::int64_t>(1, std::int64_t(double(item.width) * scale)));
  const std::uint64_t h = std::uint64_t(std::max<std::int64_t>(1, std::int64_t(double(item.height) * scale)));
  return std::uint64_t(item.frames) * std::uint64_t(item.bytes_per_pixel) * w * h;
}

RamFitEstimate EstimateRamFit(const std::vector<RamFitItem>& items, const std::vector<float>& screen_scales,
                              const std::vector<std::int32_t>& effective_idx, std::size_t row_count,
                              std::uint64_t budget, std::int32_t screen_width, std::int32_t screen_height) {
  RamFitEstimate e;
  const std::size_t n = items.size();
  e.scales.resize(n);
  e.bytes.resize(n);
  e.streamed.resize(n);
  e.measured.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    const RamFitItem& it = items[i];
    float scale = TierScaleForIndex(it.proxy_idx);
    if (scale < 0.0f) scale = ScreenTierFor(it.width, it.height, screen_width, screen_height);
    e.scales[i] = scale;
    if (RamFitItemStreamed(it)) {
      e.streamed[i] = true;
      e.measured[i] = true;
    } else if (it.width <= 0 || it.height <= 0) {
      ++e.unmeasured;
    } else {
      e.measured[i] = true;
      e.bytes[i] = RamFitBytesAt(it, scale);
    }
    e.total += e.bytes[i];
  }
  if (e.total <= budget) {
    // Unmeasured items added 0 bytes, so a total within budget proves nothing while one remains; a
    // total over budget is already conclusive.
    e.status = e.unmeasured > 0 ? kRamFitUnmeasured : kRamFitFits;
    return e;
  }
  // Only rows the user fixed to a tier, and that are not on screen, are lowered.
  std::vector<std::size_t> adjustable;
  for (std::size_t i = 0; i < std::min(row_count, n); ++i) {
    const bool fixed = i < effective_idx.size() && effective_idx[i] != kSmartProxyIdx;
    const bool on_screen = i < screen_scales.size() && screen_scales[i] > 0.0f;
    if (fixed && !on_screen) adjustable.push_back(i);
  }
  // Tiers are tried from the finest down and the first that fits wins, so rows lose no more than
  // needed. Rows already at that tier or coarser keep their bytes and are not counted. One fixed 8
  // GB row at 1/1 against a 3 GB budget takes about 2 GB at 1/2, so tier 1 is offered for one
  // item.
  for (std::int32_t tier = 0; tier < 4; ++tier) {
    std::uint64_t total = 0;
    std::int32_t lowered = 0;
    std::vector<bool> lower(n, false);
    for (std::size_t i : adjustable) {
      if (NearestTierIndex(e.scales[i]) < tier) {
        lower[i] = true;
        ++lowered;
      }
    }
    for (std::size_t i = 0; i < n; ++i) {
      if (lower[i]) {
        total += e.streamed[i] || !e.measured[i] ? 0 : RamFitBytesAt(items[i], RamFitTierScales::kTiers[tier]);
      } else {
        total += e.bytes[i];
      }
    }
    if (total <= budget) {
      e.offer_tier = tier;
      e.offer_items = lowered;
      e.suggested_scale = RamFitTierScales::kTiers[tier];
      e.status = kRamFitNeedsFixedItems;
      return e;
    }
  }
  e.status = kRamFitDoesNotFit;
  return e;
}

TrackBFitShare ApplyTrackBShareToFit(RAMCache& cache, std::vector<RamFitItem>& items,
                                     std::vector<float>& screen_scales, std::vector<std::int32_t>& effective_idx,
                                     const std::vector<std::string>& paths, std::size_t row_count,
                                     std::int32_t b_index, const TrackBFitWiring& wiring) {
  TrackBFitShare r;
  if (b_index < 0 || std::size_t(b_index) >= items.size()) return r;
  const std::size_t rows = std::min({row_count, paths.size(), items.size()});
  auto row_with_key = [&](const std::string& key) -> std::int32_t {
    if (key.empty()) return -1;
    for (std::size_t i = 0; i < rows; ++i) {
      if (NormalizePath(paths[i]) == key) return std::int32_t(i);
    }
    return -1;
  };
  if (wiring.b_is_video) {
    const std::string key = NormalizePath(wiring.b_path);
    r.shares_row = row_with_key(key);
    // A video on B may match track A's clip and no playlist row; shares is then true while
    // shares_row stays -1, and the items are left untouched.
    r.shares = r.shares_row >= 0 || (!key.empty() && key == NormalizePath(wiring.a_key));
  } else {
    r.shares_row = row_with_key(cache.shared_from(wiring.b_key));
    r.shares = r.shares_row >= 0;
    r.own_bytes = cache.bytes_of_clip(wiring.b_key);
  }
  if (r.shares_row < 0) return r;
  const std::size_t row = std::size_t(r.shares_row);
  if (wiring.b_is_video || r.own_bytes == 0) {
    const float row_scale = row < wiring.row_scales.size() ? wiring.row_scales[row] : 0.0f;
    // The row's frames replace B's only if they are at least as fine, with a small margin for
    // float rounding. A row without a known scale counts as 0.
    if (wiring.b_scale <= row_scale + 0.0001f) {
      // The row's frames serve track B.
      items[std::size_t(b_index)].frames = 0;
      items[std::size_t(b_index)].seconds = 0.0;
      r.b_zeroed = true;
    }
  }
  if (wiring.b_screen_tier > 0.0f && row < screen_scales.size()) {
    // A row fixed to a tier and off screen keeps its tier. Otherwise proxy_idx takes the concrete
    // tier for EstimateRamFit to use, while effective_idx is marked smart so that the row is not
    // offered for lowering.
    if (screen_scales[row] > 0.0f || items[row].proxy_idx == kSmartProxyIdx) {
      screen_scales[row] = std::max(screen_scales[row], wiring.b_screen_tier);
      items[row].proxy_idx = NearestTierIndex(screen_scales[row]);
      if (row < effective_idx.size()) effective_idx[row] = kSmartProxyIdx;
      r.promoted_row = r.shares_row;
    }
  }
  return r;
}
