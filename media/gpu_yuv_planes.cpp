/*
 * Describes, checks and converts movie frames stored as a 64-byte header followed by packed Y, U
 * and V samples. A pixel format and size go through FactsOf, and ChoosePlanes turns the resulting
 * facts into 0 or a refusal code that RefusalText can word. LayoutIsValid and FillLayout together
 * define the one layout a header may describe, and ReadPlanesHeader accepts a payload only when
 * its stored offsets match the computed ones. CpuRgbFromPlanes repeats these checks before it
 * hands the planes to swscale. The only state kept between calls is the counter in NewNonce.
 */
#include "media/gpu_yuv_planes.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <thread>

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace gpu_yuv {

// Checks the descriptive fields only. Offsets, strides and payload length are left to FillLayout
// and ReadPlanesHeader, so a true result alone does not make the planes readable.
bool LayoutIsValid(const YuvPlanesHeader& h) {
  if (h.magic != kPlanesMagic || h.version != 1 || h.header_bytes != 64) return false;
  if (h.width < 1 || h.width > 16384 || h.height < 1 || h.height > 16384) return false;
  if (h.plane_count != 2 && h.plane_count != 3) return false;
  if (h.alpha_plane > 1 || (h.alpha_plane == 1 && h.plane_count != 3)) return false;
  // These pairs are 4:2:0, 4:4:4 and 4:2:2. 4:4:0 (0, 1) and 4:1:1 (2, 0) fail here.
  const bool shifts_ok = (h.shift_x == 1 && h.shift_y == 1) || (h.shift_x == 0 && h.shift_y == 0) ||
                         (h.shift_x == 1 && h.shift_y == 0);
  if (!shifts_ok) return false;
  if (h.depth < 8 || h.depth > 16) return false;
  if (h.sample_bytes != (h.depth == 8 ? 1 : 2)) return false;
  // The used bits must fit in the sample. P010 has 10 bits shifted by 6, which gives 16 in two
  // bytes and passes; a shift of 7 would not.
  if (h.sample_shift + h.depth > 8 * h.sample_bytes) return false;
  if (h.matrix > 2 || h.full_range > 1) return false;
  if (h.shift_x == 1 && (h.width % 2) != 0) return false;
  if (h.shift_y == 1 && (h.height % 2) != 0) return false;
  return true;
}

// Does not validate its input, so callers pair it with LayoutIsValid. On false, total is
// untouched, but the luma offset and stride may already have been written.
bool FillLayout(YuvPlanesHeader& h, uint64_t& total) {
  const uint64_t w = h.width, hh = h.height, b = h.sample_bytes;
  // Chroma sizes round up: a width of 5 with shift 1 gives (5 + 2 - 1) >> 1 = 3 samples.
  const uint64_t cw = (w + (1u << h.shift_x) - 1) >> h.shift_x;
  const uint64_t ch = (hh + (1u << h.shift_y) - 1) >> h.shift_y;
  constexpr uint64_t kMax = 0xFFFFFFFFull;
  // The sums are made in 64 bits so that one too large for the 32-bit header fields is noticed
  // instead of wrapping.
  const uint64_t end0 = 64 + hh * w * b;
  if (end0 > kMax) return false;
  h.plane_offset[0] = 64;
  h.plane_stride[0] = static_cast<uint32_t>(w * b);
  uint64_t end = end0;
  if (h.plane_count == 2) {
    // U and V share one plane, so a row holds two samples per chroma position. For 1920x1080 NV12,
    // luma ends at 64 + 2073600 = 2073664 and chroma adds 540 * 1920, ending at 3110464.
    const uint64_t stride = 2 * cw * b;
    const uint64_t end1 = end0 + ch * stride;
    if (end1 > kMax) return false;
    h.plane_offset[1] = static_cast<uint32_t>(end0);
    h.plane_stride[1] = static_cast<uint32_t>(stride);
    // The unused third entry gets a fixed value because ReadPlanesHeader compares all three
    // entries even for a two-plane payload.
    h.plane_offset[2] = 0;
    h.plane_stride[2] = 0;
    end = end1;
  } else {
    const uint64_t stride = cw * b;
    const uint64_t end1 = end0 + ch * stride;
    const uint64_t end2 = end1 + ch * stride;
    if (end1 > kMax || end2 > kMax) return false;
    h.plane_offset[1] = static_cast<uint32_t>(end0);
    h.plane_offset[2] = static_cast<uint32_t>(end1);
    h.plane_stride[1] = h.plane_stride[2] = static_cast<uint32_t>(stride);
    end = end2;
  }
  // The spare bytes count towards the length but belong to no plane; the NV12 example above totals
  // 3110528.
  total = end + kSpareBytes;
  return true;
}

// Once the length check has passed, h is overwritten even if a later check fails, so its fields
// mean something only after a true result.
bool ReadPlanesHeader(const uint8_t* bytes, size_t length, YuvPlanesHeader& h) {
  if (!bytes || length < kHeaderBytes) return false;
  // Copying instead of casting the pointer means the payload needs no particular alignment.
  std::memcpy(&h, bytes, kHeaderBytes);
  if (!LayoutIsValid(h)) return false;
  if (h.alpha_plane) return false;  // no writer makes one
  // The layout is computed afresh in a copy and then compared, so offsets from the payload are
  // never used to reach memory before they are proved right.
  YuvPlanesHeader re = h;
  uint64_t total = 0;
  if (!FillLayout(re, total)) return false;
  // The match is exact: a buffer with extra room at its end is refused unless the caller passes
  // the payload's own length.
  if (length != total) return false;
  for (int i = 0; i < 3; ++i) {
    if (re.plane_offset[i] != h.plane_offset[i] || re.plane_stride[i] != h.plane_stride[i]) return false;
  }
  return true;
}

// Records the sizes without judging them; ChoosePlanes does that. An unknown format returns with
// usable still false.
PlanesFacts FactsOf(int pixel_format, uint32_t width, uint32_t height, uint32_t expected_width,
                    uint32_t expected_height) {
  PlanesFacts f;
  f.width = width;
  f.height = height;
  f.expected_width = expected_width;
  f.expected_height = expected_height;
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixel_format));
  if (!d) return f;
  // Byte order and alpha are noted before the early return below, so ChoosePlanes can still name
  // alpha as the reason for an otherwise unusable format.
  f.big_endian = (d->flags & AV_PIX_FMT_FLAG_BE) != 0;
  f.has_alpha = (d->flags & AV_PIX_FMT_FLAG_ALPHA) != 0;
  const uint64_t refused = AV_PIX_FMT_FLAG_PAL | AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL |
                           AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_BAYER | AV_PIX_FMT_FLAG_FLOAT;
  // XYZ has three components and no RGB flag, so the flag test alone would let it pass as YUV.
  const bool xyz = pixel_format == AV_PIX_FMT_XYZ12LE || pixel_format == AV_PIX_FMT_XYZ12BE;
  if (d->nb_components != 3 || (d->flags & refused) || xyz) return f;
  f.usable = true;
  f.shift_x = d->log2_chroma_w;
  f.shift_y = d->log2_chroma_h;
  f.depth = d->comp[0].depth;
  f.luma_step = static_cast<uint32_t>(d->comp[0].step);
  const int b = f.depth <= 8 ? 1 : 2;
  const AVComponentDescriptor& c0 = d->comp[0];
  const AVComponentDescriptor& c1 = d->comp[1];
  const AVComponentDescriptor& c2 = d->comp[2];
  // One depth and one shift in the header must serve all three components, and luma must start
  // plane 0. Packed formats such as YUYV422 drop out because their U lies in plane 0.
  if (c1.depth != c0.depth || c2.depth != c0.depth || c1.shift != c0.shift || c2.shift != c0.shift ||
      c0.plane != 0 || c0.offset != 0 || c1.plane != 1) {
    f.usable = false;
    return f;
  }
  if (c2.plane == 2) {
    if (c1.step == b && c2.step == b && c1.offset == 0 && c2.offset == 0) {
      f.plane_count = 3;
    } else {
      f.usable = false;
    }
  } else if (c2.plane == 1) {
    // Interleaved chroma steps over a U and V pair. NV12 has U at offset 0 and V at 1, so u_first
    // is true; NV21 has them the other way round, so it is false. P010 uses a step of 4 and
    // offsets 0 and 2.
    if (c1.step == 2 * b && c2.step == 2 * b) {
      f.plane_count = 2;
      f.u_first = c1.offset == 0 && c2.offset == b;
    } else {
      f.usable = false;
    }
  } else {
    f.usable = false;
  }
  if (!f.usable) f.plane_count = 0;
  return f;
}

// The order of the tests decides which reason is reported when several apply: alpha comes first,
// then the format, the reduced size, the size limits and last the odd size.
int ChoosePlanes(const PlanesFacts& f) {
  if (f.has_alpha) return 2;
  if (!f.usable || f.big_endian) return 4;
  if ((f.plane_count == 2 && !f.u_first) || (f.plane_count != 2 && f.plane_count != 3)) return 4;
  if ((f.depth <= 8 && f.luma_step != 1) || (f.depth > 8 && f.luma_step != 2)) return 4;
  if (f.shift_x > 1 || (f.shift_y == 1 && f.shift_x != 1) || f.shift_y > 1 || f.depth < 8 || f.depth > 16) return 4;
  if (f.width != f.expected_width || f.height != f.expected_height) return 3;
  if (f.width < 1 || f.width > 16384 || f.height < 1 || f.height > 16384) return 6;
  if ((f.shift_x == 1 && (f.width % 2)) || (f.shift_y == 1 && (f.height % 2))) return 5;
  return 0;
}

// Covers more codes than ChoosePlanes returns: 1 and 7 have texts here but are not among its
// results. The strings are literals, so callers need not free them.
const char* RefusalText(int code) {
  switch (code) {
    case 1: return "not armed yet";
    case 2: return "the source has alpha";
    case 3: return "a reduced picture (proxy tier)";
    case 4: return "a pixel format the path does not take";
    case 5: return "a subsampled picture of odd size";
    case 6: return "larger than the path takes";
    case 7: return "deep 4:4:4: its planes would weigh twice the RGB picture";
    default: return "";
  }
}

// Mixes clock, random device and a process-wide counter; it may be called from several threads at
// once because the counter is atomic.
uint64_t NewNonce() {
  static std::atomic<uint64_t> counter{0};
  constexpr uint64_t kK1 = 0x9E3779B97F4A7C15ull;
  constexpr uint64_t kK2 = 0xC2B2AE3D27D4EB4Full;
  uint64_t a = 0, b = 0;
  try {
    // std::random_device may throw when it has no source. The words not yet read then stay 0 and
    // the other inputs carry the result.
    std::random_device rd("default");
    a = rd();
    b = rd();
  } catch (...) {
    // No random device: the clock and the counter still differ per call.
  }
  const uint64_t t = static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
  const uint64_t h = (t * kK1) ^ (a << 32) ^ b;
  // The multiplier is odd, so different counter values give different products, even for two calls
  // that read the same clock tick.
  const uint64_t c = counter.fetch_add(1) * kK2;
  // h ^ c is 0 exactly when the two are equal. That case becomes 1, because GpuYuvTagFrame reads 0
  // as no nonce yet.
  return h == c ? 1 : (h ^ c);
}

bool IsFullRangeJFormat(int f) {
  return f == AV_PIX_FMT_YUVJ420P || f == AV_PIX_FMT_YUVJ422P || f == AV_PIX_FMT_YUVJ444P ||
         f == AV_PIX_FMT_YUVJ440P || f == AV_PIX_FMT_YUVJ411P;
}

int FormatSampleShift(int pixel_format) {
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(pixel_format));
  return d ? d->comp[0].shift : 0;
}

int HalfTheHardwareThreads() {
  // The library may return 0 when the count is unknown, which falls into the first case. 6 threads
  // give 3, and 32 give 8.
  const unsigned n = std::thread::hardware_concurrency();
  if (n < 2) return 1;
  return static_cast<int>(std::min(8u, n / 2));
}

namespace {

// Lets an AVBufferRef wrap memory the caller owns: dropping the last reference leaves that memory
// alone.
void NoopFree(void*, uint8_t*) {}

// sws_getContext has no thread parameter, so the context is set up through options, which must all
// be in place before sws_init_context. Any failure frees it and returns null, and the caller falls
// back to the plain context.
SwsContext* ThreadedScaler(int w, int h, AVPixelFormat src, int flags, int threads) {
  SwsContext* c = sws_alloc_context();
  if (!c) return nullptr;
  bool ok = av_opt_set_int(c, "srcw", w, 0) >= 0;
  ok = ok && av_opt_set_int(c, "srch", h, 0) >= 0;
  ok = ok && av_opt_set_int(c, "src_format", src, 0) >= 0;
  ok = ok && av_opt_set_int(c, "dstw", w, 0) >= 0;
  ok = ok && av_opt_set_int(c, "dsth", h, 0) >= 0;
  ok = ok && av_opt_set_int(c, "dst_format", AV_PIX_FMT_RGB24, 0) >= 0;
  ok = ok && av_opt_set_int(c, "sws_flags", flags, 0) >= 0;
  ok = ok && av_opt_set_int(c, "threads", threads, 0) >= 0;
  ok = ok && sws_init_context(c, nullptr, nullptr) >= 0;
  if (ok) return c;
  sws_freeContext(c);
  return nullptr;
}

// 0 and unlisted values take swscale's default, which is its BT.601 table.
int SwsMatrixOf(int matrix) {
  return matrix == 1 ? SWS_CS_ITU709 : (matrix == 2 ? SWS_CS_BT2020 : SWS_CS_DEFAULT);
}

}  // namespace

// On false, width, height and out may already have changed, so callers must look at the result
// first. The input is only read and must stay alive until the call returns.
bool CpuRgbFromPlanes(const uint8_t* bytes, size_t length, std::vector<uint8_t>& out, int& width, int& height,
                      int threads) {
  YuvPlanesHeader h;
  if (!ReadPlanesHeader(bytes, length, h)) return false;
  // The payload must be exactly what the processor-side writer makes of its format.
  const int fmt = h.pixel_format;
  if (!av_pix_fmt_desc_get(static_cast<AVPixelFormat>(fmt))) return false;
  const PlanesFacts facts = FactsOf(fmt, h.width, h.height, h.width, h.height);
  if (ChoosePlanes(facts) != 0) return false;
  // Builds the header that the pixel format itself implies. A payload that names NV12 but claims
  // three planes passes ReadPlanesHeader's arithmetic and is stopped by this comparison.
  YuvPlanesHeader re;
  re.width = h.width;
  re.height = h.height;
  re.pixel_format = fmt;
  re.plane_count = static_cast<uint8_t>(facts.plane_count);
  re.shift_x = static_cast<uint8_t>(facts.shift_x);
  re.shift_y = static_cast<uint8_t>(facts.shift_y);
  re.depth = static_cast<uint8_t>(facts.depth);
  re.sample_bytes = facts.depth == 8 ? 1 : 2;
  re.sample_shift = static_cast<uint8_t>(FormatSampleShift(fmt));
  re.full_range = IsFullRangeJFormat(fmt) ? 1 : 0;
  uint64_t total = 0;
  if (!FillLayout(re, total) || !LayoutIsValid(re) || total != length) return false;
  // matrix and full_range stay out of the comparison; they are taken from the payload and steer
  // the colour setup below.
  if (re.plane_count != h.plane_count || re.shift_x != h.shift_x || re.shift_y != h.shift_y ||
      re.depth != h.depth || re.sample_bytes != h.sample_bytes || re.sample_shift != h.sample_shift)
    return false;

  width = static_cast<int>(h.width);
  height = static_cast<int>(h.height);
  // The "J" formats go to the scaler as their plain twins, with their full
  // range set below (the same conversion, without the scaler's warning).
  AVPixelFormat src_fmt = static_cast<AVPixelFormat>(fmt);
  switch (fmt) {
    case AV_PIX_FMT_YUVJ420P: src_fmt = AV_PIX_FMT_YUV420P; break;
    case AV_PIX_FMT_YUVJ422P: src_fmt = AV_PIX_FMT_YUV422P; break;
    case AV_PIX_FMT_YUVJ444P: src_fmt = AV_PIX_FMT_YUV444P; break;
    case AV_PIX_FMT_YUVJ440P: src_fmt = AV_PIX_FMT_YUV440P; break;
    case AV_PIX_FMT_YUVJ411P: src_fmt = AV_PIX_FMT_YUV411P; break;
    default: break;
  }
  // Full chroma interpolation: without it the scaler's 8-bit output misses
  // by up to 3 codes (limited white comes out 253).
  const int flags = SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT;
  SwsContext* c = nullptr;
  bool from_options = false;
  if (threads > 1) {
    c = ThreadedScaler(width, height, src_fmt, flags, threads);
    from_options = c != nullptr;
  }
  if (!c) c = sws_getContext(width, height, src_fmt, width, height, AV_PIX_FMT_RGB24, flags, nullptr, nullptr, nullptr);
  if (!c) return false;

  // BT.601 with limited range is left at the scaler's defaults. Otherwise only the source
  // coefficients and source range are replaced, and the other settings go back as they were read.
  if (h.matrix != 0 || h.full_range == 1) {
    int* inv = nullptr;
    int* table = nullptr;
    int src_range = 0, dst_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(c, &inv, &src_range, &table, &dst_range, &brightness, &contrast, &saturation) >= 0) {
      sws_setColorspaceDetails(c, sws_getCoefficients(SwsMatrixOf(h.matrix)), h.full_range == 1 ? 1 : 0, table,
                               dst_range, brightness, contrast, saturation);
    }
  }

  bool ok = false;
  try {
    // resize can throw for a large picture, and the scaler context has no owner that would free
    // it. 1920x1080 needs 6220800 bytes.
    out.resize(static_cast<size_t>(width) * height * 3);
  } catch (...) {
    sws_freeContext(c);
    return false;
  }
  // With two planes the third offset is 0, which would point at the header, so null is passed
  // instead.
  const uint8_t* planes[4] = {bytes + h.plane_offset[0], bytes + h.plane_offset[1],
                              h.plane_count == 3 ? bytes + h.plane_offset[2] : nullptr, nullptr};
  int strides[4] = {static_cast<int>(h.plane_stride[0]), static_cast<int>(h.plane_stride[1]),
                    static_cast<int>(h.plane_stride[2]), 0};
  uint8_t* dst[4] = {out.data(), nullptr, nullptr, nullptr};
  int dst_stride[4] = {width * 3, 0, 0, 0};
  if (from_options) {
    AVFrame* s = av_frame_alloc();
    AVFrame* d = av_frame_alloc();
    if (s && d) {
      // sws_scale_frame works on reference-counted frames, so both buffers are wrapped without
      // copying. The destination needs its own reference too: without one, the scaler would
      // allocate a picture and out would stay unfilled.
      s->buf[0] = av_buffer_create(const_cast<uint8_t*>(bytes), static_cast<int>(length), NoopFree, nullptr,
                                   AV_BUFFER_FLAG_READONLY);
      d->buf[0] = av_buffer_create(out.data(), static_cast<int>(out.size()), NoopFree, nullptr, 0);
      if (s->buf[0] && d->buf[0]) {
        s->format = fmt;
        s->width = width;
        s->height = height;
        for (int i = 0; i < 3; ++i) {
          s->data[i] = const_cast<uint8_t*>(planes[i]);
          s->linesize[i] = strides[i];
        }
        d->format = AV_PIX_FMT_RGB24;
        d->width = width;
        d->height = height;
        d->data[0] = out.data();
        d->linesize[0] = width * 3;
        ok = sws_scale_frame(c, d, s) >= 0;
      }
    }
    // Also reached when only one frame was allocated; av_frame_free accepts a null frame and drops
    // the wrappers with the other.
    av_frame_free(&s);
    av_frame_free(&d);
  } else {
    // sws_scale returns the number of rows written, so fewer than the full height counts as
    // failure.
    ok = sws_scale(c, planes, strides, 0, height, dst, dst_stride) == height;
  }
  sws_freeContext(c);
  return ok;
}

}  // namespace gpu_yuv
