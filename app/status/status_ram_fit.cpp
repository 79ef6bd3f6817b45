/*
 * Reports the preload plan and the RAM fit from published globals. Each report has two forms: one
 * that works on values passed in, and one that reads the globals under their mutex and hands them
 * to the first. The fit's rows are parallel vectors indexed alike, and both the playlist list and
 * track B's entry are written by the same row helper, so their members match.
 */
#include "app/status/status_ram_fit.h"

#include <cmath>
#include <mutex>

#include "media/memory_ledger.h"
#include "playlist/ram_fit_residency.h"

using nlohmann::json;

int NearestProxyTier(double scale) {
  static const double kScales[] = {1.0, 0.5, 0.25, 0.125};
  int best = 0;
  for (int i = 1; i < 4; ++i) {
    if (std::fabs(kScales[i] - scale) < std::fabs(kScales[best] - scale)) best = i;
  }
  return best;
}

json PreloadWindowStatusJson(const MemoryBudget::PreloadPlan& plan, bool precache_whole_playlist) {
  json entries = json::array();
  for (const MemoryBudget::WindowEntry& e : plan.entries)
    entries.push_back({{"item", e.item}, {"frames", e.frames}, {"why", e.why}});
  return json{{"paused", plan.paused}, {"precache_whole_playlist", precache_whole_playlist}, {"entries", entries}};
}

// The builder reads the plan by reference, so the lock is held until the JSON is complete.
json PreloadWindowStatus() {
  std::lock_guard<std::mutex> lock(g_preload_window_mut);
  return PreloadWindowStatusJson(g_preload_window, g_precache_whole_playlist);
}

namespace {

const char* FitStatusWord(std::int32_t status) {
  switch (status) {
    case kRamFitFits:
      return "fits";
    case kRamFitNeedsFixedItems:
      return "needs_fixed_items";
    case kRamFitUnmeasured:
      return "unmeasured";
    default:
      return "does_not_fit";
  }
}

// The fit's vectors may be shorter than its path list; a missing entry gives the fallback instead
// of an out-of-range read.
template <class T>
T At(const std::vector<T>& v, std::size_t i, T fallback) {
  return i < v.size() ? v[i] : fallback;
}

// The members of fit row i.
void RowMembers(json& out, const RamFitSnapshot& fit, std::size_t i) {
  const std::int32_t effective = At(fit.effective_proxy_idx, i, std::int32_t(0));
  const float scale = At(fit.row_scales, i, 1.0f);
  out["path"] = At(fit.paths, i, std::string());
  out["proxy_idx"] = i < fit.row_proxy_idx.size() ? fit.row_proxy_idx[i] : effective;
  out["proxy_idx_effective"] = effective;
  out["effective_proxy_idx"] = NearestProxyTier(scale);
  out["effective_proxy_scale"] = static_cast<double>(scale);
  out["estimated_bytes"] = static_cast<double>(At(fit.row_bytes, i, std::uint64_t(0)));
  out["streamed"] = i < fit.row_streamed.size() && fit.row_streamed[i];
  out["measured"] = i < fit.row_measured.size() && fit.row_measured[i];
}

}  // namespace

void RamFitStatusInto(json& reply, const MemoryBudget::RamFitBannerText& banner, bool banner_shown,
                      const RamFitSnapshot& fit, std::int32_t track_b_resident) {
  json r = json::object();
  r["banner"] = {{"show", banner.show},       {"shown", banner_shown},  {"offer", banner.offer},
                 {"short", banner.short_},    {"line", banner.line},    {"question", banner.question}};
  r["ceiling_px"] = fit.ceiling_px;
  r["common_tier"] = NearestProxyTier(fit.common_scale);
  r["common_scale"] = static_cast<double>(fit.common_scale);
  r["fits"] = fit.status == kRamFitFits;
  r["status"] = FitStatusWord(fit.status);
  r["unmeasured_count"] = fit.unmeasured_count;
  // -1 means that no fixed tier is suggested; tier 0 is a real suggestion.
  r["suggested_fixed_tier"] = fit.suggested_fixed_scale > 0.0f ? NearestProxyTier(fit.suggested_fixed_scale) : -1;
  r["estimated_bytes"] = static_cast<double>(fit.estimated_bytes);
  r["budget_bytes"] = static_cast<double>(fit.budget_bytes);
  r["streamed_video_seconds"] = kRamFitStreamedSeconds;

  const std::size_t rows = fit.paths.size();
  // Paths past fit.count are not listed as playlist rows, yet track B may sit there. With 4 paths,
  // a count of 3 and track B at index 3, three rows are listed and track B is described from the
  // fourth path.
  const std::size_t listed = std::min<std::size_t>(fit.count, rows);
  json b = json::object();
  b["present"] = fit.track_b_index >= 0;
  // present follows the index alone. If the index lies past the paths, the block holds nothing but
  // present, so readers must not count on the other members.
  if (fit.track_b_index >= 0 && static_cast<std::size_t>(fit.track_b_index) < rows) {
    const std::size_t i = static_cast<std::size_t>(fit.track_b_index);
    RowMembers(b, fit, i);
    bool in_playlist = false;
    // Compared by path, so a track B held outside the listed rows still counts as in the playlist
    // when one of them has the same file.
    for (std::size_t k = 0; k < listed; ++k) in_playlist = in_playlist || fit.paths[k] == fit.paths[i];
    b["in_playlist"] = in_playlist;
    b["resident"] = track_b_resident;
    b["shares_row"] = fit.shares_row;
    b["shares"] = fit.shares;
    b["own_bytes"] = static_cast<double>(fit.own_bytes);
  }
  r["track_b"] = b;

  json playlist = json::array();
  for (std::size_t i = 0; i < listed; ++i) {
    json row = {{"index", i}};
    RowMembers(row, fit, i);
    playlist.push_back(std::move(row));
  }
  reply["ram_fit"] = std::move(r);
  reply["playlist"] = std::move(playlist);
}

// The mutex covers only the copy; the JSON is built from the local snapshot after it is released.
// The track B value is loaded separately, outside that lock.
void RamFitStatusInto(json& reply) {
  const MemoryBudget::RamFitBannerText banner = RamFitBannerNow();
  const bool shown = RamFitBannerShown(banner);
  RamFitSnapshot fit;
  {
    // One fit: the summary and the rows come from the same publication.
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    fit = g_ram_fit;
  }
  RamFitStatusInto(reply, banner, shown, fit, g_ram_fit_track_b_resident.load());
}
