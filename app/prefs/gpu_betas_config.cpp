/*
 * Moves the GPU beta switches between the session document, a plain record and the live atomics of
 * each route. Loading parses the document into a record and applies it; saving takes a record from
 * the live state and writes it out. The stores are separate, so the record is not applied as one
 * atomic change.
 */
#include "app/prefs/gpu_betas_config.h"

#include <atomic>
#include <string>

#include "media/gpu_decode_route.h"
#include "media/gpu_prores_route.h"
#include "app/routes/kevo_gpu_route.h"
#include "media/gpu_yuv_playback.h"

using nlohmann::json;

namespace {

GpuBeta BetaOf(const json& doc, const std::string& key) {
  GpuBeta b;
  if (!doc.is_object()) return b;
  const auto v = doc.find(key);
  if (v == doc.end() || !v->is_boolean()) return b;
  const auto c = doc.find(key + "_chosen");
  // With a companion present, a route counts as enabled only if it was chosen: true with "_chosen"
  // false reads as off. Without one, true reads as both enabled and chosen.
  if (c != doc.end() && c->is_boolean()) {
    b.chosen = c->get<bool>();
    b.enabled = v->get<bool>() && b.chosen;
  } else {
    b.enabled = v->get<bool>();
    b.chosen = b.enabled;
  }
  return b;
}

void BetaInto(json& doc, const std::string& key, const GpuBeta& b) {
  doc[key] = b.enabled;
  doc[key + "_chosen"] = b.chosen;
}

}  // namespace

GpuBetas GpuBetasOf(const json& doc) {
  GpuBetas b;
  b.kevo_gpu_decode = BetaOf(doc, "kevo_gpu_decode");
  b.gpu_yuv_upload = BetaOf(doc, "gpu_yuv_upload");
  b.gpu_video_decode = BetaOf(doc, "gpu_video_decode");
  if (doc.is_object()) {
    const auto p = doc.find("gpu_prores_decode");
    if (p != doc.end() && p->is_boolean()) {
      b.gpu_prores_decode = p->get<bool>();
      // Tells a stored false apart from a missing key, which GpuBetasApply must not treat as off.
      b.gpu_prores_read = true;
    }
  }
  return b;
}

void GpuBetasInto(json& doc, const GpuBetas& b) {
  BetaInto(doc, "kevo_gpu_decode", b.kevo_gpu_decode);
  BetaInto(doc, "gpu_yuv_upload", b.gpu_yuv_upload);
  BetaInto(doc, "gpu_video_decode", b.gpu_video_decode);
  doc["gpu_prores_decode"] = b.gpu_prores_decode;
}

GpuBetas GpuBetasLive() {
  GpuBetas b;
  b.kevo_gpu_decode = {g_kevo_gpu.enabled.load(), g_kevo_gpu_chosen.load()};
  b.gpu_yuv_upload = {g_gpu_yuv.on.load(), g_gpu_yuv_chosen.load()};
  b.gpu_video_decode = {gpu_decode::Engine::The().enabled(), g_gpu_decode_chosen.load()};
  b.gpu_prores_decode = g_gpu_prores.on.load();
  // Marks the ProRes value as known, so applying this record later restores that route too.
  b.gpu_prores_read = true;
  return b;
}

void GpuBetasApply(const GpuBetas& b) {
  g_kevo_gpu.enabled.store(b.kevo_gpu_decode.enabled);
  // Turning the route off also clears its readiness; turning it on leaves that flag as it was.
  if (!b.kevo_gpu_decode.enabled) g_kevo_gpu.ready.store(false);
  g_kevo_gpu_chosen.store(b.kevo_gpu_decode.chosen);
  g_gpu_yuv.on.store(b.gpu_yuv_upload.enabled);
  // Off, and not held up by the card decoder: nothing of it stays ready.
  if (!b.gpu_yuv_upload.enabled && !g_gpu_yuv.wanted_by_decode.load()) g_gpu_yuv.live.store(false);
  g_gpu_yuv_chosen.store(b.gpu_yuv_upload.chosen);
  ApplyGpuVideoDecode(b.gpu_video_decode.enabled);
  g_gpu_decode_chosen.store(b.gpu_video_decode.chosen);
  if (b.gpu_prores_read) {
    g_gpu_prores.on.store(b.gpu_prores_decode);
    // Started again when first needed.
    g_gpu_prores.state.store(0);
  }
}

// An empty document switches the three chosen-style betas off but leaves the ProRes route
// untouched.
void GpuBetasFromProfile(const json& doc) { GpuBetasApply(GpuBetasOf(doc)); }

void GpuBetasToProfile(json& doc) { GpuBetasInto(doc, GpuBetasLive()); }
