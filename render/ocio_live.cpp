/*
 * Keeps the viewer's OCIO program in step with the configuration, view, rows and tracks.
 * OcioRefreshLive compares its inputs with g_seen and, on a change, builds a request and passes it
 * with its key to OcioAsk. It then looks that key up in g_ocio_programs and publishes a ready
 * program in gdata.ocio_program. PollOcioConfigLoad takes finished builds before the refresh and
 * lands configuration loads after it.
 */
#include "render/ocio_live.h"

#include "app/core/log.h"
#include "color/ocio_view.h"
#include "render/grading_shader.h"
#include "render/ocio_program_cache.h"
#include "render/view_lut.h"
#include "color/ocio_config_loader.h"

#include <GLFW/glfw3.h>

int32_t g_ocio_prefetch_idx = -1;
OcioDisplayLogic::OcioDisplayRequest g_ocio_prefetch_base;

namespace {

// The inputs of the last request. The all-ones generations and row -2 stand for nothing seen yet.
struct Remembered {
  uint64_t config_generation = ~0ull;
  uint64_t view_generation = ~0ull;
  uint64_t rows_generation = ~0ull;
  int32_t current_row = -2;
  bool has_b = false;
  std::string a_space, b_space, b_path, lut;
};
Remembered g_seen;

double Now() { return g_ocio_cache_env.now ? g_ocio_cache_env.now() : glfwGetTime(); }

}  // namespace

const OcioDisplayLogic::OcioBridge& OcioShownBridge() {
  // Chosen once per configuration generation. The returned reference is to this static, whose
  // contents change with the next generation.
  static OcioDisplayLogic::OcioBridge held;
  static uint64_t held_generation = ~0ull;
  if (held_generation != g_ocio.configGeneration) {
    held = g_ocio.active ? OcioDisplayLogic::ChooseOcioBridge(g_ocio.summary) : OcioDisplayLogic::OcioBridge{};
    held_generation = g_ocio.configGeneration;
  }
  return held;
}

OcioDisplayLogic::OcioDisplayRequest OcioBaseRequest() {
  OcioDisplayLogic::OcioDisplayRequest r;
  r.configGeneration = g_ocio.configGeneration;
  const OcioDisplayLogic::OcioBridge& b = OcioShownBridge();
  r.bridgeSpace = b.space;
  r.bridgeViaAces2065 = b.viaAces2065;
  r.view = OcioShownView();
  if (gdata.lut3d_on && gdata.lut3d_texture) r.lutPath = g_lut_path;
  return r;
}

void OcioResetLiveForTests() {
  g_seen = Remembered{};
  g_ocio_prefetch_idx = -1;
}

void OcioRefreshLive(const OcioLiveInputs& in) {
  using namespace OcioDisplayLogic;
  // A new configuration drops the programs, the key and the remembered inputs, which forces a
  // fresh request below.
  if (g_ocio.configGeneration != g_seen.config_generation) {
    OcioClearPrograms();
    g_ocio_live_key.clear();
    g_ocio_prefetch_idx = -1;
    gdata.ocio_program.reset();
    g_seen = Remembered{};
    // Stored after the reset, or this branch would run again on the next call.
    g_seen.config_generation = g_ocio.configGeneration;
  }
  if (!g_ocio.active) {
    OcioNoteOff(OcioOff::None, "");
    return;
  }
  // These early exits keep g_seen and the live key, so once the condition passes with unchanged
  // inputs, a slot still in the cache is published again without a new request.
  if (g_ocio_following) {
    if (g_ocio_driver_wire == ColorSpaceNames::WireNames::None) {
      gdata.ocio_program.reset();
      OcioNoteOff(OcioOff::PilotBuiltIn, "");
      return;
    }
    if (g_ocio_driver_wire == ColorSpaceNames::WireNames::OtherConfig) {
      gdata.ocio_program.reset();
      OcioNoteOff(OcioOff::PilotOtherConfig, "");
      return;
    }
  }
  const OcioViewChoice& view = OcioShownView();
  if (view.display.empty()) {
    gdata.ocio_program.reset();
    OcioNoteOff(OcioOff::NoDisplayView, "");
    return;
  }
  const bool has_b = gdata.ab_mode == 1;
  // Track B's space and path count only while B is shown. An empty key forces a new request.
  const bool same = g_seen.view_generation == g_ocio_view_generation && g_seen.rows_generation == in.rows_generation &&
                    g_seen.current_row == in.current_row && g_seen.has_b == has_b &&
                    g_seen.a_space == in.track_a_space &&
                    (!has_b || (g_seen.b_space == in.track_b_space && g_seen.b_path == in.track_b_path)) &&
                    g_seen.lut == in.lut_path && !g_ocio_live_key.empty();
  if (!same) {
    // Must be computed before g_seen is updated. A change of view or LUT alone asks for no
    // neighbours.
    const bool neighbours_due = g_seen.current_row != in.current_row || g_seen.rows_generation != in.rows_generation;
    g_seen.view_generation = g_ocio_view_generation;
    g_seen.rows_generation = in.rows_generation;
    g_seen.current_row = in.current_row;
    g_seen.has_b = has_b;
    g_seen.a_space = in.track_a_space;
    g_seen.b_space = in.track_b_space;
    g_seen.b_path = in.track_b_path;
    g_seen.lut = in.lut_path;
    OcioDisplayRequest req = OcioBaseRequest();
    req.view = view;
    req.lutPath = in.lut_path;
    req.trackA.inputSpace = in.track_a_space;
    if (in.current_row >= 0 && in.current_row < in.row_count && in.row_context) {
      std::string problem;
      req.trackA.context = in.row_context(in.current_row, &problem);
      if (!problem.empty()) LogMsg("[OCIO] " + problem);
    }
    if (has_b) {
      req.hasB = true;
      req.trackB.inputSpace = in.track_b_space;
      if (!in.track_b_path.empty() && in.row_of_path && in.row_context) {
        int32_t r = in.row_of_path(in.track_b_path);
        if (r >= 0) req.trackB.context = in.row_context(r, nullptr);
      }
    }
    g_ocio_live_key = req.Key();
    OcioAsk(req, g_ocio_live_key, true);
    if (neighbours_due) {
      g_ocio_busy_at = Now();
      if (in.current_row >= 0) {
        g_ocio_prefetch_idx = in.current_row;
        g_ocio_prefetch_base = req;
      }
    }
  }
  // During playback the index stays set, so the neighbours of the latest row are asked for once
  // playback stops.
  if (g_ocio_prefetch_idx >= 0 && !in.playing) {
    // Nearest rows first: from row 5 of 7 this asks for 6 and 4, skips 7, then asks for 3.
    for (int off : {1, -1, 2, -2}) {
      int32_t row = g_ocio_prefetch_idx + off;
      if (row < 0 || row >= in.row_count) continue;
      OcioDisplayRequest r = g_ocio_prefetch_base;
      // Neighbours are requested as track A alone, even when the base request has a B.
      r.hasB = false;
      r.trackB = OcioTrackRequest{};
      r.trackA.inputSpace = in.row_input_space ? in.row_input_space(row) : std::string();
      r.trackA.context = in.row_context ? in.row_context(row, nullptr) : OcioContextVars{};
      OcioAsk(r, r.Key(), false);
    }
    g_ocio_prefetch_idx = -1;
  }
  auto live = g_ocio_programs.find(g_ocio_live_key);
  if (live == g_ocio_programs.end()) {
    // With the slot gone, an empty key makes the next call ask again.
    g_ocio_live_key.clear();
    return;
  }
  OcioProgramSlot& slot = live->second;
  slot.lastUse = ++g_ocio_use_clock;
  if (slot.program && slot.program->ready) {
    if (gdata.ocio_program != slot.program) gdata.ocio_program = slot.program;
  } else {
    // Nothing is published while the program is pending or has failed.
    gdata.ocio_program.reset();
  }
  if (slot.failed)
    OcioNoteOff(OcioOff::ViewBuildFailed, slot.error);
  else
    OcioNoteOff(OcioOff::None, slot.error);
}

void PollOcioConfigLoad(const OcioLiveInputs& in) {
  // The later conditions keep the refresh running after OCIO turns off, while a key, program, note
  // or cached slot remains.
  if (g_ocio.active || !g_ocio_live_key.empty() || gdata.ocio_program ||
      g_ocio_off != OcioDisplayLogic::OcioOff::None || !g_ocio_programs.empty()) {
    OcioTakeBuilds();
    OcioRefreshLive(in);
  }
  LandOcioConfigLoads();
}
