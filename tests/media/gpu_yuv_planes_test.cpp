// The "GYU1" planes payload: its layout rules, the plane description of pixel
// formats and the processor conversion to RGB of known codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "media/gpu_yuv_planes.h"
#include "media/gpu_yuv_twins.h"

using namespace gpu_yuv;

namespace {

// Checks the payload from bare header to finished picture. Header describes a picture without
// offsets, FillLayout adds offsets, strides and the total length, Payload puts the result in front
// of zeroed samples, and UniformPayload starts from a pixel format and fills the planes with one
// colour. LayoutIsValid judges a header alone, ReadPlanesHeader also holds it against the buffer,
// and CpuRgbFromPlanes refuses a pixel format that does not fit as well. With one colour
// throughout, the expected RGB does not depend on how chroma is interpolated.
YuvPlanesHeader Header(uint32_t w, uint32_t h, int planes, int sx, int sy, int depth, int shift = 0) {
  YuvPlanesHeader hd;
  hd.nonce = 7;
  hd.width = w;
  hd.height = h;
  hd.plane_count = static_cast<uint8_t>(planes);
  hd.shift_x = static_cast<uint8_t>(sx);
  hd.shift_y = static_cast<uint8_t>(sy);
  hd.depth = static_cast<uint8_t>(depth);
  hd.sample_bytes = depth == 8 ? 1 : 2;
  hd.sample_shift = static_cast<uint8_t>(shift);
  return hd;
}

// hd is a copy: the offsets FillLayout computes reach the caller through the header bytes at the
// front of the buffer, not through the argument.
std::vector<uint8_t> Payload(YuvPlanesHeader hd) {
  uint64_t total = 0;
  EXPECT_TRUE(FillLayout(hd, total));
  std::vector<uint8_t> bytes(static_cast<size_t>(total), 0);
  std::memcpy(bytes.data(), &hd, sizeof hd);
  return bytes;
}

// A payload of `format` (as the decoder writes it) whose every sample holds
// the given codes.
std::vector<uint8_t> UniformPayload(int format, uint32_t w, uint32_t h, int y, int u, int v, int matrix,
                                    bool full_range) {
  const PlanesFacts f = FactsOf(format, w, h, w, h);
  // A format the decoder would refuse is reported here by number, which tells a bad test case from
  // a wrong conversion.
  EXPECT_EQ(ChoosePlanes(f), 0) << format;
  YuvPlanesHeader hd = Header(w, h, static_cast<int>(f.plane_count), static_cast<int>(f.shift_x),
                              static_cast<int>(f.shift_y), f.depth, FormatSampleShift(format));
  hd.pixel_format = format;
  hd.matrix = static_cast<uint8_t>(matrix);
  hd.full_range = full_range ? 1 : 0;
  uint64_t total = 0;
  // Filled here although Payload does it too, because Payload works on its own copy and the writes
  // below need plane_offset.
  EXPECT_TRUE(FillLayout(hd, total));
  std::vector<uint8_t> bytes = Payload(hd);
  const int b = hd.sample_bytes;
  auto put = [&](uint8_t* at, int code) {
    // Two-byte samples are stored low byte first after the shift: P010 white is 940 << 6 = 60160 =
    // 0xEB00, written as 00 EB.
    const int c = code << hd.sample_shift;
    if (b == 1) {
      *at = static_cast<uint8_t>(c);
    } else {
      at[0] = static_cast<uint8_t>(c & 0xFF);
      at[1] = static_cast<uint8_t>(c >> 8);
    }
  };
  // Chroma sizes round up: a width of 15 with shift_x 1 gives (15 + 1) >> 1 = 8. The running index
  // used below relies on rows without padding.
  const uint32_t cw = (w + (1u << hd.shift_x) - 1) >> hd.shift_x;
  const uint32_t ch = (h + (1u << hd.shift_y) - 1) >> hd.shift_y;
  for (uint32_t i = 0; i < w * h; ++i) put(bytes.data() + hd.plane_offset[0] + i * b, y);
  for (uint32_t i = 0; i < cw * ch; ++i) {
    // With two planes, chroma is interleaved: pair i has U at sample 2i and V at 2i + 1 of plane
    // 1.
    if (hd.plane_count == 2) {
      put(bytes.data() + hd.plane_offset[1] + (2 * i) * b, u);
      put(bytes.data() + hd.plane_offset[1] + (2 * i + 1) * b, v);
    } else {
      put(bytes.data() + hd.plane_offset[1] + i * b, u);
      put(bytes.data() + hd.plane_offset[2] + i * b, v);
    }
  }
  return bytes;
}

}  // namespace

// A 10-bit sample shifted by 6 just fits 16 bits, while a shift of 7 would need 17. The width
// 16386 is even, so it is the size limit and not parity that rejects it; the layout test accepts
// 16384. Odd sizes are refused in a direction that is subsampled, which is why 15x7 passes as
// 4:4:4.
TEST(GpuYuvPlanes, HeaderValidationRules) {
  struct Case {
    const char* what;
    YuvPlanesHeader h;
    bool valid;
  } cases[] = {
      {"4:2:0 8-bit", Header(16, 8, 3, 1, 1, 8), true},
      {"NV12", Header(16, 8, 2, 1, 1, 8), true},
      {"4:2:2 8-bit", Header(16, 8, 3, 1, 0, 8), true},
      {"4:4:4 odd sizes", Header(15, 7, 3, 0, 0, 8), true},
      {"subsampled rows only", Header(16, 8, 3, 0, 1, 8), false},
      {"4:2:2 odd width", Header(15, 8, 3, 1, 0, 8), false},
      {"4:2:0 odd height", Header(16, 7, 3, 1, 1, 8), false},
      {"P010 shift 6", Header(16, 8, 2, 1, 1, 10, 6), true},
      {"10-bit shift 7", Header(16, 8, 2, 1, 1, 10, 7), false},
      {"depth 7", Header(16, 8, 3, 1, 1, 7), false},
      {"one plane", Header(16, 8, 1, 1, 1, 8), false},
      {"no width", Header(0, 8, 3, 1, 1, 8), false},
      {"too wide", Header(16386, 8, 3, 1, 1, 8), false},
      {"the empty header", YuvPlanesHeader(), false},
  };
  for (const Case& c : cases) EXPECT_EQ(LayoutIsValid(c.h), c.valid) << c.what;

  // Header derives sample_bytes from the depth, so contradictions are set by hand: 10 bits in one
  // byte, a matrix code past 2, and alpha beside interleaved chroma.
  YuvPlanesHeader bad_bytes = Header(16, 8, 3, 1, 1, 10);
  bad_bytes.sample_bytes = 1;
  EXPECT_FALSE(LayoutIsValid(bad_bytes));
  YuvPlanesHeader bad_matrix = Header(16, 8, 3, 1, 1, 8);
  bad_matrix.matrix = 3;
  EXPECT_FALSE(LayoutIsValid(bad_matrix));
  YuvPlanesHeader two_with_alpha = Header(16, 8, 2, 1, 1, 8);
  two_with_alpha.alpha_plane = 1;
  EXPECT_FALSE(LayoutIsValid(two_with_alpha));
}

// For 16x8 in 4:2:0, 64 header bytes, 128 of luma, two 8x4 chroma planes of 32 and 64 closing
// bytes make 320. A byte less or more is refused, so the holder of a larger buffer must pass the
// payload's own length.
TEST(GpuYuvPlanes, ReadBackNeedsTheExactLength) {
  const std::vector<uint8_t> p = Payload(Header(16, 8, 3, 1, 1, 8));
  EXPECT_EQ(p.size(), 64u + 128 + 2 * 32 + 64);
  YuvPlanesHeader h;
  EXPECT_TRUE(ReadPlanesHeader(p.data(), p.size(), h));
  EXPECT_FALSE(ReadPlanesHeader(p.data(), p.size() - 1, h));
  std::vector<uint8_t> longer = p;
  longer.push_back(0);
  EXPECT_FALSE(ReadPlanesHeader(longer.data(), longer.size(), h));
  EXPECT_FALSE(ReadPlanesHeader(p.data(), 63, h));
  EXPECT_FALSE(ReadPlanesHeader(nullptr, p.size(), h));

  // A stored offset that disagrees with the layout.
  std::vector<uint8_t> moved = p;
  YuvPlanesHeader m;
  std::memcpy(&m, moved.data(), 64);
  m.plane_offset[2] += 1;
  std::memcpy(moved.data(), &m, 64);
  EXPECT_FALSE(ReadPlanesHeader(moved.data(), moved.size(), h));

  // An alpha plane passes the rules but no reader takes it.
  YuvPlanesHeader a = Header(16, 8, 3, 1, 1, 8);
  a.alpha_plane = 1;
  EXPECT_TRUE(LayoutIsValid(a));
  std::vector<uint8_t> pa = Payload(a);
  EXPECT_FALSE(ReadPlanesHeader(pa.data(), pa.size(), h));
}

// A chroma row holds 1920 pairs, so it is still 3840 bytes long, and 1080 rows make 4147200. Luma
// follows the 64-byte header, which puts plane 1 at 64 + 8294400 = 8294464. The unused third plane
// keeps offset and stride 0.
TEST(GpuYuvPlanes, Nv12UhdLayout) {
  YuvPlanesHeader h = Header(3840, 2160, 2, 1, 1, 8);
  uint64_t total = 0;
  ASSERT_TRUE(FillLayout(h, total));
  EXPECT_EQ(total, 64u + 8294400u + 4147200u + 64u);
  EXPECT_EQ(h.plane_offset[1], 8294464u);
  EXPECT_EQ(h.plane_stride[1], 3840u);
  EXPECT_EQ(h.plane_offset[2], 0u);
  EXPECT_EQ(h.plane_stride[2], 0u);

  YuvPlanesHeader deep = Header(16384, 16384, 3, 0, 0, 16);
  ASSERT_TRUE(FillLayout(deep, total));
  EXPECT_EQ(total, 64u + 3ull * 16384 * 16384 * 2 + 64u);
}

// The code is the answer of ChoosePlanes, 0 meaning accepted; ew and eh are the size to hand out.
// 32x16 from 64x32 is code 3 and an odd width in 4:2:0 is code 5, while 31 rows pass in 4:2:2
// because its chroma keeps the full height. The plane count alone does not decide: NV21 has two
// planes like NV12 and is still refused.
TEST(GpuYuvPlanes, FormatsAsPlanes) {
  struct Case {
    int format;
    uint32_t w, h, ew, eh;
    int code;
    uint32_t planes;
  } cases[] = {
      {AV_PIX_FMT_YUV420P, 64, 32, 64, 32, 0, 3},
      {AV_PIX_FMT_YUVJ420P, 64, 32, 64, 32, 0, 3},
      {AV_PIX_FMT_YUV422P10LE, 64, 32, 64, 32, 0, 3},
      {AV_PIX_FMT_YUV444P12LE, 64, 32, 64, 32, 0, 3},
      {AV_PIX_FMT_NV12, 64, 32, 64, 32, 0, 2},
      {AV_PIX_FMT_P010LE, 64, 32, 64, 32, 0, 2},
      {AV_PIX_FMT_NV21, 64, 32, 64, 32, 4, 2},
      {AV_PIX_FMT_YUVA420P, 64, 32, 64, 32, 2, 0},
      {AV_PIX_FMT_RGB24, 64, 32, 64, 32, 4, 0},
      {AV_PIX_FMT_YUV420P10BE, 64, 32, 64, 32, 4, 3},
      {AV_PIX_FMT_YUYV422, 64, 32, 64, 32, 4, 0},
      {AV_PIX_FMT_YUV410P, 64, 32, 64, 32, 4, 3},
      {AV_PIX_FMT_YUV440P, 64, 32, 64, 32, 4, 3},
      {AV_PIX_FMT_YUV420P, 64, 32, 32, 16, 3, 3},
      {AV_PIX_FMT_YUV420P, 63, 32, 63, 32, 5, 3},
      {AV_PIX_FMT_YUV422P, 64, 31, 64, 31, 0, 3},
      {AV_PIX_FMT_YUV420P, 20000, 32, 20000, 32, 6, 3},
  };
  for (const Case& c : cases) {
    const PlanesFacts f = FactsOf(c.format, c.w, c.h, c.ew, c.eh);
    EXPECT_EQ(ChoosePlanes(f), c.code) << "format " << c.format;
    // A 0 in the table skips the count check; it does not claim that the format has no planes.
    if (c.planes) {
      EXPECT_EQ(f.plane_count, c.planes) << "format " << c.format;
    }
  }
  // P010 keeps its 10 bits at the top of the 16-bit word, yuv420p10 at the bottom.
  EXPECT_EQ(FormatSampleShift(AV_PIX_FMT_P010LE), 6);
  EXPECT_EQ(FormatSampleShift(AV_PIX_FMT_YUV420P10LE), 0);
  EXPECT_STREQ(RefusalText(3), "a reduced picture (proxy tier)");
  EXPECT_STREQ(RefusalText(0), "");
}

TEST(GpuYuvPlanes, NoncesAreNeverZeroAndDiffer) {
  std::set<uint64_t> seen;
  for (int i = 0; i < 1000; ++i) {
    const uint64_t n = NewNonce();
    EXPECT_NE(n, 0u);
    seen.insert(n);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

// Matrix 0, 1 and 2 select BT.601, BT.709 and BT.2020. Limited-range grey 126 gives (126 - 16) *
// 255 / 219 = 128.08, so 128. Limited 10-bit codes are four times the 8-bit ones, 235 * 4 = 940,
// but full range ends at 1023 and not at 1020.
TEST(GpuYuvPlanes, ProcessorConversionOfKnownCodes) {
  struct Case {
    const char* what;
    int format;
    int matrix;
    bool full;
    int y, u, v;
    int r, g, b;
  } cases[] = {
      {"8-bit 4:2:0 limited white", AV_PIX_FMT_YUV420P, 0, false, 235, 128, 128, 255, 255, 255},
      {"8-bit 4:2:0 limited black", AV_PIX_FMT_YUV420P, 0, false, 16, 128, 128, 0, 0, 0},
      {"8-bit 4:2:0 BT.601 red", AV_PIX_FMT_YUV420P, 0, false, 81, 90, 240, 255, 0, 0},
      {"8-bit 4:2:2 BT.601 green", AV_PIX_FMT_YUV422P, 0, false, 145, 54, 34, 0, 255, 0},
      {"8-bit 4:4:4 BT.709 red", AV_PIX_FMT_YUV444P, 1, false, 63, 102, 240, 255, 0, 0},
      {"8-bit 4:4:4 BT.709 blue", AV_PIX_FMT_YUV444P, 1, false, 32, 240, 118, 0, 0, 255},
      {"NV12 BT.709 grey", AV_PIX_FMT_NV12, 1, false, 126, 128, 128, 128, 128, 128},
      {"8-bit full-range white", AV_PIX_FMT_YUVJ420P, 0, true, 255, 128, 128, 255, 255, 255},
      {"8-bit full-range black", AV_PIX_FMT_YUVJ420P, 0, true, 0, 128, 128, 0, 0, 0},
      {"8-bit full range on a plain format", AV_PIX_FMT_YUV420P, 0, true, 255, 128, 128, 255, 255, 255},
      {"10-bit 4:2:0 limited white", AV_PIX_FMT_YUV420P10LE, 0, false, 940, 512, 512, 255, 255, 255},
      {"10-bit 4:2:0 limited black", AV_PIX_FMT_YUV420P10LE, 0, false, 64, 512, 512, 0, 0, 0},
      {"10-bit 4:2:2 BT.2020 red", AV_PIX_FMT_YUV422P10LE, 2, false, 294, 387, 960, 255, 0, 0},
      {"10-bit 4:4:4 BT.709 green", AV_PIX_FMT_YUV444P10LE, 1, false, 691, 167, 105, 0, 255, 0},
      {"P010 limited white", AV_PIX_FMT_P010LE, 0, false, 940, 512, 512, 255, 255, 255},
      {"10-bit full-range white", AV_PIX_FMT_YUV420P10LE, 0, true, 1023, 512, 512, 255, 255, 255},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> p = UniformPayload(c.format, 32, 16, c.y, c.u, c.v, c.matrix, c.full);
    std::vector<uint8_t> rgb;
    int w = 0, h = 0;
    // 16 rows do not divide by three, and the picture must come out the same whatever the thread
    // count. rgb is reused, so the size check also covers an output vector that already holds a
    // picture.
    for (int threads : {1, 3}) {
      ASSERT_TRUE(CpuRgbFromPlanes(p.data(), p.size(), rgb, w, h, threads)) << c.what;
      ASSERT_EQ(w, 32);
      ASSERT_EQ(h, 16);
      ASSERT_EQ(rgb.size(), 32u * 16 * 3);
      const uint8_t* px = rgb.data() + (8 * 32 + 16) * 3;
      EXPECT_NEAR(px[0], c.r, 1) << c.what << " threads " << threads;
      EXPECT_NEAR(px[1], c.g, 1) << c.what << " threads " << threads;
      EXPECT_NEAR(px[2], c.b, 1) << c.what << " threads " << threads;
    }
  }
}

TEST(GpuYuvPlanes, MatrixOfThePayloadIsHonoured) {
  // BT.601 red codes read with the BT.709 table are no longer pure red.
  const std::vector<uint8_t> p601 = UniformPayload(AV_PIX_FMT_YUV420P, 16, 8, 81, 90, 240, 0, false);
  const std::vector<uint8_t> p709 = UniformPayload(AV_PIX_FMT_YUV420P, 16, 8, 81, 90, 240, 1, false);
  std::vector<uint8_t> a, b;
  int w = 0, h = 0;
  ASSERT_TRUE(CpuRgbFromPlanes(p601.data(), p601.size(), a, w, h, 1));
  ASSERT_TRUE(CpuRgbFromPlanes(p709.data(), p709.size(), b, w, h, 1));
  // Green tells the two tables apart: these codes give about 0 with BT.601 and about 24 with
  // BT.709, while red lands near 255 with both.
  EXPECT_NEAR(a[1], 0, 2);
  EXPECT_GT(b[1], 20);
}

TEST(GpuYuvPlanes, ProcessorConversionRefusesForeignPayloads) {
  std::vector<uint8_t> p = UniformPayload(AV_PIX_FMT_YUV420P, 16, 8, 100, 128, 128, 0, false);
  std::vector<uint8_t> rgb;
  int w = 0, h = 0;
  // Claims NV12 but is laid out as three planes.
  YuvPlanesHeader hd;
  std::memcpy(&hd, p.data(), 64);
  // Length and offsets remain right, so the refusal has to come from comparing the format with the
  // plane count.
  hd.pixel_format = AV_PIX_FMT_NV12;
  std::vector<uint8_t> wrong = p;
  std::memcpy(wrong.data(), &hd, 64);
  EXPECT_FALSE(CpuRgbFromPlanes(wrong.data(), wrong.size(), rgb, w, h, 1));
  // An unknown format.
  hd.pixel_format = 100000;
  std::memcpy(wrong.data(), &hd, 64);
  EXPECT_FALSE(CpuRgbFromPlanes(wrong.data(), wrong.size(), rgb, w, h, 1));
  // Cut short.
  EXPECT_FALSE(CpuRgbFromPlanes(p.data(), p.size() - 1, rgb, w, h, 1));
}

TEST(GpuYuvPlanes, ReadersGetRgbOfPlanesAndPlainBuffersUnchanged) {
  auto planes = std::make_shared<PixelBuffer>(UniformPayload(AV_PIX_FMT_YUV420P, 16, 8, 235, 128, 128, 0, false));
  // A pooled buffer may be longer than the payload.
  planes->resize(planes->size() + 100, 0xEE);
  // alpha and type start with values that are wrong for 8-bit RGB, so the checks below show that
  // the call rewrites them along with the tag.
  bool alpha = true;
  uint32_t type = GlType::kUnsignedShort, tag = GpuTag::kYuvPlanes;
  // The buffer is 420 bytes but the payload 320, and ReadPlanesHeader wants the exact length, so
  // the buffer's size cannot be passed on as it is.
  SharedPixels rgb = GpuYuvRgbForReader(planes, alpha, type, tag);
  ASSERT_TRUE(rgb);
  EXPECT_EQ(rgb->size(), 16u * 8 * 3);
  EXPECT_NEAR((*rgb)[0], 255, 1);
  EXPECT_FALSE(alpha);
  EXPECT_EQ(type, GlType::kUnsignedByte);
  EXPECT_EQ(tag, GpuTag::kNone);

  auto plain = std::make_shared<PixelBuffer>(48, 9);
  tag = GpuTag::kNone;
  // Shared pointers compare by address: an untagged buffer comes back itself, not as a copy.
  EXPECT_EQ(GpuYuvRgbForReader(plain, alpha, type, tag), plain);

  auto garbage = std::make_shared<PixelBuffer>(200, 1);
  tag = GpuTag::kYuvPlanes;
  // A planes tag on bytes without a valid header yields null, not the raw bytes as if they were
  // RGB.
  EXPECT_FALSE(GpuYuvRgbForReader(garbage, alpha, type, tag));
  EXPECT_FALSE(GpuYuvRgbForReader(nullptr, alpha, type, tag));
}
