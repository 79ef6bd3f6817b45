// A movie frame's own YUV planes (the decoder's "GYU1" payload) carried into
// the 4:2:2 or 4:4:4 frame of a limited-range BT.709 movie without a detour
// through RGB: luma as it is, chroma resampled only where the layouts
// differ. The codes are those of the source, not of its 8-bit RGB.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/gpu_yuv_planes.h"

namespace exportdetail {

struct YuvTarget {
  std::uint8_t* planes[3] = {nullptr, nullptr, nullptr};
  int linesize[3] = {0, 0, 0};
  int chroma_w_shift = 1;  // 0 4:4:4, 1 4:2:2; rows are never halved
  int bits = 8;            // 8 (one byte a sample) or 9 to 16 (two, little-endian)
};

// Whether `h` (of `length` bytes) can go this way into a target of that
// size and layout: three planes of 8 to 16 bits, limited-range BT.709, at
// most halved each way, no alpha.
bool PlanesFitYuvTarget(const gpu_yuv::YuvPlanesHeader& h, std::size_t length, int width, int height,
                        int chroma_w_shift, int chroma_h_shift, int bits);

// Rows y0..y1 of the payload into the target. Halved rows of chroma sit
// between their two luma rows (MPEG siting) and are interpolated 3:1;
// halved columns sit on the even pixel and odd ones take the mean of their
// neighbours; a target that halves columns takes the mean of each pair.
void PlanesRowsToYuv(const std::uint8_t* payload, const gpu_yuv::YuvPlanesHeader& h, int y0, int y1,
                     const YuvTarget& target);

}  // namespace exportdetail
