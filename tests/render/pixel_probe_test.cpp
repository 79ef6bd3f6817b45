// Reading pixels out of decoded frames for the probe, and the readout text.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "media/frame_data.h"
#include "render/grading_shader.h"
#include "render/pixel_probe.h"

namespace {

// No channel count is set, so a layout is told only by the type and the number of bytes: 12 bytes
// over 2 x 2 pixels make three per pixel.
std::shared_ptr<FrameData> Frame(int w, int h, std::uint32_t type, const std::vector<std::uint8_t>& bytes) {
  auto f = std::make_shared<FrameData>();
  f->width = w;
  f->height = h;
  f->gl_type = type;
  f->pixels = std::make_shared<PixelBuffer>(bytes);
  f->byte_count = bytes.size();
  f->state = FrameData::kComplete;
  return f;
}

std::vector<std::uint8_t> Floats(const std::vector<float>& v) {
  std::vector<std::uint8_t> b(v.size() * 4);
  std::memcpy(b.data(), v.data(), b.size());
  return b;
}

TEST(PixelProbe, ReadsEachLayoutAndClampsTheEdges) {
  // 2 x 2 RGB bytes: the last pixel is (10, 20, 30).
  auto rgb8 = Frame(2, 2, 0x1401, {0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 20, 30});
  float out[3];
  // Scaling 1.0 by the width of 2 gives index 2, one past the row, so it has to be held at 1.
  // Pixel (1, 1) then starts at byte (1 * 2 + 1) * 3 = 9.
  ASSERT_TRUE(ReadFramePixel(rgb8.get(), 1.0f, 1.0f, out, 0));  // exactly 1.0 reads the last pixel
  EXPECT_FLOAT_EQ(out[0], 10 / 255.0f);
  EXPECT_FLOAT_EQ(out[2], 30 / 255.0f);
  // A position left of the frame is held at column 0, and 0.2 of two rows is row 0, so this reads
  // the black first pixel.
  ASSERT_TRUE(ReadFramePixel(rgb8.get(), -3.0f, 0.2f, out, 0));
  EXPECT_FLOAT_EQ(out[0], 0.0f);
  // RGBA floats.
  auto f32 = Frame(1, 1, 0x1406, Floats({0.25f, 2.0f, -1.0f, 1.0f}));
  ASSERT_TRUE(ReadFramePixel(f32.get(), 0.5f, 0.5f, out, 0));
  // Float frames come back as stored: neither 2.0 nor -1.0 is clamped to the 0 to 1 range.
  EXPECT_FLOAT_EQ(out[1], 2.0f);
  EXPECT_FLOAT_EQ(out[2], -1.0f);
  // 16-bit unsigned RGBA.
  std::vector<std::uint8_t> u16(8);
  const std::uint16_t v[4] = {65535, 0, 32768, 65535};
  std::memcpy(u16.data(), v, 8);
  auto s16 = Frame(1, 1, 0x1403, u16);
  ASSERT_TRUE(ReadFramePixel(s16.get(), 0, 0, out, 0));
  EXPECT_FLOAT_EQ(out[0], 1.0f);
  // 32768 / 65535 is about 0.500008, not exactly a half, hence the tolerance.
  EXPECT_NEAR(out[2], 0.5f, 1e-4f);
}

TEST(PixelProbe, RefusesWhatItCannotRead) {
  float out[3];
  EXPECT_FALSE(ReadFramePixel(nullptr, 0, 0, out, 0));
  // Four bytes over two pixels leave two per pixel, too few for RGB.
  auto two_channels = Frame(2, 1, 0x1401, {1, 2, 3, 4});
  EXPECT_FALSE(ReadFramePixel(two_channels.get(), 0, 0, out, 0));
  // Without the tag these four bytes would be a readable RGBA pixel, so the refusal comes from the
  // tag alone.
  auto gpu = Frame(1, 1, 0x1401, {1, 2, 3, 4});
  gpu->gpu_tag = GpuTag::kYuvPlanes;
  EXPECT_FALSE(ReadFramePixel(gpu.get(), 0, 0, out, 0));
  auto empty = Frame(0, 1, 0x1401, {1, 2, 3});
  EXPECT_FALSE(ReadFramePixel(empty.get(), 0, 0, out, 0));
}

TEST(PixelProbe, ReadoutText) {
  EXPECT_EQ(PipetteReadout(0.0004f, 0.0002f, 0.0f, 1.0f, true), "R: 0.0004\nG: 0.0002\nB: 0.0000\nBlack (0.0)");
  // A scale below 1 adds its preview line after the black or white line instead of replacing it.
  EXPECT_EQ(PipetteReadout(0.0004f, 0.0002f, 0.0f, 0.25f, true),
            "R: 0.0004\nG: 0.0002\nB: 0.0000\nBlack (0.0)\npreview (1/4)");
  EXPECT_EQ(PipetteReadout(1.0f, 1.0f, 0.9995f, 1.0f, true), "R: 1.0000\nG: 1.0000\nB: 0.9995\nWhite (1.0)");
  EXPECT_EQ(PipetteReadout(0.5f, 0.25f, 0.125f, 0.5f, true), "R: 0.5000\nG: 0.2500\nB: 0.1250\npreview (1/2)");
  EXPECT_EQ(PipetteReadout(0.5f, 0.5f, 0.5f, 1.0f, false), "");
  EXPECT_EQ(ProbeTierLabel(1.0f), "1/1");
  EXPECT_EQ(ProbeTierLabel(0.125f), "1/8");
}

TEST(PixelProbe, GradedColourFollowsTheTrackAndItsChannelView) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  gdata = GradingData();
  gdata.grade_a.stages_off = 0xFFFFFFFFu;  // no stage: the raw value comes back
  gdata.grade_b.stages_off = 0xFFFFFFFFu;
  auto a = Frame(1, 1, 0x1406, Floats({0.2f, 0.4f, 0.6f, 1.0f}));
  auto b = Frame(1, 1, 0x1406, Floats({0.9f, 0.8f, 0.7f, 1.0f}));
  PipetteCompare off;
  float out[3];
  ASSERT_TRUE(PipetteColorAt(a.get(), b.get(), 0.9f, 0.5f, out, 1, off));
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  PipetteCompare wipe;
  wipe.ab_on = true;
  wipe.wipe = 0.5f;
  // Same point as above, 0.9 across, so only the compare settings can change the track.
  ASSERT_TRUE(PipetteColorAt(a.get(), b.get(), 0.9f, 0.5f, out, 1, wipe));
  EXPECT_FLOAT_EQ(out[0], 0.9f);  // right of a vertical split: B
  gdata.grade_b.mask = 5;
  // The mask is set on B's grade alone and the point lies in B. The expected luma is 0.19134 +
  // 0.57216 + 0.05054 = 0.81404, repeated in the channels.
  ASSERT_TRUE(PipetteColorAt(a.get(), b.get(), 0.9f, 0.5f, out, 1, wipe));
  EXPECT_NEAR(out[0], 0.2126f * 0.9f + 0.7152f * 0.8f + 0.0722f * 0.7f, 1e-5f);
  EXPECT_FLOAT_EQ(out[0], out[2]);
  wipe.view = 0;
  EXPECT_EQ(PipetteTrackAt(wipe, 0.99f, 0.5f), 0);
  wipe.view = 2;
  EXPECT_EQ(PipetteTrackAt(wipe, 0.01f, 0.5f), 1);
  // One column of two rows: y = 0.0 picks the NaN pixel and y = 0.9 the infinite one. A single bad
  // red replaces the other channels too, so green reads 0 or 1 although 0.5 is stored.
  auto bad = Frame(1, 2, 0x1406, Floats({nan, 0.5f, 0.5f, 1.0f, inf, 0.5f, 0.5f, 1.0f}));
  ASSERT_TRUE(PipetteColorAt(bad.get(), nullptr, 0.5f, 0.0f, out, 1, off));
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_EQ(out[1], 0.0f);
  ASSERT_TRUE(PipetteColorAt(bad.get(), nullptr, 0.5f, 0.9f, out, 1, off));
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[1], 1.0f);
  // The grading data is global, so the defaults are put back for whichever test runs next.
  gdata = GradingData();
}

}  // namespace
