// The decoder's planes writer: an armed decoder hands a plain 4:2:0 movie out
// as a "GYU1" payload that converts to the picture its RGB route gives, and
// says why it does not when the frame cannot travel as planes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "media/ffmpeg_decoder.h"
#include "media/gpu_yuv_planes.h"
#include "media/movie_fixtures.h"

using namespace moviefix;

namespace {

// Decodes small generated clips for real and compares the armed route with the plain RGB one. A
// Read call opens its own decoder, sets the planes switch and the nonce between Open and the first
// ReadNextFrame, and copies the outcome into a Decoded, so the cases share no decoder state. A
// failed open returns the defaults, whose refusal of -1 matches none of the codes expected below.
struct Decoded {
  bool ok = false;
  std::vector<uint8_t> bytes;
  int w = 0, h = 0, n = -1;
  bool planes = false;
  int refusal = -1;
};

Decoded Read(const fs::path& clip, float scale, bool armed) {
  Decoded d;
  FFmpegDecoder dec;
  if (!dec.Open(clip.string(), 1, scale, false)) return d;
  dec.planes.armed = armed;
  if (armed) dec.planes.nonce = 42;
  d.ok = dec.ReadNextFrame(d.bytes, d.w, d.h, d.n);
  d.planes = dec.planes.wrote_planes;
  d.refusal = dec.planes.refusal;
  return d;
}

}  // namespace

TEST(GpuYuvDecoder, ArmedDecoderWritesPlanesOrSaysWhyNot) {
  const fs::path yuv420 = Clip("planes_420.mp4", "-f lavfi -i testsrc2=s=64x48:r=24 -frames:v 2 -c:v libx264 -pix_fmt yuv420p");
  const fs::path deep444 = Clip("planes_444_16.mov", "-f lavfi -i testsrc2=s=64x48:r=24 -frames:v 2 -c:v ffv1 -pix_fmt yuv444p16le");
  const fs::path alpha = Clip("planes_alpha.mov", "-f lavfi -i testsrc2=s=64x48:r=24 -frames:v 2 -c:v qtrle -pix_fmt argb");
  ASSERT_FALSE(yuv420.empty());
  ASSERT_FALSE(deep444.empty());
  ASSERT_FALSE(alpha.empty());

  const Decoded rgb = Read(yuv420, 1.0f, false);
  ASSERT_TRUE(rgb.ok);
  EXPECT_FALSE(rgb.planes);
  const Decoded planes = Read(yuv420, 1.0f, true);
  ASSERT_TRUE(planes.ok);
  ASSERT_TRUE(planes.planes);
  EXPECT_EQ(planes.refusal, 0);
  gpu_yuv::YuvPlanesHeader h;
  ASSERT_TRUE(gpu_yuv::ReadPlanesHeader(planes.bytes.data(), planes.bytes.size(), h));
  // The 42 that Read gave the decoder comes back in the payload, which ties a frame to the decoder
  // that wrote it.
  EXPECT_EQ(h.nonce, 42u);
  EXPECT_EQ(h.width, 64u);
  EXPECT_EQ(h.height, 48u);
  EXPECT_EQ(h.plane_count, 3);
  // The payload converts to the RGB route's picture.
  std::vector<uint8_t> converted;
  int w = 0, hh = 0;
  ASSERT_TRUE(gpu_yuv::CpuRgbFromPlanes(planes.bytes.data(), planes.bytes.size(), converted, w, hh, 1));
  // Keeps the largest difference over the bytes: one code of rounding passes, two fail.
  int worst = 0;
  for (size_t i = 0; i < converted.size(); ++i) worst = std::max(worst, std::abs(int(converted[i]) - int(rgb.bytes[i])));
  EXPECT_LE(worst, 1);

  // The clip that travelled as planes is refused at half scale, yet the read still succeeds: 64 *
  // 0.5 gives the width of 32.
  const Decoded reduced = Read(yuv420, 0.5f, true);
  ASSERT_TRUE(reduced.ok);
  EXPECT_FALSE(reduced.planes);
  EXPECT_EQ(reduced.refusal, 3);
  EXPECT_EQ(reduced.w, 32);

  const Decoded deep = Read(deep444, 1.0f, true);
  ASSERT_TRUE(deep.ok);
  EXPECT_FALSE(deep.planes);
  EXPECT_EQ(deep.refusal, 7);

  const Decoded with_alpha = Read(alpha, 1.0f, true);
  ASSERT_TRUE(with_alpha.ok);
  EXPECT_FALSE(with_alpha.planes);
  EXPECT_EQ(with_alpha.refusal, 2);
}
