/*
 * Copies the master's grade whole, then rescales exposure, channel gains, contrast and saturation
 * by master-to-target ratios, so other fields carry over. Contrast and saturation keep the
 * master's value when either image has almost none.
 */
#include "app/essential/contact_sheet_color_match.h"

#include <algorithm>
#include <cmath>

CsColorMatch CsMatchGradeToMaster(const GradingParams& master, const ImageColorStats* ms,
                                  const ImageColorStats* ts, bool copy_only) {
  CsColorMatch out;
  out.grade = master;
  if (copy_only || !ms || !ts || ms->count <= 0 || ts->count <= 0 || ms->mean_luma <= 1e-6 || ts->mean_luma <= 1e-6)
    return out;
  const double my = ms->mean_luma, ty = ts->mean_luma;
  GradingParams& g = out.grade;
  // Exposure counts in stops: a master mean of 0.4 against 0.1 adds log2(4) = 2, and the shift is
  // held within 4 stops.
  g.exposure = static_cast<float>(master.exposure + std::log2(std::clamp(my / ty, 1.0 / 16.0, 16.0)));
  const double mm[3] = {ms->mean_r, ms->mean_g, ms->mean_b};
  const double tm[3] = {ts->mean_r, ts->mean_g, ts->mean_b};
  for (int c = 0; c < 3; ++c) {
    // Dividing by luma leaves only colour balance, since exposure already carries the brightness
    // difference.
    const double target_ratio = tm[c] / ty;
    const double factor = target_ratio > 1e-9 ? (mm[c] / my) / target_ratio : 1.0;
    g.rgb[c] = static_cast<float>(std::clamp(master.rgb[c] * factor, 0.25, 4.0));
  }
  const double mspread = ms->luma_stddev / my, tspread = ts->luma_stddev / ty;
  if (mspread > 1e-4 && tspread > 1e-4)
    g.contrast = static_cast<float>(std::clamp(master.contrast * mspread / tspread, 0.5, 2.0));
  if (ms->mean_saturation > 1e-4 && ts->mean_saturation > 1e-4)
    g.saturation = static_cast<float>(std::clamp(master.saturation * ms->mean_saturation / ts->mean_saturation, 0.2, 4.0));
  out.matched = true;
  return out;
}
