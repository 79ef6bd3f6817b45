/*
 * Makes small float RGBA pictures out of frames already in the RAM cache. ReadThumbnail looks at
 * the cache entry twice, takes a reference to its pixels, and rejects what cannot stand for the
 * file before any pixel is read. It then hands over to one of two readers: float and half pictures
 * shrink to a tenth of the full size, byte pictures to a fixed strip width. Each refusal has its
 * own result code, and the outputs are complete only on Read.
 */
#include "media/sequence_thumb_from_ram.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "color/cpu_grade.h"
#include "media/proxy_resample.h"
#include "media/ram_cache.h"

namespace SequenceThumbFromRam {

namespace {

// Width of thumbnails made from byte pictures; the float reader works out its own.
constexpr int kStripWidth = 160;

ThumbReadResult ReadFloatPicture(const PixelBuffer& px, int w, int h, float s, std::uint32_t gl_type,
                                 std::vector<float>& out, int& ow, int& oh, float* out_scale) {
  if (gl_type != GlType::kHalfFloat && gl_type != GlType::kFloat) return ThumbReadResult::UnusableSamples;
  if (w <= 0 || h <= 0) return ThumbReadResult::NotInRam;
  // The small margin lets a scale stored slightly under one tenth through: 0.0995 passes, 0.05
  // does not.
  if (s + 0.001f < 0.1f) return ThumbReadResult::TooSmall;
  const std::size_t b = gl_type == GlType::kFloat ? 4 : 2;
  // Four channels of 4 or 2 bytes: a 960x540 half picture needs 4147200 bytes. A larger buffer is
  // accepted.
  const std::size_t need = std::size_t(w) * std::size_t(h) * b * 4;
  if (px.size() < need) return ThumbReadResult::Inconsistent;
  if (out_scale) *out_scale = s;
  // One tenth of the full picture, whatever tier the cache holds.
  const int tw = std::max(1, int(float(std::lroundf(float(w) / s)) * 0.1f));
  const int th = std::max(1, int(float(std::lroundf(float(h) / s)) * 0.1f));
  // The thumbnail is never enlarged. Dividing by the scale first recovers the full size: 960x540
  // at scale 0.5 stands for 1920x1080, so the target is 192x108.
  if (w < tw || h < th) return ThumbReadResult::TooSmall;
  const std::uint8_t* src = px.data();
  std::vector<std::uint8_t> resampled;
  // A picture already at the target size is read straight from the cached buffer.
  if (w != tw || h != th) {
    resampled.resize(std::size_t(tw) * std::size_t(th) * b * 4);
    const SampleFormat fmt = gl_type == GlType::kFloat ? SampleFormat::Float : SampleFormat::Half;
    if (!ProxyResampleRGBA(src, w, h, fmt, tw, th, resampled.data(), nullptr)) return ThumbReadResult::Inconsistent;
    src = resampled.data();
  }
  const long long n = (long long)tw * th;
  out.assign(std::size_t(n) * 4, 0.0f);
  for (long long i = 0; i < n; ++i) GetPixelRGBA(src, i, gl_type, 4, &out[std::size_t(i) * 4]);
  ow = tw;
  oh = th;
  return ThumbReadResult::Read;
}

ThumbReadResult ReadBytePicture(const PixelBuffer& px, int w, int h, float s, std::uint32_t gl_type,
                                const Facts& facts, std::vector<float>& out, int& ow, int& oh, float* out_scale) {
  if (gl_type != GlType::kUnsignedByte || facts.scene_linear || !facts.png_or_jpeg)
    return ThumbReadResult::UnusableSamples;
  if (w <= 0 || h <= 0) return ThumbReadResult::NotInRam;
  // Under 160 pixels the strip would have to repeat columns, so 159 is refused and 160 is used as
  // it is.
  if (w <= kStripWidth - 1) return ThumbReadResult::TooSmall;
  if (px.size() < std::size_t(w) * std::size_t(h) * 4) return ThumbReadResult::Inconsistent;
  if (out_scale) *out_scale = s;
  // Keeps the aspect ratio, cutting off the fraction: 1920x1080 gives 90 rows. Very wide pictures
  // still get one row.
  const int H = std::max(1, int(float(h) / float(w) * float(kStripWidth)));
  out.assign(std::size_t(kStripWidth) * std::size_t(H) * 4, 0.0f);
  for (int y = 0; y < H; ++y) {
    // Picks a single source pixel without averaging. For 1080 rows into 90, row 89 reads source
    // row 1068; as y stays below H, the result stays below h.
    const long long sy = (long long)y * h / H;
    for (int x = 0; x < kStripWidth; ++x) {
      const long long sx = (long long)x * w / kStripWidth;
      const std::uint8_t* p = px.data() + (std::size_t(sy) * std::size_t(w) + std::size_t(sx)) * 4;
      float* o = &out[(std::size_t(y) * kStripWidth + std::size_t(x)) * 4];
      for (int c = 0; c < 4; ++c) o[c] = float(p[c]) / 255.0f;
    }
  }
  ow = kStripWidth;
  oh = H;
  return ThumbReadResult::Read;
}

}  // namespace

ThumbReadResult ReadThumbnail(RAMCache& cache, const FrameID& id, Facts facts, std::vector<float>& out,
                              int& out_width, int& out_height, float* out_scale) {
  if (facts.skip_ram) return ThumbReadResult::Skipped;
  int w0 = 0, h0 = 0;
  float s = 1.0f;
  std::uint64_t cached_signature = 0;
  {
    // Size, scale and signature come from this first look; the reference is dropped before the
    // cache mutex is taken below.
    SharedFrame handed = cache.get(id);
    if (!handed) return ThumbReadResult::NotInRam;
    w0 = handed->width;
    h0 = handed->height;
    s = handed->scale;
    cached_signature = handed->source_signature;
  }
  std::uint32_t gl_type = 0, gpu_tag = 0;
  int w = 0, h = 0;
  bool placeholder = false;
  // The reference keeps the buffer alive if the frame is evicted meanwhile.
  SharedPixels pixels;
  {
    std::lock_guard<std::mutex> lock(cache.mutex());
    const RAMCache::CacheEntry* e = cache.find_locked(id);
    if (!e || !e->frame || e->frame->state != FrameData::kComplete || !e->frame->pixels)
      return ThumbReadResult::NotInRam;
    const FrameData& f = *e->frame;
    gl_type = f.gl_type;
    w = f.width;
    h = f.height;
    placeholder = f.placeholder;
    gpu_tag = f.gpu_tag;
    pixels = f.pixels;
  }
  // The entry may have been replaced between the two looks; a different size shows that the scale
  // noted earlier does not belong to these pixels.
  if (w != w0 || h != h0) return ThumbReadResult::Inconsistent;
  if (placeholder) return ThumbReadResult::FailedDecode;
  if (gpu_tag != 0) return ThumbReadResult::GpuForm;
  // Zero means no signature was computed, so it must not match a cached zero.
  if (facts.signature == 0 || facts.signature != cached_signature) return ThumbReadResult::OtherSource;
  if (facts.exr_like) return ReadFloatPicture(*pixels, w, h, s, gl_type, out, out_width, out_height, out_scale);
  return ReadBytePicture(*pixels, w, h, s, gl_type, facts, out, out_width, out_height, out_scale);
}

bool WorkerPictureIsLate(bool drop_if_late,
                         const std::map<std::int32_t, std::map<std::int32_t, std::uint32_t>>& thumbnails_by_layer,
                         std::int32_t layer, std::int32_t frame) {
  if (!drop_if_late) return false;
  // Uses find because the map is const and a lookup must not create an entry for the layer.
  auto it = thumbnails_by_layer.find(layer);
  return it != thumbnails_by_layer.end() && it->second.count(frame) != 0;
}

}  // namespace SequenceThumbFromRam
