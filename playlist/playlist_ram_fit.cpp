/*
 * Weighs the memory the playlist's clips need against a budget and publishes the result as
 * g_ram_fit. ApplyPlaylistRamFit settles the cap, copies the facts of the rows and of track B into
 * parallel arrays, and folds them into a signature; when that is unchanged and nobody set
 * g_ram_fit_dirty, it stops there. Otherwise it estimates, writes the fitted scales of the smart
 * clips into g_clip_scale_cache and replaces the snapshot. ApplyRamFitSuggestionToFixedItems
 * changes the rows' own tiers and sets the dirty flag, so the next pass estimates again.
 */
#include "playlist/playlist_ram_fit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/log.h"
#include "app/core/text.h"
#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "media/memory_ceiling.h"
#include "media/memory_ledger.h"
#include "media/movie_thread_a.h"
#include "media/movie_thread_b.h"
#include "media/old_tier_frames.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/sequence_store.h"
#include "media/video_read_retry.h"
#include "playlist/playlist_manager.h"
#include "playlist/tier_loop_hooks.h"

namespace {

// What the fit keeps from one frame to the next.
struct FitMemory {
  std::string last_key;
  std::int32_t last_playhead = -1;
  bool last_reverse = false;
  std::uint64_t last_signature = 0;
  bool have_signature = false;
  // Normalized paths of the clips on screen at the last full pass; step 12 uses them to tell which
  // clips have just left the screen.
  std::set<std::string> keys_on_screen;
  // Starts far in the past so that the first 250 ms check in step 2 passes, also with a test clock
  // that begins at 0.
  std::int64_t held_read_ms = -1000000;
};
FitMemory& Memory() {
  static FitMemory m;
  return m;
}

std::int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
std::int64_t (*g_fit_clock)() = &SteadyMs;

// Stands for "no cap", both in the system cap and in g_ram_fit_cap; it is never logged as a size.
constexpr std::uint64_t kUnlimited = ~0ull;

std::string Gb(std::uint64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", double(bytes) / 1e9);
  return buf;
}

// The fold depends on order, so swapped rows give another signature: folding 1 then 2 gives
// 1000005, 2 then 1 gives 2000007. Overflow wraps, which is well defined for unsigned values.
struct Signature {
  std::uint64_t s = 0;
  void Fold(std::uint64_t v) { s = s * 1000003ull + v; }
};

std::uint64_t KeyHash(const std::string& key) { return std::uint64_t(std::hash<std::string>{}(key)); }

std::uint64_t ItemFold(const RamFitItem& it) {
  return std::uint64_t(31 * std::int64_t(it.frames) + 8191 * std::int64_t(it.proxy_idx) +
                       7 * std::int64_t(it.width) + std::int64_t(it.height));
}

// Width and height stay as they were when the clip has no measurement yet, which is how the caller
// knows to request one. `alpha` may be null, as for track B, whose alpha comes from the playback
// state instead.
void Measured(const std::string& key, RamFitItem& item, bool* alpha) {
  std::lock_guard<std::mutex> lock(g_source_res_mut);
  auto res = g_source_res_cache.find(key);
  if (res != g_source_res_cache.end()) {
    item.width = res->second.first;
    item.height = res->second.second;
  }
  if (alpha) {
    auto a = g_source_alpha_cache.find(key);
    *alpha = a != g_source_alpha_cache.end() && a->second;
  }
}

struct TrackBFacts {
  std::string path;
  bool is_video = false;
  std::int32_t frames = 0;
  bool alpha = false;
};

// A video path wins over an image sequence, which is known by its first frame. An empty path in
// the result means there is no track B. Frame counts are cut to the 32-bit range that RamFitItem
// is filled with.
TrackBFacts ReadTrackB() {
  TrackBFacts b;
  if (g_is_video_b.load()) {
    std::lock_guard<std::mutex> lock(g_video_path_mut);
    b.path = g_video_path_b;
  }
  if (!b.path.empty()) {
    b.is_video = true;
    b.frames = std::int32_t(std::clamp<std::int64_t>(g_video_total_frames_b.load(), 0, 0x7fffffff));
    b.alpha = g_current_media_has_alpha_b.load();
  } else {
    SequenceLogic::SharedFrames list = g_sequence_store_b.Get();
    if (list && !list->empty()) {
      b.path = list->front();
      b.frames = std::int32_t(std::min<std::size_t>(list->size(), 0x7fffffff));
    }
  }
  return b;
}

}  // namespace

namespace RamFitDetail {
void ResetForTests() {
  Memory() = FitMemory{};
  g_ram_fit_cap = kUnlimited;
  g_ram_fit_banner_dismissed = false;
  g_on_screen_screen_tier = 0.0f;
  std::lock_guard<std::mutex> lock(g_ram_fit_mut);
  g_ram_fit = RamFitSnapshot{};
}
void SetClockForTests(std::int64_t (*now_ms)()) { g_fit_clock = now_ms ? now_ms : &SteadyMs; }
}  // namespace RamFitDetail

// Steps 1 to 5 run on each call because they feed the signature; what follows step 6 runs only
// after a change. A new input that affects the estimate has to be folded into the signature, or a
// change of it alone goes unnoticed.
void ApplyPlaylistRamFit(PlaylistManager& playlist, RAMCache& cache, const std::string& track_a_key,
                         const std::string& track_b_key) {
  FitMemory& mem = Memory();
  const bool playing = g_is_playing_state.load();
  const bool reverse = g_is_playing_reverse.load();
  const std::int32_t playhead = g_current_playhead_atomic.load();
  const bool ab_mode = SequenceLogic::CurrentTrackPlace().ab_mode;

  // 1. Clip and playhead.
  const std::string on_screen = NormalizePath(track_a_key);
  const bool changed = on_screen != mem.last_key;
  bool jumped = false;
  // A jump is a change of direction or a move of more than one frame against it. Playing forward,
  // 240 to 0 at a loop is a jump; 240 to 239 and a skip ahead to 300 are not.
  if (playing && mem.last_playhead >= 0) {
    jumped = reverse != mem.last_reverse || (!reverse && playhead < mem.last_playhead - 1) ||
             (reverse && playhead > mem.last_playhead + 1);
  }
  mem.last_key = on_screen;
  mem.last_playhead = playhead;
  mem.last_reverse = reverse;
  if (!on_screen.empty() && changed) RefreshSystemCap(true);

  // 2. The fit cap follows the system cap at a clip change, paused or after a jump.
  const std::uint64_t sys = cache.system_cap();
  // During steady play a cap already taken stays put. Paused or after a jump it moves once the
  // system cap is more than 10% away: with a cap of 10 GB, 9.5 is ignored while 8.9 or 11.1 is
  // taken.
  const bool paused_or_jumped = !playing || jumped;
  if (changed) {
    if (g_ram_fit_cap.load() != sys) {
      g_ram_fit_cap = sys;
      if (sys != kUnlimited) LogMsg("[RamFit] system cap taken: " + Gb(sys) + " GB" + " (clip opened)");
    }
  } else {
    if (sys != kUnlimited) {
      const std::uint64_t cap = g_ram_fit_cap.load();
      if (cap == kUnlimited) {
        g_ram_fit_cap = sys;
        LogMsg("[RamFit] system cap taken: " + Gb(sys) + " GB" + " (clip opened)");
      } else if (paused_or_jumped && (double(sys) < 0.9 * double(cap) || double(sys) > 1.1 * double(cap))) {
        g_ram_fit_cap = sys;
        LogMsg("[RamFit] system cap taken: " + Gb(sys) + " GB" + (playing ? " (loop)" : " (paused)"));
      }
    }
    const std::int64_t now_ms = g_fit_clock();
    if (!on_screen.empty() && paused_or_jumped && now_ms - mem.held_read_ms >= 250 && g_ram_fit_cap.load() < sys) {
      mem.held_read_ms = now_ms;
      // Covers the gap the 10% band leaves, and only ever raises the cap: with a cap of 10 GB, a
      // system cap of 10.8 and 10.5 held for the clip, the cap becomes 10.5. The 250 ms pause
      // limits how often the cache is asked.
      const std::uint64_t held = std::min(cache.bytes_of_clip(track_a_key), sys);
      if (held > g_ram_fit_cap.load()) {
        g_ram_fit_cap = held;
        LogMsg("[RamFit] system cap counted: " + Gb(held) + " GB (what the cache holds for the clip on screen)");
      }
    }
  }

  // 3.
  const std::uint64_t budget0 = RamFitBudgetBytes();

  // 4. Rows.
  std::vector<RamFitItem> items;
  // These arrays share one index with `items`: the rows first, then track B, if any, at
  // `row_count`. An entry of `screen` above 0 marks a smart clip on screen and holds its scale.
  // `row_is_video` covers the rows alone.
  std::vector<std::string> paths;
  std::vector<float> screen;
  std::vector<std::int32_t> effective;
  std::vector<std::int32_t> row_idx;
  // Filled under the playlist lock and worked off after it is released.
  std::vector<std::pair<std::string, bool>> to_measure;
  std::vector<bool> row_is_video;
  Signature sig;
  std::int32_t on_screen_row = -1;
  std::int32_t words = MemoryBudget::kWordsNone;
  std::int32_t on_screen_tier = 0;
  const bool essential = g_essential_decides_decoding.load();
  {
    // Measured takes g_source_res_mut inside this lock, so code that holds that mutex must not
    // wait for the playlist lock.
    std::lock_guard<std::recursive_mutex> lock(playlist.lock);
    const std::vector<PlaylistItem>& rows = playlist.rows_unlocked();
    items.reserve(rows.size() + 1);
    paths.reserve(rows.size() + 1);
    for (const PlaylistItem& row : rows) {
      const std::string key = NormalizePath(row.path);
      RamFitItem it;
      it.frames = row.duration_frames;
      it.is_video = row.is_video;
      it.seconds = double(it.frames) / RateOfRateChoice(row.target_fps_idx, row.custom_fps);
      it.proxy_idx = essential ? kSmartProxyIdx : row.effective_proxy_idx;
      bool alpha = false;
      Measured(key, it, &alpha);
      if (it.is_video) {
        // The playing clip's own flag can add alpha that the cache has no record of, which raises
        // the clip from 3 to 4 bytes per pixel.
        if (!key.empty() && key == on_screen && g_current_media_has_alpha.load()) alpha = true;
        it.bytes_per_pixel = alpha ? 4 : 3;
      } else {
        it.bytes_per_pixel = CacheBytesPerPixel(false, row.path, false);
      }
      if ((it.width <= 0 || it.height <= 0) && !row.path.empty()) to_measure.emplace_back(row.path, row.is_video);
      float s = 0.0f;
      if (it.proxy_idx == kSmartProxyIdx && !key.empty() && key == on_screen && it.width > 0) {
        s = MemoryBudget::SmartScreenTier(OnScreenTierInput(key, it.width, it.height));
        on_screen_tier = NearestTierIndex(s);
        // The smart index gives way to a concrete tier so the item can be sized; `effective` below
        // still records the clip as smart. The words chosen next weigh this row alone, and step 10
        // replaces them in compare mode.
        it.proxy_idx = on_screen_tier;
        if (RamFitItemStreamed(it)) {
          words = MemoryBudget::kWordsStreams;
        } else if (it.height > 0 && it.frames > 0 && RamFitBytesAt(it, s) > budget0) {
          words = MemoryBudget::kWordsNotEnoughRam;
        } else {
          words = MemoryBudget::kWordsFits;
        }
        on_screen_row = std::int32_t(items.size());
        // The scale counts in thousandths, so 0.5 folds as 517 and a smaller drift does not by
        // itself start a new pass.
        sig.Fold(17 + std::uint64_t(std::int64_t(1000.0f * s)));
        sig.Fold(7 * std::uint64_t(words) + 3);
      }
      sig.Fold(KeyHash(key));
      sig.Fold(ItemFold(it));
      // The row's own index is folded too, because `it.proxy_idx` may have been replaced above
      // while the snapshot publishes the original.
      sig.Fold(std::uint64_t(std::int64_t(row.effective_proxy_idx)));
      sig.Fold(std::uint64_t(std::int64_t(it.bytes_per_pixel)));
      items.push_back(it);
      paths.push_back(row.path);
      screen.push_back(s);
      effective.push_back(s > 0.0f ? kSmartProxyIdx : it.proxy_idx);
      row_idx.push_back(row.effective_proxy_idx);
      row_is_video.push_back(row.is_video);
    }
  }
  for (const auto& [path, video] : to_measure) KickClipMeasurement(path, video);
  const std::size_t row_count = items.size();

  // 5. Track B.
  std::int32_t b_index = -1;
  float bt = 0.0f;
  TrackBFitShare share;
  std::string share_key;
  const TrackBFacts b = ReadTrackB();
  if (!b.path.empty()) {
    const std::string key = NormalizePath(b.path);
    RamFitItem it;
    it.frames = b.frames;
    it.is_video = b.is_video;
    it.bytes_per_pixel = b.is_video ? (b.alpha ? 4 : 3) : CacheBytesPerPixel(false, b.path, false);
    it.seconds = double(it.frames) / RateOfRateChoice(TierLoop::RateChoice(), TierLoop::CustomRate());
    const std::int32_t b_proxy = ProxyIdxForClip(b.path);
    it.proxy_idx = b_proxy;
    Measured(key, it, nullptr);
    if (it.width <= 0 || it.height <= 0) KickClipMeasurement(b.path, b.is_video);
    // Track B counts as a smart clip on screen only in compare mode; otherwise `bt` stays 0 and
    // its scale is left to the estimate.
    if (b_proxy == kSmartProxyIdx && ab_mode && it.width > 0) {
      bt = MemoryBudget::SmartScreenTier(OnScreenTierInput(key, it.width, it.height));
      it.proxy_idx = NearestTierIndex(bt);
    }
    // In compare both clips decode at the larger scale.
    if (ab_mode && on_screen_row >= 0) {
      // With the row at 0.25 and track B at 0.5 the row goes to 0.5; a fixed track B counts with
      // the scale of its tier. `on_screen_row` is set only for a smart row, so a fixed one is not
      // raised.
      float& s = screen[std::size_t(on_screen_row)];
      s = b_proxy == kSmartProxyIdx ? std::max(bt, s) : std::max(TierScaleForIndex(b_proxy), s);
      items[std::size_t(on_screen_row)].proxy_idx = NearestTierIndex(s);
      on_screen_tier = NearestTierIndex(s);
    }
    b_index = std::int32_t(items.size());
    items.push_back(it);
    paths.push_back(b.path);
    screen.push_back(bt);
    effective.push_back(bt > 0.0f ? kSmartProxyIdx : it.proxy_idx);
    row_idx.push_back(SavedProxyIdxForClip(b.path));
    sig.Fold(KeyHash(key));
    sig.Fold(ItemFold(it));
    sig.Fold(std::uint64_t(std::int64_t(it.bytes_per_pixel)));
    if (bt > 0.0f) sig.Fold(29 + std::uint64_t(std::int64_t(1000.0f * bt)));

    TrackBFitWiring wiring;
    wiring.b_is_video = b.is_video;
    wiring.b_path = b.path;
    wiring.b_key = track_b_key;
    wiring.a_key = track_a_key;
    wiring.b_scale = ab_mode ? g_proxy_scale.load() : ResolveClipScale(b.path, b.is_video, false);
    wiring.b_screen_tier = bt;
    wiring.row_scales.reserve(row_count);
    for (std::size_t i = 0; i < row_count; ++i)
      wiring.row_scales.push_back(ResolveClipScale(paths[i], row_is_video[i], false));
    share = ApplyTrackBShareToFit(cache, items, screen, effective, paths, row_count, b_index, wiring);
    // The row that shares with track B is treated like a clip on screen in step 12.
    if (share.shares_row >= 0) share_key = NormalizePath(paths[std::size_t(share.shares_row)]);
    sig.Fold(4 * std::uint64_t(std::int64_t(share.shares_row) + 2) + 2 * std::uint64_t(share.b_zeroed) +
             std::uint64_t(share.shares));
  }

  // 6. Change check.
  std::uint64_t budget = RamFitBudgetBytes();
  sig.Fold(budget);
  const std::int32_t sw = g_screen_width.load(), sh = g_screen_height.load();
  sig.Fold(65537ull * std::uint64_t(std::int64_t(sw)) + std::uint64_t(std::int64_t(sh)));
  // Read and cleared in one step, so a request made during this pass stays set for the next call.
  const bool dirty = g_ram_fit_dirty.exchange(false);
  if (!dirty && mem.have_signature && sig.s == mem.last_signature) return;
  mem.last_signature = sig.s;
  mem.have_signature = true;
  std::int32_t prev_status;
  float prev_suggested;
  std::int32_t prev_words;
  {
    // Step 14 compares against these values, so they are read before step 13 replaces the
    // snapshot.
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    prev_status = g_ram_fit.status;
    prev_suggested = g_ram_fit.suggested_fixed_scale;
    prev_words = g_ram_fit.on_screen_words;
  }

  // 7. Room from the pipette's reader.
  RamFitEstimate est = EstimateRamFit(items, screen, effective, row_count, budget, sw, sh);
  const std::uint64_t reader = g_original_reader_decoder_bytes.load();
  if (est.total > budget && reader > 0) {
    // A reader holding 1 GB adds 0.85 GB to the budget, and the estimate is made again with it.
    // The raise lasts for this pass only and is not part of the signature, which was taken above.
    budget += std::uint64_t(0.85 * double(reader));
    ReleaseOriginalReaderDecoder("the playlist fit needs room");
  }

  // 8, 9, 11. Estimate, status and proposal against the budget.
  est = EstimateRamFit(items, screen, effective, row_count, budget, sw, sh);

  // 10. On-screen words in compare mode.
  if (ab_mode && on_screen_row >= 0 && b_index >= 0 && bt > 0.0f && screen[std::size_t(on_screen_row)] > 0.0f) {
    // Both clips are needed at once, so their sum is weighed: 6 GB and 5 GB do not fit a budget of
    // 10 GB, though each alone would.
    const std::size_t r = std::size_t(on_screen_row);
    if (est.streamed[r]) {
      words = MemoryBudget::kWordsStreams;
    } else if (est.bytes[std::size_t(b_index)] + est.bytes[r] > budget) {
      words = MemoryBudget::kWordsNotEnoughRam;
    } else {
      words = MemoryBudget::kWordsFits;
    }
  }

  // 12. Fitted scales of the smart clips.
  std::unordered_map<std::string, float> targets;
  std::set<std::string> fixed_keys;
  std::set<std::string> screen_targets;
  float screen_tier = 0.0f;  // none while no smart clip is on screen
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::string key = NormalizePath(paths[i]);
    if (screen[i] > 0.0f) {
      targets[key] = screen[i];
      screen_targets.insert(key);
      screen_tier = screen[i];
    } else if (effective[i] == kSmartProxyIdx) {
      // The scale on screen wins for a clip listed in several rows: an earlier estimate is
      // overwritten above, and a later row is kept from overwriting it here.
      if (!screen_targets.count(key)) targets[key] = est.scales[i];
    } else {
      fixed_keys.insert(key);
    }
  }
  g_on_screen_screen_tier = screen_tier;
  std::vector<std::pair<std::string, float>> changed_clips;
  {
    std::lock_guard<std::mutex> lock(g_clip_scale_mut);
    for (const auto& [key, memo_tier] : g_clip_screen_scale) {
      // One fixed row is enough to leave the clip's cached scale alone, even if another row of the
      // same clip is smart.
      if (fixed_keys.count(key)) continue;
      auto t = targets.find(key);
      // Clips with a remembered screen scale but no target, such as those no longer in the
      // playlist, go to that remembered scale.
      const float target = t != targets.end() ? t->second : memo_tier;
      auto fitted = g_clip_scale_cache.find(key);
      if (fitted == g_clip_scale_cache.end()) {
        // A first entry has no earlier scale to move away from, so it is not listed in
        // `changed_clips`.
        g_clip_scale_cache[key] = target;
      } else if (std::fabs(fitted->second - target) > 0.001f) {
        fitted->second = target;
        changed_clips.emplace_back(key, target);
      }
    }
  }
  const std::string key_a = NormalizePath(track_a_key), key_b = NormalizePath(track_b_key);
  // Runs after g_clip_scale_mut is released. Of the clips whose scale changed, those that were on
  // screen at the last pass and are not now keep their old frames until new ones arrive. The set
  // of keys is rebuilt only afterwards, since this loop needs the previous one.
  for (const auto& [key, target] : changed_clips) {
    if (key == key_a || key == key_b || key == share_key) continue;
    if (mem.keys_on_screen.count(key)) KeepOldTierUntilReplaced(cache, key, target, 0, 0, false);
  }
  mem.keys_on_screen.clear();
  for (const std::string& k : {key_a, key_b, share_key})
    if (!k.empty()) mem.keys_on_screen.insert(k);

  // 13. Publish.
  RamFitSnapshot snap;
  snap.row_scales = est.scales;
  snap.row_bytes = est.bytes;
  snap.row_streamed = est.streamed;
  snap.row_measured = est.measured;
  snap.estimated_bytes = est.total;
  snap.budget_bytes = budget;
  snap.status = est.status;
  snap.suggested_fixed_scale = est.suggested_scale;
  snap.unmeasured_count = est.unmeasured;
  snap.paths = paths;
  snap.effective_proxy_idx = effective;
  snap.row_proxy_idx = row_idx;
  // Counts the rows without track B, although the arrays above include it; readers find it through
  // `track_b_index`.
  snap.count = row_count;
  snap.track_b_index = b_index;
  snap.shares_row = share.shares_row;
  snap.shares = share.shares;
  snap.own_bytes = share.own_bytes;
  snap.fixed_offer_tier = est.offer_tier;
  snap.fixed_offer_items = est.offer_items;
  snap.on_screen_words = words;
  snap.on_screen_tier = on_screen_tier;
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit = std::move(snap);
  }

  // 14. Report.
  if (est.status != prev_status) {
    // A dismissed banner returns when the status, the suggested scale or the on-screen words
    // change. The log line is written for a change of status alone.
    g_ram_fit_banner_dismissed = false;
    const char* word = est.status == kRamFitFits         ? "fits"
                       : est.status == kRamFitUnmeasured ? "not all measured"
                                                          : "does not fit";
    LogMsg(std::string("[RamFit] ") + word + ": " + Gb(est.total) + " GB estimated of " + Gb(budget) +
           " GB budget, " + std::to_string(items.size()) +
           " items; the tiers stay at the screen's, the rest is read from the disk");
  } else if (std::fabs(est.suggested_scale - prev_suggested) > 0.001f || words != prev_words) {
    g_ram_fit_banner_dismissed = false;
  }
}

void ApplyRamFitSuggestionToFixedItems(PlaylistManager& playlist, float scale) {
  // Written this way round so that NaN is turned away along with zero and negative scales.
  if (!(scale > 0.0f)) return;
  const std::int32_t g = NearestTierIndex(scale);
  std::vector<std::string> others;
  {
    std::lock_guard<std::recursive_mutex> lock(playlist.lock);
    const std::int32_t current = g_current_playlist_idx.load();
    for (std::size_t i = 0; i < playlist.size(); ++i) {
      PlaylistItem& row = playlist[i];
      // Only indexes from 0 to 3 that lie below the target move: with a target of 2, rows at 0 and
      // 1 become 2, while rows at 2 or 3 stay.
      if (row.effective_proxy_idx < 0 || row.effective_proxy_idx > 3 || row.effective_proxy_idx >= g) continue;
      row.effective_proxy_idx = g;
      if (!row.path.empty()) SetClipProxyIdx(row.path, g);
      // The row on screen takes effect through the globals at once; the others are collected and
      // handled after the playlist lock is released.
      if (std::int32_t(i) == current) {
        g_proxy_idx = g;
        g_proxy_scale = scale;
      } else {
        others.push_back(row.path);
      }
    }
  }
  // The other rows keep their frames of the old tier until the new ones come.
  if (RAMCache* cache = g_ram_cache_ptr.load()) {
    for (const std::string& path : others) KeepOldTierUntilReplaced(*cache, path, scale, 0, 0, false);
  }
  g_ram_fit_banner_dismissed = true;
  // Makes the next ApplyPlaylistRamFit run in full even if its signature comes out the same.
  g_ram_fit_dirty = true;
}

void TogglePrecacheWholePlaylist() {
  g_precache_whole_playlist = !g_precache_whole_playlist;
  g_precache_ceiling_said = false;
  // Read after the flip, so the notice and the log line both tell the new state.
  const bool on = g_precache_whole_playlist;
  TierLoop::Notify(on ? "Precaching the whole playlist, within the memory ceiling"
                      : "Precache of the whole playlist stopped: the clips around the one on screen only",
                   56);
  LogMsg(std::string("[Memory] precache whole playlist ") + (on ? "on" : "off"));
}
