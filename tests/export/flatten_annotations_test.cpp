// Drawings burnt into pictures: blending, mirroring, the text outline's
// colour and offset, text size and lines, a missing font, and the 8-bit
// round trip of screenshots.
#include <gtest/gtest.h>

#include <filesystem>

#include "export/flatten_annotations.h"

namespace fs = std::filesystem;

namespace {

struct Picture {
  int w, h;
  std::vector<float> px;
  Picture(int width, int height, float r, float g, float b, float a) : w(width), h(height) {
    px.resize(static_cast<std::size_t>(w) * h * 4);
    for (std::size_t i = 0; i < px.size(); i += 4) {
      px[i] = r;
      px[i + 1] = g;
      px[i + 2] = b;
      px[i + 3] = a;
    }
  }
  BurnInCanvas Canvas() { return {w, h, px.data()}; }
  const float* At(int x, int y) const { return &px[(static_cast<std::size_t>(y) * w + x) * 4]; }
};

AnnotationStroke Make(int type, std::vector<std::pair<float, float>> pts, float r, float g, float b, float a,
                      float size = 5.0f) {
  AnnotationStroke s;
  s.type = type;
  s.size = size;
  s.color[0] = r;
  s.color[1] = g;
  s.color[2] = b;
  s.color[3] = a;
  for (auto [x, y] : pts) {
    StrokePoint p;
    p.x = x;
    p.y = y;
    s.points.push_back(p);
  }
  return s;
}

AnnotationStroke Text(const std::string& text, float u, float v, float r, float g, float b) {
  AnnotationStroke s = Make(1, {{u, v}}, r, g, b, 1.0f);
  s.text = text;
  return s;
}

// The box of pixels that differ from the picture's background colour.
bool Changed(const Picture& p, const float bg[4], int& x0, int& y0, int& x1, int& y1) {
  x0 = p.w;
  y0 = p.h;
  x1 = y1 = -1;
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const float* q = p.At(x, y);
      if (q[0] != bg[0] || q[1] != bg[1] || q[2] != bg[2]) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
    }
  return x1 >= 0;
}

BurnInFontCache& Fonts() {
  static BurnInFontCache fonts;
  return fonts;
}

}  // namespace

TEST(FlattenAnnotations, BlendsMasksAndMirrors) {
  // An empty list draws nothing and succeeds.
  Picture p(200, 100, 0.2f, 0.4f, 0.6f, 1.0f);
  const std::vector<float> before = p.px;
  BurnInCanvas c = p.Canvas();
  EXPECT_TRUE(FlattenAnnotations(c, {}, Fonts(), false, false));
  EXPECT_EQ(p.px, before);
  BurnInCanvas none{0, 10, p.px.data()};
  EXPECT_TRUE(FlattenAnnotations(none, {Text("x", 0.5f, 0.5f, 1, 1, 1)}, Fonts(), false, false));

  // Red at alpha 0.5 over opaque grey: the colour moves half way and the
  // pixel stays opaque. The rectangle's band runs through pixel centres.
  Picture g(200, 100, 0.5f, 0.5f, 0.5f, 1.0f);
  BurnInCanvas gc = g.Canvas();
  const AnnotationStroke band = Make(3, {{0.2525f, 0.205f}, {0.7525f, 0.805f}}, 1, 0, 0, 0.5f, 40);
  EXPECT_TRUE(FlattenAnnotations(gc, {band}, Fonts(), false, false));
  const float* on = g.At(100, 20);
  EXPECT_NEAR(on[0], 0.75f, 1e-4);
  EXPECT_NEAR(on[1], 0.25f, 1e-4);
  EXPECT_FLOAT_EQ(on[3], 1.0f);
  EXPECT_FLOAT_EQ(g.At(100, 50)[0], 0.5f) << "the rectangle's inside is untouched";

  // Over a transparent pixel the opacity becomes the stroke's.
  Picture t(200, 100, 0, 0, 0, 0);
  BurnInCanvas tc = t.Canvas();
  FlattenAnnotations(tc, {band}, Fonts(), false, false);
  EXPECT_NEAR(t.At(100, 20)[3], 0.5f, 1e-4);

  // Later strokes over earlier ones; flips mirror the drawing.
  const AnnotationStroke line = Make(0, {{0.1f, 0.3f}, {0.3f, 0.3f}}, 0, 1, 0, 1, 10);
  const AnnotationStroke over = Make(0, {{0.2f, 0.2f}, {0.2f, 0.4f}}, 0, 0, 1, 1, 10);
  Picture plain(200, 100, 0, 0, 0, 1), mirrored(200, 100, 0, 0, 0, 1);
  BurnInCanvas pc = plain.Canvas(), mc = mirrored.Canvas();
  FlattenAnnotations(pc, {line, over}, Fonts(), false, false);
  FlattenAnnotations(mc, {line, over}, Fonts(), true, true);
  EXPECT_FLOAT_EQ(plain.At(40, 30)[2], 1.0f) << "blue over green at the crossing";
  EXPECT_FLOAT_EQ(plain.At(40, 30)[1], 0.0f);
  EXPECT_FLOAT_EQ(plain.At(25, 30)[1], 1.0f);
  EXPECT_FLOAT_EQ(mirrored.At(200 - 1 - 25, 100 - 1 - 30)[1], 1.0f);
  EXPECT_FLOAT_EQ(mirrored.At(25, 30)[1], 0.0f);
  // A stroke without points is skipped.
  EXPECT_TRUE(FlattenAnnotations(pc, {Make(0, {}, 1, 1, 1, 1)}, Fonts(), false, false));
}

TEST(FlattenAnnotations, TextSizeOutlineAndLines) {
  ASSERT_NE(Fonts().Get(1, false, false), nullptr) << "the Liberation or DejaVu fonts are installed";
  const float bg[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  // Yellow gets a black outline, dark blue a white one.
  const struct {
    float r, g, b;
    bool black_outline;
  } colours[] = {{1, 1, 0, true}, {0, 0, 0.4f, false}, {1, 1, 1, true}, {0.2f, 0.2f, 0.2f, false}};
  for (const auto& col : colours) {
    Picture p(400, 200, bg[0], bg[1], bg[2], 1);
    BurnInCanvas c = p.Canvas();
    ASSERT_TRUE(FlattenAnnotations(c, {Text("Hello", 0.1f, 0.2f, col.r, col.g, col.b)}, Fonts(), false, false));
    bool darker = false, lighter = false;
    for (std::size_t i = 0; i < p.px.size(); i += 4) {
      if (p.px[i] < 0.2f && p.px[i + 1] < 0.2f && p.px[i + 2] < 0.2f) darker = true;
      if (p.px[i] > 0.8f && p.px[i + 1] > 0.8f && p.px[i + 2] > 0.8f) lighter = true;
    }
    if (col.black_outline) {
      EXPECT_TRUE(darker) << col.r << "," << col.g << "," << col.b;
    } else {
      EXPECT_TRUE(lighter) << col.r << "," << col.g << "," << col.b;
    }
  }

  // Size 5 on 1920 x 1080: 36 px text with a 2 px outline offset. The
  // burnt-in ink is the text's own ink at 36 px grown by 2 px each way.
  const auto font = Fonts().Get(1, false, false);
  Picture big(1920, 1080, bg[0], bg[1], bg[2], 1);
  BurnInCanvas bc = big.Canvas();
  ASSERT_TRUE(FlattenAnnotations(bc, {Text("Ab", 0.25f, 0.5f, 1, 1, 0)}, Fonts(), false, false));
  Picture alone(1920, 1080, bg[0], bg[1], bg[2], 1);
  BurnInCanvas ac = alone.Canvas();
  const float yellow[4] = {1, 1, 0, 1};
  BurnInDrawText(ac, *font, 480, 540, "Ab", 36, yellow, 0);
  int ax0, ay0, ax1, ay1, bx0, by0, bx1, by1;
  ASSERT_TRUE(Changed(alone, bg, ax0, ay0, ax1, ay1));
  ASSERT_TRUE(Changed(big, bg, bx0, by0, bx1, by1));
  EXPECT_EQ(bx0, ax0 - 2);
  EXPECT_EQ(by0, ay0 - 2);
  EXPECT_EQ(bx1, ax1 + 2);
  EXPECT_EQ(by1, ay1 + 2);

  // Two lines: the second is drawn 36 px lower.
  Picture two(1920, 1080, bg[0], bg[1], bg[2], 1);
  BurnInCanvas tc = two.Canvas();
  ASSERT_TRUE(FlattenAnnotations(tc, {Text("Ab\nAb", 0.25f, 0.5f, 1, 1, 0)}, Fonts(), false, false));
  int tx0, ty0, tx1, ty1;
  ASSERT_TRUE(Changed(two, bg, tx0, ty0, tx1, ty1));
  EXPECT_EQ(ty0, by0);
  EXPECT_EQ(ty1, by1 + 36);
  EXPECT_EQ(tx1, bx1);
  // Flipped, the anchor mirrors.
  Picture flipped(1920, 1080, bg[0], bg[1], bg[2], 1);
  BurnInCanvas fc = flipped.Canvas();
  ASSERT_TRUE(FlattenAnnotations(fc, {Text("Ab", 0.25f, 0.5f, 1, 1, 0)}, Fonts(), true, false));
  int fx0, fy0, fx1, fy1;
  ASSERT_TRUE(Changed(flipped, bg, fx0, fy0, fx1, fy1));
  EXPECT_EQ(fx0, bx0 + 960);
}

TEST(FlattenAnnotations, MissingFontSkipsOnlyTheText) {
  const fs::path empty = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "flatten-no-fonts";
  fs::create_directories(empty);
  BurnInFontCache none(empty.string());
  Picture p(200, 100, 0, 0, 0, 1);
  BurnInCanvas c = p.Canvas();
  const AnnotationStroke line = Make(0, {{0.1f, 0.5f}, {0.9f, 0.5f}}, 1, 0, 0, 1, 10);
  EXPECT_FALSE(FlattenAnnotations(c, {Text("lost", 0.1f, 0.1f, 1, 1, 1), line}, none, false, false));
  EXPECT_FLOAT_EQ(p.At(100, 50)[0], 1.0f) << "the other strokes are still drawn";
  EXPECT_FLOAT_EQ(p.At(20, 15)[0], 0.0f) << "the text leaves no trace";
}

TEST(FlattenRgba8Annotations, RoundTripAndCount) {
  std::vector<std::uint8_t> rgba(64 * 32 * 4);
  for (std::size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<std::uint8_t>(i * 7);
  const std::vector<std::uint8_t> before = rgba;
  const AnnotationStroke dot = Make(0, {{0.75f, 0.5f}}, 1, 1, 1, 1, 100);  // 4 px radius
  const ScreenshotBurnIn r = FlattenRgba8Annotations(rgba, 64, 32, {dot, dot}, Fonts(), false, false);
  EXPECT_EQ(r.strokes, 2);
  EXPECT_FALSE(r.missing_font);
  EXPECT_EQ(rgba[(16 * 64 + 48) * 4], 255);
  for (int x = 0; x < 32; ++x)
    for (int k = 0; k < 4; ++k)
      ASSERT_EQ(rgba[(16 * 64 + x) * 4 + k], before[(16 * 64 + x) * 4 + k]) << "untouched bytes come back the same";
  // Nothing to do: no strokes, no size, a short buffer.
  std::vector<std::uint8_t> copy = before;
  EXPECT_EQ(FlattenRgba8Annotations(copy, 64, 32, {}, Fonts(), false, false).strokes, 0);
  EXPECT_EQ(FlattenRgba8Annotations(copy, 0, 32, {dot}, Fonts(), false, false).strokes, 0);
  std::vector<std::uint8_t> short_buf(100);
  EXPECT_EQ(FlattenRgba8Annotations(short_buf, 64, 32, {dot}, Fonts(), false, false).strokes, 0);
  EXPECT_EQ(copy, before);
}

// Burnt into bytes, strokes give what the whole picture drawn in floats
// gives (each value back to bytes as lroundf), whether only the strokes'
// rectangle goes through floats or, with text or strokes over much of the
// picture, all of it; a kept canvas of another size changes nothing.
TEST(FlattenRgba8Annotations, EqualsTheWholePictureInFloats) {
  const int w = 96, h = 64;
  std::vector<std::uint8_t> start(static_cast<std::size_t>(w) * h * 4);
  for (std::size_t i = 0; i < start.size(); ++i) start[i] = static_cast<std::uint8_t>(i * 37 + i / 256);
  AnnotationStroke empty = Make(0, {{0.5f, 0.5f}}, 1, 0, 0, 1);
  empty.points.clear();
  const struct {
    const char* name;
    std::vector<AnnotationStroke> strokes;
    bool flip;
  } cases[] = {
      {"two overlapping lines, half opaque", {Make(0, {{0.1f, 0.2f}, {0.6f, 0.3f}}, 1, 0, 0, 0.5f, 20),
                                              Make(0, {{0.3f, 0.1f}, {0.35f, 0.5f}}, 0, 1, 0, 0.7f, 30)}, false},
      {"mirrored, past the edge, a stroke without points",
       {Make(0, {{-0.1f, 0.9f}, {0.2f, 1.2f}}, 0, 0, 1, 1, 40), empty}, true},
      {"with text", {Make(0, {{0.2f, 0.2f}}, 1, 1, 0, 1, 60), Text("Ab", 0.5f, 0.5f, 1, 0, 1)}, false},
      {"over much of the picture", {Make(0, {{0.0f, 0.5f}, {1.0f, 0.5f}}, 1, 1, 1, 0.3f, 400)}, false},
  };
  for (const auto& c : cases) {
    std::vector<float> whole(start.size());
    for (std::size_t i = 0; i < start.size(); ++i) whole[i] = start[i] / 255.0f;
    BurnInCanvas canvas{w, h, whole.data()};
    FlattenAnnotations(canvas, c.strokes, Fonts(), c.flip, c.flip);
    std::vector<std::uint8_t> want(start.size());
    for (std::size_t i = 0; i < start.size(); ++i) {
      const float v = whole[i];
      want[i] = v < 0.0f ? 0 : v > 1.0f ? 255 : static_cast<std::uint8_t>(std::lroundf(v * 255.0f));
    }
    ASSERT_NE(want, start) << c.name << ": the strokes show";
    std::vector<std::uint8_t> got = start;
    std::vector<float> kept(7, 0.25f);
    const ScreenshotBurnIn r = FlattenRgba8Annotations(got, w, h, c.strokes, Fonts(), c.flip, c.flip, &kept);
    EXPECT_EQ(r.strokes, static_cast<int>(c.strokes.size())) << c.name;
    EXPECT_TRUE(got == want) << c.name;
  }
}
