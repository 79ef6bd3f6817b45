#include "app/grading/scopes_window.h"

#include "app/routes/kevo_gpu_twin.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>

#include "app/prefs/scopes_prefs.h"
#include "app/playback_globals.h"
#include "media/frame_data.h"
#include "media/movie_thread_a.h"
#include "media/presentation.h"
#include "media/redraw.h"
#include "render/grading_callback.h"
#include "render/grading_shader.h"
#include "render/original_frame.h"
#include "render/pixel_probe.h"
#include "render/scope_capture.h"
#include "render/scope_readout_overlay.h"
#include "render/scopes_view.h"
#include "render/stream_rect.h"
#include "ui/shell/interface_level.h"


ScopesViewOutput g_scopes_last;
std::int32_t g_scopes_last_frame = -1000;
namespace {

std::shared_ptr<FrameData> g_shown_a;

// What the picture looked like when it was last handed to the capture, so an
// idle player asks for one more frame only when the picture changed since.
std::uint64_t g_picture_signature = 0;
std::uint64_t g_signature_offered = 0;
std::uint64_t g_signature_captured = 1;
std::uint64_t g_captures_seen = 0;

std::uint64_t Mix(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ull;
  return h;
}

std::uint64_t PictureSignature() {
  std::uint64_t h = 1469598103934665603ull;
  const FrameData* f = g_shown_a.get();
  h = Mix(h, &f, sizeof f);
  const std::int32_t shown = g_shown_frame_a.load();
  h = Mix(h, &shown, sizeof shown);
  const float rect[4] = {g_picture_rect.x, g_picture_rect.y, g_picture_rect.w, g_picture_rect.h};
  h = Mix(h, rect, sizeof rect);
  static std::vector<std::uint8_t> state;
  ViewerStateBytes(state);
  return Mix(h, state.data(), state.size());
}

// Frames the capture still needs: one to collect a readback in flight, one to
// show new results, one for a changed picture that was not captured yet.
void AskForCaptureFrames() {
  const ScopeCaptureStatus st = g_scope_capture.GetStatus();
  if (st.captures != g_captures_seen) {
    g_captures_seen = st.captures;
    g_signature_captured = g_signature_offered;
  }
  CaptureWakeFacts f;
  f.now = glfwGetTime();
  f.playing = g_is_playing_state.load();
  f.busy = g_scope_capture.Busy();
  f.picture_changed = g_signature_captured != g_picture_signature;
  f.last_capture = g_scope_capture.LastCaptureTime();
  f.hz_max = st.hz_max;
  const double at = CaptureWakeAt(f);
  if (at >= 0.0) RedrawLogic::WakeAt(at);
}

void EnsurePrefsLoaded() {
  static bool loaded = false;
  if (loaded) return;
  loaded = true;
  LoadScopesPrefs();
}

}  // namespace

double CaptureWakeAt(const CaptureWakeFacts& f) {
  // A turn of the capture's own redraws the whole window, which costs more
  // than the frame it measures: during playback it would double the turns.
  if (f.playing) return -1.0;
  if (f.busy) return f.now + 1.0 / 60.0;
  if (!f.picture_changed) return -1.0;
  return std::max(f.now, f.last_capture + (f.hz_max > 0.0 ? 1.0 / f.hz_max : 1.0));
}

namespace {
std::uint32_t g_panel_scope_bits = 0;
}  // namespace

void RequestScopesForPanel(std::uint32_t bits) { g_panel_scope_bits |= bits; }

void NoteShownFrameA(const std::shared_ptr<FrameData>& frame) { g_shown_a = frame; }
const std::shared_ptr<FrameData>& ShownFrameA() { return g_shown_a; }

bool ShownPictureColourAt(float u, float v, float out_rgb[3], int reader_kind) {
  const FrameData* frame = g_shown_a.get();
  if (!frame || !(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return false;
  const std::shared_ptr<FrameData> original = OriginalPixelsFor(OriginalTargetOf(frame));
  SharedFrame twin;
  const FrameData* read = original ? original.get() : KevoGpuReadableFrame(frame, twin);
  return read && PipetteColorAt(read, nullptr, u, v, out_rgb, reader_kind, PipetteCompare{});
}

void ScopesAfterViewerPicture(bool flip_h, bool flip_v) {
  g_scope_image_pixel.valid = false;
  if (!g_scope_capture.Visible() || !g_picture_rect.drawn || g_picture_rect.w <= 0.0f) return;
  ImDrawList* list = ImGui::GetWindowDrawList();
  const ImVec2 clip_min = list->GetClipRectMin();
  const ImVec2 clip_max = list->GetClipRectMax();
  const PictureRect& p = g_picture_rect;

  // The picture as the capture sees it: what of it lies inside the window.
  const float x0 = std::max(p.x, clip_min.x), y0 = std::max(p.y, clip_min.y);
  const float x1 = std::min(p.x + p.w, clip_max.x), y1 = std::min(p.y + p.h, clip_max.y);
  const ImGuiViewport* main = ImGui::GetMainViewport();
  // Without platform windows every interface window lies in the main OS window.
  if (!g_scope_capture.GlUnavailable()) {
    const ImGuiIO& io = ImGui::GetIO();
    const std::int32_t fb_w = std::int32_t(io.DisplaySize.x * io.DisplayFramebufferScale.x);
    const std::int32_t fb_h = std::int32_t(io.DisplaySize.y * io.DisplayFramebufferScale.y);
    StreamRect rect;
    if (x1 > x0 && y1 > y0 &&
        ScreenRectToFramebuffer(x0, y0, x1, y1, main->Pos.x, main->Pos.y, io.DisplayFramebufferScale.x,
                                io.DisplayFramebufferScale.y, fb_w, fb_h, &rect))
    {
      g_picture_signature = PictureSignature();
      g_signature_offered = g_picture_signature;
      // The first capture builds the driver's blit and read-back programs: it
      // waits for the turn after the first picture, which it would delay, also
      // while that picture is still being decoded. A clip that never shows one
      // gets its capture a second after the first turn, so the wait ends.
      if (FirstPictureWaitOver(glfwGetTime())) AppendScopeCaptureCallback(list, rect);
    }
  }

  const FrameData* frame = g_shown_a.get();
  const std::int32_t width = frame ? frame->width : 0;
  if (width > 0) {
    float lo = std::clamp((x0 - p.x) / p.w, 0.0f, 1.0f);
    float hi = std::clamp((x1 - p.x) / p.w, 0.0f, 1.0f);
    if (flip_h) {
      lo = 1.0f - lo;
      hi = 1.0f - hi;
    }
    g_scope_columns.visible_low = lo * float(width);
    g_scope_columns.visible_high = hi * float(width);
    g_scope_columns.picture_width = width;
  }
  if (!p.hovered || !frame || p.h <= 0.0f) return;
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  float u = (mouse.x - p.x) / p.w, v = (mouse.y - p.y) / p.h;
  if (flip_h) u = 1.0f - u;
  if (flip_v) v = 1.0f - v;
  PipetteCompare compare;
  compare.ab_on = gdata.ab_mode != 0;
  compare.wipe = gdata.ab_swipe;
  compare.angle = gdata.ab_angle;
  // The original's values once the reader holds it for this frame.
  const std::shared_ptr<FrameData> original = OriginalPixelsFor(OriginalTargetOf(frame));
  float rgb[3];
  SharedFrame twin;
  const FrameData* read = original ? original.get() : KevoGpuReadableFrame(frame, twin);
  if (!read || !PipetteColorAt(read, nullptr, u, v, rgb, 1, compare)) return;
  ScopeImagePixel& px = g_scope_image_pixel;
  ++px.reads;
  px.valid = true;
  px.frame = ImGui::GetFrameCount();
  px.column = std::clamp(std::int32_t(std::floor(float(width) * u)), 0, std::max(0, width - 1));
  px.r = rgb[0];
  px.g = rgb[1];
  px.b = rgb[2];
}

void DrawScopesWindow(bool playlist_empty) {
  EnsurePrefsLoaded();
  const float scale = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  SetScopeInterfaceScale(scale);
  bool drawn = false;
  if (g_scopes_prefs.open) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowSize(ImVec2(480.0f * scale, 300.0f * scale), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + 0.5f * vp->Size.x, vp->Pos.y + 0.3f * vp->Size.y),
                            ImGuiCond_FirstUseEver, ImVec2(0.5f, 0.5f));
    bool open = true;
    if (ImGui::Begin("Scopes", &open)) {
      drawn = true;
      g_scope_capture.TakeResults();
      if (playlist_empty) g_scope_capture.ClearResults();
      ScopesViewModel m;
      m.scale = scale;
      m.kind = g_scopes_prefs.kind;
      m.results = g_scope_capture.HasResults() ? &g_scope_capture.Taken() : nullptr;
      m.max_rects = 12000;
      const ScopesViewOutput out = DrawScopesView(m);
      g_scopes_last = out;
      g_scopes_last_frame = ImGui::GetFrameCount();
      DrawScopeReadoutFor(0, ImGui::GetWindowDrawList(), ImVec2(out.plot.x0, out.plot.y0),
                          ImVec2(out.plot.x1, out.plot.y1), out.kind, m.results);
      if (out.kind_changed) SetScopesKind(out.kind);
    }
    ImGui::End();
    if (!open) SetScopesOpen(false);
  }
  const std::uint32_t panel_bits = g_panel_scope_bits;
  g_panel_scope_bits = 0;
  if (!drawn && panel_bits) {
    g_scope_capture.TakeResults();
    if (playlist_empty) g_scope_capture.ClearResults();
  }
  const std::uint32_t bits = (drawn ? ScopeBitsForKind(g_scopes_prefs.kind) : 0u) | panel_bits;
  g_scope_capture.SetVisible(drawn || panel_bits != 0, bits);
  if (drawn || panel_bits) AskForCaptureFrames();
}
