// The render-thread half of the GPU YUV route on the test display: the tick
// builds and self-tests the converter, current-frame uploads fall back to
// the processor, and three failures in a row turn the route off until the
// next start.
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

#include "gl_test_context.h"
#include "media/gpu_yuv_planes.h"
#include "media/gpu_yuv_playback.h"
#include "render/gpu_yuv_render.h"

using namespace gpu_yuv;

namespace {

// A frame holding a flat 32 x 16 4:2:0 planes payload (limited range).
SharedFrame FlatPlanesFrame(int y, int u, int v) {
  YuvPlanesHeader h;
  h.nonce = 5;
  h.width = 32;
  h.height = 16;
  h.pixel_format = AV_PIX_FMT_YUV420P;
  h.plane_count = 3;
  h.shift_x = h.shift_y = 1;
  uint64_t total = 0;
  EXPECT_TRUE(FillLayout(h, total));
  auto bytes = std::make_shared<PixelBuffer>(static_cast<size_t>(total), 0);
  std::memcpy(bytes->data(), &h, sizeof h);
  std::memset(bytes->data() + h.plane_offset[0], y, 32 * 16);
  std::memset(bytes->data() + h.plane_offset[1], u, 16 * 8);
  std::memset(bytes->data() + h.plane_offset[2], v, 16 * 8);
  SharedFrame f = MakeFrame();
  f->state = FrameData::kComplete;
  f->width = 32;
  f->height = 16;
  f->gpu_tag = GpuTag::kYuvPlanes;
  f->pixels = bytes;
  f->byte_count = total;
  return f;
}

std::vector<uint8_t> TexturePixel(GLuint tex) {
  std::vector<uint8_t> rgba(32 * 16 * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glBindTexture(GL_TEXTURE_2D, tex);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  return {rgba[0], rgba[1], rgba[2]};
}

}  // namespace

TEST(GpuYuvRenderGl, TickStartsTheRouteAndThreeFailuresTurnItOff) {
  ASSERT_TRUE(SharedGlContext() && SharedGlContext()->ok());
  SetGpuYuvUpload(true);
  GpuYuvRenderTick();
  ASSERT_EQ(g_gpu_yuv.state.load(), 2) << g_gpu_yuv.Reason();
  EXPECT_TRUE(g_gpu_yuv.live.load());
  EXPECT_TRUE(g_gpu_yuv.converter);

  GLuint tex = 0;
  glGenTextures(1, &tex);
  // 50% grey (Y 126) converted on the card.
  SharedFrame grey = FlatPlanesFrame(126, 128, 128);
  const uint64_t gpu_before = g_gpu_yuv.frames_gpu.load();
  ASSERT_TRUE(GpuYuvUploadCurrent(*grey, tex, true));
  EXPECT_EQ(g_gpu_yuv.frames_gpu.load(), gpu_before + 1);
  std::vector<uint8_t> px = TexturePixel(tex);
  EXPECT_NEAR(px[0], 128, 1);
  EXPECT_NEAR(px[1], 128, 1);
  EXPECT_NEAR(px[2], 128, 1);
  EXPECT_GT(g_gpu_yuv.vram_bytes.load(), 0u);

  // Failed conversions show the processor's picture; two and a success
  // start the count again.
  SharedFrame white = FlatPlanesFrame(235, 128, 128);
  g_fail_next_conversions = 2;
  ASSERT_TRUE(GpuYuvUploadCurrent(*white, tex, false));
  ASSERT_TRUE(GpuYuvUploadCurrent(*white, tex, false));
  EXPECT_EQ(g_gpu_yuv.failures_in_row, 2);
  px = TexturePixel(tex);
  EXPECT_NEAR(px[0], 255, 1);
  ASSERT_TRUE(GpuYuvUploadCurrent(*grey, tex, true));
  EXPECT_EQ(g_gpu_yuv.failures_in_row, 0);
  EXPECT_EQ(g_gpu_yuv.state.load(), 2);

  // A ring upload failure does not count.
  g_fail_next_conversions = 1;
  EXPECT_FALSE(GpuYuvUploadRing(*grey, tex));
  EXPECT_EQ(g_gpu_yuv.failures_in_row, 0);

  const uint64_t fallbacks = g_gpu_yuv.fallbacks.load();
  g_fail_next_conversions = 3;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(GpuYuvUploadCurrent(*white, tex, false));
  EXPECT_EQ(g_gpu_yuv.fallbacks.load(), fallbacks + 3);
  EXPECT_EQ(g_gpu_yuv.state.load(), 4);
  EXPECT_FALSE(g_gpu_yuv.live.load());
  EXPECT_EQ(GpuYuvPrefsLine(),
            "Off until the next start: three GPU conversion failures in a row (the conversion failed (a test asked "
            "for it)): the CPU converts from now on");
  GpuYuvRenderTick();  // the converter goes
  EXPECT_FALSE(g_gpu_yuv.converter);
  EXPECT_EQ(g_gpu_yuv.state.load(), 4);
  EXPECT_EQ(g_gpu_yuv.vram_bytes.load(), 0u);

  // A payload neither route can read marks the texture failed, once.
  SharedFrame broken = FlatPlanesFrame(16, 128, 128);
  broken->byte_count -= 1;
  ASSERT_TRUE(GpuYuvUploadCurrent(*broken, tex, false));
  EXPECT_TRUE(GpuYuvUploadFailed(tex));
  EXPECT_FALSE(GpuYuvUploadFailed(tex));
  glDeleteTextures(1, &tex);

  // A plain frame is not the route's.
  SharedFrame plain = MakeFrame();
  EXPECT_FALSE(GpuYuvUploadCurrent(*plain, 1, false));
}
