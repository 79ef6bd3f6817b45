// The facts of the frame on screen that burn-in templates name, gathered for
// the viewport's info bar and the viewer tokens of the viewport watermark.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "export/burn_in.h"

struct PlaylistItem;

// What the viewer shows, as the main loop knows it, for one frame index of
// the track being described (track B while A/B edits it, else track A).
struct ViewportBurnInView {
  int rate_choice = 1;  // 0..5: 23.976, 24, 25, 30, 50, 60; else the custom rate
  float custom_rate = 24.0f;
  bool track_b = false;
  int32_t first_number = 1001;  // the numbering's first frame number, resolved
  bool is_movie = true;
  int32_t sequence_file_number = -1;  // number in the sequence file's name, -1 when none
  int native_width = 0;
  int native_height = 0;
  float read_scale = 1.0f;  // of the picture on screen, 1 = full size
  bool has_row = false;
  BurnInInfo row;  // what a playlist row gave (FillBurnInInfoFromItem)
  std::string track_path;  // track B without a row: its media path
  int track_duration = 0;  // track B: movie frames or sequence length
  std::string user;
  std::string input_space;  // track B without a row
  std::string display_space;
  std::vector<std::string> layers;
  int active_layer = 0;
  int64_t in_point = 0;
  int64_t out_point = -1;  // negative: the last frame
  bool drop_frame_pref = false;
  int timecode_file_says = -1;  // 0 or 1 when a timecode file decides drop-frame
};

// Clip, version, status, notes, duration, path and user of a row; the colour
// space names only when the indices are within the built-in lists.
void FillBurnInInfoFromItem(const PlaylistItem& row, int input_space, int display_space, BurnInInfo& info);

// Pure: the facts of `frame_index` (from 0) of the viewed track; the shown
// size stands in for a movie's native size when that is unknown.
BurnInInfo BurnInInfoFromView(const ViewportBurnInView& view, int frame_index, int shown_width,
                              int shown_height);

// The main loop installs where the view comes from (UI thread only).
void SetViewportBurnInViewSource(std::function<ViewportBurnInView(int frame_index)> source);

// The facts of the frame on screen, clock included; without a source only the
// frame numbers, size and clock are known.
BurnInInfo BuildViewportBurnInInfo(int frame_index, int shown_width, int shown_height);
