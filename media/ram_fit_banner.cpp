/*
 * Turns the fit's numbers into what the user reads: byte and tier labels, the banner's sentences,
 * and the RAM facts of one playlist row. RamFitBannerFor works from its arguments alone, while
 * RamFitRowFor reads the shared fit snapshot and the resident-frame map, each under its own mutex.
 * Nothing here changes the fit or the map.
 */
#include "media/ram_fit_banner.h"

#include <algorithm>
#include <cstdio>

#include "media/clip_scale.h"
#include "media/ram_fit.h"

std::mutex g_ram_fit_resident_mut;
std::map<std::string, int> g_ram_fit_resident;
std::atomic<std::int32_t> g_ram_fit_track_b_resident{0};

namespace {

constexpr double kGiB = 1073741824.0;

template <class... A>
std::string Format(const char* fmt, A... a) {
  char buf[256];
  // Text beyond 255 characters is cut off but still terminated; the calls here pass only numbers.
  std::snprintf(buf, sizeof buf, fmt, a...);
  return buf;
}

}  // namespace

std::string RamFitTierLabel(std::int32_t index) {
  static const char* const kLabels[] = {"1/1", "1/2", "1/4", "1/8"};
  return index >= 0 && index < 4 ? kLabels[index] : "?";
}

std::string RamFitBytesLabel(std::uint64_t bytes) {
  // The unit is chosen before rounding, so one byte under 2^30 reads "1024 MB", while
  // 1,610,612,736 bytes read "1.50 GB".
  if (double(bytes) < kGiB) return Format("%.0f MB", double(bytes) / 1048576.0);
  return Format("%.2f GB", double(bytes) / kGiB);
}

std::string RamFitBytesLabelShort(std::uint64_t bytes) {
  if (double(bytes) < kGiB) return Format("%.0f MB", double(bytes) / 1048576.0);
  return Format("%.1f GB", double(bytes) / kGiB);
}

namespace MemoryBudget {

RamFitBannerText RamFitBannerFor(const FixedItemsOffer& offer, std::int32_t words, std::int32_t tier_index,
                                 std::uint64_t free_bytes, std::int32_t limit_gb) {
  RamFitBannerText b;
  b.short_ = words == kWordsNotEnoughRam;
  b.offer = offer.tier_index >= 0 && offer.items > 0;
  if (!b.offer && !b.short_) return b;
  b.show = true;
  const std::string tier = RamFitTierLabel(tier_index);
  std::string hint;
  if (free_bytes != 0) {
    hint = limit_gb <= 0 ? Format("%.1f GB free: close other applications to free RAM.", double(free_bytes) / kGiB)
                         : Format("%.1f GB free: close other applications, or raise the RAM Limit (%d GB).",
                                  double(free_bytes) / kGiB, int(limit_gb));
  } else {
    hint = limit_gb <= 0 ? std::string("Close other applications to free RAM.")
                         : "Close other applications, or raise the RAM Limit (" + std::to_string(limit_gb) + " GB).";
  }
  if (b.short_) {
    b.line = "Not enough RAM to hold the clip on screen whole: it stays at " + tier +
             ", fewer frames ahead, the rest read from disk.";
    // Without an offer there is nothing to ask, so the hint takes the question's place; with one,
    // the hint moves into the line and the question proposes the tier.
    if (!b.offer) {
      b.question = hint;
      return b;
    }
    b.line += " " + hint;
  } else {
    b.line = "The playlist does not fit RAM.";
    if (words == kWordsFits) b.line += " The clip on screen fits at " + tier + ".";
    if (words == kWordsStreams) b.line += " The clip on screen streams (a long film) at " + tier + ".";
  }
  const std::string items = offer.items == 1 ? std::string("item") : std::to_string(offer.items) + " items";
  b.question = "Set the " + items + " you fixed to " + RamFitTierLabel(offer.tier_index) + "?";
  return b;
}

}  // namespace MemoryBudget

// The two locks are taken one after the other, never nested, so no lock order arises, but the tier
// and the resident count may come from different moments. The path is compared exactly as given,
// the first of duplicate rows wins, and resident is filled in even when the snapshot has no such
// row.
RamFitRow RamFitRowFor(const std::string& row_path) {
  RamFitRow r;
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    const RamFitSnapshot& s = g_ram_fit;
    const std::size_t rows = std::min<std::size_t>(s.count, s.paths.size());
    for (std::size_t j = 0; j < rows; ++j) {
      if (s.paths[j] != row_path) continue;
      r.found = true;
      r.smart = j < s.effective_proxy_idx.size() && s.effective_proxy_idx[j] == kSmartProxyIdx;
      r.streamed = j < s.row_streamed.size() && s.row_streamed[j];
      r.measured = j < s.row_measured.size() && s.row_measured[j];
      r.tier = j < s.row_scales.size() ? NearestTierIndex(s.row_scales[j]) : 0;
      r.bytes = j < s.row_bytes.size() ? s.row_bytes[j] : 0;
      break;
    }
  }
  std::lock_guard<std::mutex> lock(g_ram_fit_resident_mut);
  auto it = g_ram_fit_resident.find(row_path);
  r.resident = it == g_ram_fit_resident.end() ? 0 : it->second;
  return r;
}
