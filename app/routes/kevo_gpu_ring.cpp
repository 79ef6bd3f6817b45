/*
 * Ties the kevo GPU route to the ring of textures: KevoGpuRingTurn passes on readiness and
 * installs the uploader that decodes packed frames into ring textures, and KevoGpuRingTextureOf
 * finds such a texture again by frame number for the on-screen copy.
 */
#include "app/routes/kevo_gpu_ring.h"

#include "app/routes/kevo_gpu_route.h"
#include "render/vram_ring.h"

void KevoGpuRingTurn(bool ready) {
  g_vram_ring_env.kevo_route_on = ready;
  if (!g_vram_ring_env.kevo_ring_upload) {
    g_vram_ring_env.kevo_ring_upload = [](const RingFrame& f, GLuint texture) {
      if (f.route_tag != kRouteKevo) return false;
      const bool ok = KevoGpuUploadRing(static_cast<const std::uint8_t*>(f.pixels), f.byte_count, texture, f.width,
                                        f.height);
      // The ring binds and sets its filters on the texture it made.
      glBindTexture_ext(GL_TEXTURE_2D, texture);
      return ok;
    };
  }
}

unsigned KevoGpuRingTextureOf(const FrameData& f) {
  if (f.gpu_tag != GpuTag::kKevoGpu || f.id.layer != 0 || f.id.path != g_vram_ring_clip_id) return 0;
  const auto it = g_vram_ring_a.find(f.id.frame);
  if (it == g_vram_ring_a.end()) return 0;
  const VRamRingEntry& e = it->second;
  // Size and scale must match exactly, because the texture is later copied texel for texel without
  // scaling.
  if (e.route_tag != kRouteKevo || e.width != f.width || e.height != f.height || e.scale != f.scale) return 0;
  return e.texture;
}

void KevoGpuRingClear() { ClearVRamRing(); }

int KevoGpuRingFrames() {
  int n = 0;
  for (const auto& [frame, e] : g_vram_ring_a)
    if (e.route_tag == kRouteKevo && e.texture) ++n;
  return n;
}
