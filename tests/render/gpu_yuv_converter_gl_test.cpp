// The compute converter of planes payloads, run for real on the test display:
// its self-test, and its pictures against the processor conversion.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "gl_test_context.h"
#include "media/gpu_yuv_planes.h"
#include "render/gpu_yuv_converter.h"

using namespace gpu_yuv;

namespace {

// The lookup needs a current context, which the fixture's SetUp makes sure of before a test loads
// the converter.
void* Proc(const char* name) { return reinterpret_cast<void*>(glfwGetProcAddress(name)); }

// A ready converter as the playback makes it.
bool MakeConverter(GpuYuvConverter& c, bool staging, bool persistent) {
  if (!c.gl.Load(Proc)) return false;
  c.staging_allowed = staging;
  c.persistent_allowed = persistent;
  c.gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &c.max_texture_size);
  // Builds for the output formats 0 to 2 and stops at the first failure. ready stays false, so a
  // test that converts directly has to set it.
  for (int f = 0; f < 3; ++f)
    if (!c.Build(static_cast<OutFormat>(f))) return false;
  return true;
}

// A payload of `format` with a luma ramp and one chroma pair everywhere (so
// that neither conversion has chroma to interpolate).
std::vector<uint8_t> RampPayload(int format, uint32_t w, uint32_t h, int u, int v, int matrix, bool full) {
  const PlanesFacts f = FactsOf(format, w, h, w, h);
  YuvPlanesHeader hd;
  hd.nonce = 3;
  hd.width = w;
  hd.height = h;
  hd.pixel_format = format;
  hd.plane_count = static_cast<uint8_t>(f.plane_count);
  hd.shift_x = static_cast<uint8_t>(f.shift_x);
  hd.shift_y = static_cast<uint8_t>(f.shift_y);
  hd.depth = static_cast<uint8_t>(f.depth);
  hd.sample_bytes = f.depth == 8 ? 1 : 2;
  hd.sample_shift = static_cast<uint8_t>(FormatSampleShift(format));
  hd.matrix = static_cast<uint8_t>(matrix);
  hd.full_range = full ? 1 : 0;
  uint64_t total = 0;
  EXPECT_TRUE(FillLayout(hd, total));
  std::vector<uint8_t> p(static_cast<size_t>(total), 0);
  // FillLayout must run first: it puts the plane offsets into hd and gives the total size. The
  // finished header then takes the first 64 bytes of the payload.
  std::memcpy(p.data(), &hd, 64);
  const int b = hd.sample_bytes;
  // Limited-range codes grow with the depth: at 10 bits s is 4, so black is 64 and white 940,
  // while full range runs from 0 to 1023.
  const int s = 1 << (hd.depth - 8);
  const int lo = full ? 0 : 16 * s, hi = full ? (1 << hd.depth) - 1 : 235 * s;
  auto put = [&](size_t at, int code) {
    // The shift moves the code to the upper bits of its word, and the low byte goes first. For
    // P010, with a shift of 6, code 512 becomes 32768 and is stored as 0x00, 0x80.
    const int c = code << hd.sample_shift;
    p[at] = static_cast<uint8_t>(c & 0xFF);
    if (b == 2) p[at + 1] = static_cast<uint8_t>(c >> 8);
  };
  // The ramp runs through the picture row by row without padding. Index 0 gives lo and the last
  // index gives hi exactly, which KnownCodesGiveBlackAndWhite relies on.
  for (uint32_t i = 0; i < w * h; ++i) put(hd.plane_offset[0] + i * b, lo + (hi - lo) * int(i % (w * h)) / int(w * h - 1));
  // Chroma sizes round up, so an odd edge still has a sample: with a shift of 1, a width of 5
  // gives (5 + 1) >> 1 = 3.
  const uint32_t cw = (w + (1u << hd.shift_x) - 1) >> hd.shift_x, ch = (h + (1u << hd.shift_y) - 1) >> hd.shift_y;
  for (uint32_t i = 0; i < cw * ch; ++i) {
    // With two planes, U and V alternate in the second one, so V sits one sample after its U and a
    // pair takes 2 * b bytes.
    if (hd.plane_count == 2) {
      put(hd.plane_offset[1] + 2 * i * b, u);
      put(hd.plane_offset[1] + (2 * i + 1) * b, v);
    } else {
      put(hd.plane_offset[1] + i * b, u);
      put(hd.plane_offset[2] + i * b, v);
    }
  }
  return p;
}

// Converts on the card and reads the texture back as 8-bit RGBA.
bool GpuPicture(GpuYuvConverter& c, const std::vector<uint8_t>& payload, uint32_t w, uint32_t h,
                std::vector<uint8_t>& rgba) {
  GLuint tex = 0;
  glGenTextures(1, &tex);
  YuvPlanesHeader hd;
  std::memcpy(&hd, payload.data(), 64);
  // The target's format comes from the payload's header, and the conversion is skipped when the
  // texture could not be allocated.
  bool ok = c.AllocateTarget(tex, int(w), int(h), OutFormatOf(hd)) && c.ConvertInto(payload.data(), payload.size(), tex);
  if (ok) {
    rgba.assign(w * h * 4, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glBindTexture(GL_TEXTURE_2D, tex);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    // GL keeps an error until it is asked for, so one check here also covers the calls before it.
    ok = glGetError() == GL_NO_ERROR;
  }
  glDeleteTextures(1, &tex);
  return ok;
}

class GpuYuvConverterGl : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so these tests make no GL calls
    // without a context.
    ASSERT_TRUE(SharedGlContext() && SharedGlContext()->ok()) << "no GL context on this display";
  }
};

}  // namespace

TEST_F(GpuYuvConverterGl, SelfTestPassesOnEveryUploadPath) {
  struct Path {
    const char* what;
    bool staging, persistent;
  } paths[] = {{"persistent staging", true, true}, {"orphaned staging", true, false}, {"direct uploads", false, false}};
  for (const Path& p : paths) {
    GpuYuvConverter c;
    ASSERT_TRUE(MakeConverter(c, p.staging, p.persistent)) << p.what << ": " << c.last_error;
    EXPECT_TRUE(c.SelfTest()) << p.what << ": " << c.last_error;
    // A passed self-test neither marks the converter ready nor keeps video memory.
    EXPECT_FALSE(c.ready);
    EXPECT_FALSE(c.HoldsVideoMemory());
    // Eight layouts, each within one code.
    int entries = 1;
    // Entries are parted by ';', so the count starts at 1 and seven separators mean eight layouts.
    for (char ch : c.self_test_report) entries += ch == ';';
    EXPECT_EQ(entries, 8) << c.self_test_report;
    EXPECT_NE(c.self_test_report.find("P010 (10-bit 4:2:0, interleaved UV, 6-bit shift), limited: "), std::string::npos);
    c.Release();
  }
}

TEST_F(GpuYuvConverterGl, PicturesMatchTheProcessorWithinOneCode) {
  GpuYuvConverter c;
  ASSERT_TRUE(MakeConverter(c, true, true)) << c.last_error;
  c.ready = true;
  // u and v are codes at the format's own depth: 1800 at 12 bits is about 112 at 8 bits. By the
  // labels, matrix 0 is BT.601, 1 is BT.709 and 2 is BT.2020.
  struct Case {
    const char* what;
    int format, u, v, matrix;
    bool full;
  } cases[] = {
      {"8-bit 4:2:0 BT.601 limited", AV_PIX_FMT_YUV420P, 90, 200, 0, false},
      {"8-bit 4:2:2 BT.709 limited", AV_PIX_FMT_YUV422P, 160, 100, 1, false},
      {"8-bit 4:4:4 full range", AV_PIX_FMT_YUVJ444P, 140, 120, 0, true},
      {"NV12 BT.709", AV_PIX_FMT_NV12, 110, 150, 1, false},
      {"10-bit 4:2:0 BT.2020", AV_PIX_FMT_YUV420P10LE, 400, 700, 2, false},
      {"10-bit 4:2:2 BT.709", AV_PIX_FMT_YUV422P10LE, 600, 450, 1, false},
      {"P010 BT.601", AV_PIX_FMT_P010LE, 512, 600, 0, false},
      {"12-bit 4:4:4 BT.709", AV_PIX_FMT_YUV444P12LE, 1800, 2300, 1, false},
  };
  constexpr uint32_t W = 48, H = 32;
  for (const Case& k : cases) {
    const std::vector<uint8_t> p = RampPayload(k.format, W, H, k.u, k.v, k.matrix, k.full);
    std::vector<uint8_t> cpu, gpu;
    int w = 0, h = 0;
    ASSERT_TRUE(CpuRgbFromPlanes(p.data(), p.size(), cpu, w, h, 1)) << k.what;
    ASSERT_TRUE(GpuPicture(c, p, W, H, gpu)) << k.what << ": " << c.last_error;
    int worst = 0;
    // The processor's picture has 3 bytes a pixel and the card's has 4, hence the two strides.
    // Alpha is not compared.
    for (uint32_t i = 0; i < W * H; ++i)
      for (int ch = 0; ch < 3; ++ch) worst = std::max(worst, std::abs(int(cpu[i * 3 + ch]) - int(gpu[i * 4 + ch])));
    EXPECT_LE(worst, 1) << k.what;
  }
}

TEST_F(GpuYuvConverterGl, KnownCodesGiveBlackAndWhite) {
  GpuYuvConverter c;
  ASSERT_TRUE(MakeConverter(c, false, false)) << c.last_error;
  c.ready = true;
  struct Case {
    int format;
    bool full;
    int u, v;
    int r;
  } cases[] = {{AV_PIX_FMT_YUV420P10LE, false, 512, 512, -1}, {AV_PIX_FMT_YUVJ420P, true, 128, 128, -1}};
  // 512 at 10 bits and 128 at 8 bits are neutral chroma, so red, green and blue come out equal and
  // the ends of the ramp must be exact, with no tolerance.
  for (const Case& k : cases) {
    const std::vector<uint8_t> p = RampPayload(k.format, 16, 8, k.u, k.v, 0, k.full);
    std::vector<uint8_t> gpu;
    ASSERT_TRUE(GpuPicture(c, p, 16, 8, gpu)) << c.last_error;
    // The ramp runs from black (first pixel) to white (last).
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_EQ(gpu[ch], 0) << k.format;
      EXPECT_EQ(gpu[(16 * 8 - 1) * 4 + ch], 255) << k.format;
    }
    EXPECT_EQ(gpu[3], 255);
  }
}

TEST_F(GpuYuvConverterGl, TwoGeometriesKeepTheirTexturesAThirdReplacesTheOlder) {
  GpuYuvConverter c;
  ASSERT_TRUE(MakeConverter(c, true, true)) << c.last_error;
  c.ready = true;
  const auto a = RampPayload(AV_PIX_FMT_YUV420P, 32, 16, 128, 128, 0, false);
  const auto b = RampPayload(AV_PIX_FMT_YUV420P, 64, 32, 128, 128, 0, false);
  // The same size as a but another pixel format, which makes it a third geometry.
  const auto d = RampPayload(AV_PIX_FMT_NV12, 32, 16, 128, 128, 0, false);
  std::vector<uint8_t> out;
  // Taking turns shows that both sets are reused: six conversions make only two sets.
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(GpuPicture(c, a, 32, 16, out));
    ASSERT_TRUE(GpuPicture(c, b, 64, 32, out));
  }
  EXPECT_EQ(c.texture_sets_made, 2u);
  // 4:2:0 at 8 bits takes one and a half bytes a pixel: 768 + 3072 = 3840 in all.
  EXPECT_EQ(c.PlaneBytes(), 32u * 16 * 3 / 2 + 64u * 32 * 3 / 2);
  ASSERT_TRUE(GpuPicture(c, d, 32, 16, out));  // replaces the 32 x 16 set, used before the 64 x 32 one
  EXPECT_EQ(c.texture_sets_made, 3u);
  ASSERT_TRUE(GpuPicture(c, b, 64, 32, out));
  // Still three, so b kept its textures when d came in.
  EXPECT_EQ(c.texture_sets_made, 3u);
  EXPECT_GT(c.StagingBytes(), 0u);
  // Gives back the staging buffers and the plane textures together.
  c.ReleaseIdle();
  EXPECT_EQ(c.StagingBytes(), 0u);
  EXPECT_EQ(c.PlaneBytes(), 0u);
  c.Release();
}

TEST_F(GpuYuvConverterGl, RefusalsSayWhy) {
  GpuYuvConverter c;
  ASSERT_TRUE(MakeConverter(c, false, false)) << c.last_error;
  const auto p = RampPayload(AV_PIX_FMT_YUV420P, 32, 16, 128, 128, 0, false);
  GLuint tex = 0;
  glGenTextures(1, &tex);
  // The checks are met one at a time: each step below clears the previous refusal so that the next
  // one shows. last_error tells them apart, since the return value is false in all three cases.
  EXPECT_FALSE(c.ConvertInto(p.data(), p.size(), tex));
  EXPECT_EQ(c.last_error, "not ready");
  c.ready = true;
  // One byte short, the payload no longer agrees with the size its header describes.
  EXPECT_FALSE(c.ConvertInto(p.data(), p.size() - 1, tex));
  EXPECT_EQ(c.last_error, "a planes buffer did not read back");
  // Lowering the limit to 16 makes the 32-pixel width too large on whatever card runs the test.
  c.max_texture_size = 16;
  EXPECT_FALSE(c.ConvertInto(p.data(), p.size(), tex));
  EXPECT_EQ(c.last_error, "larger than the card's textures");
  glDeleteTextures(1, &tex);
  c.Release();
}
