/*
 * Puts synthetic frames into a RAM cache and checks which of them can serve as a sequence
 * thumbnail, at what size, and why the others are refused. Picture builds a frame whose colours
 * encode the position, Facts describe the source file, and Shot caches the frame and reads it back
 * under the same id. EXR-like frames are resampled to a tenth of the full size, while PNG and JPEG
 * bytes are picked down to 160 wide. Any change to a frame has to come before Shot::Read, which is
 * where it enters the cache.
 */
#include "media/sequence_thumb_from_ram.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/core/half_float.h"
#include "media/ram_cache.h"

namespace {

using SequenceThumbFromRam::Facts;
using SequenceThumbFromRam::ReadThumbnail;

// Picture and both sets of facts carry this value, because a frame is used only if its signature
// agrees with the facts.
constexpr std::uint64_t kSig = 0x1234abcdull;

// RGBA picture whose pixel (x, y) carries x and y in its red and green, so a
// resample or a wrong sampling position shows.
SharedFrame Picture(const std::string& path, int frame, int w, int h, std::uint32_t gl_type, float scale) {
  SharedFrame f = MakeFrame();
  f->id = FrameID(path, frame, 0);
  f->width = w;
  f->height = h;
  f->gl_type = gl_type;
  f->scale = scale;
  // Only a finished frame is readable: the "still filling" case sets another state and gets
  // NotInRam.
  f->state = FrameData::kComplete;
  f->source_signature = kSig;
  const std::size_t n = std::size_t(w) * h;
  f->pixels = std::make_shared<PixelBuffer>(n * RgbaPixelBytes(gl_type));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // The position is divided by the size, not by size - 1, so the last of 1024 columns holds
      // 1023 / 1024, or about 0.999.
      const float v[4] = {float(x) / float(w), float(y) / float(h), 0.5f, 1.0f};
      const std::size_t i = std::size_t(y) * w + x;
      if (gl_type == GlType::kFloat) {
        std::memcpy(f->pixels->data() + i * 16, v, 16);
      } else if (gl_type == GlType::kHalfFloat) {
        auto* p = reinterpret_cast<std::uint16_t*>(f->pixels->data() + i * 8);
        for (int c = 0; c < 4; ++c) p[c] = FloatToHalf(v[c]);
      } else {
        std::uint8_t* p = f->pixels->data() + i * 4;
        // Positions wrap at 256 in the byte form. Column 1908, for instance, is stored as 1908 - 7
        // * 256 = 116.
        p[0] = std::uint8_t(x % 256);
        p[1] = std::uint8_t(y % 256);
        p[2] = 128;
        p[3] = 255;
      }
    }
  // Taken once, here. The cases that later resize the pixels leave this number at the old size.
  f->byte_count = f->pixels->size();
  return f;
}

Facts ExrFacts() {
  Facts f;
  f.exr_like = true;
  f.scene_linear = true;
  f.signature = kSig;
  return f;
}

Facts PngFacts() {
  Facts f;
  f.png_or_jpeg = true;
  f.signature = kSig;
  return f;
}

// Width, height and scale start at -1, a value no successful read gives, so a test can tell
// whether a refused read touched them. The cache is given 256 MiB, while the largest frame here
// takes 1920 x 1080 x 4 bytes, about 8 MB.
struct Shot {
  RAMCache cache{256ull << 20, nullptr};
  std::vector<float> out;
  int w = -1, h = -1;
  float scale = -1.0f;
  ThumbReadResult Read(const SharedFrame& frame, Facts facts) {
    cache.put(frame->id, frame);
    return ReadThumbnail(cache, frame->id, facts, out, w, h, &scale);
  }
};

TEST(SequenceThumbFromRam, ExrAtAQuarterIsResampledToATenthOfTheFullSize) {
  Shot s;
  ASSERT_EQ(s.Read(Picture("/s/a.0001.exr", 0, 1024, 540, GlType::kHalfFloat, 0.25f), ExrFacts()),
            ThumbReadResult::Read);
  // The cached quarter stands for a full width of 1024 / 0.25 = 4096, whose tenth is 409.6 and is
  // cut to 409. The height is 540 / 0.25 = 2160, giving 216.
  EXPECT_EQ(s.w, 409);
  EXPECT_EQ(s.h, 216);
  EXPECT_FLOAT_EQ(s.scale, 0.25f);
  ASSERT_EQ(s.out.size(), std::size_t(409) * 216 * 4);
  // The right edge of the thumbnail samples the right edge of the picture.
  const float* last = &s.out[(std::size_t(215) * 409 + 408) * 4];
  // Cutting out a corner instead of scaling would give only 408 / 1024 = 0.40 in red here.
  EXPECT_GT(last[0], 0.97f);
  EXPECT_GT(last[1], 0.97f);
  EXPECT_NEAR(last[2], 0.5f, 1e-3);
  EXPECT_FLOAT_EQ(last[3], 1.0f);
}

TEST(SequenceThumbFromRam, ExrAlreadyAtATenthIsTakenUnchanged) {
  Shot s;
  SharedFrame f = Picture("/s/a.0001.exr", 3, 409, 216, GlType::kFloat, 0.1f);
  ASSERT_EQ(s.Read(f, ExrFacts()), ThumbReadResult::Read);
  ASSERT_EQ(s.w, 409);
  ASSERT_EQ(s.h, 216);
  ASSERT_EQ(s.out.size() * sizeof(float), f->pixels->size());
  // The tenth of 409 / 0.1 = 4090 is 409 again, so no filter may run: the floats have to match bit
  // for bit.
  EXPECT_EQ(std::memcmp(s.out.data(), f->pixels->data(), f->pixels->size()), 0);
}

TEST(SequenceThumbFromRam, PngIsSampledTo160WideByNearestNeighbour) {
  Shot s;
  ASSERT_EQ(s.Read(Picture("/s/p.0001.png", 0, 1920, 1080, GlType::kUnsignedByte, 1.0f), PngFacts()),
            ThumbReadResult::Read);
  ASSERT_EQ(s.w, 160);
  ASSERT_EQ(s.h, 90);
  for (int y : {0, 1, 45, 89})
    for (int x : {0, 1, 77, 159}) {
      const float* p = &s.out[(std::size_t(y) * 160 + x) * 4];
      // Integer division picks the source pixel: x 77 reads column 924, which is stored as 924 -
      // 768 = 156, and y 45 reads row 540, stored as 28. Any blending with neighbours would miss
      // these values.
      const int sx = x * 1920 / 160, sy = y * 1080 / 90;
      EXPECT_FLOAT_EQ(p[0], float(sx % 256) / 255.0f) << x << "," << y;
      EXPECT_FLOAT_EQ(p[1], float(sy % 256) / 255.0f) << x << "," << y;
      EXPECT_FLOAT_EQ(p[3], 1.0f);
    }
}

TEST(SequenceThumbFromRam, RefusalsSayWhy) {
  struct Case {
    const char* name;
    const char* path;
    int w, h;
    std::uint32_t gl_type;
    float scale;
    Facts facts;
    // Runs on the finished frame just before it is cached, so each case can spoil one property.
    // Lambdas without captures convert to this pointer type.
    void (*tweak)(FrameData&);
    ThumbReadResult want;
  };
  auto none = [](FrameData&) {};
  Facts jpeg = PngFacts();
  Facts tiff = PngFacts();
  tiff.png_or_jpeg = false;
  Facts linear_png = PngFacts();
  linear_png.scene_linear = true;
  Facts other_sig = ExrFacts();
  other_sig.signature = kSig + 1;
  Facts no_sig = ExrFacts();
  no_sig.signature = 0;
  Facts skip = ExrFacts();
  skip.skip_ram = true;
  const Case cases[] = {
      {"exr at 0.05", "/s/a.exr", 205, 108, GlType::kHalfFloat, 0.05f, ExrFacts(), none, ThumbReadResult::TooSmall},
      {"png 120 wide", "/s/p.png", 120, 68, GlType::kUnsignedByte, 1.0f, PngFacts(), none, ThumbReadResult::TooSmall},
      {"png 159 wide", "/s/p.png", 159, 90, GlType::kUnsignedByte, 1.0f, PngFacts(), none, ThumbReadResult::TooSmall},
      {"jpeg in floats", "/s/j.jpg", 640, 360, GlType::kFloat, 1.0f, jpeg, none, ThumbReadResult::UnusableSamples},
      {"tiff in bytes", "/s/t.tif", 640, 360, GlType::kUnsignedByte, 1.0f, tiff, none,
       ThumbReadResult::UnusableSamples},
      {"scene-linear png", "/s/p.png", 640, 360, GlType::kUnsignedByte, 1.0f, linear_png, none,
       ThumbReadResult::UnusableSamples},
      {"exr in bytes", "/s/a.exr", 640, 360, GlType::kUnsignedByte, 1.0f, ExrFacts(), none,
       ThumbReadResult::UnusableSamples},
      {"other signature", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, other_sig, none,
       ThumbReadResult::OtherSource},
      {"signature 0", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, no_sig, none, ThumbReadResult::OtherSource},
      {"skipped", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, skip, none, ThumbReadResult::Skipped},
      {"placeholder", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, ExrFacts(),
       [](FrameData& f) { f.placeholder = true; }, ThumbReadResult::FailedDecode},
      {"gpu form", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, ExrFacts(),
       [](FrameData& f) { f.gpu_tag = GpuTag::kKevoGpu; }, ThumbReadResult::GpuForm},
      {"still filling", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, ExrFacts(),
       [](FrameData& f) { f.state = 1; }, ThumbReadResult::NotInRam},
      {"no pixels", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, ExrFacts(),
       [](FrameData& f) { f.pixels.reset(); }, ThumbReadResult::NotInRam},
      {"empty size", "/s/a.exr", 0, 0, GlType::kHalfFloat, 1.0f, ExrFacts(), none, ThumbReadResult::NotInRam},
      {"short buffer", "/s/a.exr", 640, 360, GlType::kHalfFloat, 1.0f, ExrFacts(),
       [](FrameData& f) { f.pixels->resize(f.pixels->size() - 1); }, ThumbReadResult::Inconsistent},
      {"short byte buffer", "/s/p.png", 640, 360, GlType::kUnsignedByte, 1.0f, PngFacts(),
       [](FrameData& f) { f.pixels->resize(640 * 360 * 3); }, ThumbReadResult::Inconsistent},
  };
  for (const Case& c : cases) {
    Shot s;
    SharedFrame f = Picture(c.path, 0, c.w, c.h, c.gl_type, c.scale);
    c.tweak(*f);
    EXPECT_EQ(s.Read(f, c.facts), c.want) << c.name;
    // A new Shot per case starts with an empty buffer, so this shows that a refusal leaves no
    // partial picture behind.
    EXPECT_TRUE(s.out.empty()) << c.name;
  }
}

TEST(SequenceThumbFromRam, NothingCachedOrAnotherFrameIsNotInRam) {
  Shot s;
  s.cache.put(FrameID("/s/a.exr", 1, 0), Picture("/s/a.exr", 1, 640, 360, GlType::kHalfFloat, 1.0f));
  EXPECT_EQ(ReadThumbnail(s.cache, FrameID("/s/a.exr", 2, 0), ExrFacts(), s.out, s.w, s.h, &s.scale),
            ThumbReadResult::NotInRam);
  EXPECT_EQ(ReadThumbnail(s.cache, FrameID("/s/a.exr", 1, 1), ExrFacts(), s.out, s.w, s.h, &s.scale),
            ThumbReadResult::NotInRam);
  // The scale pointer may be null. This read also proves that the frame was there all along, so
  // the two misses above come from the id alone.
  EXPECT_EQ(ReadThumbnail(s.cache, FrameID("/s/a.exr", 1, 0), ExrFacts(), s.out, s.w, s.h, nullptr),
            ThumbReadResult::Read);
}

TEST(SequenceThumbFromRam, ProxyScaleIsReportedOnceTheBufferCheckedOut) {
  // Just above the one-tenth floor, the tenth of the full size is wider than
  // what is cached: too small, but the scale has been read.
  Shot s;
  // 1000 / 0.0995 is about 10050, whose tenth is 1005 and so 5 columns wider than the cached 1000.
  EXPECT_EQ(s.Read(Picture("/s/a.exr", 0, 1000, 500, GlType::kHalfFloat, 0.0995f), ExrFacts()),
            ThumbReadResult::TooSmall);
  EXPECT_FLOAT_EQ(s.scale, 0.0995f);
  Shot t;
  SharedFrame f = Picture("/s/a.exr", 0, 640, 360, GlType::kHalfFloat, 0.5f);
  // 16 bytes stand against the 640 x 360 x 8 = 1,843,200 the size calls for. The read stops there,
  // and the scale keeps its starting -1.
  f->pixels->resize(16);
  EXPECT_EQ(t.Read(f, ExrFacts()), ThumbReadResult::Inconsistent);
  EXPECT_FLOAT_EQ(t.scale, -1.0f);
}

TEST(SequenceThumbFromRam, WorkerPictureIsLateOnlyWhenAskedAndFiled) {
  // Keyed by layer first and then by frame. Frame 4 is filed under layer 0 only, so asking for it
  // under layer 2 is not late, and with drop off nothing is late.
  const std::map<std::int32_t, std::map<std::int32_t, std::uint32_t>> filed = {{0, {{4, 11u}, {5, 12u}}},
                                                                                {2, {{7, 13u}}}};
  struct Case {
    bool drop;
    int layer, frame;
    bool late;
  } cases[] = {{false, 0, 4, false}, {true, 0, 4, true}, {true, 0, 7, false}, {true, 2, 7, true},
               {true, 1, 4, false},  {false, 2, 7, false}, {true, 2, 4, false}};
  for (const Case& c : cases)
    EXPECT_EQ(SequenceThumbFromRam::WorkerPictureIsLate(c.drop, filed, c.layer, c.frame), c.late)
        << c.drop << " " << c.layer << " " << c.frame;
  EXPECT_FALSE(SequenceThumbFromRam::WorkerPictureIsLate(true, {}, 0, 0));
}

}  // namespace
