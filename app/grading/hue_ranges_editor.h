// The hue ranges editor: for one band of hues at a time (or Global) its hue
// shift, saturation and lightness, with Before and After strips of the hue
// circle. A pure view and a controller that writes back to the target.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "color/grading_params.h"
#include "ui/shell/session_ui_rect.h"

struct HueRangesViewState {
  int32_t range = -1;  // -1 Global, 0..5 reds .. magentas
};

struct HueRangesViewModel {
  float scale = 1.0f;
  float width = 0.0f;
  bool editable = true;
  bool show_globals = false;
  float hue = 0.0f;
  float saturation = 1.0f;
  bool show_strips = true;
};

struct HueRangesViewOutput {
  bool changed = false;
  bool hue_changed = false;
  float hue = 0.0f;
  bool saturation_changed = false;
  float saturation = 1.0f;
  bool range_changed = false;
  bool reset_clicked = false;
  bool reset_all_clicked = false;
  SessionUiRect range_combo, reset, reset_all, before_strip, after_strip;
  SessionUiRect sliders[3];
  std::vector<uint32_t> before_colors, after_colors;
  std::string tip;
};

// The strips' 91 colour stops (after the global hue, saturation and ranges).
std::vector<uint32_t> HueStripBefore();
std::vector<uint32_t> HueStripAfter(const HueRanges& ranges, float hue, float saturation);
// A band value as typed: limited to its range, non-finite values neutral.
float HueBandValue(int field, float value);

HueRangesViewOutput DrawHueRangesView(HueRanges& ranges, HueRangesViewState& state, const HueRangesViewModel& m);
void DrawHueRangesOnTarget(HueRangesViewState& state, float width, bool show_globals);
const char* HueRangeWord(int range);

extern HueRangesViewOutput g_hue_ranges_last;
extern int32_t g_hue_ranges_last_frame;
