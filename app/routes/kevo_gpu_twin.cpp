/*
 * Gives pixel readers an ordinary picture for a frame whose buffer holds packed code-streams, by
 * decoding the source file again on the processor. KevoGpuReadableFrame passes other frames
 * through and sends packed ones to KevoGpuCpuTwinOf, which reads the file path, layer, scale and
 * alpha choice from the packed data. Those four form the key under which one shared twin holder is
 * asked for the picture.
 */
#include "app/routes/kevo_gpu_twin.h"

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

#include "kevo/gpu/kevo_gpu_packed.h"
#include "media/gpu_yuv_twins.h"
#include "media/redraw.h"
#include "media/still_decode.h"

std::atomic<std::uint64_t> g_kevo_gpu_twins_made{0};

namespace {

gpu_yuv::GpuYuvCpuTwin<FrameData>& Twin() {
  static gpu_yuv::GpuYuvCpuTwin<FrameData> twin("vp-kevo-cpu-twin");
  return twin;
}

}  // namespace

// For layer 2, scale 0.5 and alpha 1 the path is followed by "|2|0.500000|1". Scales that print
// the same six decimals share a key, and so a twin.
std::string KevoGpuTwinKey(const std::string& path, std::uint32_t layer, float scale, std::uint32_t load_alpha) {
  char s[64];
  std::snprintf(s, sizeof s, "%f", static_cast<double>(scale));
  return path + "|" + std::to_string(layer) + "|" + s + "|" + std::to_string(load_alpha);
}

SharedFrame KevoGpuCpuTwinOf(const FrameData* frame) {
  if (!frame || frame->gpu_tag != GpuTag::kKevoGpu || !frame->pixels) return nullptr;
  // The smaller of the buffer's real size and the frame's stated count bounds the unpacking.
  const size_t bytes = std::min<size_t>(frame->pixels->size(), size_t(frame->byte_count));
  kevo::gpu::KevoGpuView view;
  kevo::gpu::KevoGpuPackedHeader h;
  std::string path;
  if (!kevo::gpu::KevoGpuUnpack(frame->pixels->data(), bytes, view, h, &path) || path.empty()) return nullptr;
  // The decode works on copies only: the packed buffer may leave the cache meanwhile.
  const FrameID id = frame->id;
  const float frame_scale = frame->scale;
  const int layer = int(h.layer);
  const float scale = h.scale;
  const bool alpha = h.loadAlpha != 0;
  auto make = [path, id, frame_scale, layer, scale, alpha]() -> SharedFrame {
    std::vector<std::uint8_t> px;
    const DecodeResult r = DecodeImage(path, px, layer, scale, 16, alpha, false, nullptr);
    if (!r.ok || r.width <= 0 || r.height <= 0) return nullptr;
    SharedFrame t = MakeFrame();
    t->id = id;
    t->state = FrameData::kComplete;
    t->width = r.width;
    t->height = r.height;
    t->gl_type = std::uint32_t(r.gl_type);
    t->gpu_tag = GpuTag::kNone;
    t->has_alpha = true;
    t->scale = frame_scale;
    // The size has to be read before the next statement moves px away.
    t->byte_count = px.size();
    t->pixels = std::make_shared<PixelBuffer>(std::move(px));
    g_kevo_gpu_twins_made.fetch_add(1);
    return t;
  };
  return Twin().Get(KevoGpuTwinKey(path, h.layer, h.scale, h.loadAlpha), std::move(make),
                    [] { RedrawLogic::RequestRedraw(RedrawLogic::WakeReason::Other); });
}

const FrameData* KevoGpuReadableFrame(const FrameData* frame, SharedFrame& keep) {
  if (!frame || frame->gpu_tag != GpuTag::kKevoGpu) return frame;
  // The returned pointer lives only as long as `keep`; a frame passed through leaves `keep`
  // untouched.
  keep = KevoGpuCpuTwinOf(frame);
  return keep.get();
}
