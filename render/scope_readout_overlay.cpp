/*
 * Draws the readout on top of two scope plots: a marker for the current image pixel, a crosshair,
 * a frozen reading and its label. DrawScopeReadoutFor is the per-frame entry; it decides whether
 * there is anything to show, builds the geometry and axes, draws the pixel marker and calls
 * DrawScopeReadout. That function turns mouse and key input into a ScopeFreezeInput, lets
 * ApplyScopeFreezeRules update the probe, and draws what the rules ask for. Frozen readings
 * persist between frames in g_scope_readout, while the image pixel and visible columns are read
 * from globals. It must run inside the ImGui window that holds the plot.
 */
#include "render/scope_readout_overlay.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>

// One block per plot, holding its probe and last output; DrawScopeReadoutFor rejects other
// indices.
ScopeReadoutBlock g_scope_readout[2];
// Only read in this code; its frame number decides whether it is recent enough to draw.
ScopeImagePixel g_scope_image_pixel;
ScopeColumns g_scope_columns;

namespace {
float g_interface_scale = 1.0f;
}  // namespace

// Stored unchecked; the drawing code replaces a scale of zero or less with its own fallback sizes.
void SetScopeInterfaceScale(float scale) { g_interface_scale = scale; }
float ScopeInterfaceScale() { return g_interface_scale; }

namespace {

float Round(float v) { return std::round(v); }

// Divides the global font scale back out of the current size, so 26 at a scale of 2 gives 13. A
// scale of zero leaves the size as it is.
float UnscaledFontSize() {
  const float k = ImGui::GetIO().FontGlobalScale;
  const float size = ImGui::GetFontSize();
  return k > 0.0f ? size / k : size;
}

// Multiplies the colour's own alpha instead of replacing it: 255 at 0.5 becomes 128, and an
// already translucent colour gets fainter still.
std::uint32_t WithAlpha(std::uint32_t c, float a) {
  const float base = float((c >> IM_COL32_A_SHIFT) & 0xFF) * std::clamp(a, 0.0f, 1.0f);
  return (c & ~IM_COL32_A_MASK) | (ImU32(std::lround(base)) << IM_COL32_A_SHIFT);
}

// The inverse of the level formula behind ScopeReadingAt, so a frozen marker returns to the height
// that was clicked. With 128 rows over 0 to 1, level 1 lands at 127.5/128 of the height. `high`
// must exceed `low`, which ScopeAxesFor ensures.
float LevelY(const ScopeRect& a, float level, float low, float high, std::int32_t rows) {
  const float k = float(std::max(2, rows));
  const float l = std::clamp(level, low, high);
  return a.y1 - ((l - low) / (high - low) * (k - 1.0f) + 0.5f) / k * (a.y1 - a.y0);
}

float ColumnX(const ScopeRect& a, float column_center, float low, float high) {
  // A collapsed visible range, as before any columns are known, would divide by zero; the left
  // edge is used instead.
  if (std::fabs(high - low) < 1e-6f) return a.x0;
  return a.x0 + (column_center - low) / (high - low) * (a.x1 - a.x0);
}

void ShowLive(const ScopeFreezeInput& in, ScopeReadoutOutput& out) {
  // Without hover `out` is left untouched, so neither crosshair nor label is requested.
  if (!in.hovered) return;
  out.reading = in.hover;
  out.crosshair = true;
  out.label_shown = true;
}

void ShowFrozen(const ScopeFreezeInput& in, const ScopeProbeState& probe, ScopeReadoutOutput& out) {
  out.reading = probe.reading;
  out.label_shown = true;
  out.frozen_marker = true;
  // The frozen marker and label stay when the pointer leaves; only the crosshair depends on hover.
  out.crosshair = in.hovered;
}

// Where a reading sits on the plot.
ImVec2 ReadingPoint(const ScopePlotGeometry& g, const ScopeAxes& axes, const ScopeReading& r) {
  // The position is worked out again from the reading's values instead of being stored in pixels,
  // so the marker follows when the plot is resized or the visible columns change.
  const ScopeRect& in = g.inner;
  switch (r.kind) {
    case 0:
      // A histogram reading has no vertical value of its own, so the clicked height is kept as a
      // fraction of the plot.
      return ImVec2(in.x0 + std::clamp(r.level, 0.0f, 1.0f) * (in.x1 - in.x0),
                    in.y1 - std::clamp(r.height, 0.0f, 1.0f) * (in.y1 - in.y0));
    case 1:
    case 2: {
      const ScopeRect& a = r.kind == 1 ? g.panels[r.channel == 1 ? 1 : (r.channel >= 2 ? 2 : 0)] : in;
      const std::int32_t rows = r.kind == 1 ? axes.parade_rows : axes.waveform_rows;
      // Half a column is added to aim at the centre of the picture column, since ReadLevel floors
      // to its left edge.
      return ImVec2(ColumnX(a, float(r.column) + 0.5f, axes.visible_low, axes.visible_high),
                    LevelY(a, r.level, axes.level_low, axes.level_high, rows));
    }
    default: {
      float x = 0, y = 0;
      ScopeVectorscopePoint(g.square, std::max(2, axes.vectorscope_size), axes.vectorscope_range, r.cb, r.cr, &x, &y);
      return ImVec2(x, y);
    }
  }
}

void DrawPixelMarker(ImDrawList* list, const ScopePlotGeometry& g, const ScopeAxes& axes, std::int32_t kind,
                     float s) {
  const ScopeImagePixel& px = g_scope_image_pixel;
  // NaN passes through clamps and comparisons unresolved, so it is drawn as 0 to keep coordinates
  // finite.
  const float c[3] = {std::isnan(px.r) ? 0.0f : px.r, std::isnan(px.g) ? 0.0f : px.g,
                      std::isnan(px.b) ? 0.0f : px.b};
  const float y_luma = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
  const ImU32 line = WithAlpha(ScopeRoleColor(11), 0.7f);
  const ImU32 dot = ScopeRoleColor(11);
  const float w = std::max(1.0f, Round(s));
  const float radius = s > 0.0f ? Round(3.0f * s) : 3.0f;
  const ScopeRect& in = g.inner;
  list->PushClipRect(ImVec2(g.min_x, g.min_y), ImVec2(g.max_x, g.max_y), true);
  auto vline = [&](const ScopeRect& a, float x) {
    const float xx = Round(x) + 0.5f;
    list->AddLine(ImVec2(xx, a.y0), ImVec2(xx, a.y1), line, w);
  };
  switch (kind) {
    case 0: {
      const float v[4] = {c[0], c[1], c[2], y_luma};
      // Four lines mark R, G, B and luma; values outside 0 to 1 are held at the plot's edges.
      for (float value : v) vline(in, in.x0 + std::clamp(value, 0.0f, 1.0f) * (in.x1 - in.x0));
      break;
    }
    case 1:
    case 2: {
      // The parade marks each channel in its own panel, the waveform only luma.
      const int n = kind == 1 ? 3 : 1;
      for (int k = 0; k < n; ++k) {
        const ScopeRect& a = kind == 1 ? g.panels[k] : in;
        const float value = kind == 1 ? c[k] : y_luma;
        const std::int32_t rows = kind == 1 ? axes.parade_rows : axes.waveform_rows;
        const float x = ColumnX(a, float(px.column) + 0.5f, axes.visible_low, axes.visible_high);
        const float y = LevelY(a, value, axes.level_low, axes.level_high, rows);
        vline(a, x);
        list->AddCircleFilled(ImVec2(x, y), radius, dot, 12);
      }
      break;
    }
    default: {
      // Writes B - Y and R - Y as weighted channel differences, so equal channels give exactly
      // zero chroma. The factors are 1/1.8556 and 1/1.5748 from Rec. 709. A red of 0.75 gives Cb
      // -0.0859 and Cr 0.375, the R target.
      float cb = ((c[2] - c[0]) * 0.2126f + (c[2] - c[1]) * 0.7152f) * 0.53890926f;
      float cr = ((c[0] - c[1]) * 0.7152f + (c[0] - c[2]) * 0.0722f) * 0.63500124f;
      const float range = axes.vectorscope_range;
      const float m = std::max(std::fabs(cb), std::fabs(cr));
      const bool outside = m > range;
      // Both components shrink by the same factor, which keeps the hue: with range 0.5, (0.8, 0.4)
      // becomes (0.5, 0.25). The extra ring below shows that the dot was pulled in.
      if (outside) {
        cb *= range / m;
        cr *= range / m;
      }
      float x = 0, y = 0;
      ScopeVectorscopePoint(g.square, axes.vectorscope_size, range, cb, cr, &x, &y);
      list->AddCircleFilled(ImVec2(x, y), radius, dot, 12);
      if (outside) list->AddCircle(ImVec2(x, y), 1.8f * radius, dot, 12, w);
      break;
    }
  }
  list->PopClipRect();
}

}  // namespace

// Tries above right, above left, below right and below left of the anchor and takes the first that
// fits. In bounds of 0 to 100, a 30 by 20 label at anchor (90, 50) with offset 8 would end at 128
// on the right, so it goes above left at (52, 22).
void ScopeLabelCorner(const ScopeRect& b, float ax, float ay, float w, float h, float o, float* x, float* y) {
  const float right = ax + o, left = ax - o - w, above = ay - o - h, below = ay + o;
  auto inside = [&](float cx, float cy) { return cx >= b.x0 && cy >= b.y0 && cx + w <= b.x1 && cy + h <= b.y1; };
  const float xs[4] = {right, left, right, left};
  const float ys[4] = {above, above, below, below};
  for (int i = 0; i < 4; ++i) {
    if (inside(xs[i], ys[i])) {
      *x = Round(xs[i]);
      *y = Round(ys[i]);
      return;
    }
  }
  // When no corner fits, the label is centred on the anchor, on the side with more vertical room,
  // and may cover the anchor. The outer max makes the left edge win if the label is wider than the
  // bounds.
  const float cx = std::max(b.x0, std::min(ax - w / 2, b.x1 - w));
  const float cy = (ay - b.y0) >= (b.y1 - ay) ? std::max(above, b.y0) : std::min(below, b.y1 - h);
  *x = Round(cx);
  *y = Round(cy);
}

// Moves the probe between live and frozen, at most one change per call. A click on a frozen plot
// only releases it; freezing a new point takes another click.
void ApplyScopeFreezeRules(const ScopeFreezeInput& in, ScopeProbeState& probe, ScopeReadoutOutput& out) {
  if (probe.frozen && !in.kind_changed) {
    // Escape is tested before the click, so when both arrive together the release is reported as
    // coming from Escape.
    if (in.escape) {
      probe.frozen = false;
      out.unfrozen = out.unfrozen_by_escape = true;
      ShowLive(in, out);
    } else if (in.clicked) {
      probe.frozen = false;
      out.unfrozen = true;
      ShowLive(in, out);
    } else {
      ShowFrozen(in, probe, out);
    }
  } else if (probe.frozen) {
    // A reading frozen on one kind of plot has no meaning on another, so a kind change releases it
    // whatever the input.
    probe.frozen = false;
    out.unfrozen = true;
    ShowLive(in, out);
  } else if (in.clicked && in.hover.valid) {
    // A click in the same frame as a kind change does not freeze.
    if (in.kind_changed) {
      ShowLive(in, out);
    } else {
      probe.frozen = true;
      // Copies the whole reading, percentages included, so later results do not alter what the
      // frozen label says.
      probe.reading = in.hover;
      out.frozen_this_frame = true;
      ShowFrozen(in, probe, out);
    }
  } else {
    ShowLive(in, out);
  }
}

ScopeReadoutOutput DrawScopeReadout(ImDrawList* list, const ScopePlotGeometry& g, const ScopeAxes& axes,
                                    ScopeReadoutKind kind, ScopeProbeState& probe, const ScopeReadoutViewModel& m) {
  ScopeReadoutOutput out;
  const float s = m.scale > 0.0f ? m.scale : 1.0f;
  const float w = std::max(1.0f, Round(s));
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  const bool window_hovered = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
  const bool in_plot = mouse.x >= g.min_x && mouse.x <= g.max_x && mouse.y >= g.min_y && mouse.y <= g.max_y;
  const bool menu_open = ImGui::IsPopupOpen("##scope_readout_menu");
  ScopeFreezeInput in;
  in.hovered = window_hovered && in_plot && !menu_open;
  // Escape also works with the pointer elsewhere as long as the window has focus, and counts only
  // while something is frozen. Key repeat is off.
  const bool active = window_hovered || ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  in.clicked = in.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.escape = active && probe.frozen && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
  in.kind_changed = m.kind_changed;
  // Left at its default otherwise; a click requires hover, so the rules never freeze a reading
  // that was not taken this frame.
  if (in.hovered) in.hover = ScopeReadingAt(g, axes, kind, mouse.x, mouse.y);
  out.hovered = in.hovered;
  ApplyScopeFreezeRules(in, probe, out);

  ImGui::PushID("##scope_readout");
  if (in.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
    // The text is captured on the right click and kept in the probe, so the menu copies the value
    // seen then even while live readings move on.
    probe.copy_text = ScopeReadingLabel(probe.frozen ? probe.reading : in.hover, false);
    if (!probe.copy_text.empty()) ImGui::OpenPopup("##scope_readout_menu");
  }
  if (ImGui::BeginPopup("##scope_readout_menu")) {
    out.menu_open = true;
    if (ImGui::MenuItem("Copy Value", nullptr, false, !probe.copy_text.empty())) {
      out.copy_requested = true;
      out.copy_text = probe.copy_text;
    }
    ImGui::EndPopup();
  }
  ImGui::PopID();

  // Returns only after the popup has been handled and the ID popped, so the menu works and the ID
  // stack stays balanced even when there is nothing to draw.
  if (!(out.crosshair || out.label_shown || out.frozen_marker) || !list) return out;
  const ScopeRect& inner = g.inner;
  list->PushClipRect(ImVec2(g.min_x, g.min_y), ImVec2(g.max_x, g.max_y), true);
  if (out.crosshair) {
    const ImU32 c = WithAlpha(ScopeRoleColor(365), 0.5f);
    const float x = Round(mouse.x) + 0.5f, y = Round(mouse.y) + 0.5f;
    list->AddLine(ImVec2(x, inner.y0), ImVec2(x, inner.y1), c, w);
    list->AddLine(ImVec2(inner.x0, y), ImVec2(inner.x1, y), c, w);
  }
  // A live label follows the pointer; a frozen one is attached to its marker.
  ImVec2 anchor = mouse;
  if (out.frozen_marker) {
    const ImVec2 p = ReadingPoint(g, axes, out.reading);
    anchor = p;
    const ImU32 c = ScopeRoleColor(11);
    const float a = Round(4.0f * s);
    // A histogram level applies to the whole height of the plot, so it also gets a full vertical
    // line.
    if (out.reading.kind == 0) {
      const float x = Round(p.x) + 0.5f;
      list->AddLine(ImVec2(x, inner.y0), ImVec2(x, inner.y1), c, w);
    }
    list->AddLine(ImVec2(p.x - a, p.y), ImVec2(p.x + a, p.y), c, w);
    list->AddLine(ImVec2(p.x, p.y - a), ImVec2(p.x, p.y + a), c, w);
    list->AddCircle(p, 0.75f * a, c, 12, w);
  }
  if (out.label_shown) {
    ImFont* font = m.label_font ? m.label_font : ImGui::GetFont();
    // A 16 pixel font gives an 11 pixel label.
    const float fsize = UnscaledFontSize() * 0.6875f;
    const float pad = Round(4.0f * s), off = Round(8.0f * s), margin = Round(2.0f * s);
    const ScopeRect bounds{inner.x0 + margin, inner.y0 + margin, inner.x1 - margin, inner.y1 - margin};
    std::string text = ScopeReadingLabel(out.reading, false);
    ImVec2 ts = font->CalcTextSizeA(fsize, 1e9f, 0.0f, text.c_str());
    // Only the histogram label has a two-line form. It is used when one line with padding is wider
    // than the bounds, and the text must be measured again because the box is sized from it.
    if (out.reading.kind == 0 && ts.x + 2 * pad > bounds.x1 - bounds.x0) {
      text = ScopeReadingLabel(out.reading, true);
      ts = font->CalcTextSizeA(fsize, 1e9f, 0.0f, text.c_str());
    }
    const float bw = Round(ts.x + 2 * pad), bh = Round(ts.y + 2 * pad);
    float x = 0, y = 0;
    ScopeLabelCorner(bounds, anchor.x, anchor.y, bw, bh, off, &x, &y);
    list->AddRectFilled(ImVec2(x, y), ImVec2(x + bw, y + bh), ScopeRoleColor(357, 0.88f), pad);
    list->AddRect(ImVec2(x, y), ImVec2(x + bw, y + bh), ScopeRoleColor(359), pad, 0, 1.0f);
    list->AddText(font, fsize, ImVec2(x + pad, y + pad), ScopeRoleColor(365), text.c_str());
    out.label = text;
    out.label_box = {x, y, x + bw, y + bh, true};
  }
  list->PopClipRect();
  return out;
}

void DrawScopeReadoutFor(int block, ImDrawList* list, const ImVec2& mn, const ImVec2& mx, std::int32_t kind,
                         const ScopeResults* results) {
  if (block < 0 || block > 1) return;
  ScopeReadoutBlock& b = g_scope_readout[block];
  // Read before it is overwritten, since the comparison further down needs the kind of the
  // previous call.
  const std::int32_t previous = b.last_kind;
  b.last_kind = kind;
  const bool valid = results != nullptr && results->samples != 0;
  const bool over = ImGui::IsMouseHoveringRect(mn, mx, true);
  const std::int32_t frame = ImGui::GetFrameCount();
  // A pixel from the previous frame still counts, because it may be recorded after this plot has
  // been drawn.
  const bool fresh = g_scope_image_pixel.valid && g_scope_image_pixel.frame >= frame - 1;
  // An open menu keeps the readout running, since ImGui popups have to be submitted every frame.
  // Clearing the last output stops old hover or copy flags from lingering; the probe itself is
  // kept.
  if (!valid || !(fresh || over || b.probe.frozen || b.last.menu_open)) {
    b.last = ScopeReadoutOutput{};
    return;
  }
  ++b.draws;
  b.last_draw_frame = frame;
  const float s = g_interface_scale;
  const ScopePlotGeometry g = ScopePlotGeometryFor(mn.x, mn.y, mx.x, mx.y, s);
  const ScopeAxes axes =
      ScopeAxesFor(results, g_scope_columns.visible_low, g_scope_columns.visible_high, g_scope_columns.picture_width);
  const std::int32_t k = std::clamp(kind, 0, 3);
  // Drawn before the readout so that the crosshair and label lie on top of the marker.
  if (fresh && list) DrawPixelMarker(list, g, axes, k, s);
  ScopeReadoutViewModel m;
  m.scale = s;
  // A negative previous kind means none was recorded, so the first call is not taken for a change.
  // The unclamped kinds are compared.
  m.kind_changed = previous >= 0 && previous != kind;
  b.last = DrawScopeReadout(list, g, axes, k, b.probe, m);
  if (b.last.hovered) ++b.hover_frames;
  if (b.last.unfrozen_by_escape) b.escape_frame = frame;
  b.window_active = ImGui::IsWindowHovered() || ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows);
  // DrawScopeReadout only reports the copy request; the clipboard is written here.
  if (b.last.copy_requested) ImGui::SetClipboardText(b.last.copy_text.c_str());
}
