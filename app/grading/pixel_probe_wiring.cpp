/*
 * Runs once per frame to decide whether the colour under the pointer is shown, to keep the
 * original-frame reader going and to draw the value beside the pointer. The timers at the top
 * carry state between frames: how long the pointer has rested on one target, when it last moved
 * and since when a button is down. The step first settles whether the original may be read, hands
 * those facts to the reader, and only then samples a pixel from the original or, failing that, the
 * frame on screen.
 */
#include "app/grading/pixel_probe_wiring.h"
#include "app/prefs/prefs_settings.h"

#include <imgui.h>

#include <GLFW/glfw3.h>

#include <algorithm>

#include "app/routes/kevo_gpu_twin.h"
#include "app/playback_globals.h"
#include "media/clip_scale.h"
#include "media/frame_data.h"
#include "media/preload_window.h"
#include "media/redraw.h"
#include "media/sequence_store.h"
#include "render/original_frame.h"
#include "render/pixel_probe.h"

std::atomic<bool> g_enable_color_picker{false};

namespace {

OriginalFrame::Target g_pipette_on;
double g_pipette_since = -1.0;
double g_last_pointer_move = -1.0;
// A negative value means no button is down, so the first frame with a press stamps the time and
// later frames keep it.
double g_button_held_since = -999.0;

}  // namespace

void PixelProbeStep(const PixelProbeInputs& in) {
  const double now = glfwGetTime();
  const ImGuiIO& io = ImGui::GetIO();
  if (io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f) g_last_pointer_move = now;
  if (ImGui::IsAnyMouseDown()) {
    if (g_button_held_since < 0.0) g_button_held_since = now;
  } else {
    g_button_held_since = -999.0;
  }
  const PictureRect& p = g_picture_rect;
  const FrameData* shown = in.shown.get();
  const bool held_long = g_button_held_since >= 0.0 && now - g_button_held_since >= 2.0;
  const bool readout = g_enable_color_picker.load() && p.drawn && p.hovered && p.w > 0 && p.h > 0 && !held_long;
  const bool middle_drag = ImGui::IsMouseDragging(ImGuiMouseButton_Middle);

  const OriginalFrame::Target target = OriginalTargetOf(shown);
  if (!readout || in.playing || middle_drag) {
    g_pipette_since = -1.0;
    g_pipette_reading.store(false);
  } else {
    // A new target restarts the one-second rest: with a change at 10.0 s, reading starts at 11.0
    // s, and the wake below brings a frame then even if the player is idle.
    if (target != g_pipette_on || g_pipette_since < 0.0) {
      g_pipette_on = target;
      g_pipette_since = now;
    }
    if (now - g_pipette_since >= 1.0) {
      g_pipette_reading.store(true);
    } else {
      g_pipette_reading.store(false);
      RedrawLogic::WakeAt(g_pipette_since + 1.0);
    }
  }

  OriginalFrameStepFacts f;
  f.shown = in.shown;
  f.from_ring = in.from_ring;
  f.playhead = in.playhead;
  f.clip_on_screen = OnScreenClipPathA();
  f.movie = shown && shown->from_movie;
  f.automatic = !f.clip_on_screen.empty() && ProxyIdxForClip(f.clip_on_screen) == 4;
  f.compare = in.compare;
  f.probing = g_pipette_reading.load();
  f.now = now;
  f.sequence_file = [](std::int32_t frame) {
    return SequenceLogic::FrameAt(g_sequence_store_a.Get(), frame);
  };
  f.cache_depth = [](const std::string& path) { return EffectiveCacheDepth(path); };
  f.load_alpha = g_load_alpha.load();
  // The reader is stepped before the early return below, so it also learns of frames where the
  // readout is off or nothing is shown.
  StepOriginalFrame(f);

  if (!readout || !shown) return;
  // The original when it is ready for this frame, else the frame on screen.
  std::shared_ptr<FrameData> original = OriginalPixelsFor(target);
  SharedFrame twin;
  const FrameData* read = original ? original.get() : KevoGpuReadableFrame(shown, twin);
  // Position as a fraction of the picture: a pointer at x 300 over a picture starting at 100 and
  // 800 wide gives 0.25, or 0.75 when flipped.
  float u = (io.MousePos.x - p.x) / p.w, v = (io.MousePos.y - p.y) / p.h;
  if (in.flip_h) u = 1.0f - u;
  if (in.flip_v) v = 1.0f - v;
  float rgb[3] = {0, 0, 0};
  bool ok = false;
  float scale = 1.0f;
  if (!middle_drag) {
    ok = ReadFramePixel(read, u, v, rgb, 0);
    if (ok) {
      scale = read->scale > 0.0f ? read->scale : 1.0f;
      for (int k = 0; k < 3; ++k) g_pipette_read_rgb[k].store(rgb[k]);
      g_pipette_read_scale.store(scale);
    }
  }
  const std::string text = PipetteReadout(rgb[0], rgb[1], rgb[2], scale, ok);

  // The readout stays 3 s after the pointer last moved, or after the original
  // started loading or arrived.
  double since = -1.0;
  {
    std::lock_guard<std::mutex> lock(g_original_frame_mut);
    if (g_original_frame.reading == target) {
      if (g_original_frame.state == 1) since = now;
      if (g_original_frame.state == 2) since = g_original_frame.shown_at;
    }
  }
  // While the original loads, `since` is now and the deadline keeps moving. If the pointer stopped
  // at 10 s and the original arrived at 12 s, the readout lasts until 15 s.
  const double deadline = std::max(since, g_last_pointer_move) + 3.0;
  if (since >= 0.0 && now <= deadline) RedrawLogic::WakeAt(deadline);
  if (now > deadline || text.empty()) return;
  const ImVec2 at(io.MousePos.x + 15.0f, io.MousePos.y + 15.0f);
  const ImVec2 ts = ImGui::CalcTextSize(text.c_str());
  // Rec. 709 weights: a colour brighter than 0.5 gets a dark box with light text, a darker one the
  // reverse.
  const float luma = 0.2126f * rgb[0] + 0.7152f * rgb[1] + 0.0722f * rgb[2];
  const ImU32 bg = luma > 0.5f ? IM_COL32(20, 20, 24, 230) : IM_COL32(236, 238, 242, 230);
  const ImU32 fg = luma > 0.5f ? IM_COL32(236, 238, 242, 255) : IM_COL32(20, 20, 24, 255);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  list->AddRectFilled(at, ImVec2(at.x + ts.x + 8.0f, at.y + ts.y + 8.0f), bg, 3.0f);
  list->AddText(ImVec2(at.x + 4.0f, at.y + 4.0f), fg, text.c_str());
}

void StopPixelProbe() { StopOriginalFrameReader(); }
