// The A and B labels over the picture while A/B compare is on: a box per
// shown track with the track's letter in its colour and the clip's name,
// always, never, or fading out after the last interaction. Where they were
// drawn is kept in compare/ab_labels for the viewport block of "status".
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "compare/ab_labels.h"

struct AbLabelsFrame {
  double now = 0;
  bool presentation = false;
  bool ab_mode = false;
  int ab_view = 1;  // 0 A alone, 1 wipe, 2 B alone
  bool difference = false;
  float wipe_position = 0.5f;
  float wipe_angle = 0.0f;
  bool flip_h = false, flip_v = false;
  int rotation = 0;
  float picture_x = 0, picture_y = 0, picture_w = 0, picture_h = 0;
  float window_x0 = 0, window_y0 = 0, window_x1 = 0, window_y1 = 0;
  bool near_wipe = false;
};

// Once a frame in the viewport window, after the picture.
void DrawAbLabels(const AbLabelsFrame& f);

// "ab_labels" and "ab_label_mode" of the viewport block.
void AbLabelsStatusInto(nlohmann::json& viewport);
// "ab_label_idle_s": `now` minus the later interaction time.
double AbLabelIdleSeconds(double now);
