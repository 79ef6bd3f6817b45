// The live texture of a brush stroke being drawn, on a real GL context:
// grown sample by sample, each upload covers exactly the live stroke's
// dirty rectangle (within the texture), and what the texture holds at the
// end reads back equal to the whole stroke's mask within one code.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "../render/gl_test_context.h"
#include "app/review/stroke_masks.h"

namespace {

std::uint8_t Byte(float c) { return c >= 1.0f ? 255 : c <= 0.0f ? 0 : static_cast<std::uint8_t>(c * 255.0f + 0.5f); }

}  // namespace

TEST(LiveStrokeTexture, GrowsByDirtyRectanglesToTheWholeStrokeMask) {
  ASSERT_TRUE(SharedGlContext()->ok()) << "no GL context under this display";
  std::int64_t frame = 5000;
  SetStrokeMaskFrameClock([&frame] { return frame; });
  ReleaseStrokeMasks();
  StrokeMaskGl& gl = StrokeMaskGlCalls();
  const auto real_sub = gl.sub_upload;
  struct Upload {
    std::int32_t x, y, w, h;
  };
  std::vector<Upload> uploads;
  gl.sub_upload = [&](unsigned t, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                      const std::uint8_t* rgba) {
    uploads.push_back({x, y, w, h});
    real_sub(t, x, y, w, h, rgba);
  };

  PaintPicture pic;
  pic.x = 20;
  pic.y = 30;
  pic.width = 640;
  pic.height = 360;
  const PaintClip clip{0, 0, 700, 420};
  AnnotationStroke s;
  s.type = 0;
  s.size = 8.0f;
  s.feather = 0.3f;
  s.color[0] = s.color[3] = 1.0f;
  // The same inputs through a live stroke of the test's own: its dirty
  // rectangle after each update is what the texture must take.
  PaintLiveStroke mirror;
  const float side = std::max(pic.width, pic.height);
  for (int i = 0; i < 60; ++i) {
    ++frame;
    const float t = i / 59.0f;
    StrokePoint p;
    p.x = 0.1f + 0.8f * t;
    p.y = 0.5f + 0.3f * std::sin(6.0f * t);
    s.points.push_back(p);
    g_paint_brush_capture.heldCount = std::min(i + 1, 2);
    g_paint_brush_capture.held[g_paint_brush_capture.heldCount - 1] = {p.x * 800.0f * pic.width / side,
                                                                       p.y * 800.0f * pic.height / side};
    g_paint_brush_capture.listSize = s.points.size();
    if (i == 0) {
      ASSERT_TRUE(PaintLiveStrokeStart(mirror, s, pic, clip));
    }
    ASSERT_TRUE(PaintLiveStrokeUpdate(mirror, s));
    const PaintDirty d = mirror.dirty;
    mirror.dirty = {};
    uploads.clear();
    const StrokeMaskTexture* m = StrokeMaskFor(s, pic, clip, nullptr);
    ASSERT_NE(m, nullptr) << i;
    ASSERT_TRUE(g_live_stroke.active) << "sample " << i << " drawn through the live texture";
    EXPECT_EQ(m->texture, g_live_tex.texture);
    const std::int32_t x0 = std::max(d.x0, g_live_tex.x), y0 = std::max(d.y0, g_live_tex.y);
    const std::int32_t x1 = std::min(d.x1, g_live_tex.x + g_live_tex.w);
    const std::int32_t y1 = std::min(d.y1, g_live_tex.y + g_live_tex.h);
    if (x0 >= x1 || y0 >= y1) {
      EXPECT_TRUE(uploads.empty()) << i;
      continue;
    }
    ASSERT_EQ(uploads.size(), 1u) << i;
    EXPECT_EQ(uploads[0].x, x0 - g_live_tex.x) << i;
    EXPECT_EQ(uploads[0].y, y0 - g_live_tex.y) << i;
    EXPECT_EQ(uploads[0].w, x1 - x0) << i;
    EXPECT_EQ(uploads[0].h, y1 - y0) << i;
    EXPECT_EQ(g_stroke_mask_counters.uploaded_px_last, std::int64_t(x1 - x0) * (y1 - y0));
    if (i > 5) {
      EXPECT_LT(std::int64_t(uploads[0].w) * uploads[0].h, std::int64_t(g_live_tex.w) * g_live_tex.h / 4)
          << "sample " << i << " uploads a small piece, not the texture";
    }
  }
  EXPECT_EQ(g_stroke_mask_counters.live_starts, 1);

  // Read the texture back and hold it against the whole stroke's mask.
  std::vector<std::uint8_t> got(static_cast<std::size_t>(g_live_tex.w) * g_live_tex.h * 4);
  glBindTexture(GL_TEXTURE_2D, g_live_tex.texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, got.data());
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const PaintMask whole = PaintStrokeMask(s, pic, clip);
  ASSERT_GT(whole.w, 0);
  int worst = 0, covered = 0;
  for (std::int32_t y = g_live_tex.y; y < g_live_tex.y + g_live_tex.h; ++y) {
    for (std::int32_t x = g_live_tex.x; x < g_live_tex.x + g_live_tex.w; ++x) {
      std::uint8_t want = 0;
      if (x >= whole.x && y >= whole.y && x < whole.x + whole.w && y < whole.y + whole.h)
        want = Byte(whole.coverage[static_cast<std::size_t>(y - whole.y) * whole.w + (x - whole.x)]);
      const std::uint8_t have =
          got[(static_cast<std::size_t>(y - g_live_tex.y) * g_live_tex.w + (x - g_live_tex.x)) * 4 + 3];
      worst = std::max(worst, std::abs(int(want) - int(have)));
      covered += have > 128 ? 1 : 0;
    }
  }
  EXPECT_LE(worst, 1) << "the live texture is the whole stroke's mask";
  EXPECT_GT(covered, 2000);

  // Releasing the pointer lets the live stroke go at the next frame; the
  // finished stroke is then one ordinary mask.
  g_paint_brush_capture = {};
  ++frame;
  const std::int64_t built = g_stroke_mask_counters.built_total;
  const StrokeMaskTexture* done = StrokeMaskFor(s, pic, clip, nullptr);
  ASSERT_NE(done, nullptr);
  EXPECT_FALSE(g_live_stroke.active);
  EXPECT_EQ(g_live_tex.texture, 0u);
  EXPECT_EQ(g_stroke_mask_counters.built_total, built + 1);
  gl.sub_upload = real_sub;
  ReleaseStrokeMasks();
  SetStrokeMaskFrameClock(nullptr);
}
