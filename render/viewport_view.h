// The picture's place in the Viewport window: its display size from the
// texture, proxy scale, pixel aspect and rotation; fit, wheel zoom about the
// pointer, middle-button pan; the click that plays or pauses and the drag
// that scrubs. Pure rules; the window code feeds them each frame.
#pragma once

#include <cstdint>

struct ViewVec {
  float x = 0.0f;
  float y = 0.0f;
};

// The view state of the picture (the row switch keeps it per row).
struct PictureView {
  float zoom = 1.0f;
  bool fit = true;
  bool initial_fit = true;
  ViewVec pan;
  int par_idx = 0;  // 0 automatic, 1 1.0, 2 1.33, 3 1.5, 4 2.0, 5 custom
  float custom_par = 1.0f;
  int rotation = 0;  // quarter turns
  bool flip_h = false;
  bool flip_v = false;
};

// The scale a shown frame's texture is measured at: its own proxy scale,
// else (during a switch hold with no frame index) the texture's, else the
// proxy setting, else 1.
float DisplayScaleFor(float frame_scale, bool hold_without_index, float texture_scale, float proxy_setting);

// The pixel aspect by choice; automatic reads the media's metadata value
// (<= 0 when absent) and knows the two anamorphic HD sizes.
float PixelAspectFor(int par_idx, float custom_par, float metadata_par, int texture_w, int texture_h, float scale);

// Display size of the picture in logical pixels at zoom 1.
ViewVec DisplaySize(int texture_w, int texture_h, float scale, float par, int rotation);

// Applies fit for a free area; returns the shown size (display x zoom).
ViewVec ApplyFit(PictureView& view, ViewVec display, ViewVec free_area);

// Wheel zoom about the pointer: factor 1.1 for a positive wheel, else 0.9,
// kept in [0.01, 100]; the picture point under the pointer stays there.
void WheelZoom(PictureView& view, float wheel, ViewVec pointer, ViewVec free_centre);

// Top-left corner of the picture: cursor + (free - shown) / 2 + pan.
ViewVec PictureTopLeft(ViewVec cursor, ViewVec free_area, ViewVec shown, ViewVec pan);

// A press that moved less than 5 pixels on both axes is a click.
bool IsClick(ViewVec press, ViewVec release);

// The scrub: the playhead for a drag of dx pixels across a window w wide.
std::int32_t ScrubPlayhead(float start_playhead, float start_x, float pointer_x, float window_w,
                           std::int32_t frame_count, std::int32_t out_point);

// UV corners of the picture quad when the flips go into the coordinates
// (no grading program): (u0, v0, u1, v1).
struct PictureUv {
  float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};
PictureUv PictureUvFor(bool program_exists, bool flip_h, bool flip_v);
