/*
 * Converts positions on a drawn scope plot into the values they stand for, and words those values
 * as a label or JSON. ScopePlotGeometryFor lays out the pixel areas and ScopeAxesFor takes the
 * value ranges from a results record; ScopeReadingAt combines both with a point into a
 * ScopeReading, which ScopeReadingLabel and ScopeProbeJson format. Levels and chroma are mapped to
 * cell centres rather than cell edges, so each formula here must stay the exact inverse of the one
 * that draws. No state is kept between calls.
 */
#include "render/scope_readings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/scope_math.h"

namespace {

// The floor on `extent` prevents division by zero for a collapsed area, and positions beyond
// either end stick to that end.
float Fraction(float v, float from, float extent) {
  return std::clamp((v - from) / std::max(extent, 1e-6f), 0.0f, 1.0f);
}

// Expects a value already in percent, so callers multiply a 0 to 1 level by 100 first.
std::string Pct(float value) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f %%", double(value));
  return buf;
}

void ReadLevel(const ScopeRect& a, const ScopeAxes& axes, std::int32_t rows, float x, float y, ScopeReading& r) {
  const float f = Fraction(x, a.x0, a.x1 - a.x0);
  const double col = std::floor(double(axes.visible_low) + double(f) * double(axes.visible_high - axes.visible_low));
  // At the right edge `f` is 1, so a fully visible 1920-column picture gives 1920, which the clamp
  // brings back to the last column, 1919.
  r.column = std::int32_t(std::clamp(col, 0.0, double(std::max(0, axes.picture_width - 1))));
  const float k = float(std::max(2, rows));
  // The lowest level lies half a row above the bottom edge and the highest half a row below the
  // top. With 128 rows over 0 to 1, mid-height gives (64 - 0.5) / 127 = 0.5; the bottom edge
  // itself gives a little less than 0 and is clamped.
  const float lv = ((a.y1 - y) / std::max(a.y1 - a.y0, 1e-6f) * k - 0.5f) / (k - 1.0f) *
                       (axes.level_high - axes.level_low) +
                   axes.level_low;
  r.level = std::clamp(lv, axes.level_low, axes.level_high);
}

}  // namespace

const ScopeTarget* ScopeTargets() {
  // Complementary colours sit three entries apart with negated chroma. A reading's `target` is an
  // index into this order.
  static const ScopeTarget kTargets[6] = {
      {"R", -0.0859291f, 0.375f},      {"Mg", 0.2890709f, 0.3406147f}, {"B", 0.375f, -0.0343853f},
      {"Cy", 0.0859291f, -0.375f},     {"G", -0.2890709f, -0.3406147f}, {"Yl", -0.375f, 0.0343853f},
  };
  return kTargets;
}

// An index outside the table, such as the -1 of a reading with no target, gives an empty string.
const char* ScopeTargetName(std::int32_t index) { return index >= 0 && index < 6 ? ScopeTargets()[index].name : ""; }

const char* ScopeReadoutChannelName(std::int32_t channel) {
  static const char* kNames[3] = {"R", "G", "B"};
  return channel >= 0 && channel < 3 ? kNames[channel] : "";
}

// A scale of zero or less falls back to the unscaled sizes. For a plot from x = 0 to 310 at scale
// 1, the inner area is 308 wide and the gap 4, so the panels are 100 wide and start at 1, 105 and
// 209.
ScopePlotGeometry ScopePlotGeometryFor(float min_x, float min_y, float max_x, float max_y, float scale) {
  ScopePlotGeometry g;
  g.min_x = min_x;
  g.min_y = min_y;
  g.max_x = max_x;
  g.max_y = max_y;
  g.inner = {min_x + 1, min_y + 1, max_x - 1, max_y - 1};
  const bool s_ok = scale > 0.0f;
  const float gap = s_ok ? std::round(4.0f * scale) : 4.0f;
  const float pw = (g.inner.x1 - g.inner.x0 - 2.0f * gap) / 3.0f;
  for (int k = 0; k < 3; ++k) {
    const float x0 = g.inner.x0 + float(k) * (pw + gap);
    g.panels[k] = {x0, g.inner.y0, x0 + pw, g.inner.y1};
  }
  const float margin = s_ok ? 2.0f * std::round(6.0f * scale) : 12.0f;
  // The square takes the shorter inner side less the margin, but at least one pixel so that later
  // divisions by its side hold up in a tiny plot.
  const float n =
      std::max(1.0f, std::min(g.inner.x1 - g.inner.x0, g.inner.y1 - g.inner.y0) - margin);
  const float left = std::round((g.inner.x0 + g.inner.x1 - n) * 0.5f);
  const float top = std::round((g.inner.y0 + g.inner.y1 - n) * 0.5f);
  g.square = {left, top, left + n, top + n};
  g.target_radius = s_ok ? std::round(3.0f * scale) : 3.0f;
  return g;
}

ScopeAxes ScopeAxesFor(const ScopeResults* r, float visible_low, float visible_high, std::int32_t picture_width) {
  ScopeAxes a;
  if (r) {
    a.level_low = r->level_low;
    // An empty or reversed level range is widened to 1, because the level mappings divide by it.
    a.level_high = r->level_high > r->level_low ? r->level_high : r->level_low + 1.0f;
    a.waveform_rows = r->waveform.height >= 2 ? r->waveform.height : 128;
    a.parade_rows = r->parade[0].height >= 2 ? r->parade[0].height : 128;
    a.vectorscope_size = r->vectorscope.width >= 2 ? r->vectorscope.width : 129;
    a.vectorscope_range = r->vectorscope_range > 0.0f ? r->vectorscope_range : 0.5f;
    const bool hist = (r->computed & kScopeHistogram) != 0 && r->bins > 0;
    a.bins = hist ? r->bins : 256;
    // Points into the results record instead of copying, so the axes must not outlive the record
    // or be kept across its next compute.
    a.histogram = hist ? r->histogram : nullptr;
    a.histogram_bins = hist ? r->bins : 0;
    a.samples = r->samples;
  }
  a.visible_low = visible_low;
  a.visible_high = visible_high;
  a.picture_width = picture_width;
  return a;
}

void ScopeVectorscopePoint(const ScopeRect& s, std::int32_t size, float range, float cb, float cr, float* x,
                           float* y) {
  // Chroma goes to cell centres, with Cr growing upwards. For size 129 and range 0.5, a Cb of 0
  // gives (0.5 * 128 + 0.5) / 129 = 0.5, the middle of the square. `range` must not be zero.
  const float k = float(std::max(1, size));
  const float n = s.x1 - s.x0;
  const float r2 = 2.0f * range;
  *x = s.x0 + ((cb / r2 + 0.5f) * (k - 1.0f) + 0.5f) / k * n;
  *y = s.y0 + n - ((cr / r2 + 0.5f) * (k - 1.0f) + 0.5f) / k * n;
}

ScopeReading ScopeReadingAt(const ScopePlotGeometry& g, const ScopeAxes& axes, ScopeReadoutKind kind, float x,
                            float y) {
  ScopeReading r;
  r.valid = true;
  r.kind = kind;
  const ScopeRect& in = g.inner;
  switch (kind) {
    case 0: {
      r.level = Fraction(x, in.x0, in.x1 - in.x0);
      r.height = Fraction(in.y1 - y, 0.0f, in.y1 - in.y0);
      const std::int32_t n = std::max(1, axes.bins);
      // With 256 bins a level of 0.5 falls in bin 128. A level of 1 would floor to 256, so
      // everything from 255/256 up is put in bin 255.
      if (r.level <= 0.0f) {
        r.bin = 0;
      } else if (r.level * float(n) >= float(n - 1)) {
        r.bin = n - 1;
      } else {
        r.bin = std::int32_t(std::floor(r.level * float(n)));
      }
      // Shares are given only when the counts match the bin number used above and there are
      // samples to divide by; 50 of 2000 samples read as 2.5.
      if (axes.histogram && axes.histogram_bins == axes.bins && axes.samples != 0) {
        r.have_percentages = true;
        for (int k = 0; k < 4; ++k) {
          const auto& h = axes.histogram[k];
          const double c = std::size_t(r.bin) < h.size() ? double(h[std::size_t(r.bin)]) : 0.0;
          r.percentages[k] = float(c * 100.0 / double(axes.samples));
        }
      }
      break;
    }
    case 1: {
      float best = 0.0f;
      int channel = 0;
      for (int k = 0; k < 3; ++k) {
        const ScopeRect& p = g.panels[k];
        const float d = x < p.x0 ? p.x0 - x : (x > p.x1 ? x - p.x1 : 0.0f);
        // A point in a gap goes to the nearer panel, and to the left one on a tie. ReadLevel then
        // clamps it to that panel's edge, while `inside` records that it was off the panel.
        if (k == 0 || d < best) {
          best = d;
          channel = k;
        }
      }
      r.channel = channel;
      r.inside = best == 0.0f;
      ReadLevel(g.panels[channel], axes, axes.parade_rows, x, y, r);
      break;
    }
    case 2:
      ReadLevel(in, axes, axes.waveform_rows, x, y, r);
      break;
    default: {
      const ScopeRect& s = g.square;
      const float n = std::max(s.x1 - s.x0, 1e-6f);
      const float k = float(std::max(2, axes.vectorscope_size));
      const float range = axes.vectorscope_range > 0.0f ? axes.vectorscope_range : 0.5f;
      // Inverts ScopeVectorscopePoint. The result is not clamped, so points outside the square
      // read as chroma beyond `range`.
      r.cb = (((x - s.x0) / n * k - 0.5f) / (k - 1.0f) - 0.5f) * 2.0f * range;
      r.cr = (((s.y1 - y) / n * k - 0.5f) / (k - 1.0f) - 0.5f) * 2.0f * range;
      float hue = float(std::atan2(double(r.cr), double(r.cb)) * 180.0 / M_PI);
      // atan2 gives -180 to 180 degrees; the blue target, at about -5.2, becomes about 354.8.
      if (hue < 0.0f) hue += 360.0f;
      r.hue = hue;
      // Saturation is relative to `range`, not to a colour target, so it passes 100 towards the
      // corners of the square.
      r.saturation = std::sqrt(r.cb * r.cb + r.cr * r.cr) / range * 100.0f;
      float best = 0.0f;
      for (int t = 0; t < 6; ++t) {
        const float dx = r.cb - ScopeTargets()[t].cb;
        const float dy = r.cr - ScopeTargets()[t].cr;
        const float d = dx * dx + dy * dy;
        // The closest target is chosen however far away it is; `near` below tells whether it is
        // close enough to name.
        if (t == 0 || d < best) {
          best = d;
          r.target = t;
        }
      }
      float tx = 0, ty = 0;
      ScopeVectorscopePoint(s, axes.vectorscope_size, range, ScopeTargets()[r.target].cb,
                            ScopeTargets()[r.target].cr, &tx, &ty);
      // Compared in pixels against a box around the drawn target, so the tolerance does not depend
      // on the chroma range.
      r.near = std::fabs(x - tx) <= g.target_radius && std::fabs(y - ty) <= g.target_radius;
      break;
    }
  }
  return r;
}

std::string ScopeReadingLabel(const ScopeReading& r, bool multi_line) {
  if (!r.valid) return std::string();
  std::string s;
  switch (r.kind) {
    case 0: {
      s = "level " + Pct(100.0f * r.level);
      if (r.have_percentages) {
        s += multi_line ? "\n" : " \xC2\xB7 ";
        static const char* kNames[4] = {"R", "G", "B", "luma"};
        for (int k = 0; k < 4; ++k) {
          if (k) s += " \xC2\xB7 ";
          const float p = r.percentages[k];
          // A share that is small but not zero would print as 0.0 %, so it is worded as less than
          // 0.1 % to set it apart from an empty bin.
          s += std::string(kNames[k]) + " " + (p > 0.0f && p < 0.05f ? std::string("< 0.1 %") : Pct(p));
        }
        s += " of pixels";
      }
      break;
    }
    case 1:
      s = std::string(ScopeReadoutChannelName(r.channel)) + " \xC2\xB7 x " + std::to_string(r.column) +
          " px \xC2\xB7 " + Pct(100.0f * r.level);
      break;
    case 2:
      s = "x " + std::to_string(r.column) + " px \xC2\xB7 " + Pct(100.0f * r.level);
      break;
    default: {
      // Rounding can reach 360, as 359.7 does, and the remainder turns that into 0.
      long hue = std::lround(r.hue) % 360;
      if (hue < 0) hue += 360;
      s = "hue " + std::to_string(hue) + "\xC2\xB0 \xC2\xB7 sat " + std::to_string(std::lround(r.saturation)) + " %";
      if (r.near) s += std::string(" \xC2\xB7 near ") + ScopeTargetName(r.target);
      break;
    }
  }
  return s;
}

nlohmann::json ScopeProbeJson(const ScopeProbeState& probe) {
  using nlohmann::json;
  // A null pointer becomes JSON null, so a live, unfrozen reading is not reported.
  if (!probe.frozen || !probe.reading.valid) return nullptr;
  const ScopeReading& r = probe.reading;
  static const char* kKinds[4] = {"histogram", "parade", "waveform", "vectorscope"};
  json j = json::object();
  j["scope"] = r.kind >= 0 && r.kind < 4 ? kKinds[r.kind] : "";
  if (r.kind >= 0 && r.kind <= 2) j["level_pct"] = 100.0 * double(r.level);
  if (r.kind == 0) {
    j["bin"] = r.bin;
    if (r.have_percentages) {
      j["pixels_pct"] = {{"r", r.percentages[0]}, {"g", r.percentages[1]}, {"b", r.percentages[2]},
                         {"luma", r.percentages[3]}};
    } else {
      j["pixels_pct"] = nullptr;
    }
  }
  if (r.kind == 1) j["channel"] = ScopeReadoutChannelName(r.channel);
  if (r.kind == 1 || r.kind == 2) j["column"] = r.column;
  if (r.kind == 3) {
    j["hue_deg"] = r.hue;
    j["sat_pct"] = r.saturation;
    j["cb"] = r.cb;
    j["cr"] = r.cr;
    // Both branches are wrapped in json because the conditional needs one common type for a name
    // and a null.
    j["near"] = r.near ? json(ScopeTargetName(r.target)) : json(nullptr);
  }
  j["label"] = ScopeReadingLabel(r, false);
  return j;
}
