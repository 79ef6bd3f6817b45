// The playlist played as one continuous edit: each row, trimmed to its in
// and out points, laid end to end on one edit clock, and the band's blocks
// at a pixel width. Pure; the app keeps the caches over the playlist.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Edit {

struct RowLength {
  int frames = 0;  // 0 length not known yet, -1 no media path
  int in_frame = -1;
  int out_frame = -1;
  double fps = 24.0;
};

struct Segment {
  int row = 0;
  int first = 0;
  int length = 0;
  std::int64_t edit_start = 0;
  std::int64_t edit_length = 0;
  double fps = 0.0;
};

struct Cut {
  std::vector<Segment> segments;
  std::vector<int> row_segment;
  std::int64_t total_frames = 0;
  double fps = 0.0;
  int other_rate_shots = 0;
  bool valid = false;
  std::int64_t builds = 0;
};

struct PixelRun {
  float x0 = 0, x1 = 0;
  int first = 0, last = 0;
};

struct SegmentsCache {
  std::vector<PixelRun> runs;
  std::int64_t cut_builds = -1;
  int width = -1;
  bool valid = false;
  int segment_builds = 0;
};

// A row's rate from its rate choice (0..5 the fixed rates, else custom).
double RowFps(int choice, double custom);
bool UsableRate(double fps);
// Rates that differ enough to retime.
bool RatesDiffer(double a, double b);

// The cut of these rows (every field but `builds`).
Cut BuildCut(const std::vector<RowLength>& rows);

// The band's blocks for a width in pixels: segments under a pixel merge.
std::vector<PixelRun> BuildPixelRuns(const Cut& cut, float width);

// The playhead on the edit clock: -1 (and segment -1) unless the row has a
// segment holding `source_frame`.
std::int64_t PlayheadEditFrame(const Cut& cut, int row, int source_frame, int* segment);

// Where an edit frame lands: the row and its source frame (-1 when none).
struct Destination {
  int row = -1;
  int frame = -1;
};
Destination DestinationForTarget(const Cut& cut, std::int64_t target);

// The edit frame under a pointer x from the strip's left over width w.
std::int64_t TargetForPointer(float x, float w, std::int64_t total);

// "25", "23.976", "29.97".
std::string RateMarkText(double fps);

// The shot's names before the line: "SEQ · dept shot · ".
std::string EditPrefix(const std::string& sequence, const std::string& department, const std::string& shot);
// prefix + "frame N / edit TC" ("--:--:--:--" off the edit).
std::string EditLine(const std::string& prefix, std::int64_t shot_number, std::int64_t edit_frame, double rate);

}  // namespace Edit
