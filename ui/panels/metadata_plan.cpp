/*
 * Computes where the metadata view's controls, headings and rows go, without drawing them.
 * PlanMetadata tries folds 0 to 4, from the roomiest layout to the most stacked, and takes the
 * first that PlanMetadataAt reports as fitting. Each plan runs downwards: controls, then headings,
 * then rows in the height that is left.
 */
#include "ui/panels/metadata_plan.h"

#include <algorithm>
#include <cmath>

float MdPx(float n, float scale) { return std::round(n * (scale > 0.0f ? scale : 1.0f)); }

MetadataPlan PlanMetadataAt(const MetadataPlanInput& in, MdFold fold, bool& fits) {
  fits = true;
  const float s = in.scale > 0.0f ? in.scale : 1.0f;
  const float pad = MdPx(14, s), top = MdPx(12, s), gap = MdPx(8, s), ctl_h = MdPx(36, s), title_h = MdPx(20, s);
  const float L = pad;
  const float W = std::max(0.0f, in.width - 2.0f * pad);
  fold = std::clamp(fold, 0, 4);

  MetadataPlan p;
  p.fold = fold;
  // Folds add up: fold 3 keeps the stacked controls and narrow key of folds 1 and 2.
  p.controls_stacked = fold > 0;
  p.narrow_key = fold > 1;
  p.stacked = fold > 2;
  p.own_rows = fold > 3;
  p.line_h = MdPx(26, s);
  p.group_h = MdPx(28, s);
  p.matrix_h = MdPx(18, s);

  auto place = [&](MdElement kind, float x, float y, float w, float h) {
    p.elements.push_back({kind, x, y, std::max(0.0f, w), h});
    // Only horizontal overflow counts, with half a pixel of slack for rounding. Negative widths
    // become zero here, so the column and search widths need their own checks.
    if (x < L - 0.5f || x + std::max(0.0f, w) > L + W + 0.5f) fits = false;
  };

  const bool check_box = in.ab_mode && in.mode == 2;
  const bool show_a = !(in.ab_mode && in.mode == 1);
  const bool show_b = in.ab_mode && (in.mode == 1 || in.mode == 2);
  p.columns = check_box ? 2 : 1;

  // Applies to every fold, so a search box wider than W always ends in the overflow plan.
  if (in.search_w > W) fits = false;
  float bottom = top + ctl_h;
  if (fold == 0 && !in.ab_mode) {
    place(MdElement::search, L, top, W, ctl_h);
  } else if (fold == 0) {
    // At scale 1 with W 600, a segment of 150 and a diff box of 100, S is 600 - 158 - 108 = 334,
    // above the 240 minimum.
    float S = W - (gap + in.segment_w);
    if (check_box) S -= gap + in.diff_w;
    if (S < std::max(MdPx(240, s), in.search_w)) fits = false;
    place(MdElement::search, L, top, S, ctl_h);
    place(MdElement::segment, L + S + gap, top, in.segment_w, ctl_h);
    if (check_box) place(MdElement::diff_only, L + S + gap + in.segment_w + gap, top, in.diff_w, ctl_h);
  } else {
    place(MdElement::search, L, top, W, ctl_h);
    if (in.ab_mode) {
      const float y = top + ctl_h + gap;
      if (fold <= 3) {
        const float need = in.segment_w + (check_box ? gap + in.diff_w : 0.0f);
        if (need > W) fits = false;
        place(MdElement::segment, L, y, in.segment_w, ctl_h);
        if (check_box) place(MdElement::diff_only, L + in.segment_w + gap, y, in.diff_w, ctl_h);
        bottom = y + ctl_h;
      } else {
        place(MdElement::segment, L, y, in.segment_w, ctl_h);
        bottom = y + ctl_h;
        if (check_box) {
          place(MdElement::diff_only, L, y + ctl_h + gap, in.diff_w, ctl_h);
          bottom = y + ctl_h + gap + ctl_h;
        }
      }
    }
  }
  p.head_top = bottom + top;

  float rows_top = p.head_top;
  if (fold <= 2) {
    float K = MdPx(170, s);
    if (fold == 2) K = std::max(MdPx(96, s), std::min(MdPx(170, s), std::round(W * 0.34f)));
    // With two columns at scale 1 and W 400, fold 1 has K 170 and V 107, under its 120 minimum.
    // Fold 2 narrows K to 136, so V is 124 and passes its minimum of 80.
    const float V = std::floor((W - K - gap * p.columns) / p.columns);
    if (V < (fold == 2 ? MdPx(80, s) : MdPx(120, s))) fits = false;
    p.key_x = L;
    p.key_w = K;
    p.value_w = V;
    const float first = L + K + gap;
    if (p.columns == 2) {
      p.a_x = first;
      p.b_x = first + V + gap;
    } else if (show_b) {
      p.b_x = first;
    } else {
      p.a_x = first;
    }
    place(MdElement::head_key, L, p.head_top, K, title_h);
    if (show_a && p.a_x >= 0) place(MdElement::head_a, p.a_x, p.head_top, V, title_h);
    if (show_b && p.b_x >= 0) place(MdElement::head_b, p.b_x, p.head_top, V, title_h);
    rows_top = p.head_top + title_h;
  } else {
    p.key_x = L;
    p.key_w = W;
    p.value_w = std::max(0.0f, W - MdPx(16, s));
    if (p.columns == 2) {
      // Stacked layouts give A and B the same indented x, so the two values cannot share a line.
      p.a_x = p.b_x = L + MdPx(16, s);
    } else if (show_b) {
      p.b_x = L + MdPx(16, s);
    } else {
      p.a_x = L + MdPx(16, s);
    }
    float x = L, y = p.head_top;
    auto flow = [&](MdElement kind, float measured) {
      const float w = std::min(W, measured);
      // The x > L test stops a line break before the first title. With W 200, gap 8 and titles of
      // 90, 80 and 70, the third would end at 256 and moves to a new line.
      if (x > L && x + w > L + W) {
        x = L;
        y += title_h;
      }
      place(kind, x, y, w, title_h);
      x += w + gap;
    };
    flow(MdElement::head_key, in.key_title_w);
    if (show_a && p.a_x >= 0) flow(MdElement::head_a, in.a_title_w);
    if (show_b && p.b_x >= 0) flow(MdElement::head_b, in.b_title_w);
    rows_top = y + title_h;
  }
  p.rows_top = rows_top;
  p.head_h = rows_top - p.head_top;
  // A short panel gives zero row height but does not clear fits, so height never causes a fold.
  p.rows_h = std::max(0.0f, in.height - rows_top);
  place(MdElement::rows, L, rows_top, W, p.rows_h);
  return p;
}

MetadataPlan PlanMetadata(const MetadataPlanInput& in) {
  MetadataPlan last;
  for (int f = 0; f <= 4; ++f) {
    bool fits = true;
    last = PlanMetadataAt(in, f, fits);
    if (fits) return last;
  }
  // Reached only when all five folds failed; last then holds the fold 4 plan.
  last.overflows = true;
  return last;
}
