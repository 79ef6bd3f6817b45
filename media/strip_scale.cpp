#include "media/strip_scale.h"

#include <algorithm>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

bool ScalePictureToRgba(const std::uint8_t* src, int w, int h, int bytes_per_pixel, int dw, int dh,
                        std::vector<std::uint8_t>& out) {
  if (dw < 1 || dh < 1) return false;
  // Slack past the end: some scaler paths write a little beyond the last row.
  out.assign(std::size_t(dw) * std::size_t(dh) * 4 + 256, 0);
  bool ok = false;
  if (src && w > 0 && h > 0 && (bytes_per_pixel == 3 || bytes_per_pixel == 4)) {
    const AVPixelFormat in = bytes_per_pixel == 4 ? AV_PIX_FMT_RGBA : AV_PIX_FMT_RGB24;
    SwsContext* ctx = sws_getContext(w, h, in, dw, dh, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (ctx) {
      const std::uint8_t* src_planes[4] = {src, nullptr, nullptr, nullptr};
      const int src_stride[4] = {w * bytes_per_pixel, 0, 0, 0};
      std::uint8_t* dst_planes[4] = {out.data(), nullptr, nullptr, nullptr};
      const int dst_stride[4] = {dw * 4, 0, 0, 0};
      ok = sws_scale(ctx, src_planes, src_stride, 0, h, dst_planes, dst_stride) > 0;
      sws_freeContext(ctx);
    }
  }
  out.resize(std::size_t(dw) * std::size_t(dh) * 4);
  if (!ok) std::fill(out.begin(), out.end(), std::uint8_t(0));
  return ok;
}
