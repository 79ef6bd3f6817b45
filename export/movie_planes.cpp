/*
 * Converts rows of a planar YUV payload into a three-plane target in integer arithmetic.
 * PlanesFitYuvTarget is asked first, because its checks are what lets PlanesRowsToYuv index the
 * payload without testing bounds. PlanesRowsToYuv then picks one of four Convert instantiations by
 * sample width. Convert forms weighted sums of source samples, and RescaleFor and Code bring each
 * sum to the target depth with a single rounding. Fast8 may do the front of a row in vectors; the
 * scalar loops finish it.
 */
#include "export/movie_planes.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace exportdetail {

namespace {

// Offset and stride count bytes, so the cast to S comes after the address is formed.
template <typename S>
const S* Row(const std::uint8_t* payload, const gpu_yuv::YuvPlanesHeader& h, int plane, int y) {
  return reinterpret_cast<const S*>(payload + h.plane_offset[plane] +
                                    static_cast<std::size_t>(y) * h.plane_stride[plane]);
}

// A sum of 2^weight_bits samples of `from` bits as one code of `to` bits:
// times 2^up, plus the rounding half, shifted down, held below the top.
struct Rescale {
  // At most one of up and down is nonzero, and half is nonzero only along with down.
  int up = 0, down = 0;
  std::int32_t half = 0, top = 255;
};

// Weights of 2 bits from 8 to 10 bits cancel out (d = 0): 3 x 100 + 100 = 400 is already the
// 10-bit code. From 8 to 8 bits d is -2, so a sum of 402 gives (402 + 2) >> 2 = 101.
Rescale RescaleFor(int weight_bits, int from, int to) {
  Rescale r;
  const int d = to - from - weight_bits;
  r.up = d > 0 ? d : 0;
  r.down = d < 0 ? -d : 0;
  r.half = r.down > 0 ? std::int32_t{1} << (r.down - 1) : 0;
  r.top = (std::int32_t{1} << to) - 1;
  return r;
}

// The cap is needed because rounding can carry past the top: 1023 from 10 to 8 bits gives (1023 +
// 2) >> 2 = 256, held to 255. Samples are unsigned, so no lower bound is tested.
template <typename T>
inline T Code(std::int32_t sum, const Rescale& r) {
  return static_cast<T>(std::min(((sum << r.up) + r.half) >> r.down, r.top));
}

// Samples a[x] (and 3:1 with b[x] when b is given) of 8-bit rows into
// codes, eight at a time where the sums fit 16 bits; returns how many were
// done, the rest left to the one-by-one steps (which give the same codes).
template <typename S, typename T>
int Fast8(const S* a, const S* b, int count, const Rescale& r, T* out) {
#if defined(__SSE2__)
  if constexpr (std::is_same_v<S, std::uint8_t>) {
    // 3 x 255 + 255 shifted up stays within 16 bits up to 12-bit codes.
    if (r.top > 4095) return 0;
    const __m128i zero = _mm_setzero_si128();
    const __m128i half = _mm_set1_epi16(static_cast<short>(r.half));
    const __m128i top = _mm_set1_epi16(static_cast<short>(r.top));
    const __m128i up = _mm_cvtsi32_si128(r.up), down = _mm_cvtsi32_si128(r.down);
    int x = 0;
    // Only whole groups of eight are loaded, so neither reads nor writes pass count.
    for (; x + 8 <= count; x += 8) {
      __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + x)), zero);
      if (b) {
        const __m128i o = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + x)), zero);
        v = _mm_add_epi16(_mm_add_epi16(v, _mm_slli_epi16(v, 1)), o);
      }
      // The signed minimum is right here because the values stay at or below 4080, far from the
      // sign bit.
      v = _mm_min_epi16(_mm_srl_epi16(_mm_add_epi16(_mm_sll_epi16(v, up), half), down), top);
      if constexpr (std::is_same_v<T, std::uint8_t>)
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(v, zero));
      else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
    return x;
  }
#endif
  (void)a, (void)b, (void)count, (void)r, (void)out;
  return 0;
}

// Rows y0..y1 count luma rows, and since the target keeps full chroma height each of them also
// writes one row of both chroma planes.
template <typename S, typename T>
void Convert(const std::uint8_t* payload, const gpu_yuv::YuvPlanesHeader& h, int y0, int y1, const YuvTarget& t) {
  const int w = static_cast<int>(h.width);
  const int from = h.depth, to = t.bits;
  const int sx = h.shift_x, sy = h.shift_y, tx = t.chroma_w_shift;
  // Chroma sizes round up, so a width of 5 halved has 3 columns and the last covers one pixel.
  const int src_cw = (w + (1 << sx) - 1) >> sx;
  const int src_ch = (static_cast<int>(h.height) + (1 << sy) - 1) >> sy;
  const int dst_cw = (w + (1 << tx) - 1) >> tx;
  std::vector<std::int32_t> column(static_cast<std::size_t>(src_cw));
  for (int y = y0; y < y1; ++y) {
    const S* luma = Row<S>(payload, h, 0, y);
    T* out_y = reinterpret_cast<T*>(t.planes[0] + static_cast<std::ptrdiff_t>(y) * t.linesize[0]);
    if (from == to && sizeof(S) == sizeof(T)) {
      // Only the samples are copied, not the stride, as the two sides may pad their rows
      // differently.
      std::memcpy(out_y, luma, static_cast<std::size_t>(w) * sizeof(T));
    } else {
      const Rescale r = RescaleFor(0, from, to);
      for (int x = Fast8<S, T>(luma, nullptr, w, r, out_y); x < w; ++x) out_y[x] = Code<T>(luma[x], r);
    }
    for (int p = 1; p <= 2; ++p) {
      T* out = reinterpret_cast<T*>(t.planes[p] + static_cast<std::ptrdiff_t>(y) * t.linesize[p]);
      if (sx == tx) {
        // The common case (4:2:0 into 4:2:2, or the layout kept): one pass.
        const int k = sy == 1 ? y >> 1 : y;
        // Row 5 takes 3 parts of chroma row 2 and 1 of row 3; row 4 takes 3 of row 2 and 1 of row
        // 1. At the top and bottom the clamp makes both rows the same, so the edge sample keeps
        // its value.
        const S* a = Row<S>(payload, h, p, k);
        const S* b = sy == 1 ? Row<S>(payload, h, p, (y & 1) ? std::min(k + 1, src_ch - 1) : std::max(k - 1, 0))
                             : nullptr;
        const Rescale r = RescaleFor(sy == 1 ? 2 : 0, from, to);
        int x = Fast8<S, T>(a, b, dst_cw, r, out);
        for (; x < dst_cw; ++x) out[x] = Code<T>(b ? 3 * a[x] + b[x] : a[x], r);
        continue;
      }
      // Vertical: the rows above and below weigh 3:1 (sum of 4), or the row itself.
      int vbits = 0;
      if (sy == 1) {
        const int k = y >> 1;
        const int other = (y & 1) ? std::min(k + 1, src_ch - 1) : std::max(k - 1, 0);
        const S* a = Row<S>(payload, h, p, k);
        const S* b = Row<S>(payload, h, p, other);
        // The sums stay unrounded here, so the horizontal step below rounds once for both
        // directions.
        for (int x = 0; x < src_cw; ++x) column[static_cast<std::size_t>(x)] = 3 * a[x] + b[x];
        vbits = 2;
      } else {
        const S* a = Row<S>(payload, h, p, y);
        for (int x = 0; x < src_cw; ++x) column[static_cast<std::size_t>(x)] = a[x];
      }
      const std::int32_t* c = column.data();
      if (sx == 1) {
        // 4:2:x to 4:4:4: even pixels on their sample, odd ones between two.
        const Rescale r = RescaleFor(vbits + 1, from, to);
        // Even pixels count their sample twice so that both cases weigh 2 and share one Rescale.
        // Pixel 3 takes c[1] + c[2]; a last odd pixel repeats the final sample.
        for (int x = 0; x < dst_cw; ++x) {
          const int k = x >> 1;
          out[x] = Code<T>((x & 1) ? c[k] + c[std::min(k + 1, src_cw - 1)] : 2 * c[k], r);
        }
      } else {
        // 4:4:4 to 4:2:2: the mean of each pair, a last odd pixel alone.
        const Rescale r = RescaleFor(vbits + 1, from, to);
        for (int x = 0; x < dst_cw; ++x) out[x] = Code<T>(c[2 * x] + c[std::min(2 * x + 1, src_cw - 1)], r);
      }
    }
  }
}

}  // namespace

bool PlanesFitYuvTarget(const gpu_yuv::YuvPlanesHeader& h, std::size_t length, int width, int height,
                        int chroma_w_shift, int chroma_h_shift, int bits) {
  if (!gpu_yuv::LayoutIsValid(h) || h.plane_count != 3 || h.alpha_plane != 0) return false;
  // Convert changes neither matrix nor range and reads codes unshifted, so a payload that differs
  // in these is refused.
  if (h.matrix != 1 || h.full_range != 0 || h.sample_shift != 0) return false;
  if (h.depth < 8 || h.depth > 16 || h.sample_bytes != (h.depth > 8 ? 2 : 1)) return false;
  if (h.shift_x > 1 || h.shift_y > 1 || chroma_w_shift < 0 || chroma_w_shift > 1 || chroma_h_shift != 0) return false;
  if (bits < 8 || bits > 16) return false;
  if (static_cast<int>(h.width) != width || static_cast<int>(h.height) != height || width < 1 || height < 1)
    return false;
  // Every plane within the payload.
  const std::uint64_t ch = (h.height + (1u << h.shift_y) - 1) >> h.shift_y;
  for (int p = 0; p < 3; ++p) {
    const std::uint64_t rows = p == 0 ? h.height : ch;
    const std::uint64_t cols = p == 0 ? h.width : (h.width + (1u << h.shift_x) - 1) >> h.shift_x;
    if (h.plane_stride[p] < cols * h.sample_bytes) return false;
    // The product and sum are formed in 64 bits. The last row counts with its full stride, even if
    // its padding is not read.
    if (std::uint64_t{h.plane_offset[p]} + rows * h.plane_stride[p] > length) return false;
  }
  return true;
}

// Checks nothing itself: the header must have passed PlanesFitYuvTarget for this target.
// Interpolation may read a chroma row beyond the range given, but writes stay within it.
void PlanesRowsToYuv(const std::uint8_t* payload, const gpu_yuv::YuvPlanesHeader& h, int y0, int y1,
                     const YuvTarget& t) {
  const bool wide_in = h.sample_bytes == 2, wide_out = t.bits > 8;
  if (wide_in && wide_out) Convert<std::uint16_t, std::uint16_t>(payload, h, y0, y1, t);
  else if (wide_in) Convert<std::uint16_t, std::uint8_t>(payload, h, y0, y1, t);
  else if (wide_out) Convert<std::uint8_t, std::uint16_t>(payload, h, y0, y1, t);
  else Convert<std::uint8_t, std::uint8_t>(payload, h, y0, y1, t);
}

}  // namespace exportdetail
