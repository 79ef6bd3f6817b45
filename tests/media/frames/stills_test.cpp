/*
 * Decodes small pictures made on demand by oiiotool and compares them with known colours or with a
 * plain OpenImageIO read. DecodeImage fills a byte buffer with RGBA samples, which F and H read
 * back as floats or halves. The remaining tests cover what surrounds decoding: resampling, row
 * bands, buffer pools, file signatures, notices, picture headers and metadata texts. Fixtures are
 * shared by name across tests, and pools, notices and header memos outlive a test, so tests
 * compare with counts taken beforehand or reset that state first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include <OpenImageIO/imagebuf.h>

#include "app/core/half_float.h"
#include "media/file_sniff.h"
#include "media/picture_header.h"
#include "media/proxy_resample.h"
#include "media/scratch_pool.h"
#include "media/still_decode.h"
#include "still_fixtures.h"

namespace fs = std::filesystem;
using still_fixtures::Make;

namespace {

// The index counts samples, not bytes: channel c of pixel p is at p * 4 + c. Copying the bytes
// avoids reading a byte buffer through a float pointer.
float F(const std::vector<std::uint8_t>& b, std::size_t i) {
  float v;
  std::memcpy(&v, b.data() + i * 4, 4);
  return v;
}
// Returns the raw 16 bits of a half, so callers compare with FloatToHalf or convert with
// HalfToFloat.
std::uint16_t H(const std::vector<std::uint8_t>& b, std::size_t i) {
  std::uint16_t v;
  std::memcpy(&v, b.data() + i * 2, 2);
  return v;
}

TEST(StillDecodeTest, DepthsOfAnRgbaExr) {
  const std::string exr = Make("rgba_half.exr", "--pattern constant:color=0.25,0.5,0.75,1 8x4 4 -d half");
  std::vector<std::uint8_t> out;
  // After the buffer come the layer (-1 for none chosen), the scale, the bits per sample, whether
  // alpha is loaded, another flag, and the runner for row bands, where null means no bands.
  DecodeResult r = DecodeImage(exr, out, -1, 1.0f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok) << r.metadata["Error"];
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(r.height, 4);
  // The type codes are OpenGL's: 0x1406 is a float, 0x140B a half and 0x1401 an unsigned byte.
  EXPECT_EQ(r.gl_type, 0x1406);
  EXPECT_EQ(r.byte_count, 8 * 4 * 16);
  EXPECT_TRUE(r.has_alpha);
  EXPECT_TRUE(r.high_precision);
  EXPECT_TRUE(r.layers.empty());
  EXPECT_FLOAT_EQ(F(out, 0), 0.25f);
  EXPECT_FLOAT_EQ(F(out, 2), 0.75f);
  EXPECT_EQ(r.metadata["compression"], "zip");

  r = DecodeImage(exr, out, -1, 1.0f, 16, true, false, nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.gl_type, 0x140B);
  EXPECT_EQ(H(out, 1), FloatToHalf(0.5f));
  r = DecodeImage(exr, out, -1, 1.0f, 8, false, false, nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.gl_type, 0x1401);
  // 0.25 * 255 = 63.75 and 0.5 * 255 = 127.5, rounded to 64 and 128. The values are scaled
  // linearly, with no display curve applied.
  EXPECT_EQ(out[0], 64);
  EXPECT_EQ(out[1], 128);
  EXPECT_EQ(out[3], 255);
  r = DecodeImage(exr, out, -1, 0.5f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.width, 4);
  EXPECT_EQ(r.height, 2);
  EXPECT_EQ(r.byte_count, 4 * 2 * 16);
  EXPECT_FLOAT_EQ(F(out, 1), 0.5f);
  // A scale of 0 is taken as full size, not as an empty picture.
  r = DecodeImage(exr, out, -1, 0.0f, 32, true, false, nullptr);
  EXPECT_EQ(r.width, 8);
}

TEST(StillDecodeTest, LayersOfChannelsAndParts) {
  const std::string layered =
      Make("layered.exr", "--pattern constant:color=0.1,0.2,0.3,0.9 4x4 4 --chnames diffuse.R,diffuse.G,diffuse.B,Z -d float");
  std::vector<std::uint8_t> out;
  DecodeResult r = DecodeImage(layered, out, 1, 1.0f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok) << r.metadata["Error"];
  // The channels are grouped by the part of the name before the dot, so three of them form
  // "diffuse" and the lone Z becomes a layer of its own.
  EXPECT_EQ(r.layers, (std::vector<std::string>{"diffuse", "Z"}));
  EXPECT_FLOAT_EQ(F(out, 0), 0.9f);  // Z as grey, opaque
  EXPECT_FLOAT_EQ(F(out, 1), 0.9f);
  EXPECT_FLOAT_EQ(F(out, 3), 1.0f);
  r = DecodeImage(layered, out, 0, 1.0f, 32, true, false, nullptr);
  EXPECT_FLOAT_EQ(F(out, 2), 0.3f);
  EXPECT_FLOAT_EQ(F(out, 3), 1.0f);  // diffuse has no alpha

  const std::string parts = Make("parts.exr",
                                 "--pattern constant:color=1,0,0 4x4 3 --attrib name left "
                                 "--pattern constant:color=0,1,0 4x4 3 --attrib name right --siappend -d half");
  // Here the layers are the parts of the file, named by their name attribute. Layer 1 is the green
  // part, hence 0 in red and 1 in green.
  r = DecodeImage(parts, out, 1, 1.0f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok) << r.metadata["Error"];
  EXPECT_EQ(r.layers, (std::vector<std::string>{"left", "right"}));
  EXPECT_FLOAT_EQ(F(out, 0), 0.0f);
  EXPECT_FLOAT_EQ(F(out, 1), 1.0f);

  const std::string y = Make("luma.exr", "--pattern constant:color=0.5 2x2 1 --chnames Y -d half");
  // With no layer chosen, a lone Y fills red only and green stays 0. Layer 0 of the same file
  // spreads it over the colours as grey.
  r = DecodeImage(y, out, -1, 1.0f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_FLOAT_EQ(F(out, 0), 0.5f);  // red only
  EXPECT_FLOAT_EQ(F(out, 1), 0.0f);
  r = DecodeImage(y, out, 0, 1.0f, 32, true, false, nullptr);
  EXPECT_FLOAT_EQ(F(out, 1), 0.5f);  // grey
}

TEST(StillDecodeTest, DisplayWindowNanAndFormats) {
  const std::string win = Make("window.exr", "--pattern constant:color=0.5,0.5,0.5,1 4x4 4 --origin +2+2 --fullsize 8x8+0+0 -d half");
  // The buffer already has the exact output size, 8 x 8 pixels of 16 bytes, and is filled with
  // junk. A decoder that wrote only the data window would leave that junk around it.
  std::vector<std::uint8_t> out(8 * 8 * 16, 0xEE);
  DecodeResult r = DecodeImage(win, out, -1, 1.0f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok) << r.metadata["Error"];
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(r.height, 8);
  EXPECT_FLOAT_EQ(F(out, 0 * 4 + 3), 0.0f);                  // outside: transparent black
  EXPECT_FLOAT_EQ(F(out, (3 * 8 + 3) * 4 + 0), 0.5f);        // inside
  // The data window covers columns and rows 2 to 5, so pixel (6, 6) is the first one past its
  // lower right corner.
  EXPECT_FLOAT_EQ(F(out, (6 * 8 + 6) * 4 + 3), 0.0f);

  const std::string nan = Make("naninf.exr", "--pattern constant:color=nan,0.5,inf,1 2x2 4 -d float");
  r = DecodeImage(nan, out, -1, 1.0f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(F(out, 0), 0.0f);
  EXPECT_EQ(F(out, 2), 0.0f);
  r = DecodeImage(nan, out, -1, 1.0f, 16, true, false, nullptr);
  // All 16 bits must be clear, so a negative zero would fail here too.
  EXPECT_EQ(H(out, 0), 0);
  EXPECT_EQ(H(out, 2), 0);

  struct Case {
    const char* name;
    const char* args;
    int bits;
    bool high;
    // In the 8-bit cases this is a byte value, in the others the sample itself.
    float want_r;
  } cases[] = {
      {"dpx10.dpx", "--pattern constant:color=0.5,0.25,1 16x8 3 -d uint10", 16, true, 0.5f},
      {"tif8.tif", "--pattern constant:color=0.5,0.25,1 16x8 3 -d uint8", 16, false, 0.5f},
      {"tif16.tif", "--pattern constant:color=0.5,0.25,1 16x8 3 -d uint16", 32, true, 0.5f},
      {"pic.jpg", "--pattern constant:color=0.5,0.25,1 16x8 3 -d uint8", 8, false, 128},
      {"pic_a.png", "--pattern constant:color=0.25,0.125,0.5,0.5 16x8 4 -d uint8", 8, false, 128},  // stored unassociated
      // OpenImageIO hands PNG colour back associated with alpha.
      {"pic16.png", "--pattern constant:color=0.25,0.125,0.5,0.5 16x8 4 -d uint16", 16, true, 0.25f},
  };
  for (const Case& c : cases) {
    const std::string p = Make(c.name, c.args);
    r = DecodeImage(p, out, -1, 1.0f, c.bits, true, false, nullptr);
    ASSERT_TRUE(r.ok) << c.name << ": " << r.metadata["Error"];
    EXPECT_EQ(r.width, 16) << c.name;
    EXPECT_EQ(r.height, 8) << c.name;
    // Goes by the depth of the file and not of the output: the 8-bit TIFF is read into halves and
    // still is not high precision.
    EXPECT_EQ(r.high_precision, c.high) << c.name;
    float got;
    if (c.bits == 8) got = out[0];
    else if (c.bits == 16) got = HalfToFloat(H(out, 0));
    else got = F(out, 0);
    // Bytes may be off by 2 because JPEG is lossy.
    EXPECT_NEAR(got, c.want_r, c.bits == 8 ? 2.0 : 0.01) << c.name;
  }
  // The PNG's alpha comes through the 8-bit route unless alpha is off.
  const std::string png = Make("pic_a.png", "--pattern constant:color=0.25,0.125,0.5,0.5 16x8 4 -d uint8");
  r = DecodeImage(png, out, -1, 1.0f, 8, true, false, nullptr);
  EXPECT_TRUE(r.has_alpha);
  EXPECT_NEAR(out[3], 128, 1);
  r = DecodeImage(png, out, -1, 0.5f, 8, false, false, nullptr);
  EXPECT_EQ(r.width, 8);
  EXPECT_EQ(out[3], 255);
}

// NaN and infinite colours reach the screen as 0, but the decoder counts the
// pixels it zeroed on every road: in place, converted, offset window, proxy.
TEST(StillDecodeTest, ZeroedNonFiniteColoursAreCounted) {
  // Rows 0 and 1 of 8 x 8 are the square root of -1.
  const char* nan_rows = "--create 8x8 3 --fill:color=-1,-1,-1 8x2+0+0 --fill:color=0.25,0.25,0.25 8x6+0+2 --powc 0.5";
  // Two rows of 8 give the 16 pixels expected below. Each is counted once although all three of
  // its colours are NaN. The other rows hold the square root of 0.25, which is 0.5.
  const std::string half = Make("nanrows_half.exr", std::string(nan_rows) + " -d half");
  const std::string full = Make("nanrows_float.exr", std::string(nan_rows) + " -d float");
  const std::string shifted =
      Make("nanrows_window.exr", std::string(nan_rows) + " --origin +2+2 --fullsize 12x12+0+0 -d half");
  const std::string alpha_only = Make("nanalpha.exr", "--pattern constant:color=0.5,0.5,0.5,nan 2x2 4 -d float");
  struct Case {
    const char* name;
    std::string path;
    int bits;
    float scale;
    std::int64_t want;
  } cases[] = {
      {"half kept half, in place", half, 16, 1.0f, 16},
      {"half widened to float", half, 32, 1.0f, 16},
      {"float narrowed to half", full, 16, 1.0f, 16},
      {"float kept float", full, 32, 1.0f, 16},
      {"data window inside a larger display", shifted, 16, 1.0f, 16},
      {"proxy counts the full picture", half, 16, 0.5f, 16},
      {"alpha alone is not a colour fault", alpha_only, 32, 1.0f, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> out;
    const DecodeResult r = DecodeImage(c.path, out, -1, c.scale, c.bits, true, false, nullptr);
    ASSERT_TRUE(r.ok) << r.metadata.count("Error");
    // The half-size case expects 16 as well: counting after the reduction would find fewer pixels.
    EXPECT_EQ(r.nonfinite_pixels, c.want);
    // The positions checked here fit a full-size picture without an offset. In the shifted file
    // the first pixel lies outside the data window, and in the half-size one the rows fall
    // elsewhere.
    if (c.want > 0 && c.scale == 1.0f && c.path != shifted) {
      EXPECT_EQ(c.bits == 32 ? F(out, 0) : HalfToFloat(H(out, 0)), 0.0f);
      // Sample 8 * 4 * 4 is the first one of row 4, below the two NaN rows. It shows that good
      // pixels keep their value.
      EXPECT_NEAR(c.bits == 32 ? F(out, 8 * 4 * 4) : HalfToFloat(H(out, 8 * 4 * 4)), 0.5f, 1e-3);
    }
  }
}

TEST(StillDecodeTest, CorruptTruncatedAndMislabelledFiles) {
  const std::string dir = still_fixtures::Dir();
  const std::string corrupt = dir + "/corrupt.exr";
  {
    std::ofstream o(corrupt, std::ios::binary);
    // Begins with the EXR signature, so the file passes for an EXR and the failure comes only when
    // the rest is read. The inner block closes the stream, which puts the bytes on disk before the
    // decode.
    o << "v/1\x01 this is not an image at all, only noise";
  }
  std::vector<std::uint8_t> out;
  DecodeResult r = DecodeImage(corrupt, out, -1, 1.0f, 16, true, false, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.metadata["Error"].empty());

  const std::string big = Make("big_zip.exr", "--pattern fill:top=0,0,0:bottom=1,1,1 64x1080 3 -d half --compression zip");
  const std::string cut = dir + "/truncated.exr";
  {
    std::ifstream i(big, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(i)), std::istreambuf_iterator<char>());
    std::ofstream o(cut, std::ios::binary);
    // Half the bytes are dropped, so the file starts like a good EXR but many of its rows are
    // missing.
    o << all.substr(0, all.size() / 2);
  }
  // Read in bands on purpose: an error inside a band has to come back as a failed result with a
  // text, not as an exception or a partly filled picture.
  r = DecodeImage(cut, out, -1, 1.0f, 16, true, false, &SpawnedRowBands);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.metadata["Error"].empty());

  // A JPEG name over PNG bytes: stb reads it by content anyway; with 16 bits
  // OpenImageIO gets it and it is not "high precision".
  const std::string png = Make("pic_a.png", "--pattern constant:color=0.25,0.125,0.5,0.5 16x8 4 -d uint8");
  const std::string liar = dir + "/liar.jpg";
  // The build tree keeps the copy from one run to the next, so it must be overwritten or the
  // second run would fail here.
  fs::copy_file(png, liar, fs::copy_options::overwrite_existing);
  r = DecodeImage(liar, out, -1, 1.0f, 16, true, false, nullptr);
  EXPECT_TRUE(r.ok) << r.metadata["Error"];
  EXPECT_FALSE(r.high_precision);
  EXPECT_EQ(r.gl_type, 0x140B);

  r = DecodeImage(dir + "/missing.exr", out, -1, 1.0f, 8, true, false, nullptr);
  EXPECT_FALSE(r.ok);
  EXPECT_FALSE(r.metadata["Error"].empty());
  r = DecodeImage(dir + "/x.KVFX", out, -1, 1.0f, 8, true, false, nullptr);  // kvfx route, no reader here
  EXPECT_FALSE(r.ok);
}

TEST(StillDecodeTest, ParallelBandsReadTheSamePicture) {
  const std::string big = Make("big_zip.exr", "--pattern fill:top=0,0,0:bottom=1,1,1 64x1080 3 -d half --compression zip");
  std::vector<std::uint8_t> a, b;
  DecodeResult ra = DecodeImage(big, a, -1, 1.0f, 32, true, false, nullptr);
  DecodeResult rb = DecodeImage(big, b, -1, 1.0f, 32, true, false, &SpawnedRowBands);
  ASSERT_TRUE(ra.ok && rb.ok);
  EXPECT_EQ(a, b);
  // Sample 1079 * 64 * 4 is the red of the first pixel in the last row. The comparison also rules
  // out two buffers that are equal only because both are blank.
  EXPECT_LT(F(a, 0), F(a, (1079 * 64) * 4));  // top dark, bottom light

  // Rows that EXR compresses as one block. Bands are cut at multiples of this, so that two bands
  // do not both unpack the same block.
  EXPECT_EQ(StillDecodeDetail::ChunkRows("openexr", "zip"), 16);
  EXPECT_EQ(StillDecodeDetail::ChunkRows("openexr", "piz"), 32);
  EXPECT_EQ(StillDecodeDetail::ChunkRows("openexr", "dwab"), 256);
  EXPECT_EQ(StillDecodeDetail::ChunkRows("openexr", "htj2k256"), 256);
  EXPECT_EQ(StillDecodeDetail::ChunkRows("openexr", "rle"), 1);
  // The compression name matters for EXR only. In other formats rows are independent and the
  // answer is 1.
  EXPECT_EQ(StillDecodeDetail::ChunkRows("dpx", "zip"), 1);
  int bands, rows;
  // 1080 rows over 16 bands would be 67.5 each, and the next multiple of the 16-row block is 80.
  // That makes 13 full bands and a last one of 40 rows.
  StillDecodeDetail::ScanlineBands(1080, 16, 16, bands, rows);
  EXPECT_EQ(bands, 14);
  EXPECT_EQ(rows, 80);
  StillDecodeDetail::ScanlineBands(100, 16, 16, bands, rows);
  EXPECT_EQ(bands, 0);  // one band: the whole-image read is used
}

// What the viewer should get, from a plain OpenImageIO read of the file: the
// display window, R, G, B, A (missing channels 0, alpha 1), NaN and
// infinities 0, and transparent black outside the data window.
std::vector<float> ExpectedRgba(const std::string& path, bool load_alpha) {
  OIIO::ImageBuf buf(path);
  EXPECT_TRUE(buf.read(0, 0, true, OIIO::TypeDesc::FLOAT)) << buf.geterror();
  // The full region is the display window and the other the data window. Either may extend past
  // the other, so the loop below walks the first and tests against the second.
  const OIIO::ROI full = buf.roi_full(), data = buf.roi();
  const int n = buf.nchannels();
  std::vector<float> all(std::size_t(full.width()) * std::size_t(full.height()) * std::size_t(n));
  EXPECT_TRUE(buf.get_pixels(full, OIIO::TypeDesc::FLOAT, all.data()));
  std::vector<float> rgba(all.size() / std::size_t(n) * 4, 0.0f);
  for (int y = full.ybegin; y < full.yend; ++y)
    for (int x = full.xbegin; x < full.xend; ++x) {
      // Without this skip, pixels outside the data window would get the default alpha of 1
      // whenever the file has no alpha or it is not wanted. They must stay transparent.
      if (!data.contains(x, y)) continue;
      const std::size_t i = std::size_t(y - full.ybegin) * std::size_t(full.width()) + std::size_t(x - full.xbegin);
      for (int k = 0; k < 4; ++k) {
        // With alpha switched off, the file's own fourth channel is ignored and 1 is used, the
        // same as for a picture without alpha.
        float v = k < n && (k < 3 || load_alpha) ? all[i * std::size_t(n) + std::size_t(k)] : (k == 3 ? 1.0f : 0.0f);
        rgba[i * 4 + std::size_t(k)] = std::isfinite(v) ? v : 0.0f;
      }
    }
  return rgba;
}

TEST(StillDecodeTest, PicturesMatchAPlainReadAtEveryDepthAndBanding) {
  // Grain over a gradient (every pixel differs), in the compressions of a
  // plate, tall enough for several row bands; and half values the viewer
  // cannot show.
  const char* plate = "--pattern fill:top=0.1,0.2,0.3,1:bottom=0.9,0.7,0.5,0.5 96x1080 4 "
                      "--pattern noise:type=gaussian:mean=0:stddev=0.05:seed=7 96x1080 4 --add -d half";
  struct Case {
    const char* name;
    std::string args;
  } cases[] = {
      {"grain_piz.exr", std::string(plate) + " --compression piz"},
      {"grain_zip.exr", std::string(plate) + " --compression zip"},
      {"grain_dwaa.exr", std::string(plate) + " --compression dwaa"},
      {"grain_rgb_float.exr", "--pattern noise:type=uniform:min=0:max=2:seed=3 64x700 3 -d float --compression zip"},
      {"grain_tiled.exr", std::string(plate) + " --tile 64 64 --compression zip"},
      {"grain_window.exr", std::string(plate) + " --origin +3+5 --fullsize 100x1090+0+0 --compression piz"},
      {"naninf_half.exr", "--pattern constant:color=nan,-inf,inf,0.5 8x300 4 -d half --compression none"},
  };
  for (const Case& c : cases) {
    const std::string path = Make(c.name, c.args);
    for (bool load_alpha : {true, false}) {
      const std::vector<float> want = ExpectedRgba(path, load_alpha);
      for (int bits : {16, 32})
        for (BandRunner runner : {BandRunner(nullptr), &SpawnedRowBands}) {
          SCOPED_TRACE(std::string(c.name) + " bits " + std::to_string(bits) + (runner ? " banded" : " one thread") +
                       (load_alpha ? "" : " no alpha"));
          // Also checks that the decoder sizes the buffer itself, since 7 bytes hold no picture.
          std::vector<std::uint8_t> out(7, 0xEE);  // a stale, too small buffer
          DecodeResult r = DecodeImage(path, out, -1, 1.0f, bits, load_alpha, false, runner);
          ASSERT_TRUE(r.ok) << r.metadata["Error"];
          ASSERT_EQ(out.size(), want.size() * std::size_t(bits / 8));
          ASSERT_EQ(std::size_t(r.byte_count), out.size());
          std::size_t wrong = 0, first = 0;
          for (std::size_t i = 0; i < want.size(); ++i) {
            const float got = bits == 32 ? F(out, i) : HalfToFloat(H(out, i));
            // Half output of a float picture rounds once.
            const float tol = bits == 16 ? std::max(std::fabs(want[i]) / 1024.0f, 1e-7f) : 0.0f;
            // The comparison is negated so that a NaN, which fails every comparison, counts as
            // wrong. The increment inside the condition keeps the position of the first mismatch
            // only.
            if (!(std::fabs(got - want[i]) <= tol) && !wrong++) first = i;
          }
          EXPECT_EQ(wrong, 0u) << "first at pixel " << first / 4 << " channel " << first % 4;
        }
    }
  }
}

TEST(ProxyResampleTest, BilinearBandsAndPaths) {
  std::vector<std::uint8_t> src(4 * 4 * 4, 0);
  const std::uint8_t block[4] = {10, 20, 30, 40};
  // Only the red of the top left 2 x 2 block is set. Halving the size averages it to (10 + 20 + 30
  // + 40) / 4 = 25.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) src[(std::size_t(y) * 4 + std::size_t(x)) * 4] = block[y * 2 + x];
  std::vector<std::uint8_t> dst(2 * 2 * 4);
  ASSERT_TRUE(ProxyResampleRGBA(src.data(), 4, 4, SampleFormat::U8, 2, 2, dst.data(), nullptr));
  EXPECT_EQ(dst[0], 25);

  std::vector<float> one{0.1f, 0.2f, 0.3f, 0.4f}, nine(9 * 4);
  // Enlarging one pixel leaves no neighbours to blend with. The edge has to be repeated, so all
  // nine results equal the source.
  ProxyResampleRGBA(one.data(), 1, 1, SampleFormat::Float, 3, 3, nine.data(), nullptr);
  for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(nine[std::size_t(i) * 4 + 2], 0.3f);

  std::vector<float> withnan(4 * 4 * 4, 1.0f), small(2 * 2 * 4);
  withnan[0] = NAN;
  ProxyResampleRGBA(withnan.data(), 4, 4, SampleFormat::Float, 2, 2, small.data(), nullptr);
  // The resampler passes a NaN on to the output pixel that samples it and leaves the next one
  // alone. Cleaning non-finite colours is not its job.
  EXPECT_TRUE(std::isnan(small[0]));
  EXPECT_FALSE(std::isnan(small[4]));

  std::vector<std::uint16_t> hsrc(2 * 2 * 4, FloatToHalf(0.5f)), hdst(4);
  ProxyResampleRGBA(hsrc.data(), 2, 2, SampleFormat::Half, 1, 1, hdst.data(), nullptr);
  EXPECT_EQ(hdst[0], FloatToHalf(0.5f));
  std::vector<std::uint16_t> u16(2 * 2 * 4, 1000), u16d(4);
  EXPECT_TRUE(ProxyResampleRGBA(u16.data(), 2, 2, SampleFormat::U16, 1, 1, u16d.data(), nullptr));
  EXPECT_EQ(u16d[0], 1000);

  // The runner lambda captures nothing, so it can reach this list only if it is static. For the
  // same reason the list must be cleared, or repeated runs in one process would add up.
  static std::vector<std::uint64_t> calls;
  calls.clear();
  BandRunner counting = [](std::uint64_t n, const std::function<void(std::uint64_t)>& fn) {
    calls.push_back(n);
    for (std::uint64_t i = 0; i < n; ++i) fn(i);
  };
  std::vector<std::uint8_t> s(40 * 40 * 4, 7), d(20 * 17 * 4);
  // 16 output rows are done without calling the runner. The 17th makes a second band, which is why
  // the next call reports 2.
  ProxyResampleRGBA(s.data(), 40, 40, SampleFormat::U8, 20, 16, d.data(), counting);
  EXPECT_TRUE(calls.empty());
  ProxyResampleRGBA(s.data(), 40, 40, SampleFormat::U8, 20, 17, d.data(), counting);
  EXPECT_EQ(calls, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(d[(16 * 20) * 4], 7);  // the one-row last band was written
}

TEST(ProxyResampleTest, RowBandsBoxAndNearest) {
  // One worker per band, up to the number given second and never more than 16. No bands means no
  // workers.
  EXPECT_EQ(SpawnedRowBandWorkers(3, 8), 3u);
  EXPECT_EQ(SpawnedRowBandWorkers(100, 32), 16u);
  EXPECT_EQ(SpawnedRowBandWorkers(100, 1), 1u);
  EXPECT_EQ(SpawnedRowBandWorkers(0, 8), 0u);
  std::vector<int> seen(50, 0);
  std::mutex m;
  EXPECT_THROW(SpawnedRowBands(50,
                               [&](std::uint64_t i) {
                                 {
                                   // Bands run on several threads and share the counters. The
                                   // inner block releases the lock before band 5 throws.
                                   std::lock_guard<std::mutex> lock(m);
                                   ++seen[i];
                                 }
                                 if (i == 5) throw std::runtime_error("band 5");
                               }),
               std::runtime_error);
  // Band 5 counts itself before it throws. All 50 counts being 1 shows that a failing band does
  // not stop the others, and the exception reaches the caller afterwards.
  for (int v : seen) EXPECT_EQ(v, 1);

  // Colour is weighted by alpha. With no alpha at all there is no weight, so the 9s vanish and the
  // result is 0 throughout.
  const std::uint8_t clear[8] = {9, 9, 9, 0, 9, 9, 9, 0};
  auto o = AreaDownscaleRGBA(clear, 2, 1, 1, 1);
  EXPECT_EQ(o, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  const std::uint8_t mix[8] = {255, 0, 0, 255, 0, 255, 0, 0};
  o = AreaDownscaleRGBA(mix, 2, 1, 1, 1);
  // The transparent green adds nothing, so red stays at a full 255 instead of being halved. Alpha
  // is the plain mean, 127.5, rounded to 128.
  EXPECT_EQ(o, (std::vector<std::uint8_t>{255, 0, 0, 128}));
  EXPECT_TRUE(AreaDownscaleRGBA(nullptr, 2, 1, 1, 1).empty());

  std::vector<float> two(2 * 2 * 4);
  // All four channels of a pixel hold its index, giving 0 and 1 in the top row and 2 and 3 below.
  // Doubling the size maps target column 2 to source column 1.
  for (std::size_t i = 0; i < two.size(); ++i) two[i] = float(i / 4);
  auto big = ResizeFloatNN(two, 2, 2, 4, 4);
  ASSERT_EQ(big.size(), 64u);
  EXPECT_EQ(big[(1 * 4 + 1) * 4], 0.0f);
  EXPECT_EQ(big[(0 * 4 + 2) * 4], 1.0f);
  EXPECT_EQ(big[(3 * 4 + 3) * 4], 3.0f);
  // A 2 x 2 picture needs 16 floats. One too few gives an empty result rather than a read past the
  // end.
  EXPECT_TRUE(ResizeFloatNN(std::vector<float>(15), 2, 2, 4, 4).empty());
}

TEST(ScratchPoolTest, BestFitCapsAndExrBlocks) {
  ScratchVectorPool pool(0x20000000);
  std::vector<std::uint8_t> v;
  // The pool goes by capacity, so reserving is enough and the vector can stay empty.
  v.reserve(400000);
  pool.Give(std::move(v));
  auto got = pool.Take(300000);
  EXPECT_EQ(got.capacity(), 400000u);
  EXPECT_EQ(pool.reused(), 1u);
  std::vector<std::uint8_t> w;
  w.reserve(500000);
  pool.Give(std::move(w));
  // The idle buffer of 500000 is too large to be spent on 300000, unlike the 400000 one before it,
  // so a new one is allocated and the large one stays idle.
  auto fresh = pool.Take(300000);
  EXPECT_EQ(pool.allocated(), 1u);
  EXPECT_EQ(pool.idle_count(), 1u);
  // Requests below 262144 bytes (256 KiB) bypass the pool and leave its counters alone. The next
  // call, one byte larger, is counted.
  pool.Take(262143);
  EXPECT_EQ(pool.allocated(), 1u);
  pool.Take(262144);
  EXPECT_EQ(pool.allocated(), 2u);

  ScratchVectorPool small(600ull << 20);
  std::vector<std::uint8_t> huge;
  huge.reserve(std::size_t(700) << 20);
  small.Give(std::move(huge));
  EXPECT_EQ(small.idle_count(), 0u);  // above the cap: freed at once
  std::vector<std::uint8_t> a, b;
  a.reserve(std::size_t(300) << 20);
  b.reserve(std::size_t(301) << 20);
  small.Give(std::move(a));
  small.Give(std::move(b));
  // 300 + 301 = 601 MiB is over the 600 MiB cap. The buffer given first is released and the newer
  // one is kept.
  EXPECT_EQ(small.idle_count(), 1u);
  EXPECT_EQ(small.idle_bytes(), std::uint64_t(301) << 20);

  void* blk = ExrAllocate(1 << 20);
  ASSERT_TRUE(blk);
  ExrFree(blk);
  // The block cache is shared by the whole process, so the checks below compare with the counters
  // as they stand here instead of with fixed numbers.
  const auto reused = ExrBlockCache().reused;
  void* again = ExrAllocate(800000);
  // The freed 1 MiB block is handed out again for the smaller request of 800000 bytes, so the same
  // address comes back.
  EXPECT_EQ(again, blk);
  EXPECT_EQ(ExrBlockCache().reused, reused + 1);
  const auto idle = ExrBlockCache().idle_bytes;
  ExrFree(again);
  EXPECT_EQ(ExrBlockCache().idle_bytes, idle + (1u << 20));  // the whole block is counted again
  ExrFree(ExrAllocate(100));
}

TEST(FileSniffTest, SignatureTable) {
  // Takes the length from the string. Samples with zero bytes inside must therefore be built with
  // an explicit size, since a plain literal would end at the first zero.
  auto sniff = [](const std::string& s) {
    return FileSniff::Sniff(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  EXPECT_EQ(sniff(std::string("\xFF\xD8\xFF", 3)), FileSniff::kJpeg);
  EXPECT_EQ(sniff(std::string("\xFF\xD8", 2)), 0);
  // The letters "BM" alone are too weak a sign, so a full 14-byte BMP file header is required: 2 +
  // 11 bytes are refused and 2 + 12 accepted.
  EXPECT_EQ(sniff(std::string("BM") + std::string(11, '\0')), 0);
  EXPECT_EQ(sniff(std::string("BM") + std::string(12, '\0')), FileSniff::kBmp);
  // The literal is split because "f" is a hex digit and would otherwise be read as part of the
  // \x18 escape.
  EXPECT_EQ(sniff(std::string("\0\0\0\x18" "ftypisom", 12)), FileSniff::kQuickTime);
  EXPECT_EQ(sniff(std::string("\0\0\0\x18" "ftypheic", 12)), 0);
  // With only 11 bytes the four-letter brand is cut short and cannot be recognised as a still
  // picture, so the file counts as a movie. The complete "heic" above is turned down.
  EXPECT_EQ(sniff(std::string("\0\0\0\x18" "ftyphei", 11)), FileSniff::kQuickTime);
  EXPECT_EQ(sniff("RIFF\1\1\1\1WAVE"), 0);
  EXPECT_EQ(sniff("RIFF\1\1\1\1AVI "), FileSniff::kAvi);
  EXPECT_EQ(sniff(std::string("v/1\x01", 4)), FileSniff::kExr);
  EXPECT_EQ(sniff("SDPX"), FileSniff::kDpx);
  EXPECT_EQ(sniff(std::string("MM\0\x2a", 4)), FileSniff::kTiff);
  EXPECT_EQ(sniff("KVFX"), FileSniff::kKvfx);
  EXPECT_EQ(sniff(std::string("\x1a\x45\xdf\xa3", 4)), FileSniff::kMatroska);
  EXPECT_EQ(FileSniff::Sniff(nullptr, 4), 0);
  FileSniff::Verdict v{2, 3, false};
  EXPECT_EQ(FileSniff::NoticeText(v, "/shots/clip.mov"),
            "This file is a PNG picture, whatever its extension says. Opened as such: clip.mov");
  // The folder is removed from paths with backslashes as well, and the flag for an empty file
  // decides the text whatever the other two fields say.
  EXPECT_EQ(FileSniff::NoticeText({3, 0, true}, "C:\\x\\e.dpx"), "This file is empty, there is nothing to show: e.dpx");
  EXPECT_EQ(FileSniff::NoticeText({0, 0, false}, "a"), "");
}

std::vector<std::string> g_notices;
double g_now = 100.0;

TEST(FileSniffTest, UnreadableNoticesArePaced) {
  g_notices.clear();
  SetMediaNoticeSink([](const std::string& t) { g_notices.push_back(t); });
  // The clock is replaced so that the test can jump ahead instead of waiting. What was reported
  // earlier in the process is forgotten next, so the first call below is certain to give a notice.
  FileSniffDetail::SetClockForTests([] { return g_now; });
  FileSniffDetail::ForgetForTests();
  const std::string dir = still_fixtures::Dir();
  const std::string empty = dir + "/frame.0003.dpx", kv = dir + "/shot.0001.exr", kvpic = dir + "/shot.0001.pic";
  { std::ofstream o(empty, std::ios::binary); }
  { std::ofstream o(kv, std::ios::binary); o << "KVFX...."; }
  { std::ofstream o(kvpic, std::ios::binary); o << "KVFX...."; }
  NoteUnreadablePicture(empty);
  // Silent, as the same file was reported a moment ago. After the jump of 21 s it is reported
  // again, so of the six calls five give a notice.
  NoteUnreadablePicture(empty);
  g_now += 21;
  NoteUnreadablePicture(empty);
  NoteUnreadablePicture(kv);
  NoteUnreadablePicture(empty);  // another file came between: reported again
  NoteUnreadablePicture(kvpic);
  ASSERT_EQ(g_notices.size(), 5u);
  EXPECT_EQ(g_notices[0], "This file is empty, there is nothing to show: frame.0003.dpx");
  // This file and the last one hold the same bytes, yet the texts differ, so the extension has a
  // part in choosing the notice.
  EXPECT_EQ(g_notices[2], "This is a KEVO picture under another name, rename it to .kvfx: shot.0001.exr");
  EXPECT_EQ(g_notices[4], "This file is not a picture or a movie Vestrel Review can read: shot.0001.pic");
  // Puts the sink and the clock back, or later tests in this process would go on using the ones
  // set here.
  SetMediaNoticeSink(nullptr);
  FileSniffDetail::SetClockForTests(nullptr);
}

TEST(PictureHeaderTest, OrientationWindowsAndMemo) {
  const std::string six = Make("orient6.jpg", "--pattern constant:color=0.5,0.5,0.5 40x30 3 -d uint8 --attrib Orientation 6");
  const std::string two = Make("orient2.jpg", "--pattern constant:color=0.5,0.5,0.5 40x30 3 -d uint8 --attrib Orientation 2");
  PictureHeader h = PictureHeaderOfFile(six);
  // Orientation 6 means a quarter turn, so the stored 40 x 30 is reported as 30 x 40. Orientation
  // 2 is a mirror image and leaves the size alone.
  EXPECT_EQ(h.width, 30);
  EXPECT_EQ(h.height, 40);
  EXPECT_EQ(h.orientation, 6);
  EXPECT_EQ(StillQuarterTurnsOfFile(six), 1);
  EXPECT_EQ(PictureSizeOfFile(two), std::make_pair(40, 30));
  EXPECT_EQ(StillQuarterTurnsOfFile(two), 0);

  const std::string win = Make("window.exr", "--pattern constant:color=0.5,0.5,0.5,1 4x4 4 --origin +2+2 --fullsize 8x8+0+0 -d half");
  EXPECT_EQ(PictureSizeOfFile(win), std::make_pair(8, 8));
  int w = 0, hh = 0;
  // Unlike PictureSizeOfFile, which gives the 8 x 8 display window, this reports the 4 x 4 of
  // stored pixels. The two must not be swapped for an EXR with an offset window.
  ASSERT_TRUE(GetImageResolution(win, w, hh));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(hh, 4);

  // Taken after the reads above, when the header of this file is already remembered. Neither the
  // missing file nor the repeated request may raise it.
  const int before = PictureHeaderReads();
  h = PictureHeaderOfFile(still_fixtures::Dir() + "/nothing-here.exr");
  EXPECT_EQ(h.width, 0);
  EXPECT_EQ(h.orientation, 1);
  PictureHeaderOfFile(win);  // memo
  EXPECT_EQ(PictureHeaderReads(), before);
  // A new modification time makes the remembered header stale although the content is the same, so
  // exactly one more read follows.
  fs::last_write_time(win, fs::last_write_time(win) + std::chrono::seconds(5));
  PictureHeaderOfFile(win);
  EXPECT_EQ(PictureHeaderReads(), before + 1);
  EXPECT_EQ(QuarterTurnsOfOrientation(3), 2);
  EXPECT_EQ(QuarterTurnsOfOrientation(8), 3);
  // Orientation 5 combines a turn with a mirror image, and like the plain mirror 2 it is given no
  // turn.
  EXPECT_EQ(QuarterTurnsOfOrientation(5), 0);
}

}  // namespace

#include "media/image_module/picture_metadata_oiio.h"

namespace {

TEST(StillDecodeTest, DeepFlattenedAndOversizedPictures) {
  const std::string deep =
      Make("deep.exr", "--pattern constant:color=0.5,0.25,0.125,1,3 4x4 5 --chnames R,G,B,A,Z -d half --deepen");
  std::vector<std::uint8_t> out;
  // Deep pixels hold samples at several depths and have to be flattened before they fit an
  // ordinary RGBA buffer. The fifth channel, Z, does not appear in the result.
  DecodeResult r = DecodeImage(deep, out, -1, 1.0f, 32, true, false, nullptr);
  ASSERT_TRUE(r.ok) << r.metadata["Error"];
  EXPECT_EQ(r.width, 4);
  EXPECT_NEAR(F(out, 0), 0.5f, 1e-3);
  EXPECT_NEAR(F(out, 3), 1.0f, 1e-3);

  const std::string wide = Make("wide.exr", "--pattern constant:color=0.5 70000x1 3 -d half");
  r = DecodeImage(wide, out, -1, 1.0f, 16, true, false, nullptr);
  EXPECT_FALSE(r.ok);
  // The file itself is sound, one row of 70000 pixels. It is the size check that refuses it, with
  // a fixed text and a byte count of 0.
  EXPECT_EQ(r.metadata["Error"], "Invalid or implausible image dimensions");
  EXPECT_EQ(r.byte_count, 0);
}

TEST(PictureHeaderTest, MetadataTexts) {
  OIIO::ImageSpec spec(4, 4, 3, OIIO::TypeDesc::HALF);
  spec.attribute("tenth", 0.1f);
  const float v[3] = {1, 2.5f, 3};
  spec.attribute("vec", OIIO::TypeDesc(OIIO::TypeDesc::FLOAT, OIIO::TypeDesc::VEC3), v);
  const unsigned char small = 3;
  spec.attribute("small", OIIO::TypeDesc::UINT8, &small);
  spec.attribute("count", 42);
  spec.attribute("name", "beauty");
  // The temporary vector lives until the end of the statement, which is long enough because the
  // spec copies the value.
  spec.attribute("dbl", OIIO::TypeDesc::DOUBLE, std::vector<double>{0.1}.data());
  std::unordered_map<std::string, std::string> md;
  ReadImageSpecMetadata(spec, md);
  // Nine significant digits identify any float and 17 any double, so the texts show 0.1 as it is
  // really stored: 0.100000001 here and 0.10000000000000001 for the double.
  EXPECT_EQ(md["tenth"], "0.100000001");
  EXPECT_EQ(md["vec"], "1, 2.5, 3");
  // An attribute type without a text form of its own still gets an entry, with a placeholder as
  // its value.
  EXPECT_EQ(md["small"], "<complex_type>");
  EXPECT_EQ(md["count"], "42");
  EXPECT_EQ(md["name"], "beauty");
  EXPECT_EQ(md["dbl"], "0.10000000000000001");
  EXPECT_EQ(md.count("PixelAspectRatio"), 0u);
  // The layout kept outside the attributes: channels, sample type, windows.
  EXPECT_EQ(md["channels"], "R, G, B");
  EXPECT_EQ(md["format"], "half");
  EXPECT_EQ(md["width"], "4");
  // The ends are inclusive: a width of 4 starting at 0 ends at 3.
  EXPECT_EQ(md["dataWindow"], "(0, 0) - (3, 3)");
  OIIO::ImageSpec mixed(8, 2, 4, OIIO::TypeDesc::HALF);
  mixed.channelnames = {"R", "G", "B", "Z"};
  // Once the channels have types of their own, one name for the whole picture would be wrong. Each
  // channel then carries its type in the list and the format says "per channel".
  mixed.channelformats = {OIIO::TypeDesc::HALF, OIIO::TypeDesc::HALF, OIIO::TypeDesc::HALF, OIIO::TypeDesc::FLOAT};
  mixed.full_width = 16;
  mixed.full_height = 4;
  std::unordered_map<std::string, std::string> mixed_md;
  ReadImageSpecMetadata(mixed, mixed_md);
  EXPECT_EQ(mixed_md["channels"], "R (half), G (half), B (half), Z (float)");
  EXPECT_EQ(mixed_md["format"], "per channel");
  EXPECT_EQ(mixed_md["displayWindow"], "(0, 0) - (15, 3)");
  spec.attribute("PixelAspectRatio", 2.0f);
  ReadImageSpecMetadata(spec, md);
  EXPECT_EQ(md["PixelAspectRatio"], "2.000000");
  spec.attribute("PixelAspectRatio", 1.0f);
  // Emptied so that the check below cannot pass or fail on the entry left by the ratio of 2. A
  // ratio of exactly 1 is written as "1", without decimals.
  md.clear();
  ReadImageSpecMetadata(spec, md);
  EXPECT_EQ(md["PixelAspectRatio"], "1");
}

}  // namespace

// Grey-and-alpha pictures of every depth show their grey as the picture and
// their alpha as alpha, whichever layer index the decoder is asked for.
TEST(StillDecodeTest, GreyAndAlphaAtEveryDepth) {
  struct Case {
    const char* name;
    const char* make;
  };
  const Case cases[] = {
      {"ga8.png", "--pattern constant:color=0.3,0.5 8x4 2 -d uint8"},
      {"ga16.png", "--pattern constant:color=0.3,0.5 8x4 2 -d uint16"},
      {"ga32.exr", "--pattern constant:color=0.3,0.5 8x4 2 --chnames Y,A -d float"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string file = Make(c.name, c.make);
    for (int layer : {-1, 0}) {
      SCOPED_TRACE(layer);
      std::vector<std::uint8_t> out;
      DecodeResult r = DecodeImage(file, out, layer, 1.0f, 32, true, false, nullptr);
      ASSERT_TRUE(r.ok) << r.metadata["Error"];
      // Two channels in the file still give four in the output: 8 x 4 pixels of 16 bytes make 512.
      ASSERT_EQ(r.byte_count, 8 * 4 * 16);
      const bool alpha = true;
      EXPECT_EQ(r.has_alpha, alpha);
      // The message is built only when the check fails, and then the list has an entry, so front()
      // is not called on an empty list.
      EXPECT_TRUE(r.layers.empty()) << r.layers.size() << " layers, the first " << r.layers.front();
      // The allowance of 0.01 covers the 8-bit file, whose steps are 1 / 255, about 0.004.
      for (int k = 0; k < 3; ++k) EXPECT_NEAR(F(out, static_cast<std::size_t>(k)), 0.3f, 0.01f) << "channel " << k;
      EXPECT_NEAR(F(out, 3), alpha ? 0.5f : 1.0f, 0.01f);
    }
  }
}
