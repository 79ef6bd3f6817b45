#include "app/viewer/info_bar_layout.h"

#include <algorithm>

namespace {

bool Overlap(const InfoBarRect& a, const InfoBarRect& b) {
  if (a.x1 <= a.x0 || a.y1 <= a.y0 || b.x1 <= b.x0 || b.y1 <= b.y0) return false;
  return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1;
}

InfoBarRowPlan PlanRow(const InfoBarInputs& in, int first) {
  InfoBarRowPlan row;
  const float wl = in.present[first] ? in.widths[first] : 0.0f;
  const float wc = in.present[first + 1] ? in.widths[first + 1] : 0.0f;
  const float wr = in.present[first + 2] ? in.widths[first + 2] : 0.0f;
  int n = 0;
  for (int i = first; i < first + 3; ++i) n += in.present[i] ? 1 : 0;
  if (n == 0) return row;
  row.present = true;
  const float pad = in.pad;
  const float room_l = std::max(in.picture.x0, in.window.x0);
  const float room_r = std::min(in.picture.x1, in.window.x1);
  float need = wl + wc + wr + 2.0f * pad * static_cast<float>(n);
  // Room for the centre text to sit in the middle clear of the side texts.
  if (in.present[first + 1] && (in.present[first] || in.present[first + 2]))
    need = std::max(need, 2.0f * std::max(wl, wr) + wc + 6.0f * pad);
  row.lines = 1;
  if (room_r - room_l >= need) {
    row.left = room_l;
    row.right = room_r;
  } else if (need > in.window.x1 - in.window.x0) {
    row.left = in.window.x0;
    row.right = in.window.x1;
    row.stacked = true;
    row.lines = n;
  } else {
    const float centre = 0.5f * (in.picture.x0 + in.picture.x1);
    const float c = std::min(in.window.x1 - need / 2.0f, std::max(in.window.x0 + need / 2.0f, centre));
    row.left = c - need / 2.0f;
    row.right = c + need / 2.0f;
  }
  return row;
}

}  // namespace

InfoBarPlan PlanInfoBar(const InfoBarInputs& in) {
  InfoBarPlan plan;
  plan.rows[0] = PlanRow(in, 0);
  plan.rows[1] = PlanRow(in, 3);
  int lines = 0;
  float left = 0, right = 0;
  bool any = false;
  for (const InfoBarRowPlan& r : plan.rows) {
    if (!r.present) continue;
    lines += r.lines;
    left = any ? std::min(left, r.left) : r.left;
    right = any ? std::max(right, r.right) : r.right;
    any = true;
  }
  if (!any) return plan;
  const float pad = in.pad, step = in.text_size + pad;
  const float height = static_cast<float>(lines) * step + pad;
  const float wt = in.window.y0, wb = in.window.y1;
  float y = in.on_top ? in.picture.y0 - height - pad : in.picture.y1 + pad;
  if (y + height > wb) y = wb - height - pad;
  y = std::max(y, wt + pad);
  if (in.on_top && Overlap({left, y, right, y + height}, in.headline)) {
    y = in.headline.y0 - height - pad;
    if (y < wt + pad) y = in.headline.y1 + pad;
  }
  if (right - left <= 40.0f) return plan;
  plan.drawn = true;
  plan.band = {left, y, right, y + height};

  float line_top = y + pad / 2.0f;
  for (int r = 0; r < 2; ++r) {
    const InfoBarRowPlan& row = plan.rows[static_cast<size_t>(r)];
    if (!row.present) continue;
    const float mid = 0.5f * (row.left + row.right);
    for (int k = 0; k < 3; ++k) {
      const int i = r * 3 + k;
      if (!in.present[i]) continue;
      const float w = in.widths[i];
      plan.shown[i] = true;
      plan.x[i] = k == 0 ? row.left + pad : k == 1 ? mid - w / 2.0f : row.right - pad - w;
      plan.y[i] = line_top;
      if (row.stacked) line_top += step;
    }
    if (!row.stacked) line_top += step;
  }
  return plan;
}
