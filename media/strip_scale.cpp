#include "media/strip_scale.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace {

bool ScaleWithSwscale(const std::uint8_t* src, int w, int h, int bytes_per_pixel, int dw, int dh, std::uint8_t* dst) {
  const AVPixelFormat in = bytes_per_pixel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
  SwsContext* ctx = sws_getContext(w, h, in, dw, dh, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!ctx) return false;
  const std::uint8_t* src_planes[4] = {src, nullptr, nullptr, nullptr};
  const int src_stride[4] = {w * bytes_per_pixel, 0, 0, 0};
  std::uint8_t* dst_planes[4] = {dst, nullptr, nullptr, nullptr};
  const int dst_stride[4] = {dw * 4, 0, 0, 0};
  const bool ok = sws_scale(ctx, src_planes, src_stride, 0, h, dst_planes, dst_stride) > 0;
  sws_freeContext(ctx);
  return ok;
}

// One band of column sums cut into boxes of k columns; boxes on the right
// edge average only the pixels they cover.
template <int C>
void CutBand(const std::uint16_t* column, int w, int k, int rows, int ow, std::uint8_t* dst) {
  for (int ox = 0; ox < ow; ++ox) {
    const int x0 = ox * k, x1 = std::min(w, x0 + k);
    std::uint32_t sum[C] = {};
    for (int x = x0; x < x1; ++x)
      for (int ch = 0; ch < C; ++ch) sum[ch] += column[std::size_t(x) * C + std::size_t(ch)];
    const float inv = 1.0f / float((x1 - x0) * rows);
    for (int ch = 0; ch < C; ++ch) dst[std::size_t(ox) * C + std::size_t(ch)] = std::uint8_t(float(sum[ch]) * inv + 0.5f);
  }
}

}  // namespace

void ReduceByBoxes(const std::uint8_t* src, int w, int h, int bytes_per_pixel, int k, std::vector<std::uint8_t>& out,
                   int& ow, int& oh) {
  k = std::clamp(k, 1, 256);  // 256 rows of 255 still fit the 16-bit column sums
  const std::size_t c = std::size_t(bytes_per_pixel);
  const std::size_t row_bytes = std::size_t(w) * c;
  ow = (w + k - 1) / k;
  oh = (h + k - 1) / k;
  out.assign(std::size_t(ow) * std::size_t(oh) * c, 0);
  // Rows are summed column by column first (a plain, vectorisable add over
  // contiguous bytes), then each band's sums are cut into boxes.
  std::vector<std::uint16_t> column(row_bytes);
  for (int oy = 0; oy < oh; ++oy) {
    const int y0 = oy * k, y1 = std::min(h, y0 + k);
    std::fill(column.begin(), column.end(), std::uint16_t(0));
    for (int y = y0; y < y1; ++y) {
      const std::uint8_t* row = src + std::size_t(y) * row_bytes;
      std::uint16_t* col = column.data();
      for (std::size_t i = 0; i < row_bytes; ++i) col[i] = std::uint16_t(col[i] + row[i]);
    }
    std::uint8_t* dst = &out[std::size_t(oy) * std::size_t(ow) * c];
    if (c == 3)
      CutBand<3>(column.data(), w, k, y1 - y0, ow, dst);
    else
      CutBand<4>(column.data(), w, k, y1 - y0, ow, dst);
  }
}

bool ScalePictureToRgba(const std::uint8_t* src, int w, int h, int bytes_per_pixel, int dw, int dh,
                        std::vector<std::uint8_t>& out) {
  if (dw < 1 || dh < 1) return false;
  // Slack past the end: some scaler paths write a little beyond the last row.
  out.assign(std::size_t(dw) * std::size_t(dh) * 4 + 256, 0);
  bool ok = false;
  if (src && w > 0 && h > 0 && (bytes_per_pixel == 3 || bytes_per_pixel == 4)) {
    // A full-size picture (from the RAM cache) is first averaged down to about
    // twice the thumbnail: the scaler alone spends most of its time on source
    // pixels a 160-wide thumbnail cannot show, and the strip job makes about
    // a hundred of them.
    const int k = std::min(w / (2 * dw), h / (2 * dh));
    if (k >= 2) {
      // Kept by the thread: the strip job scales about a hundred in a row.
      thread_local std::vector<std::uint8_t> small;
      int sw = 0, sh = 0;
      ReduceByBoxes(src, w, h, bytes_per_pixel, k, small, sw, sh);
      ok = ScaleWithSwscale(small.data(), sw, sh, bytes_per_pixel, dw, dh, out.data());
    } else {
      ok = ScaleWithSwscale(src, w, h, bytes_per_pixel, dw, dh, out.data());
    }
  }
  out.resize(std::size_t(dw) * std::size_t(dh) * 4);
  if (!ok) std::fill(out.begin(), out.end(), std::uint8_t(0));
  return ok;
}
