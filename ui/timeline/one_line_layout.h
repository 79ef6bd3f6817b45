// The one-line timeline's sizes, its scrub strip's bar and pointer mapping,
// and the rules that fold the panel into one line by its height. Pure.
#pragma once

#include <cstdint>

struct OneLineSizes {
  float panel_px = 48;       // the one-line panel's height
  float one_line_px = 0;     // below this height the panel is one line
  float thumbs_min_px = 0;   // the full timeline's least height while resizing
  float full_min_px = 0;     // the full timeline's content height
};
// Complete level: toolbar_h the toolbar without captions, extra the edit
// band's reserve, padding_y the window padding.
OneLineSizes OneLineSizesComplete(float scale, float toolbar_h, float edit_extra, float padding_y);
// Essential level: frame_h the frame height, layout_h the transport
// strip's total height.
OneLineSizes OneLineSizesEssential(float scale, float frame_h, float layout_h);

// The scrub bar inside [ax0, ax1] with the first and last label widths:
// labels only when the bar keeps at least half of the area.
struct OneLineBar {
  float x0 = 0, x1 = 0;
  bool labels = false;
};
OneLineBar OneLineBarFor(float ax0, float ax1, float first_w, float last_w, float margin);

// The frame under x while the strip is held.
std::int32_t OneLineFrameAt(float x, float bar_x0, float bar_w, std::int32_t frames);
// With Shift: a quarter of the pointer's speed from where Shift took effect.
std::int32_t OneLineFineFrame(std::int32_t noted_frame, float noted_x, float x, float bar_w, std::int32_t frames);
// The playhead's x on the bar.
float OneLinePlayheadX(std::int32_t frame, float bar_x0, float bar_w, std::int32_t frames);
// The current-frame pill's left edge; false when it does not fit.
bool OneLinePillLeft(float playhead_x, float pill_w, float bar_x0, float bar_x1, float margin, float* left);

// One frame of the height rules of the docked, resizable panel.
struct OneLineRuleIn {
  bool one_line = false;      // the level's flag before this frame
  float height = 0;           // the panel's height now
  bool level_changed = false; // or the first frame the panel is evaluated
  bool button_down = false;   // left button held this frame
  bool was_down = false;      // ...and last frame
  float press_height = 0;     // the height when the button went down
  float remembered = 0;       // the level's remembered full height (0 none)
  OneLineSizes sizes;
  float scale = 1;
};
struct OneLineRuleOut {
  bool one_line = false;
  float resize_to = -1;   // a height to set, -1 none
  float remembered = 0;
};
OneLineRuleOut OneLineRuleStep(const OneLineRuleIn& in);
// Where the toggle (or leaving the one-line form) resizes the panel to.
float OneLineFullHeight(const OneLineSizes& z, float remembered);

// One frame of a drag on the full-screen overlay's top edge. `wanted` is
// the pointer's distance from the bottom plus the drag's offset; I the full
// timeline's least height, J the one-line panel's height.
struct OverlayEdgeIn {
  bool one_line = false;
  float wanted = 0;
  float full_min = 0;        // I
  float one_line_panel = 48; // J
  float scale = 1;
  float work_h = 0;
  float offset = 0;
};
struct OverlayEdgeOut {
  bool one_line = false;
  float offset = 0;
  float bottom_panel_height = -1;  // unscaled; -1 leaves it as it is
};
OverlayEdgeOut OverlayEdgeDragStep(const OverlayEdgeIn& in);

