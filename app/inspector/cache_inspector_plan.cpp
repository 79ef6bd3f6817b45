/*
 * Computes where each part of the cache inspector goes, from measured text widths and the
 * available size, without drawing anything. It scales the metrics, picks the widest of six layout
 * levels that fits, then walks down the cards with a running `y`, adding an item for each part and
 * advancing by its height. Each card starts from the bottom of the one before, so a change of
 * height in one moves everything after it. The sum at the end tells whether the content must
 * scroll.
 */
#include "app/inspector/cache_inspector_plan.h"

#include <algorithm>
#include <cmath>

#include "app/inspector/cache_inspector_texts.h"

// Rounds to whole pixels so that edges stay sharp: 6 at scale 1.25 is 7.5 and becomes 8. A scale
// of zero or less counts as 1.
float CiScaled(float metric, float scale) {
  const float s = scale > 0.0f ? scale : 1.0f;
  return std::round(metric * s);  // std::round goes half away from zero
}

namespace {

// Estimates wrapped lines from the total width: 250 in 100 gives 3. The small subtraction keeps a
// ratio a hair above 2 from becoming 3 lines. The result is at least 1, so an empty text still
// takes a line, and a width of 1 or less, or NaN, also gives 1.
float LinesIn(float w, float width) {
  if (!(width > 1.0f) || width >= w) return 1.0f;
  return std::max(1.0f, std::ceil(w / width - 0.0001f));
}

}  // namespace

CiPlan PlanCacheInspector(const CiPlanInput& in, const CacheInspectorMetrics& metrics) {
  // Only the metrics are scaled here; the text widths and line heights in `in` are used as they
  // come and must already be in final pixels.
  const float s = in.scale > 0.0f ? in.scale : 1.0f;
  CacheInspectorMetrics m;
  m.tier_height = CiScaled(metrics.tier_height, s);
  m.card_padding_y = CiScaled(metrics.card_padding_y, s);
  m.card_gap = CiScaled(metrics.card_gap, s);
  m.row_gap = CiScaled(metrics.row_gap, s);
  m.section_gap = CiScaled(metrics.section_gap, s);
  m.bar_thickness = CiScaled(metrics.bar_thickness, s);
  m.bar_row_height = CiScaled(metrics.bar_row_height, s);
  m.pill_padding_y = CiScaled(metrics.pill_padding_y, s);
  m.footer_padding_y = CiScaled(metrics.footer_padding_y, s);
  m.card_padding_x = CiScaled(metrics.card_padding_x, s);
  m.outer_margin = CiScaled(metrics.outer_margin, s);
  m.inline_gap = CiScaled(metrics.inline_gap, s);
  m.meter_gap = CiScaled(metrics.meter_gap, s);
  m.pill_padding_x = CiScaled(metrics.pill_padding_x, s);
  m.fold_arrow_width = CiScaled(metrics.fold_arrow_width, s);

  // The width inside a card: 400 available with margins of 8 and padding of 12 leaves 360. The
  // floor of 1 keeps later sizes positive in a tiny window.
  const float O = std::max(1.0f, in.avail_w - 2 * m.outer_margin - 2 * m.card_padding_x);
  // Half a pixel of slack for the fit tests, so a text that misses by a rounding error does not
  // switch the level.
  const float N = O + 0.5f;
  auto lines = [O](float w) { return LinesIn(w, O); };
  const float P = in.health_w + 2 * m.pill_padding_x;

  // Level conditions, widest first.
  const bool pill_beside = N >= in.title_w + m.inline_gap + P;
  const bool pill_under_fits = N >= std::max(P, in.title_w);
  const bool decode_inline = N >= in.decode_label_w + m.inline_gap + in.decode_value_w;
  const bool decode_under = N >= in.decode_label_w;
  const bool meters_row = N >= 3 * in.meter_row_w + 2 * m.meter_gap;
  const bool meters_col = N >= in.meter_col_w;
  const bool footer_inline = N >= in.global_w + m.inline_gap + in.summary_w + m.inline_gap + m.fold_arrow_width;
  const bool footer_under = N >= in.global_w + m.inline_gap + m.fold_arrow_width;
  const bool pills = N >= in.pills_w;
  const bool combo = N >= in.combo_w;
  // Each row gives up one thing more than the row before: meters side by side, summary beside the
  // button, decode value beside its label, tier pills for a combo, and last the health pill beside
  // the title. The order must match the level tests on the flags below.
  const bool fits[6] = {
      pill_beside && decode_inline && meters_row && footer_inline && pills,
      pill_beside && decode_inline && meters_col && footer_inline && pills,
      pill_beside && decode_inline && meters_col && footer_under && pills,
      pill_beside && decode_under && meters_col && footer_under && pills,
      pill_beside && decode_under && meters_col && footer_under && combo,
      pill_under_fits && decode_under && meters_col && footer_under && combo,
  };
  CiPlan plan;
  // Stands when no row fits: the narrowest layout is used and flagged as overflowing.
  plan.level = 5;
  plan.overflows = true;
  for (int l = 0; l < 6; ++l)
    if (fits[l]) {
      plan.level = l;
      plan.overflows = false;
      break;
    }
  // Most of these add up with the level. Level 3, for example, has stacked meters, the summary
  // underneath and values underneath, but still the tier pills.
  plan.meters_side_by_side = plan.level == 0;
  plan.summary_under = plan.level > 1;
  plan.values_under = plan.level > 2;
  plan.tier_combo = plan.level > 3;
  plan.pill_under = plan.level == 5;

  const float X = m.outer_margin + m.card_padding_x;
  auto add = [&plan](std::int32_t e, std::int32_t card, float x, float y, float w, float h) {
    plan.items.push_back({e, card, x, y, w, h});
  };

  // The clip card.
  plan.card_top[kCiCardClip] = m.outer_margin;
  float y = m.outer_margin + m.card_padding_y;
  add(kCiClipTitle, 0, X, y, std::min(O, in.title_w), in.line_h);
  const float L = in.line_h + 2 * m.pill_padding_y;
  const float pw = std::min(P, O);
  if (plan.pill_under) {
    add(kCiHealthPill, 0, X, y + in.line_h + m.row_gap, pw, L);
    y += in.line_h + m.row_gap + L;
  } else {
    // Right-aligned to the card's inner edge; the row is as high as the taller of pill and title.
    add(kCiHealthPill, 0, X + O - pw, y, pw, L);
    y += std::max(L, in.line_h);
  }
  const float D = in.line_h + (plan.values_under ? lines(in.decode_value_w) * in.small_line_h : 0.0f) + m.row_gap +
                  std::max(m.bar_row_height, m.bar_thickness);
  y += m.section_gap;
  add(kCiDecodeA, 0, X, y, O, D);
  y += D;
  if (in.track_b) {
    y += m.row_gap;
    add(kCiDecodeB, 0, X, y, O, D);
    y += D;
  }
  y += m.row_gap;
  float current = 0, reserved = 0;
  for (float w : in.notice_widths) current += lines(w);
  for (float w : in.reserved_widths) reserved += lines(w);
  // The block is as high as the larger of current and reserved lines. With 2 reserved, going from
  // no notice to one leaves the rows below in place.
  const float n = std::max(current, reserved);
  if (n > 0) {
    // Without a notice no item is added, but the reserved height is still skipped.
    if (!in.notice_widths.empty()) add(kCiNotices, 0, X, y, O, n * in.small_line_h);
    y += n * in.small_line_h + m.row_gap;
  }
  const float cad_h = lines(in.cadence_w) * in.small_line_h;
  add(kCiCadence, 0, X, y, O, cad_h);
  y += cad_h + m.section_gap;
  const float res_h = lines(in.resolution_w) * in.line_h;
  add(kCiResolution, 0, X, y, O, res_h);
  y += res_h + m.row_gap;
  const float tier_h = plan.tier_combo ? in.frame_h : m.tier_height;
  add(kCiTier, 0, X, y, O, tier_h);
  y += tier_h;
  if (in.has_in_effect) {
    y += m.row_gap;
    const float h = lines(in.in_effect_w) * in.line_h;
    add(kCiInEffect, 0, X, y, O, h);
    y += h;
  }
  plan.card_bottom[kCiCardClip] = y + m.card_padding_y;

  // The Memory card.
  plan.card_top[kCiCardMemory] = plan.card_bottom[kCiCardClip] + m.card_gap;
  y = plan.card_top[kCiCardMemory] + m.card_padding_y;
  add(kCiMemoryTitle, 1, X, y, std::min(O, in.memory_title_w), in.line_h);
  y += in.line_h + m.section_gap;
  const float M = in.line_h + 2 * m.row_gap + m.bar_thickness + in.small_line_h;
  if (plan.meters_side_by_side) {
    // Rounding down leaves up to two pixels over. The third meter is placed from the right edge,
    // so they go into the gap before it: a width of 366 with gaps of 10 gives 115 each, starting
    // at 0, 125 and 251.
    const float C = std::floor((O - 2 * m.meter_gap) / 3);
    add(kCiMeterRam, 1, X, y, C, M);
    add(kCiMeterVram, 1, X + C + m.meter_gap, y, C, M);
    add(kCiMeterDisk, 1, X + O - C, y, C, M);
    y += M;
  } else {
    // A meter too narrow for its one-line row gets a second text line. All three grow together, so
    // their spacing stays equal.
    const float M2 = N < in.meter_row_w ? M + in.line_h : M;
    add(kCiMeterRam, 1, X, y, O, M2);
    add(kCiMeterVram, 1, X, y + m.section_gap + M2, O, M2);
    add(kCiMeterDisk, 1, X, y + 2 * (m.section_gap + M2), O, M2);
    y += 3 * M2 + 2 * m.section_gap;
  }
  y += m.section_gap;
  const float free_h = lines(in.free_w) * in.line_h;
  add(kCiMemoryFree, 1, X, y, O, free_h);
  y += free_h + m.row_gap;
  const float comp_h = (lines(in.computer_w) + (in.has_gpu ? lines(in.gpu_w) : 0.0f)) * in.small_line_h;
  add(kCiMemoryComputer, 1, X, y, O, comp_h);
  y += comp_h + m.row_gap;
  // Both texts count at least one line each, so this room is kept even when they are empty.
  const float held_h = (lines(in.held_w) + lines(in.close_w)) * in.small_line_h;
  add(kCiMemoryHeld, 1, X, y, O, held_h);
  y += held_h + m.section_gap;
  add(kCiMemoryLimit, 1, X, y, O, in.line_h);
  y += in.line_h + m.row_gap;
  add(kCiMemoryLimitAuto, 1, X, y, in.auto_w, in.frame_h);
  add(kCiMemoryLimitMinus, 1, X + in.auto_w + m.inline_gap, y, in.minus_w, in.frame_h);
  // The value between minus and plus gets no item of its own; its width and the three gaps are
  // skipped here.
  add(kCiMemoryLimitPlus, 1, X + in.auto_w + in.minus_w + in.value_w + 3 * m.inline_gap, y, in.plus_w, in.frame_h);
  y += in.frame_h;
  // Room for the swap text is kept without an item, so whoever draws it must place it under the
  // button row.
  y += m.row_gap + lines(in.swap_w) * in.small_line_h;
  if (!in.complete) {
    y += m.section_gap;
    const float h = lines(in.footer_w) * in.small_line_h;
    add(kCiMemoryFooter, 1, X, y, O, h);
    y += h;
  }
  plan.card_bottom[kCiCardMemory] = y + m.card_padding_y;
  float last_bottom = plan.card_bottom[kCiCardMemory];

  if (in.complete) {
    plan.has_lower_cards = true;
    plan.head_h = in.line_h;
    float& st = plan.card_top[kCiCardSettings];
    st = last_bottom + m.card_gap;
    // Folded, the card is just its padding and heading line. Open, it adds the body height, with a
    // negative one taken as 0, and the gap above it.
    plan.card_bottom[kCiCardSettings] = st + m.card_padding_y + in.line_h +
                                        (in.settings_open ? std::max(0.0f, in.settings_body_h) + m.section_gap : 0.0f) +
                                        m.card_padding_y;
    float& dt = plan.card_top[kCiCardDetails];
    dt = plan.card_bottom[kCiCardSettings] + m.card_gap;
    // One row's test decides for all seven, so every detail row has the same height and layout.
    plan.detail_values_under = N < m.inline_gap + in.detail_label_w + in.detail_value_w;
    plan.detail_row_h = plan.detail_values_under ? in.line_h + lines(in.detail_value_w) * in.small_line_h
                                                 : std::max(in.small_line_h, in.line_h);
    float end = dt + m.card_padding_y + in.line_h;
    if (in.details_open) {
      for (int i = 0; i < 7; ++i)
        plan.detail_row_y[i] = dt + m.card_padding_y + in.line_h + m.section_gap + i * (plan.detail_row_h + m.row_gap);
      // The card ends under the seventh row, without a row gap after it. While folded, the row
      // positions are not set.
      end = plan.detail_row_y[6] + plan.detail_row_h;
    }
    plan.card_bottom[kCiCardDetails] = end + m.card_padding_y;
    last_bottom = plan.card_bottom[kCiCardDetails];
  }

  // The Global settings button.
  plan.card_top[kCiCardGlobal] = last_bottom + m.card_gap;
  y = plan.card_top[kCiCardGlobal] + m.footer_padding_y;
  // The fold arrow and its gap are taken off first, so neither the button nor a summary underneath
  // runs into it.
  const float G = std::max(1.0f, O - m.inline_gap - m.fold_arrow_width);
  const float gw = std::min(G, in.global_w);
  add(kCiGlobalSettings, 2, X, y, gw, in.line_h);
  if (plan.summary_under) {
    const float h = LinesIn(in.summary_w, G) * in.line_h;
    add(kCiGlobalSummary, 2, X, y + in.line_h + m.row_gap, G, h);
    y += in.line_h + m.row_gap + h;
  } else {
    const float x = X + gw + m.inline_gap;
    // The summary takes what lies between the button and the arrow's gap: with 360 inside, a
    // button of 100, gaps of 8 and an arrow of 12, that is 232.
    add(kCiGlobalSummary, 2, x, y, std::max(1.0f, X + O - m.fold_arrow_width - m.inline_gap - x), in.line_h);
    y += in.line_h;
  }
  plan.card_bottom[kCiCardGlobal] = y + m.footer_padding_y;
  plan.total_h = plan.card_bottom[kCiCardGlobal] + m.outer_margin;
  // Half a pixel of tolerance keeps a scrollbar from appearing for a rounding difference.
  plan.scrolls = plan.total_h > in.avail_h + 0.5f;
  return plan;
}
