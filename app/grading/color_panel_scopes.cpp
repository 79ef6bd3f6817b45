/*
 * Feeds the panel's scope block and carries out what the user asked of it. FillScopeBlockModel
 * takes the latest capture results, works out fold, height and clipping figures and installs the
 * plot callback; ApplyScopeBlockOutput then turns the view's output into changes of the kept
 * settings. The fill has to run inside the panel's ImGui window, whose height it reads, and before
 * the apply, which bounds a drag by the panel height left in g_scope_block_drawn. Heights are kept
 * in interface units and multiplied by the display scale only for layout.
 */
#include "app/grading/color_panel_scopes.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

#include "app/grading/color_panel_model.h"
#include "app/core/session_config_file.h"
#include "app/prefs/scopes_prefs.h"
#include "app/grading/scopes_window.h"
#include "playlist/playlist_manager.h"
#include "render/scope_capture.h"
#include "render/scope_readout_overlay.h"
#include "render/scopes_view.h"
#include "ui/shell/interface_level.h"

using nlohmann::json;

ScopeBlockPrefs g_scope_block_prefs;
// Set from the first dragging frame until the handle is let go, which is how the end of a drag is
// noticed.
bool g_scope_block_dragging = false;
ScopeBlockDrawn g_scope_block_drawn;

namespace {

// The height in pixels when the handle was pressed. The view writes it through the model's
// pointer, so it must outlive the model.
float g_scope_drag_start = 0.0f;

float Scale() {
  // The fallback to 1 keeps the division by the scale in ApplyScopeBlockOutput finite.
  const float s = g_dpi_scale.load();
  return s > 0.0f ? s : 1.0f;
}

}  // namespace

json ScopeBlockPrefsJson(const ScopeBlockPrefs& p) {
  return json{{"height", double(p.height)}, {"collapsed", p.collapsed}, {"in_window", p.in_window}};
}

// Each key is taken only when its type fits, so one bad value leaves the others readable and a
// non-object gives the defaults.
ScopeBlockPrefs ScopeBlockPrefsFrom(const json& b) {
  ScopeBlockPrefs p;
  if (!b.is_object()) return p;
  if (b.contains("height") && b["height"].is_number()) {
    const float h = b["height"].get<float>();
    p.height = std::isfinite(h) && h > 0.0f ? h : 0.0f;
  }
  if (b.contains("collapsed") && b["collapsed"].is_boolean()) p.collapsed = b["collapsed"].get<bool>();
  if (b.contains("in_window") && b["in_window"].is_boolean()) p.in_window = b["in_window"].get<bool>();
  return p;
}

// 1080 lines give 120 units, 1081 give 168; 0 lines, when no window is current, also give 168.
float ScopeBlockDefaultUnits(int32_t window_lines) { return window_lines >= 1 && window_lines <= 1080 ? 120.0f : 168.0f; }

float ScopeBlockMin(float scale) { return 72.0f * (scale > 0.0f ? scale : 1.0f); }

float ScopeBlockMax(float scale, float panel_h) {
  // The minimum wins in a low panel: 100 pixels at scale 1 halve to 50, raised to 72.
  return std::max(ScopeBlockMin(scale), std::floor(0.5f * std::max(0.0f, panel_h)));
}

float ScopeBlockHeight(float kept_units, float scale, int32_t window_lines, float panel_h) {
  const float s = scale > 0.0f ? scale : 1.0f;
  const float wanted = (kept_units > 0.0f ? kept_units : ScopeBlockDefaultUnits(window_lines)) * s;
  // 200 units at scale 1.5 want 300 pixels; a 500 pixel panel allows 250, so 250 results.
  return std::round(std::min(std::max(wanted, ScopeBlockMin(s)), ScopeBlockMax(s, panel_h)));
}

bool ScopeBlockFolded(const ScopeBlockPrefs& p, bool scopes_window_open) {
  return p.collapsed || (scopes_window_open && p.in_window);
}

namespace {

int32_t WindowLines() {
  GLFWwindow* w = glfwGetCurrentContext();
  if (!w) return 0;
  int fw = 0, fh = 0;
  glfwGetFramebufferSize(w, &fw, &fh);
  return fh;
}

}  // namespace

void FillScopeBlockModel(ColorPanelModel& m) {
  const bool has_rows = g_playlist.size() > 0;
  g_scope_capture.TakeResults();
  // Clearing comes after taking, so results that arrive once the playlist is empty are dropped
  // too.
  if (!has_rows) g_scope_capture.ClearResults();
  const ScopeResults* results = g_scope_capture.HasResults() ? &g_scope_capture.Taken() : nullptr;
  m.scope_kind = g_scopes_prefs.kind;
  if (results && results->samples > 0) {
    m.clip_stats_valid = true;
    m.clipped_blacks_percent = float(100.0 * double(results->black) / double(results->samples));
    m.clipped_whites_percent = float(100.0 * double(results->white) / double(results->samples));
  }
  m.scope_drag_start = &g_scope_drag_start;
  m.scopes_folded = ScopeBlockFolded(g_scope_block_prefs, g_scopes_prefs.open);
  const float panel_h = ImGui::GetWindowHeight();
  const int32_t lines = WindowLines();
  m.scope_height = ScopeBlockHeight(g_scope_block_prefs.height, Scale(), lines, panel_h);
  g_scope_block_drawn = {ImGui::GetFrameCount(), lines, panel_h, m.scopes_folded ? 0.0f : m.scope_height};
  // The callback captures nothing and asks for the results again when it draws, so it holds no
  // pointer from this call.
  m.draw_scope = [](float x0, float y0, float x1, float y1, int kind) {
    const float s = Scale();
    ScopesViewModel sm;
    sm.scale = s;
    sm.kind = kind;
    sm.results = g_scope_capture.HasResults() ? &g_scope_capture.Taken() : nullptr;
    sm.max_rects = 12000;
    const float margin = 8.0f * s;
    const ImVec2 a(x0 + margin, y0 + margin), b(x1 - margin, y1 - margin);
    if (!(b.x > a.x) || !(b.y > a.y)) return;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    bool no_picture = false, truncated = false;
    DrawScopePlot(dl, a, b, sm.results, kind, sm, 0.0f, &no_picture, &truncated);
    DrawScopeReadoutFor(1, dl, a, b, kind, sm.results);
  };
  // Nothing is measured while the block is folded; the levels histogram and
  // Auto then read what the Scopes window measures, if it is open.
  if (!m.scopes_folded) RequestScopesForPanel(kScopeHistogram | ScopeBitsForKind(m.scope_kind));
}

void ApplyScopeBlockOutput(const ColorPanelOutput& out) {
  if (out.scope_kind >= 0 && out.scope_kind <= 3 && out.scope_kind != g_scopes_prefs.kind)
    SetScopesKind(out.scope_kind);
  const float s = Scale();
  const ScopeBlockDrag& d = out.scope_drag;
  if (d.dragging) {
    g_scope_block_dragging = true;
    // The view's height is the raw pointer distance and may even be negative, so it is bounded
    // here before it becomes units.
    const float h = std::min(std::max(d.height, ScopeBlockMin(s)), ScopeBlockMax(s, g_scope_block_drawn.panel_h));
    g_scope_block_prefs.height = h / s;
  } else if (g_scope_block_dragging && !d.held) {
    // Saved once, when the drag ends.
    g_scope_block_dragging = false;
    SaveSessionConfigAuto();
  }
  if (d.reset_to_default) {
    g_scope_block_prefs.height = 0.0f;
    SaveSessionConfigAuto();
  }
  if (out.toggle_scopes_fold) {
    // Either flag can keep the block folded, so unfolding clears both.
    if (ScopeBlockFolded(g_scope_block_prefs, g_scopes_prefs.open)) {
      g_scope_block_prefs.collapsed = false;
      g_scope_block_prefs.in_window = false;
    } else {
      g_scope_block_prefs.collapsed = true;
    }
    SaveSessionConfigAuto();
  }
  if (out.open_scopes_window) {
    g_scope_block_prefs.in_window = true;
    if (!g_scopes_prefs.open) SetScopesOpen(true);
    SaveSessionConfigAuto();
  }
  // The Scopes window closed: the block's scopes come back here.
  if (!g_scopes_prefs.open && g_scope_block_prefs.in_window) g_scope_block_prefs.in_window = false;
}

json ScopeBlockStatusJson(int32_t frame) {
  const ScopeBlockPrefs& p = g_scope_block_prefs;
  const ScopeBlockDrawn& d = g_scope_block_drawn;
  const float s = Scale();
  json b;
  b["height"] = p.height > 0.0f ? json(double(p.height)) : json(nullptr);
  b["collapsed"] = p.collapsed;
  b["in_window"] = p.in_window;
  b["folded"] = ScopeBlockFolded(p, g_scopes_prefs.open);
  // The previous frame counts too, for a status asked before this frame's panel is laid out.
  b["drawn"] = d.frame >= 0 && d.frame >= frame - 1;
  b["plot_h"] = double(d.block_h);
  b["window_lines"] = d.window_lines;
  b["default_h"] = double(ScopeBlockDefaultUnits(d.window_lines));
  b["panel_h"] = double(d.panel_h);
  b["min_h"] = double(ScopeBlockMin(s));
  b["max_h"] = double(ScopeBlockMax(s, d.panel_h));
  return b;
}

void RegisterScopeBlockPrefs() {
  const json& config = SessionConfigAtStart();
  if (config.is_object() && config.contains("color_panel_scopes"))
    g_scope_block_prefs = ScopeBlockPrefsFrom(config["color_panel_scopes"]);
  // The writer reads the global when it runs, so it stores the settings as they are at that save.
  RegisterSessionConfigWriter("color_panel_scopes", [](json& doc, std::int32_t) {
    doc["color_panel_scopes"] = ScopeBlockPrefsJson(g_scope_block_prefs);
  });
}
