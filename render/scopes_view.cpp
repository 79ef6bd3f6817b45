/*
 * Draws one scope from a results record and tells the caller what was clicked or hovered.
 * DrawScopesView lays out the tabs, the plot button and the footer, and hands the plot's rectangle
 * to DrawScopePlot, which picks the graticule and trace for the kind. Density traces come from
 * count grids drawn as merged rectangles under a budget, unless the model brings a ready texture.
 * The graticule, traces and tooltips have to share one mapping between levels and pixels. Nothing
 * is kept between frames, so the caller has to store the returned kind and pass it back.
 */
#include "render/scopes_view.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "render/scope_readings.h"

namespace {

// The three tables are indexed by ScopeKind, so their order has to follow the enum;
// ScopeKindFromKey returns the position of a match as the kind.
const char* const kKeys[4] = {"histogram", "parade", "waveform", "vectorscope"};
const char* const kLabels[4] = {"Histogram", "RGB Parade", "Waveform", "Vectorscope"};
const char* const kCaptions[4] = {"RGB + luma", "R \xC2\xB7 G \xC2\xB7 B side by side", "Luma, left to right",
                                  "Hue and saturation"};

float Round(float v) { return std::round(v); }

ImFont* FontOr(ImFont* f) { return f ? f : ImGui::GetFont(); }

// The current font's size without the interface's scaling.
float UnscaledFontSize() {
  const ImGuiIO& io = ImGui::GetIO();
  const float k = io.FontGlobalScale;
  const float size = ImGui::GetFontSize();
  // GetFontSize already includes FontGlobalScale, so it is divided out: 26 at a scale of 2 gives
  // 13. A zero scale leaves the size alone instead of dividing by it.
  return k > 0.0f ? size / k : size;
}

// A record without samples counts as no picture, just like a null one.
bool ResultsValid(const ScopeResults* r) { return r != nullptr && r->samples != 0; }

}  // namespace

const char* ScopeKindKey(std::int32_t kind) { return kind >= 0 && kind < 4 ? kKeys[kind] : ""; }

std::int32_t ScopeKindFromKey(const std::string& key) {
  for (int k = 0; k < 4; ++k) {
    if (key == kKeys[k]) return k;
  }
  return -1;
}

std::uint32_t ScopeBitsForKind(std::int32_t kind) {
  switch (kind) {
    case kScopeKindParade: return kScopeParade;
    case kScopeKindWaveform: return kScopeWaveform;
    case kScopeKindVectorscope: return kScopeVectorscope;
    // An unknown kind asks for the histogram, which matches the default case in DrawScopePlot, so
    // the bit tested and the plot drawn agree.
    default: return kScopeHistogram;
  }
}

const char* ScopeKindLabel(std::int32_t kind) { return kind >= 0 && kind < 4 ? kLabels[kind] : ""; }
const char* ScopeKindCaption(std::int32_t kind) { return kind >= 0 && kind < 4 ? kCaptions[kind] : ""; }

std::uint32_t ScopeRoleColor(int role, float alpha_mul) {
  ImU32 c;
  switch (role) {
    case 7: c = IM_COL32(236, 238, 242, 255); break;    // strong text
    case 8: c = IM_COL32(150, 156, 168, 255); break;    // dim text
    case 11: c = IM_COL32(92, 160, 255, 255); break;    // accent
    case 45: c = IM_COL32(255, 176, 64, 255); break;    // warning
    case 357: c = IM_COL32(14, 15, 18, 255); break;     // plot ground
    case 358: c = IM_COL32(70, 74, 84, 255); break;     // graticule, border
    case 359: c = IM_COL32(110, 116, 128, 255); break;  // vectorscope rings and boxes
    case 360: c = IM_COL32(140, 230, 160, 255); break;  // waveform trace
    case 361: c = IM_COL32(200, 220, 255, 255); break;  // vectorscope trace
    case 362: c = IM_COL32(235, 235, 235, 255); break;  // luma line
    case 363: c = IM_COL32(230, 170, 130, 255); break;  // skin-tone line
    case 364: c = IM_COL32(255, 90, 80, 255); break;    // clip markers
    case 365: c = IM_COL32(200, 204, 212, 255); break;  // plot labels
    case 366: c = IM_COL32(255, 80, 80, 255); break;    // R
    case 367: c = IM_COL32(80, 220, 100, 255); break;   // G
    case 368: c = IM_COL32(90, 140, 255, 255); break;   // B
    case 369: c = IM_COL32(230, 90, 230, 255); break;   // Mg
    case 370: c = IM_COL32(80, 220, 230, 255); break;   // Cy
    case 371: c = IM_COL32(235, 220, 80, 255); break;   // Yl
    default: c = IM_COL32(200, 200, 200, 255); break;
  }
  // Just the alpha byte is scaled and put back: 255 at 0.45 is 114.75 and becomes 115. Factors are
  // clamped to 0 to 1, so a colour cannot become more opaque than its table entry.
  if (alpha_mul != 1.0f) {
    const float a = float((c >> IM_COL32_A_SHIFT) & 0xFF) * std::clamp(alpha_mul, 0.0f, 1.0f);
    c = (c & ~IM_COL32_A_MASK) | (ImU32(std::lround(a)) << IM_COL32_A_SHIFT);
  }
  return c;
}

std::string ScopeClipText(const ScopeResults* r, bool white) {
  double pct = 0.0;
  // The divisor is clip_samples, a count separate from samples, so it needs its own zero test. 5
  // of 200 reads 2.5%; without usable counts the text reads 0.0%.
  if (ResultsValid(r) && r->clip_samples > 0) pct = 100.0 * double(white ? r->white : r->black) / double(r->clip_samples);
  char buf[48];
  std::snprintf(buf, sizeof buf, white ? "White clip %.1f%%" : "Black clip %.1f%%", pct);
  return buf;
}

namespace ScopesViewDetail {

// The scale is logarithmic so that sparse cells stay visible beside busy ones: with a peak of 99
// and a gain of 1, a count of 9 gives ln 10 / ln 100 = 0.5, which is level 8. While the gain lets
// anything through, a non-empty cell gets at least level 1; the top is capped at 16.
int DensityLevel(std::uint32_t n, std::uint32_t peak, float gain) {
  if (n == 0 || peak == 0) return 0;
  const float p = float(std::log1p(double(n)) / std::log1p(double(peak))) * gain;
  // The negated test also catches NaN, which must not reach the conversion to int.
  if (!(p > 0.0f)) return 0;
  return std::max(1, int(std::lroundf(16.0f * std::min(p, 1.0f))));
}

std::int32_t DrawDensity(ImDrawList* list, const ImVec2& mn, const ImVec2& mx, const ScopeDensity& d,
                         std::uint32_t color, float gain, std::int32_t max_rects, bool* truncated) {
  // The grid must hold width times height counts, stored row by row with row 0 at the bottom of
  // the plot. An empty grid draws nothing and leaves the flag alone.
  if (d.width <= 0 || d.height <= 0 || d.counts.empty() || d.peak == 0) return 0;
  const float cw = (mx.x - mn.x) / float(d.width);
  const float ch = (mx.y - mn.y) / float(d.height);
  std::int32_t drawn = 0;
  const ImU32 base = color & ~IM_COL32_A_MASK;
  for (std::int32_t c = 0; c < d.width; ++c) {
    std::int32_t row = 0;
    while (row < d.height) {
      const int level = DensityLevel(d.counts[std::size_t(row) * std::size_t(d.width) + std::size_t(c)], d.peak, gain);
      if (level == 0) {
        ++row;
        continue;
      }
      // Neighbouring cells of equal level in a column become one rectangle, so the result counts
      // runs, not cells. The run excludes end: levels 3, 3, 5 give one rectangle over rows 0 and
      // 1, and the next starts at row 2.
      std::int32_t end = row + 1;
      while (end < d.height &&
             DensityLevel(d.counts[std::size_t(end) * std::size_t(d.width) + std::size_t(c)], d.peak, gain) == level)
        ++end;
      // The budget is tested when another rectangle is due, so a plot that needs exactly max_rects
      // is not reported as truncated. Columns go left to right, so a cut trace loses its right
      // side.
      if (drawn >= max_rects) {
        if (truncated) *truncated = true;
        return drawn;
      }
      // The top level stays slightly translucent at 0.92: level 16 gives alpha 235, level 8 gives
      // 117.
      const float alpha = std::min(float(level) * 0.92f * 0.0625f, 1.0f);
      const ImU32 col = base | (ImU32(std::lround(alpha * 255.0f)) << IM_COL32_A_SHIFT);
      if (list)
        list->AddRectFilled(ImVec2(mn.x + float(c) * cw, mx.y - float(end) * ch),
                            ImVec2(mn.x + float(c + 1) * cw, mx.y - float(row) * ch), col);
      ++drawn;
      row = end;
    }
  }
  return drawn;
}

std::uint32_t HistogramScalePeak(const ScopeResults& r) {
  std::uint32_t peak = 0;
  for (const auto& h : r.histogram) {
    // The first and last bins are left out because clipped pixels pile up there and would flatten
    // the rest of the curve. The size test covers a channel shorter than bins.
    for (std::int32_t i = 1; i + 1 < r.bins && std::size_t(i) < h.size(); ++i) peak = std::max(peak, h[std::size_t(i)]);
  }
  // If the inner bins are empty the overall peak takes over, and the final 1 keeps DrawHistogram
  // from dividing by zero.
  if (peak == 0) peak = r.histogram_peak;
  return peak == 0 ? 1 : peak;
}

void DrawHistogram(ImDrawList* list, const ImVec2& mn, const ImVec2& mx, const ScopeResults& r, float scale) {
  const float w = mx.x - mn.x;
  const float h = mx.y - mn.y;
  for (int j = 1; j <= 3; ++j) {
    const float x = Round(mn.x + float(j) * w * 0.25f) + 0.5f;
    list->AddLine(ImVec2(x, mn.y), ImVec2(x, mx.y), ScopeRoleColor(358), 1.0f);
  }
  // The quarter lines need no data, but the bar width below divides by bins.
  if (r.bins < 1) return;
  const float peak = float(HistogramScalePeak(r));
  const float margin = scale > 0.0f ? Round(8.0f * scale) : 8.0f;
  // The tallest bar stops short of the top by the margin: in a plot 100 pixels high at scale 1 it
  // reaches 92.
  const float bar_h = std::max(1.0f, h - margin);
  const float bw = w / float(r.bins);
  const int roles[3] = {366, 367, 368};
  for (int k = 0; k < 3; ++k) {
    const ImU32 col = ScopeRoleColor(roles[k], 0.45f);
    for (std::int32_t i = 0; i < r.bins; ++i) {
      const std::uint32_t n = r.histogram[k][std::size_t(i)];
      if (n == 0) continue;
      // The end bins can exceed the peak, which was taken without them, so the height is capped:
      // 900 in bin 0 against a peak of 200 just fills the bar height. The colours are translucent,
      // so overlapping channels mix.
      list->AddRectFilled(ImVec2(mn.x + float(i) * bw, mx.y - std::min(float(n) / peak, 1.0f) * bar_h),
                          ImVec2(mn.x + float(i + 1) * bw, mx.y), col);
    }
  }
  std::vector<ImVec2> pts;
  pts.reserve(std::size_t(r.bins));
  for (std::int32_t i = 0; i < r.bins; ++i) {
    const float n = float(r.histogram[3][std::size_t(i)]);
    // Points sit at bin centres and use the same scale and cap as the bars, so the luma line can
    // be compared with them directly.
    pts.emplace_back(mn.x + (float(i) + 0.5f) * bw, mx.y - std::min(n / peak, 1.0f) * bar_h);
  }
  list->AddPolyline(pts.data(), int(pts.size()), ScopeRoleColor(362, 0.8f), 0, std::max(1.0f, 1.2f * scale));
  const float f = scale > 0.0f ? scale : 1.0f;
  const float L = Round(6 * f), n = Round(4 * f), o = Round(2 * f);
  // The markers test the raw counts, so one clipped sample is enough to show them: white at the
  // top right, black at the top left.
  if (r.white > 0)
    list->AddTriangleFilled(ImVec2(mx.x - L - o, mn.y + n), ImVec2(mx.x - o, mn.y + n),
                            ImVec2(mx.x - L / 2 - o, mn.y + n + L), ScopeRoleColor(364));
  if (r.black > 0)
    list->AddTriangleFilled(ImVec2(mn.x + o, mn.y + n), ImVec2(mn.x + L + o, mn.y + n),
                            ImVec2(mn.x + L / 2 + o, mn.y + n + L), ScopeRoleColor(364));
}

void DrawIreGraticule(ImDrawList* list, const ImVec2& mn, const ImVec2& mx, std::int32_t rows, bool labels,
                      ImFont* font, float low, float high) {
  const float h = mx.y - mn.y;
  const float k = float(std::max(1, rows));
  const float span = high - low;
  // An empty or reversed range, or NaN, draws no lines; the division by span below relies on this.
  if (!(span > 0.0f)) return;
  font = FontOr(font);
  const float fsize = UnscaledFontSize() * 0.625f;
  for (int ire = 0; ire <= 100; ire += 10) {
    const float level = float(ire) / 100.0f;
    // The tolerance keeps a line at the very end of the range from being lost to float rounding.
    if (level < low - 1e-6f || level > high + 1e-6f) continue;
    const bool major = ire == 0 || ire == 50 || ire == 100;
    // A level goes to the centre of its grid row, as DrawDensity lays the cells out. With 101 rows
    // over levels 0 to 1 and a height of 202, 0 IRE lies 1 pixel above the bottom, 50 IRE lies 101
    // and 100 IRE lies 201.
    const float yu = mx.y - (((level - low) / span) * (k - 1.0f) + 0.5f) / k * h;
    const float y = Round(yu) + 0.5f;
    list->AddLine(ImVec2(mn.x, y), ImVec2(mx.x, y), major ? ScopeRoleColor(358) : ScopeRoleColor(358, 0.55f), 1.0f);
    if (labels && major) {
      char txt[8];
      std::snprintf(txt, sizeof txt, "%d", ire);
      const ImVec2 ts = font->CalcTextSizeA(fsize, 1e9f, 0.0f, txt);
      // The label stands above its line but is kept inside the plot, so the one for 100 IRE is
      // pushed down below the top edge.
      const float ty = Round(std::min(mx.y - ts.y - 1.0f, std::max(mn.y + 1.0f, yu - ts.y - 1.0f)));
      list->AddText(font, fsize, ImVec2(mn.x + 3.0f, ty), ScopeRoleColor(365), txt);
    }
  }
}

std::int32_t DrawVectorscope(ImDrawList* list, const ImVec2& mn, const ImVec2& mx, const ScopeResults& r,
                             const ScopesViewModel& model, bool* truncated) {
  const float s = model.scale > 0.0f ? model.scale : 1.0f;
  // The geometry is worked out from the outer rectangle, while this one arrives already shrunk by
  // a pixel on each side, so the border is added back. The tooltip passes the outer rectangle and
  // has to land on the same square.
  const ScopePlotGeometry g = ScopePlotGeometryFor(mn.x - 1, mn.y - 1, mx.x + 1, mx.y + 1, model.scale);
  const ScopeRect& sq = g.square;
  const std::int32_t K = std::max(1, r.vectorscope.width);
  const float R = r.vectorscope_range > 0.0f ? r.vectorscope_range : 0.5f;
  auto map = [&](float cb, float cr) {
    float x = 0, y = 0;
    ScopeVectorscopePoint(sq, K, R, cb, cr, &x, &y);
    return ImVec2(x, y);
  };
  const ImVec2 c = map(0, 0);
  // The radius is measured with the trace's own mapping, so the rings keep fitting if that mapping
  // changes.
  const float rad = map(R, 0).x - c.x;
  list->AddCircle(c, rad, ScopeRoleColor(359), 64, 1.0f);
  list->AddCircle(c, rad / 2, ScopeRoleColor(358), 48, 1.0f);
  list->AddLine(ImVec2(c.x, c.y - rad), ImVec2(c.x, c.y + rad), ScopeRoleColor(358), 1.0f);
  list->AddLine(ImVec2(c.x - rad, c.y), ImVec2(c.x + rad, c.y), ScopeRoleColor(358), 1.0f);
  // Skin-tone line at 123 degrees.
  const ImVec2 end = map(R * -0.54463905f, R * 0.83867055f);
  // Dash and gap are equally long: at scale 1 the dashes cover 0 to 3, 6 to 9 and so on, with the
  // last one cut at the end of the line. The floor of 1 keeps the loop advancing at tiny scales.
  const float d = std::max(1.0f, Round(3 * s));
  const float len = std::hypot(end.x - c.x, end.y - c.y);
  if (len > 0.0f) {
    const float ux = (end.x - c.x) / len, uy = (end.y - c.y) / len;
    for (float t = 0; t < len; t += 2 * d) {
      const float t1 = std::min(t + d, len);
      list->AddLine(ImVec2(c.x + ux * t, c.y + uy * t), ImVec2(c.x + ux * t1, c.y + uy * t1),
                    ScopeRoleColor(363, 0.7f), 1.0f);
    }
  }
  std::int32_t count = 0;
  // With a texture the rectangle count stays 0 and the budget does not apply.
  if (model.density_texture) {
    list->AddImage(model.density_texture, ImVec2(sq.x0, sq.y0), ImVec2(sq.x1, sq.y1));
  } else {
    count = DrawDensity(list, ImVec2(sq.x0, sq.y0), ImVec2(sq.x1, sq.y1), r.vectorscope, ScopeRoleColor(361),
                        model.density_gain, model.max_rects, truncated);
  }
  // Colours are matched to targets by position, so this list has to follow the order of
  // ScopeTargets.
  const int roles[6] = {366, 369, 368, 370, 367, 371};
  ImFont* font = FontOr(model.label_font);
  const float fsize = UnscaledFontSize() * 0.625f;
  const float b = Round(3 * s);
  const float off = Round(12 * s);
  for (int t = 0; t < 6; ++t) {
    const ImVec2 p = map(ScopeTargets()[t].cb, ScopeTargets()[t].cr);
    list->AddRect(ImVec2(p.x - b, p.y - b), ImVec2(p.x + b, p.y + b), ScopeRoleColor(359), 0.0f, 0, 1.0f);
    // The label is pushed outwards along the ray from the centre through its target; the floor of
    // 1 avoids dividing by zero for a target at the centre.
    const float dl = std::max(1.0f, std::hypot(p.x - c.x, p.y - c.y));
    const ImVec2 at(p.x + (p.x - c.x) / dl * off, p.y + (p.y - c.y) / dl * off);
    const char* name = ScopeTargets()[t].name;
    const ImVec2 ts = font->CalcTextSizeA(fsize, 1e9f, 0.0f, name);
    list->AddText(font, fsize, ImVec2(Round(at.x - ts.x * 0.5f), Round(at.y - ts.y * 0.5f)), ScopeRoleColor(roles[t]),
                  name);
  }
  return count;
}

}  // namespace ScopesViewDetail

std::int32_t DrawScopePlot(ImDrawList* list, const ImVec2& mn, const ImVec2& mx, const ScopeResults* r,
                           std::int32_t kind, const ScopesViewModel& model, float rounding, bool* no_picture,
                           bool* truncated) {
  using namespace ScopesViewDetail;
  list->AddRectFilled(mn, mx, ScopeRoleColor(357), rounding);
  // Every branch has to reach the PopClipRect below, so none may return early.
  list->PushClipRect(mn, mx, true);
  const ImVec2 in0(mn.x + 1, mn.y + 1), in1(mx.x - 1, mx.y - 1);
  const float s = model.scale > 0.0f ? model.scale : 1.0f;
  std::int32_t count = 0;
  if (!ResultsValid(r)) {
    // Like truncated, this flag is raised here but not lowered, so the caller has to start it at
    // false.
    if (no_picture) *no_picture = true;
    const char* txt = "No picture";
    const ImVec2 ts = ImGui::CalcTextSize(txt);
    list->AddText(ImVec2(Round((mn.x + mx.x - ts.x) * 0.5f), Round((mn.y + mx.y - ts.y) * 0.5f)),
                  ScopeRoleColor(365), txt);
  } else if (r->computed & ScopeBitsForKind(kind)) {
    // A valid record in which this scope was not computed skips the switch and shows the bare
    // ground, without the "No picture" text.
    switch (kind) {
      case kScopeKindWaveform:
        DrawIreGraticule(list, in0, in1, r->waveform.height, true, model.label_font, r->level_low, r->level_high);
        if (model.density_texture) {
          list->AddImage(model.density_texture, in0, in1);
        } else {
          count = DrawDensity(list, in0, in1, r->waveform, ScopeRoleColor(360), model.density_gain, model.max_rects,
                              truncated);
        }
        break;
      case kScopeKindParade: {
        // One set of lines crosses all three panels and takes its row count from the first, so the
        // three grids need equal heights to line up.
        DrawIreGraticule(list, in0, in1, r->parade[0].height, true, model.label_font, r->level_low, r->level_high);
        if (model.density_texture) {
          list->AddImage(model.density_texture, in0, in1);
          break;
        }
        const ScopePlotGeometry g = ScopePlotGeometryFor(mn.x, mn.y, mx.x, mx.y, s);
        const int roles[3] = {366, 367, 368};
        for (int k = 0; k < 3; ++k) {
          const ScopeRect& p = g.panels[k];
          // The channels share one budget: if red takes 5000 of 12000, green may use 7000. With
          // nothing left, DrawDensity still raises the flag at the first visible cell.
          count += DrawDensity(list, ImVec2(p.x0, p.y0), ImVec2(p.x1, p.y1), r->parade[k], ScopeRoleColor(roles[k]),
                               model.density_gain, std::max(0, model.max_rects - count), truncated);
        }
        break;
      }
      case kScopeKindVectorscope:
        count = DrawVectorscope(list, in0, in1, *r, model, truncated);
        break;
      default:
        DrawHistogram(list, in0, in1, *r, model.scale);
        break;
    }
  }
  list->PopClipRect();
  list->AddRect(mn, mx, ScopeRoleColor(358), rounding, 0, 1.0f);
  return count;
}

ScopesViewOutput DrawScopesView(const ScopesViewModel& m) {
  ScopesViewOutput out;
  out.kind = m.kind;
  const float s = m.scale > 0.0f ? m.scale : 1.0f;
  const float width = m.width > 0.0f ? m.width : std::max(1.0f, ImGui::GetContentRegionAvail().x);
  const float height = m.height > 0.0f ? m.height : Round(168.0f * s);
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImGuiStyle& style = ImGui::GetStyle();
  ImGui::PushID("scopes");

  if (m.show_kind_selector) {
    for (int k = 0; k < 4; ++k) {
      if (k > 0) ImGui::SameLine(0.0f, m.compact ? -1.0f : Round(18.0f * s));
      bool clicked = false;
      if (m.compact) {
        clicked = ImGui::RadioButton(kLabels[k], m.kind == k);
      } else {
        const float fsize = UnscaledFontSize() * 0.8125f;
        ImFont* font = ImGui::GetFont();
        const ImVec2 ts = font->CalcTextSizeA(fsize, 1e9f, 0.0f, kLabels[k]);
        // The four buttons share the label "##tab", so the pushed index is what gives them
        // distinct IDs.
        ImGui::PushID(k);
        clicked = ImGui::InvisibleButton("##tab", ImVec2(std::max(1.0f, ts.x), Round(28.0f * s)));
        ImGui::PopID();
        const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
        const bool hot = ImGui::IsItemHovered() || m.kind == k;
        list->AddText(font, fsize, ImVec2(a.x, Round(a.y + (b.y - a.y - ts.y) * 0.5f)), ScopeRoleColor(hot ? 7 : 8),
                      kLabels[k]);
        if (m.kind == k) list->AddRectFilled(ImVec2(a.x, b.y - Round(2.0f * s)), b, ScopeRoleColor(11));
      }
      const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
      out.tabs[k] = {a.x, a.y, b.x, b.y, true};
      if (clicked && m.kind != k) {
        // The plot below draws the new kind in this same frame, while the tabs go on marking
        // m.kind until the caller passes the new one in.
        out.kind = k;
        out.kind_changed = true;
      }
    }
    // Dear ImGui adds its own item spacing after the dummy, so that much is taken off the gap, but
    // not below zero.
    if (!m.compact) ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, Round(10.0f * s) - style.ItemSpacing.y)));
  }

  // The button reserves the space and answers the hover test; its rectangle and hover state have
  // to be read before another item is submitted.
  ImGui::InvisibleButton("##scope_plot", ImVec2(width, height));
  const ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
  out.plot = {p0.x, p0.y, p1.x, p1.y, true};
  out.plot_hovered = ImGui::IsItemHovered();
  out.rects_drawn = DrawScopePlot(list, p0, p1, m.results, out.kind, m, m.compact ? 0.0f : Round(8.0f * s),
                                  &out.no_picture, &out.truncated);

  if (m.tooltips && ResultsValid(m.results) && out.plot_hovered) {
    const ScopeResults& r = *m.results;
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const float x0 = p0.x + 1, y0 = p0.y + 1, x1 = p1.x - 1, y1 = p1.y - 1;
    if (out.kind == kScopeKindHistogram && r.bins > 0 && (r.computed & kScopeHistogram)) {
      // With 256 bins over 512 pixels, a mouse 100 pixels in falls on bin 50. The clamp covers the
      // border pixels, which belong to the button but not to the drawn area.
      const int i = std::clamp(int((mouse.x - x0) / std::max(1.0f, x1 - x0) * float(r.bins)), 0, r.bins - 1);
      ImGui::SetTooltip("Level %d of %d\nR %u  G %u  B %u  Luma %u", i, r.bins, r.histogram[0][std::size_t(i)],
                        r.histogram[1][std::size_t(i)], r.histogram[2][std::size_t(i)], r.histogram[3][std::size_t(i)]);
    } else if (out.kind == kScopeKindWaveform || out.kind == kScopeKindParade) {
      const int k = out.kind == kScopeKindWaveform ? r.waveform.height : r.parade[0].height;
      if (k > 1) {
        // The inverse of the graticule's mapping, half-row offset included: with 101 rows over 202
        // pixels and levels 0 to 1, a mouse 101 pixels above the bottom gives 50 IRE. A change to
        // one needs the same change to the other.
        const float v = ((float(k) * (y1 - mouse.y) / std::max(1.0f, y1 - y0) - 0.5f) / float(k - 1) *
                             (r.level_high - r.level_low) +
                         r.level_low) *
                        100.0f;
        ImGui::SetTooltip("%.0f IRE", double(v));
      }
    } else if (out.kind == kScopeKindVectorscope && r.vectorscope.width > 1) {
      const ScopePlotGeometry g = ScopePlotGeometryFor(p0.x, p0.y, p1.x, p1.y, m.scale);
      ScopeAxes axes = ScopeAxesFor(&r, 0, 0, 0);
      const ScopeReading rd = ScopeReadingAt(g, axes, 3, mouse.x, mouse.y);
      // Saturation is the distance from neutral: chroma components of 0.3 and 0.4 read 0.50.
      ImGui::SetTooltip("Hue %.0f\xC2\xB0  Saturation %.2f", double(rd.hue), std::sqrt(double(rd.cb * rd.cb + rd.cr * rd.cr)));
    }
  }

  // The clip texts are filled in even when the footer is hidden, so the caller can show them
  // itself.
  out.black_text = ScopeClipText(m.results, false);
  out.white_text = ScopeClipText(m.results, true);
  if (m.show_footer) {
    if (!m.compact) ImGui::Dummy(ImVec2(0.0f, std::max(0.0f, Round(10.0f * s) - style.ItemSpacing.y)));
    ImFont* font = m.compact ? ImGui::GetFont() : FontOr(m.label_font);
    const float fsize = UnscaledFontSize() * (m.compact ? 1.0f : 0.6875f);
    const float line_h = fsize * 1.2f;
    // One dummy reserves the whole line; the three texts are then placed by hand at its left,
    // centre and right.
    ImGui::Dummy(ImVec2(width, line_h));
    const ImVec2 a = ImGui::GetItemRectMin();
    const bool valid = ResultsValid(m.results);
    // The warning colour goes by the count, not the rounded text: 1 sample in 10000 reads 0.0% and
    // is still highlighted.
    list->AddText(font, fsize, a, ScopeRoleColor(valid && m.results->black > 0 ? 45 : 8), out.black_text.c_str());
    // The kind may come straight from the caller, so it is clamped before it indexes the table.
    const char* cap = kCaptions[std::clamp(out.kind, 0, 3)];
    const ImVec2 cs = font->CalcTextSizeA(fsize, 1e9f, 0.0f, cap);
    list->AddText(font, fsize, ImVec2(Round(a.x + (width - cs.x) * 0.5f), a.y), ScopeRoleColor(8), cap);
    const ImVec2 ws = font->CalcTextSizeA(fsize, 1e9f, 0.0f, out.white_text.c_str());
    list->AddText(font, fsize, ImVec2(Round(a.x + width - ws.x), a.y),
                  ScopeRoleColor(valid && m.results->white > 0 ? 45 : 8), out.white_text.c_str());
  }
  ImGui::PopID();
  return out;
}
