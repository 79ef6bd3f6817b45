/*
 * Feeds, draws and stops the band that marks the frames where clips A and B differ.
 * KeepAbDifferenceThisFrame runs each frame, creates the band on first need, pauses or resumes it,
 * gives it a changed pair of clips and collects its runs. The band's worker gets its pictures
 * through FetchFromCache, while DrawAbDifferenceBand turns the collected runs into rectangles.
 * Drawing also stamps the frame number by which the feeding step decides whether the band is still
 * visible. StopAbDifferenceBand is final, since a set flag turns later feeding into nothing.
 */
#include "app/compare/ab_difference_band.h"

#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>

#include "app/core/log.h"
#include "app/playback_globals.h"
#include "app/player_context.h"
#include "media/frame_data.h"
#include "media/gpu_yuv_twins.h"
#include "media/ram_cache.h"
#include "media/redraw.h"
#include "render/grading_shader.h"
#include "ui/shell/interface_level.h"

namespace {

// Atomic because the UI thread stores it while the worker reads it.
std::atomic<RAMCache*> g_ab_band_cache{nullptr};
std::atomic<bool> g_ab_band_stopped{false};
std::unique_ptr<AbDifferenceBand> g_ab_band;
bool g_ab_band_used = false;
// Starts far in the past, so the band counts as not drawn and stays paused until its first
// drawing.
int g_ab_band_drawn_frame = -1000;
std::uint64_t g_ab_band_generation = 0;
AbDifference::Runs g_ab_band_runs;
AbBandPair g_watched;

int SampleTypeOf(std::uint32_t gl_type) {
  switch (gl_type) {
    case GlType::kUnsignedByte: return AbDifference::kU8;
    case GlType::kHalfFloat: return AbDifference::kHalf;
    case GlType::kFloat: return AbDifference::kFloat;
    case GlType::kUnsignedShort: return AbDifference::kU16;
    default: return -1;  // read as unreadable, with the reason logged
  }
}

// Worker thread: a frame of the RAM cache, never a decode.
AbBandFrame FetchFromCache(const std::string& key, std::int32_t frame, std::int32_t layer) {
  RAMCache* cache = g_ab_band_cache.load();
  if (!cache || g_ab_band_stopped.load()) return {};
  const SharedFrame f = cache->get(FrameID(key, frame, layer));
  if (!f || !f->complete() || f->placeholder || !f->pixels || f->pixels->empty()) return {};
  SharedPixels pixels = f->pixels;
  bool alpha = f->has_alpha;
  std::uint32_t gl_type = f->gl_type, tag = f->gpu_tag;
  // A frame with a GPU tag is first converted to RGB for reading; one that still carries a tag
  // afterwards is refused below.
  if (tag != GpuTag::kNone) pixels = GpuYuvRgbForReader(pixels, alpha, gl_type, tag);
  if (tag != GpuTag::kNone || !pixels || pixels->empty()) return {};
  AbBandFrame out;
  out.view = {pixels->data(), pixels->size(), f->width, f->height, alpha ? 4 : 3, SampleTypeOf(gl_type)};
  // The view holds a bare pointer into the pixels, so this shared reference must live as long as
  // the view is read.
  out.keep = pixels;
  return out;
}

AbDifferenceBand& Band() {
  if (!g_ab_band)
    g_ab_band = std::make_unique<AbDifferenceBand>(
        FetchFromCache, [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); },
        [](const std::string& line) { LogMsg(line); });
  return *g_ab_band;
}

bool BandShown(bool ab_mode, int ab_view, bool difference) { return ab_mode && ab_view == 1 && difference; }

}  // namespace

void KeepAbDifferenceThisFrame(const AbDifferenceFrame& f) {
  if (g_ab_band_stopped.load()) return;
  if (!BandShown(f.ab_mode, f.ab_view, f.difference)) {
    // Calling Band() here without the check would create the band just to pause it.
    if (g_ab_band_used) Band().SetPaused(true);
    return;
  }
  AbDifferenceBand& band = Band();
  g_ab_band_used = true;
  const int now = ImGui::GetCurrentContext() ? ImGui::GetFrameCount() : 0;
  // A band last drawn in frame 100 still counts as visible in frame 102 and pauses in frame 103.
  const bool paused = now - g_ab_band_drawn_frame > 2 || f.playing || f.transitioning || f.fill_running;
  band.SetPaused(paused);
  g_ab_band_cache.store(f.cache);
  if (!(f.pair == g_watched)) {
    g_watched = f.pair;
    band.Watch(f.pair);
  }
  band.RunsIfNew(g_ab_band_generation, g_ab_band_runs);
}

std::vector<AbBandSpan> AbBandSpans(const AbDifference::Runs& runs, std::int64_t frames, float x0, float width,
                                    float scale) {
  std::vector<AbBandSpan> out;
  if (frames <= 0 || !(width > 0.0f)) return out;
  const float min_w = std::max(1.0f, std::round(scale));
  const double n = double(frames);
  for (const auto& [first, last] : runs) {
    float x1 = x0 + float(double(std::max(first, 0)) * width / n);
    // The last frame is inclusive, hence the + 1: with 100 frames over 200 pixels from 0, the run
    // 10 to 10 covers 20 to 22.
    float x2 = x0 + float(double(std::min<std::int64_t>(frames, std::int64_t(last) + 1)) * width / n);
    if (x2 - x1 < min_w) {
      x2 = std::min(x1 + min_w, x0 + width);
      // At the right end the span grows to the left instead. Frame 999 of 1000 over 200 pixels is
      // 199.8 to 200, and with a minimum of 1 it becomes 199 to 200.
      if (x2 - x1 < min_w) x1 = std::max(x2 - min_w, x0);
    }
    out.push_back({x1, x2});
  }
  return out;
}

// The timeline's call point along the ruler's bottom edge.
void DrawAbDifferenceBand(PlayerContext& ctx, ImDrawList* dl, float x0, float w, float y1) {
  if (!BandShown(g_ab_mode_on.load(), g_viewer_compare.ab_view, g_viewer_compare.ab_difference)) return;
  g_ab_band_drawn_frame = ImGui::GetFrameCount();
  const float s = g_dpi_scale.load() > 0.0f ? g_dpi_scale.load() : 1.0f;
  const float h = std::round(3.0f * s);
  for (const AbBandSpan& span : AbBandSpans(g_ab_band_runs, ctx.timeline_frames, x0, w, s))
    dl->AddRectFilled(ImVec2(span.x1, y1 - h), ImVec2(span.x2, y1), IM_COL32(255, 0, 255, 255));
}

void StopAbDifferenceBand() {
  // The flag is set first so that new fetches come back empty while the worker is being stopped;
  // the cache pointer is cleared only after that.
  g_ab_band_stopped.store(true);
  if (g_ab_band) g_ab_band->Stop();
  g_ab_band_cache.store(nullptr);
}
