/*
 * Builds the inspector's words, numbers and bar fractions from plain state structs, keeping
 * nothing between calls. Index lookups return fixed strings and fall back to an empty one outside
 * their range, while health, decode rows, meters and notices turn raw readings into a verdict plus
 * the text that goes with it. The RAM meter and the per-track detail share one split of the cache
 * between the two tracks, so their figures agree. Several functions return an empty string to mean
 * that there is nothing to say, and the view relies on that.
 */
#include "app/inspector/cache_inspector_texts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/core/timecode.h"

namespace {

// Sizes are divided by binary units although the texts print GB and MB: 1,610,612,736 bytes reads
// as 1.5 GB.
constexpr double kGiB = 1073741824.0;
constexpr double kMiB = 1048576.0;

// The format must consume exactly one double. Output longer than 31 characters is cut by snprintf,
// not written past the buffer.
std::string Fmt(const char* fmt, double v) {
  char b[32];
  std::snprintf(b, sizeof b, fmt, v);
  return b;
}

double Gib(std::uint64_t bytes) { return static_cast<double>(bytes) / kGiB; }

// Track A's and track B's shares of the RAM cache.
void SplitAB(const CiMemoryState& m, std::uint64_t& a, std::uint64_t& b) {
  // Track B's share is capped at the cache size so that the subtraction below cannot wrap around:
  // a 3 GB cache with 5 GB reported for B gives B 3 GB and A 0. Outside an A/B comparison the
  // whole cache counts as A's.
  b = m.ab_mode ? std::min(m.cache_bytes, m.track_b_bytes) : 0;
  a = m.cache_bytes - b;
}

}  // namespace

// The strings stand in the order of CiElement and are picked by position, so a new element needs
// its key at the same place here. An index outside the enum gives an empty string, not null.
const char* CiElementKey(std::int32_t e) {
  static const char* k[] = {"clip_title",        "health",          "decode_a",           "decode_b",
                            "notices",           "cadence",         "resolution",         "tier",
                            "in_effect",         "memory_title",    "meter_ram",          "meter_vram",
                            "meter_disk",        "memory_free",     "memory_computer",    "memory_held",
                            "memory_limit",      "memory_limit_auto", "memory_limit_minus", "memory_limit_plus",
                            "memory_footer",     "global_settings", "global_summary"};
  return e >= 0 && e < kCiElementCount ? k[e] : "";
}

const char* CiCardKey(std::int32_t c) {
  static const char* k[] = {"clip", "memory", "global_settings", "settings", "details"};
  return c >= 0 && c < kCiCardCount ? k[c] : "";
}

const char* CiDetailLabel(std::int32_t d) {
  static const char* k[] = {"UI frame rate",        "Active display texture",   "Recycled buffer pool",
                            "Memory per track",     "Clip on screen in RAM",    "Smart RAM-Fit (playlist)",
                            "Decode threads"};
  return d >= 0 && d < kCiDetailCount ? k[d] : "";
}

const char* CiDetailKey(std::int32_t d) {
  static const char* k[] = {"ui_fps",      "display_texture", "recycled_buffers", "track_memory",
                            "clip_in_ram", "ram_fit",         "decode_threads"};
  return d >= 0 && d < kCiDetailCount ? k[d] : "";
}

// Besides giving the planner its widths, these samples reserve the height of a value placed under
// its label in the details card. The bytes C2 B7 are the UTF-8 middle dot.
const char* CiDetailSample(std::int32_t d) {
  static const char* k[] = {"9999 fps",
                            "9999.9 MB",
                            "99.99 / 99.99 GB",
                            "A 999.9 GB \xC2\xB7 B 999.9 GB",
                            "999,999 / 999,999 frames \xC2\xB7 100 %",
                            "Fits if fixed clips go lower \xC2\xB7 999.9 / 999.9 GB",
                            "99"};
  return d >= 0 && d < kCiDetailCount ? k[d] : "";
}

// A value outside the enum reads as idle, here and in CiHealthWords.
const char* CiHealthKey(std::int32_t h) {
  switch (h) {
    case kCiKeepsUp: return "keeps_up";
    case kCiFromRam: return "from_ram";
    case kCiFramesSkipped: return "frames_skipped";
    default: return "idle";
  }
}

const char* CiHealthWords(std::int32_t h) {
  switch (h) {
    case kCiKeepsUp: return "Decoding keeps up";
    case kCiFromRam: return "From RAM, decoding is slower";
    case kCiFramesSkipped: return "Too slow: frames skipped";
    default: return "Nothing being decoded";
  }
}

// Picks one verdict by priority: skipped frames win over playing from RAM, which wins over keeping
// up. The budget is 1000 / fps, so 25 fps allows 40 ms; a reading of exactly 40 ms still keeps up,
// because the comparison is strict.
std::int32_t CiHealthOf(const CiDecodeSnapshot& d) {
  const bool has_budget = d.fps > 0.0;
  const double budget = has_budget ? 1000.0 / d.fps : 0.0;
  // In A/B mode one slow track is enough to lose the good verdict. When B has no valid reading,
  // control falls through and A is judged alone; with neither valid the result is idle.
  if (d.ab_mode && d.b.valid) {
    if (d.skipping) return kCiFramesSkipped;
    if (d.from_ram ||
        (has_budget && ((d.a.valid && budget < d.a.ms_per_frame) || budget < d.b.ms_per_frame)))
      return kCiFromRam;
    return kCiKeepsUp;
  }
  if (d.a.valid) {
    if (d.skipping) return kCiFramesSkipped;
    // Without a frame rate there is no budget to compare against, so only the from_ram flag can
    // lead to this verdict.
    if (d.from_ram || (has_budget && budget < d.a.ms_per_frame)) return kCiFromRam;
    return kCiKeepsUp;
  }
  return kCiIdle;
}

std::string CiMs(double ms) {
  if (!std::isfinite(ms) || ms < 0.0) ms = 0.0;
  // From 99.95 up, one decimal would already round to 100.0, so whole numbers take over there:
  // 99.9 stays "99.9" and 99.96 becomes "100".
  if (ms >= 99.95) return Fmt("%.0f", ms);
  std::string s = Fmt("%.1f", ms);
  // Drops a trailing ".0", so 40.0 reads "40" and 0.0 reads "0".
  if (s.size() >= 3 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

CiDecodeRow DecodeRowFor(bool track_b, const DecodeReading& r, double fps) {
  CiDecodeRow row;
  row.label = track_b ? "Decode B" : "Decode A";
  // An invalid reading leaves the defaults in place: tone 3, no budget, not active and an empty
  // tooltip. The view takes these as a muted value, a bar without a marker and no hover text.
  if (!r.valid) {
    row.value = "nothing being decoded (in RAM, or paused)";
    return row;
  }
  const double budget = fps > 0.0 ? 1000.0 / fps : 0.0;
  row.value = CiMs(r.ms_per_frame) + " ms / frame";
  if (fps > 0.0) row.value += " \xC2\xB7 budget " + CiMs(budget) + " ms";
  row.value += " \xC2\xB7 at " + TierLabel(r.scale);
  // The finite test matters for a tiny positive fps, where 1000 / fps can overflow to infinity.
  if (fps > 0.0 && budget > 0.0 && std::isfinite(budget)) {
    row.has_budget = true;
    // A reading that is not finite or is negative counts as 0 ms, so the bar is empty and not
    // undefined.
    const double ms = std::isfinite(r.ms_per_frame) ? std::max(r.ms_per_frame, 0.0) : 0.0;
    const double q = ms / budget;
    if (!(q > 0.0)) {
      row.fraction = 0.0f;
      row.tone = 0;
    } else {
      // At 25 fps the budget is 40 ms. A frame of 20 ms fills half the bar with tone 0, 32 ms
      // reaches 0.8 and turns tone 1, and 50 ms fills the bar with tone 2. Exactly 40 ms also
      // fills it but stays at tone 1, since only more than the budget counts as over.
      row.tone = q >= 0.8 ? 1 : 0;
      if (q < 1.0) {
        row.fraction = static_cast<float>(q);
      } else {
        row.fraction = 1.0f;
        if (q > 1.0) row.tone = 2;
      }
    }
  }
  char tip[512];
  std::snprintf(tip, sizeof tip,
                "Wall-clock decode time per frame over the last seconds (%d frames),\nall decoders of the clip "
                "together; %.1f ms per decode call on average.\nAbove the budget, the player cannot keep %s fps "
                "and skips frames.",
                static_cast<int>(r.samples), r.avg_decode_ms, FpsLabel(fps).c_str());
  row.tooltip = tip;
  row.active = true;
  return row;
}

// Gives one decimal and no unit; the callers append " GB", often once for two figures.
std::string CiGb(std::uint64_t bytes) {
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", 1, Gib(bytes));
  return b;
}

std::string CiThousands(std::int64_t v) {
  // The magnitude as unsigned, so the most negative value does not overflow.
  std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  const std::string digits = std::to_string(mag);
  std::string out;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the number of digits still to write is a multiple of three. For
    // 1234567 that is before index 1 (six left) and index 4 (three left), giving 1,234,567.
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return v < 0 ? "-" + out : out;
}

std::string GlobalSettingsSummary(const GlobalSettingsDigest& d) {
  const std::string dot = " \xC2\xB7 ";
  std::string s = "RAM " + std::to_string(d.ram_gb) + " GB";
  s += dot + "preload " + (d.preload ? "on" : "off");
  s += dot + "look-ahead " + std::to_string(d.look_ahead);
  // A VRAM limit below 1 stands for automatic, as it does in CiVramMeter.
  s += dot + (d.vram_gb < 1 ? std::string("VRAM auto") : "VRAM " + std::to_string(d.vram_gb) + " GB");
  s += dot + (d.disk_cache_on ? "disk cache " + std::to_string(d.disk_cache_gb) + " GB" : std::string("disk cache off"));
  return s;
}

// Has two scales. With the computer's memory known, the bar shows what the player uses against the
// total RAM; otherwise it shows the cache against the RAM limit, split between the tracks.
CiMeter CiRamMeter(const CiMemoryState& m) {
  CiMeter out;
  out.label = "Player RAM";
  std::uint64_t a = 0, b = 0;
  SplitAB(m, a, b);
  if (m.card.known && m.card.total != 0) {
    out.value = CiGb(m.card.player_counted) + " GB";
    out.caption = m.ab_mode ? "cache A " + CiGb(a) + " GB \xC2\xB7 B " + CiGb(b) + " GB" : "cache " + CiGb(a) + " GB";
    // This bar stands for the whole player, so the second segment stays at zero and the A/B split
    // appears only in the caption. The ratio is capped at 1 in case the counted bytes exceed the
    // total.
    out.fraction_a = static_cast<float>(
        std::min(static_cast<double>(m.card.player_counted) / static_cast<double>(m.card.total), 1.0));
    out.fraction_b = 0.0f;
    return out;
  }
  // A limit of 1 or less scales as 1 GB, which avoids a division by zero. With a limit of 8 GB, 4
  // GB for A and 2 GB for B give 0.5 and 0.25.
  const double scale = (m.ram_limit_gb > 1 ? static_cast<double>(m.ram_limit_gb) : 1.0) * kGiB;
  out.value = Fmt("%.1f", Gib(m.cache_bytes)) + " / " + std::to_string(m.ram_limit_gb) + " GB";
  out.caption = m.ab_mode ? "A " + CiGb(a) + " GB \xC2\xB7 B " + CiGb(b) + " GB" : "A " + CiGb(a) + " GB";
  out.fraction_a = static_cast<float>(static_cast<double>(a) / scale);
  out.fraction_b = static_cast<float>(static_cast<double>(b) / scale);
  return out;
}

CiMeter CiVramMeter(const CiMemoryState& m) {
  CiMeter out;
  out.label = "VRAM Ring (Instant Scrub Cache)";
  out.value = CiGb(m.vram_used) + " / " + CiGb(m.vram_budget) + " GB";
  out.caption = m.vram_limit_gb < 1 ? std::string("Auto") : "Capped at " + std::to_string(m.vram_limit_gb) + " GB";
  // A budget of zero divides by one byte instead, so an empty ring gives 0 and not an undefined 0
  // / 0.
  const double budget = m.vram_budget == 0 ? 1.0 : static_cast<double>(m.vram_budget);
  out.fraction_a = static_cast<float>(static_cast<double>(m.vram_used) / budget);
  return out;
}

CiMeter CiDiskMeter(const CiMemoryState& m) {
  CiMeter out;
  out.label = "NVMe Scratch Disk";
  // A refused folder keeps the cache off whatever the setting says.
  if (!m.disk_cache_refused.empty()) {
    out.value = "Off";
    out.caption = "Folder refused: " + m.disk_cache_refused_reason;
    return out;
  }
  // This test comes after the refused folder, so a refusal is explained even when the setting is
  // off too.
  if (!m.disk_cache_on) {
    out.value = "Off";
    out.caption = "The L2 disk cache is off";
    return out;
  }
  // Limits below 2 GB all scale as 1 GB, which also covers zero and negative settings.
  const double scale = (m.disk_cache_limit_gb >= 2 ? static_cast<double>(m.disk_cache_limit_gb) : 1.0) * kGiB;
  out.value = CiGb(m.disk_cache_bytes) + " / " + std::to_string(m.disk_cache_limit_gb) + " GB";
  out.caption = std::to_string(m.disk_frames_written) + " frames written";
  out.fraction_a = static_cast<float>(static_cast<double>(m.disk_cache_bytes) / scale);
  return out;
}

std::string CiMemComputerLine(const CiMemoryCardState& c) {
  if (!c.known) return "Computer: unknown";
  // Other apps' share is the used memory minus the player's own. With 32 GB in total, 12 free and
  // 8 resident it is 12 GB. Both subtractions are unsigned, so inconsistent readings are filtered
  // first and leave the share at 0.
  std::uint64_t others = 0;
  if (c.free_now < c.total && c.player_resident < c.total - c.free_now)
    others = (c.total - c.free_now) - c.player_resident;
  char b[32];
  std::snprintf(b, sizeof b, "%.*f", 0, Gib(c.total));
  std::string s = std::string("Computer ") + b + " GB \xC2\xB7 other apps " + Fmt("%.1f", Gib(others)) + " GB";
  if (!c.largest_app.empty() && c.largest_app_bytes != 0) {
    std::string name = c.largest_app;
    if (name.size() > 24) {
      // A name over 24 bytes keeps at most 21 and gains "...". The loop steps back while the first
      // dropped byte is a UTF-8 continuation byte, so a character is never split in the middle.
      size_t cut = 21;
      while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
      name = name.substr(0, cut) + "...";
    }
    // The largest app is capped at the total for other apps, so the part cannot read bigger than
    // the whole.
    s += " (largest: " + name + " " + CiGb(std::min(c.largest_app_bytes, others)) + " GB)";
  }
  return s;
}

std::string CiDetailValue(std::int32_t detail, const CiMemoryState& m, const CiDetailsState& d) {
  const std::string dot = " \xC2\xB7 ";
  switch (detail) {
    case kCiUiFps: return Fmt("%.0f fps", std::max(static_cast<double>(m.ui_fps), 0.0));
    case kCiDisplayTexture: return Fmt("%.1f MB", static_cast<double>(m.display_texture_bytes) / kMiB);
    case kCiRecycledBuffers:
      return Fmt("%.2f", Gib(m.pool_idle_bytes)) + " / " + Fmt("%.2f", Gib(m.pool_idle_cap)) + " GB";
    case kCiTrackMemory: {
      std::uint64_t a = 0, b = 0;
      SplitAB(m, a, b);
      std::string s = "A " + CiGb(a) + " GB";
      if (m.ab_mode) s += dot + "B " + CiGb(b) + " GB";
      return s;
    }
    case kCiClipInRam: {
      if (!d.has_clip) return "No clip on screen";
      const std::int64_t f = std::max<std::int64_t>(d.frames_in_ram, 0);
      const std::int64_t n = d.clip_frames;
      if (n < 1) return CiThousands(f) + " frames";
      // The count is capped at the clip length so the percentage stays at or below 100. Integer
      // division rounds down: 199 of 200 frames reads 99 %, and 100 % appears only once the whole
      // clip is in RAM.
      const std::int64_t shown = std::min(f, n);
      return CiThousands(shown) + " / " + CiThousands(n) + " frames" + dot + std::to_string(shown * 100 / n) + " %";
    }
    case kCiRamFit: {
      if (!d.fit_measured) return "No playlist";
      std::string verdict;
      // Values other than 0 to 2 read as a playlist with clips not yet measured. The sizes are
      // appended whatever the verdict.
      switch (d.fit_verdict) {
        case 0: verdict = "Fits"; break;
        case 1: verdict = "Fits if fixed clips go lower"; break;
        case 2: verdict = "Does not fit, even at 1/8"; break;
        default: {
          const std::int32_t n = std::max(d.unmeasured_count, 0);
          verdict = CiThousands(n) + (n == 1 ? " clip" : " clips") + " not measured yet";
        }
      }
      return verdict + dot + CiGb(d.estimated_bytes) + " / " + CiGb(d.budget_bytes) + " GB";
    }
    case kCiDecodeThreads: return std::to_string(std::max(d.decode_threads, 0));
    default: return "";
  }
}

// Builds at most one notice for each slot. The reserve flags are set apart from the list, so the
// view can hold a slot's height open while it has no text.
CiNotices CiNoticesFor(const CiDecodeSnapshot& d) {
  CiNotices n;
  // The 0.001 margin keeps float noise between equal tiers from raising the notice: 0.5 against
  // 0.25 does, 0.5 against 0.5 does not.
  if (d.lowered && d.fit_tier - 0.001f > d.speed_tier) {
    n.list.push_back({"Lowered to " + TierLabel(std::min(d.speed_tier, d.fit_tier)) +
                          " for speed (Smart RAM-Fit: " + TierLabel(d.fit_tier) + ")",
                      1, 0});
  } else if (d.skipping && d.lowering_off) {
    n.list.push_back({"Lowering the tier when too slow is Off (Preferences > Cache & Performance).", 3, 0});
  }
  // A negative age or an empty text means there is no event to report.
  if (d.last_event_age_s >= 0.0 && !d.last_event.empty())
    n.list.push_back({"Last: " + d.last_event + Fmt(" (%.0f s ago)", d.last_event_age_s), 3, 1});
  n.reserve_tier = d.lowered || d.lowering_off;
  n.reserve_event = d.lowered || (d.last_event_age_s >= 0.0 && !d.last_event.empty());
  return n;
}

std::string CiCadenceText(const CiDecodeSnapshot& d) {
  return "Since the clip opened: " + CiThousands(d.frames_due) + " due \xC2\xB7 " + CiThousands(d.frames_late) +
         " late \xC2\xB7 " + CiThousands(d.frames_lost) + " lost \xC2\xB7 longest loop " +
         Fmt("%.0f", std::max(d.longest_loop_ms, 0.0)) + " ms";
}

// The size is named only for tier 4, where the clip's scale is chosen for the user. The scale is
// matched with a margin of 0.01, and whatever fits none of the named sizes reads as eighth res.
std::string CiResolutionText(std::int32_t tier_chosen, float proxy_scale) {
  std::string s = "Decode resolution";
  if (tier_chosen == 4) {
    const char* res = proxy_scale >= 0.99f                  ? "full res"
                      : std::fabs(proxy_scale - 0.5f) <= 0.01f  ? "half res"
                      : std::fabs(proxy_scale - 0.25f) <= 0.01f ? "quarter res"
                                                                : "eighth res";
    s += std::string(" \xC2\xB7 Smart active: ") + res;
  }
  return s;
}

const char* CiTierShortLabel(std::int32_t tier) {
  switch (tier) {
    case 0: return "1/1";
    case 1: return "1/2";
    case 2: return "1/4";
    case 3: return "1/8";
    default: return "Smart RAM-Fit";
  }
}

std::string CiInEffectText(const CacheInspectorModel& m) {
  if (!m.has_clip || !m.essential_decides) return "";
  // Compares labels, not numbers, so two tiers outside 0 to 3 count as the same choice because
  // both read Smart RAM-Fit.
  if (std::string(CiTierShortLabel(m.tier_in_effect)) == CiTierShortLabel(m.tier_chosen)) return "";
  return std::string("In effect: ") + CiTierShortLabel(m.tier_in_effect) + " (Essential decides how clips decode)";
}

std::string CiMemoryFooterText(const CiMemoryState& m) {
  char b[160];
  std::snprintf(b, sizeof b,
                "Active display texture %.1f MB \xC2\xB7 recycled buffers %.2f / %.2f GB \xC2\xB7 UI %.0f fps",
                static_cast<double>(m.display_texture_bytes) / kMiB, Gib(m.pool_idle_bytes), Gib(m.pool_idle_cap),
                std::max(static_cast<double>(m.ui_fps), 0.0));
  return b;
}

std::string CiFreeNowText(const CiMemoryCardState& c) {
  if (!c.known) return "Free now: unknown";
  return "Free now " + CiGb(c.free_now) + " GB (on this computer)";
}

std::string CiGpuLine(const CacheInspectorModel& m) {
  if (!m.gpu_engine) return "";
  return "GPU engine (beta): textures " + CiGb(m.gpu_textures_bytes) + " GB \xC2\xB7 upload " +
         CiGb(m.gpu_upload_bytes) + " GB";
}

// The text contains a line break, and the view reserves height for both lines.
std::string CiHeldText(const CacheInspectorModel& m) {
  if (!m.memory.card.known || !m.held || m.held_at_bytes == 0) return "";
  return "Held at " + CiGb(m.held_at_bytes) + " GB: only " + CiGb(m.memory.card.free_now) +
         " GB left free on the computer.\nClose other apps to give the player more.";
}

std::string CiSwapText(const CacheInspectorModel& m) {
  const CiMemoryCardState& c = m.memory.card;
  if (!c.known || m.ram_limit_gb >= m.ram_limit_max_gb) return "";
  // Memory the player already occupies counts as available to it, since the limit covers that too.
  // A limit of 16 GB with 6 GB free and 8 GB resident exceeds 14 GB and brings the warning; with 9
  // GB free it does not. A limit at the maximum, which is Auto, returned above.
  const double want = static_cast<double>(std::max(m.ram_limit_gb, 1)) * kGiB;
  if (want > static_cast<double>(c.free_now) + static_cast<double>(c.player_resident))
    return "The system will use the disk: slower, may crash.";
  return "";
}

// With a limit of 8 and a maximum of 32, the display shows 8, minus asks for 7, plus for 9 and
// Auto for 32. A limit of 40 shows as 32, selects Auto, disables plus and lets minus ask for 31.
// At the lowest limit minus asks for 1 again, which the view ignores as no change.
CiRamButtons CiRamButtonsFor(std::int32_t ram_limit_gb, std::int32_t ram_limit_max_gb) {
  CiRamButtons b;
  b.shown_gb = (ram_limit_max_gb < 2 || ram_limit_gb < 2) ? 1 : std::min(ram_limit_max_gb, ram_limit_gb);
  b.auto_selected = ram_limit_gb >= ram_limit_max_gb;
  b.plus_enabled = ram_limit_gb < ram_limit_max_gb;
  const std::int32_t m = std::max(ram_limit_max_gb, 1), c = std::max(ram_limit_gb, 1);
  b.auto_asks = m;
  b.minus_asks = std::min(m, std::max(1, std::min(m, c) - 1));
  b.plus_asks = std::min(m, std::min(m, c) + 1);
  return b;
}
