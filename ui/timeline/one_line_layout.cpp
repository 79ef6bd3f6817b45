/*
 * Turns scale and text metrics into height thresholds, maps pointer positions to frames and back
 * along the scrub bar, and decides when the panel folds. The two size functions fill the
 * thresholds that OneLineRuleStep compares with the current height. The step functions keep no
 * state: the caller carries the flag, remembered height or drag offset from one result into the
 * next call and applies the heights returned.
 */
#include "ui/timeline/one_line_layout.h"

#include <algorithm>
#include <cmath>

namespace {

float ScaleOrOne(float s) { return s > 0 ? s : 1.0f; }
float R(float n, float s) { return std::round(n * ScaleOrOne(s)); }

// The two parts are rounded separately, so the sum can differ from 48 * scale: at 1.25 it is 18 +
// 43 = 61, not 60.
float PanelPx(float scale) { return scale > 0 ? R(14, scale) + R(34, scale) : 48.0f; }

}  // namespace

OneLineSizes OneLineSizesComplete(float scale, float toolbar_h, float edit_extra, float padding_y) {
  const float s = ScaleOrOne(scale);
  OneLineSizes z;
  z.panel_px = PanelPx(scale);
  const float t = std::max(0.0f, toolbar_h + edit_extra);
  const float p = std::max(0.0f, padding_y);
  // At scale 1 with a 30 px toolbar, no extra and 8 px padding, the three heights come to 114, 143
  // and 255.
  z.one_line_px = std::ceil(76 * s + t + p);
  z.thumbs_min_px = std::ceil(z.one_line_px + (scale > 0 ? 4 * scale : 4.0f) + std::max(24 * scale, 0.0f) + 1);
  z.full_min_px = std::ceil(t + 30 * s + 50 * s + (28 * s + 88 * s + 1) + 20 * s + p);
  return z;
}

OneLineSizes OneLineSizesEssential(float scale, float frame_h, float layout_h) {
  OneLineSizes z;
  z.panel_px = PanelPx(scale);
  const float f = std::max(frame_h, 0.0f);
  z.one_line_px = std::ceil(f + 2 * R(4, scale) + layout_h);
  z.thumbs_min_px = std::ceil(std::max(R(2, scale), 2.0f) + R(32, scale) + R(6, scale) + R(18, scale) + R(10, scale) +
                              R(2, scale) + R(6, scale) + R(34, scale) + R(24, scale) + f + 2 * R(4, scale));
  z.full_min_px = std::ceil(R(18, scale) + R(32, scale) + R(6, scale) + R(10, scale) + R(44, scale) + R(2, scale) +
                            std::max(R(2, scale), 2.0f) + R(6, scale) + R(34, scale) + f + 2 * R(4, scale));
  return z;
}

OneLineBar OneLineBarFor(float ax0, float ax1, float first_w, float last_w, float margin) {
  OneLineBar b{ax0, ax1, false};
  const float x0 = std::round(ax0 + first_w + margin);
  const float x1 = std::round(ax1 - last_w - margin);
  // In a 400 px area with margin 10, 60 px labels leave 260 px and are shown; 100 px labels leave
  // 180, so the bar takes the whole area.
  if (x1 - x0 >= 0.5f * (ax1 - ax0)) b = {x0, x1, true};
  return b;
}

std::int32_t OneLineFrameAt(float x, float bar_x0, float bar_w, std::int32_t frames) {
  if (frames <= 0) return 0;
  if (!(bar_w > 0)) return 0;
  // The first and last frames sit on the bar's two ends, hence frames - 1: with 101 frames on 200
  // px, 50 px in is frame 25. OneLinePlayheadX is the inverse.
  const double f = std::round((x - bar_x0) / bar_w * std::max(frames - 1, 1));
  return static_cast<std::int32_t>(std::clamp<double>(f, 0, frames - 1));
}

std::int32_t OneLineFineFrame(std::int32_t noted_frame, float noted_x, float x, float bar_w, std::int32_t frames) {
  if (frames <= 0 || !(bar_w > 0)) return 0;
  const double f = noted_frame + std::round((x - noted_x) * frames / bar_w * 0.25);
  return static_cast<std::int32_t>(std::clamp<double>(f, 0, frames - 1));
}

float OneLinePlayheadX(std::int32_t frame, float bar_x0, float bar_w, std::int32_t frames) {
  const std::int32_t p = std::clamp(frame, 0, std::max(frames - 1, 0));
  return static_cast<float>(p) * bar_w / static_cast<float>(std::max(frames - 1, 1)) + bar_x0;
}

bool OneLinePillLeft(float playhead_x, float pill_w, float bar_x0, float bar_x1, float margin, float* left) {
  const float bar_w = bar_x1 - bar_x0;
  if (!(pill_w > 0) || pill_w > bar_w) return false;
  // A tight fit shrinks the margin: a 90 px pill in a 100 px bar gets an inset of 5 even when
  // margin is 8.
  const float inset = std::min(std::floor((bar_w - pill_w) / 2), margin);
  const float lo = bar_x0 + inset, hi = bar_x1 - inset - pill_w;
  *left = std::clamp(std::round(playhead_x - pill_w / 2), lo, std::max(lo, hi));
  return true;
}

float OneLineFullHeight(const OneLineSizes& z, float remembered) {
  return std::max({z.thumbs_min_px, z.one_line_px, remembered > 0 ? remembered : z.full_min_px});
}

OneLineRuleOut OneLineRuleStep(const OneLineRuleIn& in) {
  OneLineRuleOut out{in.one_line, -1, in.remembered};
  const OneLineSizes& z = in.sizes;
  const float H = in.height;
  const float s = ScaleOrOne(in.scale);
  if (in.level_changed) {
    // After a level change the flag wins over the height, so the panel is resized to suit the
    // flag.
    if (in.one_line) {
      if (H >= z.one_line_px - 0.5f) out.resize_to = z.panel_px;
    } else if (H >= z.one_line_px - 0.5f) {
      out.remembered = H;
    } else {
      out.resize_to = OneLineFullHeight(z, in.remembered);
    }
    return out;
  }
  const bool moved = std::fabs(H - in.press_height) > 0.5f;
  if (in.button_down && in.was_down && moved) {
    // A drag under way: the form flips at the thresholds and snaps.
    if (!in.one_line) {
      // With panel 48 and thumbs 143, a drag folds below 142.5 but unfolds only above 72. The
      // remembered height is left alone on folding, so it can be restored.
      if (H < z.thumbs_min_px - 0.5f) {
        out.one_line = true;
        out.resize_to = z.panel_px;
      } else {
        out.remembered = H;
      }
    } else if (H > z.panel_px + R(24, s)) {
      out.one_line = false;
      out.resize_to = z.thumbs_min_px;
    }
    return out;
  }
  if (!in.button_down && in.was_down && moved) {
    // Released after a drag: between the two heights the nearer wins.
    if (H >= z.one_line_px - 0.5f) {
      out.one_line = false;
      out.remembered = H;
    } else if (H <= z.panel_px + 0.5f) {
      out.one_line = true;
    } else if (z.one_line_px - H <= H - z.panel_px) {
      // A tie opens the panel: between 48 and 114, a release at 81 goes to 114 and one at 80 to
      // 48.
      out.one_line = false;
      out.resize_to = z.one_line_px;
    } else {
      out.one_line = true;
      out.resize_to = z.panel_px;
    }
    return out;
  }
  out.one_line = H < z.one_line_px - 0.5f;
  if (!out.one_line) out.remembered = H;
  return out;
}

OverlayEdgeOut OverlayEdgeDragStep(const OverlayEdgeIn& in) {
  const float s = ScaleOrOne(in.scale);
  OverlayEdgeOut out{in.one_line, in.offset, -1};
  if (in.one_line) {
    // Out of the one-line form only well above it, so a drag does not flicker.
    if (in.wanted > 24 * s + in.one_line_panel) {
      out.one_line = false;
      // The offset absorbs the jump, so with the pointer still the next wanted equals the new
      // height and the form does not flip back.
      out.offset = in.offset + in.full_min - in.wanted;
      out.bottom_panel_height = std::min(in.full_min, 0.9f * in.work_h) / s;
    }
  } else if (in.wanted < in.full_min - 0.5f) {
    out.one_line = true;
    out.offset = in.offset + in.one_line_panel - in.wanted;
  } else {
    out.bottom_panel_height = std::min(std::max(in.wanted, in.full_min), 0.9f * in.work_h) / s;
  }
  return out;
}

