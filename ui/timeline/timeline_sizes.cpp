/*
 * Adds up the timeline's heights from pixel sizes multiplied by the interface scale, and holds
 * small rules for muting, row colours and frame labels. The essential strip's layout and its two
 * height sums each list the rows themselves, so a changed row size has to be changed in all three.
 */
#include "ui/timeline/timeline_sizes.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "playlist/timecode_rules.h"
#include "ui/shell/interface_level.h"

namespace {

float ScaleOrOne(float s) { return s > 0 ? s : 1.0f; }

}  // namespace

// Each piece is rounded before it is added, so rows meet on whole pixels. At scale 1 the fixed
// parts take 110 px: with fit, a height of 150 gives row 4 40 px. Below 134 it would get under 24
// px, so it keeps 10 and the total is 120.
EssentialTimelineLayout EssentialTimelineLayoutFor(bool fit, float height, float scale) {
  const float s = ScaleOrOne(scale);
  const auto r = [s](float n) { return std::round(n * s); };
  EssentialTimelineLayout l;
  l.row1_top = 0;
  l.row1_h = r(32);
  l.row2_top = r(32) + r(6);
  l.row2_h = r(18);
  l.row3_top = l.row2_top + r(18);
  l.row3_h = r(10);
  l.row3_end = l.row3_top + r(10) + r(2);
  l.gap = std::max(r(2), 2.0f);
  l.row4_top = l.gap + l.row3_end;
  l.row5_h = r(34);
  l.row4_h = r(10);
  l.fitted = false;
  if (fit) {
    const float h = std::floor(height - (r(2) + l.gap + (r(6) + r(32) + r(18) + r(10)) + r(6) + r(34)));
    if (h >= r(24)) {
      l.row4_h = h;
      l.fitted = true;
    }
  }
  l.row5_top = l.row4_top + l.row4_h + r(6);
  l.total_h = l.row5_top + r(34);
  return l;
}

float TimelinePanelContentPx(bool essential, float frame_h, float padding, float toolbar_h, float scale) {
  const float s = ScaleOrOne(scale);
  const auto r = [s](float n) { return std::round(n * s); };
  if (essential) {
    return std::ceil(r(18) + r(32) + r(6) + r(10) + r(44) + r(2) + std::max(r(2), 2.0f) + r(6) + r(34) +
                     std::max(frame_h, 0.0f) + 2 * r(4));
  }
  return std::ceil(std::max(toolbar_h, 0.0f) + 30 * s + 50 * s + (28 * s + 88 * s + 1) + 20 * s +
                   std::max(padding, 0.0f));
}

float TimelineThumbsMinPxFor(bool essential, float one_line_px, float scale, float frame_h) {
  if (!essential) {
    return std::ceil(one_line_px + (scale > 0 ? 4 * scale : 4.0f) + std::max(24 * scale, 0.0f) + 1);
  }
  const float s = ScaleOrOne(scale);
  const auto r = [s](float n) { return std::round(n * s); };
  // The 24 px is the least row 4 that the layout accepts as fitted; the rows come to 134 px at
  // scale 1, before the frame height and 8 px of padding.
  return std::ceil(std::max(r(2), 2.0f) + r(32) + r(6) + r(18) + r(10) + r(2) + r(6) + r(34) + r(24) +
                   std::max(frame_h, 0.0f) + 2 * r(4));
}

float TimelineThumbsMinPx(bool essential, float one_line_px) {
  return TimelineThumbsMinPxFor(essential, one_line_px, g_dpi_scale.load(), ImGui::GetFrameHeight());
}

float TimelineOneLinePanelPx(float scale) {
  if (!(scale > 0)) return 48;
  return std::round(14 * scale) + std::round(34 * scale);
}

SharedMute ToggleSharedMute(SharedMute m, bool ab_mode) {
  if (!m.sound_on) {
    m.sound_on = true;
    // Unmuting has to make something audible: A is switched on unless B can already be heard in
    // A/B mode.
    if (!m.track_a) m.track_a = !(ab_mode && m.track_b);
    return m;
  }
  if (m.track_a || (ab_mode && m.track_b)) {
    m.sound_on = false;
    return m;
  }
  // Sound on but nothing to hear: muting would change nothing audible.
  m.track_a = true;
  return m;
}

std::uint32_t AudioRowColour(std::uint32_t colour, bool dim) {
  if (!dim) return colour;
  // Alpha is the top byte: 255 becomes 89, and the colour bytes stay.
  const std::uint32_t alpha = static_cast<std::uint32_t>(std::lround(double(colour >> 24) * 0.35));
  return (colour & 0x00FFFFFFu) | (alpha << 24);
}

std::function<std::string(int)> EssentialFrameLabel(bool timecode, double rate) {
  if (timecode) return [rate](int frame) { return FrameToShortTimecode(frame, rate); };
  return [](int frame) { return std::to_string(frame); };
}
