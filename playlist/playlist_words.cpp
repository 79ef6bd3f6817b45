/*
 * Turns the playlist's numbers into the strings shown around its rows. The status tally is counted
 * from g_playlist under its lock and kept in g_status_counts; the other functions depend on their
 * arguments alone. PlaylistCountWords holds the singular-or-counted rule that
 * PlaylistSelectionMenuWords applies to its labels.
 */
#include "playlist/playlist_words.h"

#include <cmath>
#include <cstdio>
#include <mutex>

#include "playlist/playlist_manager.h"
#include "review/review_notes.h"

PlaylistStatusTally g_status_counts;

// The reference is to g_status_counts itself and the lock ends with the call, so a later recount
// changes what an earlier caller still holds.
const PlaylistStatusTally& PlaylistStatusCountsNow() {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  const auto& rows = g_playlist.rows_unlocked();
  const uint64_t revision = g_playlist.rows_revision.load();
  const uint64_t dirty = g_review_dirty.changeCount.load();
  PlaylistStatusTally& t = g_status_counts;
  // The keys are read under the same lock as the rows. A status change that moves neither counter
  // leaves the old tally standing.
  if (t.valid && t.revision == revision && t.dirty == dirty && t.rows == static_cast<int32_t>(rows.size())) return t;
  t.pending = t.approved = t.not_approved = 0;
  for (const auto& r : rows) {
    if (r.status == 0) ++t.pending;
    else if (r.status == 1) ++t.approved;
    else if (r.status == 2) ++t.not_approved;
  }
  ++t.recounts;
  t.revision = revision;
  t.dirty = dirty;
  t.rows = static_cast<int32_t>(rows.size());
  t.valid = true;
  return t;
}

std::string PlaylistStatusCounts(int32_t pending, int32_t approved, int32_t not_approved) {
  return "Pending " + std::to_string(pending) + " · Approved " + std::to_string(approved) + " · Not Approved " +
         std::to_string(not_approved);
}

double PlaylistRowRate(int32_t idx, float custom_fps) {
  // The position is the value of target_fps_idx, so reordering the list changes the rate of
  // existing rows. Index -1 with custom_fps 0 gives 24.
  static const double kRates[] = {23.976, 24.0, 25.0, 30.0, 50.0, 60.0};
  if (idx >= 0 && idx <= 5) return kRates[idx];
  return custom_fps > 0.0f ? custom_fps : 24.0;
}

PlaylistSummaryLine PlaylistSummary(const std::vector<PlaylistClipLength>& clips) {
  PlaylistSummaryLine s;
  s.shots = static_cast<int32_t>(clips.size());
  // The first clip of known length sets the rate for the whole total. 48 frames at 24 and 50
  // frames at 25 are 2 s each, so 4 s at 24 give 96 frames and 00:00:04:00.
  double reference = 0.0;
  for (const auto& c : clips)
    if (c.frames > 0) {
      reference = c.fps > 0.0 ? c.fps : 24.0;
      break;
    }
  if (reference <= 0.0) reference = 24.0;
  double seconds = 0.0;
  for (const auto& c : clips) {
    if (c.frames > 0) seconds += c.frames / (c.fps > 0.0 ? c.fps : 24.0);
    else ++s.unknown;
  }
  s.total_frames = std::llround(seconds * reference);
  s.fps = reference;
  // The timecode needs whole frames per second: 23.976 counts as 24, and the floor of 1 keeps the
  // divisions below from dividing by zero. 1500 frames at 24 read 00:01:02:12.
  const long long r = std::max(1LL, std::llround(reference));
  const long long t = std::max<long long>(0, s.total_frames);
  char tc[64];
  std::snprintf(tc, sizeof tc, "%02lld:%02lld:%02lld:%02lld", t / r / 3600, t / r / 60 % 60, t / r % 60, t % r);
  s.text = std::to_string(s.shots) + (s.shots == 1 ? " shot" : " shots") + " · " + tc;
  if (s.unknown > 0) s.text += " · " + std::to_string(s.unknown) + " unknown";
  return s;
}

std::string PlaylistShownLabel(int32_t shown, int32_t total) {
  return std::to_string(shown) + " of " + std::to_string(total) + " shown";
}

PlaylistRamFitWords PlaylistRamFitLine(double need_gb, double available_gb) {
  char a[32], b[48];
  std::snprintf(a, sizeof a, "%.1f GB", need_gb);
  std::snprintf(b, sizeof b, " · %.1f GB available", available_gb);
  return PlaylistRamFitWords{"Need: ", a, b};
}

std::string PlaylistRamFitConsequence(bool over, double need_gb, double available_gb) {
  if (!over) return "Fits: every frame can stay in RAM once loaded.";
  char buf[200];
  // The floor of 0.1 keeps a tiny excess from reading as 0.0 GB: 8.04 needed with 8.00 available
  // shows 0.1.
  std::snprintf(buf, sizeof buf,
                "%.1f GB more than the RAM available: the frames past it are let go\nand read again from disk as they "
                "play (slower than from RAM).",
                std::max(need_gb - available_gb, 0.1));
  return buf;
}

std::string PlaylistCountWords(int64_t count, const std::string& singular, const std::string& prefix,
                               const std::string& suffix) {
  // Zero takes the counted form, as in "Delete 0 Shots".
  return count == 1 ? singular : prefix + std::to_string(count) + suffix;
}

PlaylistSelectionWords PlaylistSelectionMenuWords(int64_t a, int64_t b, int64_t c) {
  PlaylistSelectionWords w;
  w.delete_label = PlaylistCountWords(a, "Delete Shot", "Delete ", " Shots");
  w.open_folder_label = PlaylistCountWords(b, "Open Folder", "Open ", " Folders");
  w.copy_path_label = PlaylistCountWords(c, "Copy Path", "Copy ", " Paths");
  // The order follows the status values 0, 1 and 2, which are also the indexes of
  // set_status_labels.
  const char* words[] = {"Pending", "Approved", "Not Approved"};
  for (int i = 0; i < 3; ++i)
    w.set_status_labels[i] =
        PlaylistCountWords(a, std::string("Set Shot to ") + words[i], "Set ", std::string(" Shots to ") + words[i]);
  w.export_label = PlaylistCountWords(a, "Export This Clip...", "Export ", " Shots...");
  return w;
}
