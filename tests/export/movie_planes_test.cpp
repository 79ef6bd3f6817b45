#include "export/movie_planes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using exportdetail::PlanesFitYuvTarget;
using exportdetail::PlanesRowsToYuv;
using exportdetail::YuvTarget;

using Fill = std::function<int(int plane, int x, int y)>;

// A "GYU1" payload of three planes, each sample from `fill`.
std::vector<std::uint8_t> Payload(int w, int h, int sx, int sy, int depth, const Fill& fill, int matrix = 1,
                                  int full = 0) {
  gpu_yuv::YuvPlanesHeader hd;
  hd.width = static_cast<std::uint32_t>(w);
  hd.height = static_cast<std::uint32_t>(h);
  hd.plane_count = 3;
  hd.shift_x = static_cast<std::uint8_t>(sx);
  hd.shift_y = static_cast<std::uint8_t>(sy);
  hd.depth = static_cast<std::uint8_t>(depth);
  hd.sample_bytes = depth > 8 ? 2 : 1;
  hd.matrix = static_cast<std::uint8_t>(matrix);
  hd.full_range = static_cast<std::uint8_t>(full);
  std::uint64_t total = 0;
  EXPECT_TRUE(gpu_yuv::FillLayout(hd, total));
  std::vector<std::uint8_t> p(total, 0);
  std::memcpy(p.data(), &hd, sizeof hd);
  for (int plane = 0; plane < 3; ++plane) {
    const int cols = plane == 0 ? w : (w + (1 << sx) - 1) >> sx;
    const int rows = plane == 0 ? h : (h + (1 << sy) - 1) >> sy;
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < cols; ++x) {
        std::uint8_t* at = p.data() + hd.plane_offset[plane] + static_cast<size_t>(y) * hd.plane_stride[plane] +
                           static_cast<size_t>(x) * hd.sample_bytes;
        const int v = fill(plane, x, y);
        if (hd.sample_bytes == 2) {
          const std::uint16_t s = static_cast<std::uint16_t>(v);
          std::memcpy(at, &s, 2);
        } else {
          *at = static_cast<std::uint8_t>(v);
        }
      }
  }
  return p;
}

// The target's three planes as plain numbers.
struct Converted {
  int w = 0, h = 0, cw = 0;
  std::vector<std::vector<int>> planes;  // [plane][y * width + x]
  int at(int plane, int x, int y) const { return planes[plane][static_cast<size_t>(y) * (plane ? cw : w) + x]; }
};

Converted Convert(const std::vector<std::uint8_t>& payload, int chroma_w_shift, int bits) {
  gpu_yuv::YuvPlanesHeader hd;
  EXPECT_TRUE(gpu_yuv::ReadPlanesHeader(payload.data(), payload.size(), hd));
  Converted c;
  c.w = static_cast<int>(hd.width);
  c.h = static_cast<int>(hd.height);
  c.cw = (c.w + (1 << chroma_w_shift) - 1) >> chroma_w_shift;
  const int bytes = bits > 8 ? 2 : 1;
  std::vector<std::vector<std::uint8_t>> store(3);
  YuvTarget t;
  t.chroma_w_shift = chroma_w_shift;
  t.bits = bits;
  for (int p = 0; p < 3; ++p) {
    t.linesize[p] = (p ? c.cw : c.w) * bytes + 16;  // padded rows, as frames have
    store[p].assign(static_cast<size_t>(t.linesize[p]) * c.h, 0xEE);
    t.planes[p] = store[p].data();
  }
  // In two calls, as bands are.
  PlanesRowsToYuv(payload.data(), hd, 0, c.h / 2 + 1, t);
  PlanesRowsToYuv(payload.data(), hd, c.h / 2 + 1, c.h, t);
  c.planes.resize(3);
  for (int p = 0; p < 3; ++p) {
    const int cols = p ? c.cw : c.w;
    for (int y = 0; y < c.h; ++y)
      for (int x = 0; x < cols; ++x) {
        const std::uint8_t* at = store[p].data() + static_cast<size_t>(y) * t.linesize[p] + static_cast<size_t>(x) * bytes;
        std::uint16_t v = *at;
        if (bytes == 2) std::memcpy(&v, at, 2);
        c.planes[p].push_back(v);
      }
  }
  return c;
}

}  // namespace

// Luma keeps its codes in every layout and depth (rescaled by the depths'
// ratio); flat chroma stays flat, each plane its own.
TEST(MoviePlanes, LumaAndFlatChromaInEveryLayout) {
  const int w = 18, h = 10;
  const struct {
    int sx, sy, depth, out_shift, bits;
  } cases[] = {{1, 1, 8, 1, 8},  {1, 1, 8, 1, 10}, {1, 0, 8, 1, 8},   {0, 0, 8, 1, 8},  {1, 1, 10, 1, 10},
               {1, 1, 10, 1, 8}, {1, 1, 8, 0, 10}, {0, 0, 10, 0, 10}, {1, 0, 12, 0, 10}};
  for (const auto& c : cases) {
    const int top = (1 << c.depth) - 1;
    const auto payload = Payload(w, h, c.sx, c.sy, c.depth, [&](int p, int x, int y) {
      if (p == 0) return std::min(top, (x * 37 + y * 101) % (top + 1));
      return p == 1 ? (90 << (c.depth - 8)) : (200 << (c.depth - 8));
    });
    const Converted out = Convert(payload, c.out_shift, c.bits);
    const std::string what = "4:" + std::to_string(c.sx ? 2 : 4) + ":" + std::to_string(c.sy ? 0 : c.sx ? 2 : 4) +
                             " " + std::to_string(c.depth) + " bits into " + std::to_string(c.bits) + " bits, shift " +
                             std::to_string(c.out_shift);
    int luma_wrong = 0, chroma_wrong = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const int v = std::min(top, (x * 37 + y * 101) % (top + 1));
        const int d = c.bits - c.depth;
        const int want = d >= 0 ? v << d : std::min((1 << c.bits) - 1, (v + (1 << (-d - 1))) >> -d);
        if (out.at(0, x, y) != want) ++luma_wrong;
      }
      for (int x = 0; x < out.cw; ++x)
        if (out.at(1, x, y) != (90 << (c.bits - 8)) || out.at(2, x, y) != (200 << (c.bits - 8))) ++chroma_wrong;
    }
    EXPECT_EQ(luma_wrong, 0) << what;
    EXPECT_EQ(chroma_wrong, 0) << what;
  }
}

// Halved chroma rows sit between their two luma rows: each output row is
// 3:1 its own and the nearer neighbour, the first and last rows their own;
// halved columns sit on the even pixel; a 4:4:4 source into 4:2:2 takes
// the mean of each pair, a last odd pixel alone.
TEST(MoviePlanes, ChromaResampledWhereLayoutsDiffer) {
  {
    // 4:2:0, chroma rows 0..1 at 64 and 2..3 at 192 (an 8-row picture),
    // wide enough for whole runs of eight and a rest.
    const auto payload = Payload(38, 8, 1, 1, 8, [](int p, int x, int y) {
      return p == 0 ? 16 : (y < 2 ? 64 : 192) + (x == 17 ? 1 : 0);
    });
    const Converted out = Convert(payload, 1, 8);
    const int want[8] = {64, 64, 64, 96, 160, 192, 192, 192};
    for (int x = 0; x < 19; ++x)
      for (int y = 0; y < 8; ++y) EXPECT_EQ(out.at(1, x, y), want[y] + (x == 17 ? 1 : 0)) << "column " << x << " row " << y;
    // In 10 bits the mix is not rounded to 8 first: (3 * 64 + 192) * 4 / 4;
    // column 17 shows the sum's own rounding, (3 * 65 + 193) = 388.
    const Converted deep = Convert(payload, 1, 10);
    for (int x = 0; x < 19; ++x) {
      EXPECT_EQ(deep.at(2, x, 3), x == 17 ? 388 : 384) << "column " << x;
      EXPECT_EQ(deep.at(2, x, 2), x == 17 ? 260 : 256) << "column " << x;
    }
  }
  {
    // 4:2:2 into 4:4:4: even pixels on their sample, odd ones between two.
    const auto payload = Payload(6, 2, 1, 0, 8, [](int p, int x, int) { return p == 0 ? 16 : 100 + 20 * x; });
    const Converted out = Convert(payload, 0, 8);
    const int want[6] = {100, 110, 120, 130, 140, 140};
    for (int x = 0; x < 6; ++x) EXPECT_EQ(out.at(1, x, 1), want[x]) << "column " << x;
  }
  {
    // 4:4:4 into 4:2:2 with an odd width.
    const auto payload = Payload(5, 2, 0, 0, 8, [](int p, int x, int) { return p == 0 ? 16 : 100 + 11 * x; });
    const Converted out = Convert(payload, 1, 8);
    ASSERT_EQ(out.cw, 3);
    EXPECT_EQ(out.at(2, 0, 0), 106);  // (100 + 111) / 2, half up
    EXPECT_EQ(out.at(2, 1, 0), 128);
    EXPECT_EQ(out.at(2, 2, 0), 144);
  }
}

// Only what can go without RGB: limited-range BT.709 of the target's size,
// three whole planes, a target that keeps every row.
TEST(MoviePlanes, WhatFitsTheTarget) {
  const Fill grey = [](int p, int, int) { return p == 0 ? 128 : 128; };
  const auto good = Payload(16, 8, 1, 1, 8, grey);
  gpu_yuv::YuvPlanesHeader hd;
  ASSERT_TRUE(gpu_yuv::ReadPlanesHeader(good.data(), good.size(), hd));
  EXPECT_TRUE(PlanesFitYuvTarget(hd, good.size(), 16, 8, 1, 0, 8));
  EXPECT_TRUE(PlanesFitYuvTarget(hd, good.size(), 16, 8, 0, 0, 10));
  const struct {
    const char* what;
    std::vector<std::uint8_t> payload;
    int w, h, shift_w, shift_h, bits;
  } refused[] = {
      {"BT.601", Payload(16, 8, 1, 1, 8, grey, 0), 16, 8, 1, 0, 8},
      {"BT.2020", Payload(16, 8, 1, 1, 8, grey, 2), 16, 8, 1, 0, 8},
      {"full range", Payload(16, 8, 1, 1, 8, grey, 1, 1), 16, 8, 1, 0, 8},
      {"another width", good, 18, 8, 1, 0, 8},
      {"another height", good, 16, 6, 1, 0, 8},
      {"a 4:2:0 target", good, 16, 8, 1, 1, 8},
      {"a short payload", std::vector<std::uint8_t>(good.begin(), good.end() - 80), 16, 8, 1, 0, 8},
  };
  for (const auto& r : refused) {
    gpu_yuv::YuvPlanesHeader h;
    std::memcpy(&h, r.payload.data(), sizeof h);
    EXPECT_FALSE(PlanesFitYuvTarget(h, r.payload.size(), r.w, r.h, r.shift_w, r.shift_h, r.bits)) << r.what;
  }
}
