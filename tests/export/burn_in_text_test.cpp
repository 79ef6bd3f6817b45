// Burnt-in text: the font candidates and the one-read cache, UTF-8
// decoding, measuring, alignment, clipping to the canvas and blending.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "export/burn_in_text.h"

namespace fs = std::filesystem;

namespace {

const char kLiberation[] = "/usr/share/fonts/truetype/liberation/";

std::string TempRoot(const std::string& leaf) {
  const fs::path p = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "burn-in-text" / leaf;
  fs::remove_all(p);
  fs::create_directories(p);
  return p.string();
}

// The inked columns and rows (alpha above 0) of a canvas; false when none.
bool Ink(const std::vector<float>& px, int w, int h, int& x0, int& y0, int& x1, int& y1) {
  x0 = w;
  y0 = h;
  x1 = -1;
  y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (px[(static_cast<std::size_t>(y) * w + x) * 4 + 3] > 0.0f) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  return x1 >= 0;
}

}  // namespace

TEST(BurnInFonts, CandidatesAndCache) {
  const std::vector<std::string> mono = BurnInFontCandidates(3, true, true);
  ASSERT_EQ(mono.size(), 7u);
  EXPECT_EQ(mono[0], std::string(kLiberation) + "LiberationMono-BoldItalic.ttf");
  EXPECT_EQ(mono[1], std::string(kLiberation) + "LiberationMono-Regular.ttf");
  EXPECT_EQ(mono[3], "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  EXPECT_EQ(BurnInFontCandidates(2, false, true)[0], std::string(kLiberation) + "LiberationSerif-Italic.ttf");
  EXPECT_EQ(BurnInFontCandidates(7, true, false)[0], std::string(kLiberation) + "LiberationSans-Bold.ttf");

  // No font anywhere: null, and the second ask reads nothing again.
  BurnInFontCache empty(TempRoot("empty"));
  EXPECT_EQ(empty.Get(0, false, false), nullptr);
  const int read = empty.files_read();
  EXPECT_EQ(read, 6) << "the regular face is asked for twice but read once";
  EXPECT_EQ(empty.Get(0, false, false), nullptr);
  EXPECT_EQ(empty.files_read(), read);

  // Only the regular mono face: bold italic mono falls back to it; a file
  // that is no font is passed over.
  const std::string root = TempRoot("mono");
  fs::create_directories(root + kLiberation);
  fs::copy_file(std::string(kLiberation) + "LiberationMono-Regular.ttf",
                root + kLiberation + "LiberationMono-Regular.ttf");
  std::ofstream(root + kLiberation + "LiberationMono-BoldItalic.ttf") << "not a font at all";
  BurnInFontCache some(root);
  const auto font = some.Get(3, true, true);
  ASSERT_NE(font, nullptr);
  EXPECT_TRUE(font->loaded);
  EXPECT_GT(font->ascent, 0);
  EXPECT_LT(font->descent, 0);
  EXPECT_EQ(some.Get(3, true, true), font) << "one font per file";
  EXPECT_EQ(some.files_read(), 2);
  BurnInFont junk;
  EXPECT_FALSE(junk.Load(root + kLiberation + "LiberationMono-BoldItalic.ttf"));
  EXPECT_TRUE(junk.bytes.empty());
  EXPECT_FALSE(junk.Load(root + "/missing.ttf"));
}

TEST(BurnInText, Utf8Decoding) {
  const struct {
    std::string bytes;
    std::vector<std::uint32_t> want;
  } cases[] = {
      {"A", {0x41}},
      {"\xC3\x28", {0xFFFD, 0x28}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0", {0xFFFD}},
      {"\xF0\x9F\x98\x80!", {0x1F600, 0x21}},
      {"\x80\xFF", {0xFFFD, 0xFFFD}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(BurnInUtf8ToCodepoints(c.bytes), c.want) << c.bytes;
}

TEST(BurnInText, MeasureAlignClipAndBlend) {
  BurnInFontCache fonts;
  const auto font = fonts.Get(0, false, false);
  ASSERT_NE(font, nullptr) << "the Liberation or DejaVu fonts are installed by the setup script";
  EXPECT_EQ(BurnInMeasureText(*font, "", 30), 0.0f);
  const float w = BurnInMeasureText(*font, "HHHH", 30);
  EXPECT_GT(w, 60.0f);
  EXPECT_NEAR(BurnInMeasureText(*font, "HHHH", 60), 2 * w, 0.01f) << "width scales with the size";

  const int W = 400, H = 100;
  const float white[4] = {1, 1, 1, 1};
  const struct {
    int align;
    float left, right;  // where the ink should lie about
  } cases[] = {{0, 200, 200 + w}, {1, 200 - w / 2, 200 + w / 2}, {3, 200 - w / 2, 200 + w / 2}, {2, 200 - w, 200}};
  for (const auto& c : cases) {
    std::vector<float> px(static_cast<std::size_t>(W) * H * 4, 0.0f);
    BurnInCanvas canvas{W, H, px.data()};
    BurnInDrawText(canvas, *font, 200, 20, "HHHH", 30, white, c.align);
    int x0, y0, x1, y1;
    ASSERT_TRUE(Ink(px, W, H, x0, y0, x1, y1)) << c.align;
    EXPECT_NEAR(x0, c.left, 5) << c.align;
    EXPECT_NEAR(x1, c.right, 5) << c.align;
    EXPECT_GE(y0, 20) << "y is the top of the line";
    EXPECT_LT(y1, 50);
  }
  // Nothing for an empty text or a size below 1.
  std::vector<float> px(static_cast<std::size_t>(W) * H * 4, 0.0f);
  BurnInCanvas canvas{W, H, px.data()};
  BurnInDrawText(canvas, *font, 10, 10, "", 30, white, 0);
  BurnInDrawText(canvas, *font, 10, 10, "HH", 0.5f, white, 0);
  int x0, y0, x1, y1;
  EXPECT_FALSE(Ink(px, W, H, x0, y0, x1, y1));

  // Partly outside: the visible part only, nothing beyond the canvas (the
  // canvas is the middle rows of a larger buffer whose guard rows stay 0).
  std::vector<float> guarded(static_cast<std::size_t>(W) * (H + 40) * 4, 0.0f);
  BurnInCanvas inner{W, H, guarded.data() + static_cast<std::size_t>(W) * 20 * 4};
  BurnInDrawText(inner, *font, -30, -15, "HHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHHH", 40, white, 0);
  BurnInDrawText(inner, *font, 380, 80, "HHHH", 40, white, 0);
  for (std::size_t i = 0; i < static_cast<std::size_t>(W) * 20 * 4; ++i) {
    ASSERT_EQ(guarded[i], 0.0f) << "above the canvas, at " << i;
    ASSERT_EQ(guarded[guarded.size() - 1 - i], 0.0f) << "below the canvas";
  }
  std::vector<float> top(guarded.begin() + W * 20 * 4, guarded.begin() + W * 40 * 4);
  EXPECT_TRUE(Ink(top, W, 20, x0, y0, x1, y1)) << "the visible part is drawn";

  // Absurd sizes and places draw nothing and hold no huge glyph bitmap.
  std::vector<float> quiet(static_cast<std::size_t>(W) * H * 4, 0.0f);
  BurnInCanvas q{W, H, quiet.data()};
  BurnInDrawText(q, *font, 10, 10, "H", 1e7f, white, 0);
  BurnInDrawText(q, *font, 1e30f, 10, "H", 30, white, 0);
  BurnInDrawText(q, *font, 10, NAN, "H", 30, white, 0);
  EXPECT_FALSE(Ink(quiet, W, H, x0, y0, x1, y1));

  // Red at alpha 0.5 over opaque black, and over nothing.
  const float red[4] = {1, 0, 0, 0.5f};
  float black[4] = {0, 0, 0, 1};
  BurnInBlendPixel(black, red, 1.0f);
  EXPECT_FLOAT_EQ(black[0], 0.5f);
  EXPECT_FLOAT_EQ(black[1], 0.0f);
  EXPECT_FLOAT_EQ(black[3], 1.0f);
  float clear[4] = {0, 0, 0, 0};
  BurnInBlendPixel(clear, red, 1.0f);
  EXPECT_FLOAT_EQ(clear[0], 0.5f);
  EXPECT_FLOAT_EQ(clear[3], 0.5f);
}
