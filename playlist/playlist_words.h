// The words around the playlist rows: status counts (cached), the summary
// under the title, the shown label, the RAM-fit line and the menu labels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct PlaylistStatusTally {
  int32_t pending = 0, approved = 0, not_approved = 0;
  uint64_t revision = 0;
  uint64_t dirty = 0;
  uint64_t recounts = 0;
  int32_t rows = 0;
  bool valid = false;
};
extern PlaylistStatusTally g_status_counts;
// Recounted only when the rows, the review changes or the row count moved.
const PlaylistStatusTally& PlaylistStatusCountsNow();

std::string PlaylistStatusCounts(int32_t pending, int32_t approved, int32_t not_approved);

struct PlaylistClipLength {
  int32_t frames = 0;
  double fps = 0.0;
};
struct PlaylistSummaryLine {
  std::string text;
  int32_t shots = 0;
  int32_t unknown = 0;
  int64_t total_frames = 0;
  double fps = 24.0;
};
PlaylistSummaryLine PlaylistSummary(const std::vector<PlaylistClipLength>& clips);
// The rate of a row: the preset of target_fps_idx 0..5, else custom_fps, else 24.
double PlaylistRowRate(int32_t target_fps_idx, float custom_fps);

std::string PlaylistShownLabel(int32_t shown, int32_t total);

struct PlaylistRamFitWords {
  std::string label, amount, available;
};
PlaylistRamFitWords PlaylistRamFitLine(double need_gb, double available_gb);
std::string PlaylistRamFitConsequence(bool over, double need_gb, double available_gb);

std::string PlaylistCountWords(int64_t count, const std::string& singular, const std::string& prefix,
                               const std::string& suffix);
struct PlaylistSelectionWords {
  std::string delete_label, open_folder_label, copy_path_label;
  std::string set_status_labels[3];  // Pending, Approved, Not Approved
  std::string export_label;
};
PlaylistSelectionWords PlaylistSelectionMenuWords(int64_t shots, int64_t folders, int64_t paths);
