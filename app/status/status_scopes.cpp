/*
 * Builds the JSON that reports the scopes: settings, capture counters, the geometry last drawn and
 * the readout values. ScopesStatusBlock starts from ScopesStatusJson, adds the tab and plot
 * rectangles, then has ScopeReadoutToJson write the probe and readout members into the same
 * object. Rectangles, labels and hover flags are judged by frame stamps: a draw from the current
 * or the previous interface frame counts as live, an older one is reported as null or false. The
 * registered builder supplies ImGui's frame count for that test.
 */
#include "app/grading/scopes_window.h"
#include "app/status/status_scopes.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include "app/grading/color_panel_scopes.h"
#include "app/status/status_reply.h"
#include "media/presentation.h"
#include "render/scope_readout_overlay.h"

using nlohmann::json;


namespace {

// Null covers both a stale draw and a rectangle that was not drawn, so a reader cannot tell the
// two apart from this value alone.
json RectJson(const ScopeUiRect& r, bool fresh) {
  if (!fresh || !r.drawn) return nullptr;
  return json::array({double(r.x0), double(r.y0), double(r.x1), double(r.y1)});
}

json ReadoutJson(const ScopeReadoutBlock& b, std::int32_t frame) {
  // At frame 100 a block drawn at 99 or 100 ran, one drawn at 98 did not. The sign test matters at
  // frame 0, where frame - 1 is -1 and a stamp of -1 would otherwise pass.
  const bool ran = b.last_draw_frame >= 0 && b.last_draw_frame >= frame - 1;
  json j = json::object();
  // The probe and the two counters are reported whatever `ran` says; the values of a single draw
  // are masked by it, so leftovers of an old draw do not read as current.
  j["frozen"] = b.probe.frozen;
  j["probe"] = ScopeProbeJson(b.probe);
  j["ran"] = ran;
  j["hovered"] = ran && b.last.hovered;
  j["crosshair"] = ran && b.last.crosshair;
  j["marker"] = ran && b.last.frozen_marker;
  j["menu_open"] = ran && b.last.menu_open;
  j["label"] = ran && !b.last.label.empty() ? json(b.last.label) : json(nullptr);
  j["label_rect"] = RectJson(b.last.label_box, ran);
  j["runs"] = b.draws;
  j["measures"] = b.hover_frames;
  return j;
}

}  // namespace

json ScopesStatusJson(const ScopesPrefs& prefs, const ScopeCaptureStatus& c, std::uint64_t results_taken) {
  json j = json::object();
  j["open"] = prefs.open;
  j["kind"] = ScopeKindKey(prefs.kind);
  j["visible"] = c.visible;
  j["hz_max"] = c.hz_max;
  j["captures"] = c.captures;
  j["computes"] = c.computes;
  j["results"] = results_taken;
  j["gl_resources"] = c.gl_resources;
  j["worker"] = c.worker;
  j["source"] = json::array({c.source_width, c.source_height});
  j["readback"] = json::array({c.computed_width, c.computed_height});
  j["last_compute_ms"] = c.last_compute_ms;
  j["avg_compute_ms"] = c.avg_compute_ms;
  j["render_cost_us"] = c.render_cost_us;
  j["latency_ms"] = c.latency_ms;
  return j;
}

void ScopeReadoutToJson(json& out, bool detailed, std::int32_t frame) {
  // Slot 0 wins when both readouts are frozen. With neither frozen, -1 makes "probe" and
  // "probe_host" null.
  const int host = g_scope_readout[0].probe.frozen ? 0 : (g_scope_readout[1].probe.frozen ? 1 : -1);
  out["probe"] = host >= 0 ? ScopeProbeJson(g_scope_readout[host].probe) : json(nullptr);
  out["probe_host"] = host == 0 ? json("window") : (host == 1 ? json("panel") : json(nullptr));
  if (!detailed) return;
  json readout = json::object();
  readout["window"] = ReadoutJson(g_scope_readout[0], frame);
  readout["panel"] = ReadoutJson(g_scope_readout[1], frame);
  const ScopeImagePixel& px = g_scope_image_pixel;
  const bool valid = px.valid && px.frame >= frame - 1;
  readout["image_pixel"] = {
      {"valid", valid},
      {"column", valid ? json(px.column) : json(nullptr)},
      {"rgb", valid ? json::array({double(px.r), double(px.g), double(px.b)}) : json(nullptr)},
      {"reads", px.reads},
  };
  readout["columns"] = {{"first", g_scope_columns.visible_low},
                        {"last", g_scope_columns.visible_high},
                        {"image_width", g_scope_columns.picture_width}};
  out["readout"] = readout;
  out["block"] = ScopeBlockStatusJson(frame);
}

json ScopesStatusBlock(std::int32_t frame) {
  json j = ScopesStatusJson(g_scopes_prefs, g_scope_capture.GetStatus(), g_scope_capture.TakenGeneration());
  // Closing the scopes drops the rectangles and labels at once, even if the last draw is only one
  // frame old.
  const bool fresh = g_scopes_prefs.open && g_scopes_last_frame >= frame - 1;
  json tabs = json::array();
  // A stale or undrawn tab still adds a null, so each tab keeps its index in the array.
  for (const ScopeUiRect& t : g_scopes_last.tabs) tabs.push_back(RectJson(t, fresh));
  j["tabs"] = tabs;
  // Captures hold off until the first picture shows, or a second has passed.
  j["waits_for_first_picture"] = !FirstPictureWaitOver(glfwGetTime());
  j["plot"] = RectJson(g_scopes_last.plot, fresh);
  j["placeholder"] = fresh && g_scopes_last.no_picture;
  j["black_label"] = fresh ? json(g_scopes_last.black_text) : json(nullptr);
  j["white_label"] = fresh ? json(g_scopes_last.white_text) : json(nullptr);
  ScopeReadoutToJson(j, true, frame);
  return j;
}

void RegisterScopesStatusBlock(StatusBlockBuilders& builders) {
  // GetFrameCount reads the current ImGui context, so it is called only when there is one.
  builders.Set("scopes", [] { return ScopesStatusBlock(ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0); });
}
