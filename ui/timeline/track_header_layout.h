// The track header's records and the pure choices behind its drawing: how
// many rows it uses and which controls fold into its "More" popup, plus the
// track row's heights. No window needed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "ui/shell/session_ui_rect.h"

struct ImDrawList;
struct ImFont;

enum class TrackHeaderIcon : std::int32_t { Eye = 0, Sound = 1, Equalizer = 2, Pin = 3 };

enum class TrackHeaderItem : std::int32_t {
  Version = 0,
  Layers = 1,
  Solo = 2,
  Equalizer = 3,
  PinB = 4,
  ReplaceB = 5,
  ClearB = 6
};

struct TrackHeaderModel {
  float scale = 1.0f;
  ImFont* font = nullptr;
  int track = 0;
  std::string name;
  float width = 0, height = 0;
  float row_height = 0;
  bool visible = true;
  bool expanded = true;
  bool grade_target = false;
  bool has_audio = false;
  bool audio_on = true;
  bool spectrum_on = false;
  bool b_chip = false;
  bool b_pinned = false;
  std::string pin_tooltip;
  std::vector<std::string> versions;
  int version_index = -1;
  std::string version_label;
  std::vector<std::string> layers;
  int layer_index = 0;
};

struct TrackHeaderHooks {
  std::function<void(TrackHeaderIcon, ImDrawList*, float min_x, float min_y, float max_x, float max_y,
                     std::uint32_t colour)>
      draw_icon;
};

struct TrackHeaderOut {
  bool eye_clicked = false, box_clicked = false, expand_clicked = false, solo_clicked = false, solo_ctrl = false,
       equalizer_clicked = false, pin_clicked = false, replace_clicked = false, clear_clicked = false;
  int version_pick = -1;
  int layer_pick = -1;
  bool row2 = false, row3 = false;
  std::vector<TrackHeaderItem> more_items;
  float row1_top = 0, row2_top = 0, row3_top = 0, row_size = 0;
  SessionUiRect header, more_button, eye, box, expand, version, layer, solo, equalizer, pin, replace, clear;
  bool more_open = false;
};

// The layout part of a header's output: rows, folded controls, row tops and
// the first row's button size.
TrackHeaderOut TrackHeaderLayoutFor(const TrackHeaderModel& m);

// The heights of one track row: its picture row and, with the audio row,
// the whole row. `share` is the picture height left per row.
struct TrackRowHeights {
  float picture = 0;
  float total = 0;
};
TrackRowHeights TrackRowHeightsFor(float picture_height_left, int rows, bool expanded, bool audio_row,
                                   float audio_row_height, float scale);

// The frame a pointer x selects on a span [x0, x0 + w] of a timeline of n
// frames; 0 for an empty or single-frame timeline or a span of no width.
int TrackScrubFrame(float mouse_x, float x0, float w, int n);

// The bracket an Alt+press moves: 1 the in bracket, 2 the out bracket.
int NearerBracket(float mouse_x, float x_in, float x_out);

// The name with its end cut, "..." appended, until `measure` says it fits.
std::string ShortenNameToWidth(const std::string& name, float span, const std::function<float(const std::string&)>& measure);
