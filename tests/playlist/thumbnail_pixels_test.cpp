/*
 * Exercises the path of a thumbnail's pixels: sampling a source picture down to 160 columns of
 * RGBA floats, keeping those floats per row under a byte cap, and turning them into 8-bit pixels
 * through colour space, grade, flips and pixel aspect. Synthetic pictures make each result
 * computable by hand. Size mismatches add to a process-wide refusal counter, so tests compare it
 * with an earlier value or reset it first. The last test recomputes the pixel summary's hash
 * independently.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include "app/core/half_float.h"
#include "app/core/log.h"
#include "playlist/playlist_manager.h"
#include "playlist/thumbnail_pixels.h"

namespace {

// Guards g_lines, which the log sink fills and CountLinesWith reads.
std::mutex g_lines_mut;
std::vector<std::string> g_lines;

// The sink is installed as a plain function pointer and can't carry state, so the lines go into a
// global.
void CaptureLine(std::string&& copy, bool, const char*) {
  std::lock_guard<std::mutex> lk(g_lines_mut);
  g_lines.push_back(std::move(copy));
}

int CountLinesWith(const std::string& needle) {
  std::lock_guard<std::mutex> lk(g_lines_mut);
  int n = 0;
  for (const auto& l : g_lines)
    if (l.find(needle) != std::string::npos) ++n;
  return n;
}

// A float picture whose red is the source column and green the source row,
// so every sampled pixel says where it came from.
std::vector<float> CoordinatePicture(int w, int h) {
  // Widening w before multiplying keeps the element count out of int arithmetic.
  std::vector<float> px(size_t(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      float* p = &px[(size_t(y) * w + x) * 4];
      p[0] = float(x);
      p[1] = float(y);
      p[2] = 0.0f;
      p[3] = 1.0f;
    }
  return px;
}

// Without the resolved flag, or a colour space set by the user, ProcessThumbnailPixels returns
// false before doing any work, so the colour tests start from this row.
PlaylistItem ResolvedRow() {
  PlaylistItem row;
  row.path = "/media/plate.png";
  row.thumbnail_space_resolved = true;
  return row;
}

std::vector<float> Solid(int w, int h, float r, float g, float b, float a) {
  std::vector<float> px(size_t(w) * h * 4);
  for (size_t i = 0; i < size_t(w) * h; ++i) {
    px[i * 4] = r;
    px[i * 4 + 1] = g;
    px[i * 4 + 2] = b;
    px[i * 4 + 3] = a;
  }
  return px;
}

}  // namespace

TEST(ThumbnailSizeRule, HeightTruncatesAndNeverFallsBelowOne) {
  // The height is 160 * h / w, cut down to a whole number: 858 * 160 / 2048 is 67.03 and gives 67,
  // while 160 / 4000 would be 0 and is raised to 1. There is no upper limit, so 1x4000 gives
  // 640000. A zero in either dimension gives 0.
  struct Case {
    int w, h, expect;
  } cases[] = {{1920, 1080, 90}, {4000, 1, 1}, {1000, 1001, 160}, {160, 90, 90},
               {2048, 858, 67},  {1, 4000, 640000}, {0, 100, 0},  {100, 0, 0}};
  for (const Case& c : cases) EXPECT_EQ(ThumbnailHeightFor(c.w, c.h), c.expect) << c.w << "x" << c.h;
}

TEST(ThumbnailSizeRule, IntegerFormTakesExactNearestColumnsAndRows) {
  // 1920 divides evenly by 160, 333 and 161 don't, and 7 is narrower than the thumbnail, so its
  // columns are repeated.
  for (int w : {1920, 333, 161, 7, 1000}) {
    const int h = 101;
    const std::vector<float> src = CoordinatePicture(w, h);
    int32_t H = 0;
    const std::vector<float> out =
        SampleThumbnailInteger(src.data(), src.size() * 4, w, h, GlType::kFloat, 4, H);
    ASSERT_EQ(H, ThumbnailHeightFor(w, h));
    ASSERT_EQ(out.size(), size_t(160) * H * 4);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < 160; ++x) {
        const float* p = &out[(size_t(y) * 160 + x) * 4];
        // For w = 333 and x = 100 this is 33300 / 160 = 208.125, so column 208. Multiplying before
        // dividing keeps the result exact, and the 64-bit operand keeps the product from
        // overflowing.
        ASSERT_EQ(int(p[0]), int(int64_t(x) * w / 160)) << "w " << w << " x " << x;
        ASSERT_EQ(int(p[1]), int(int64_t(y) * h / H)) << "w " << w << " y " << y;
      }
  }
}

TEST(ThumbnailSizeRule, FloatFormUsesSinglePrecisionFactorsAndClamps) {
  for (int w : {333, 999, 1001, 3}) {
    const int h = 77;
    const std::vector<float> src = CoordinatePicture(w, h);
    int32_t H = 0;
    const std::vector<float> out = SampleThumbnailFloat(src.data(), src.size() * 4, w, h, GlType::kFloat, 4, H);
    ASSERT_EQ(H, ThumbnailHeightFor(w, h));
    // The factors have to be float and not double: rounding in the product can move a sample to a
    // neighbouring column, and the test expects the same choice as the sampler. For w = 333 the
    // factor is 2.08125, so x = 159 reads column 330.
    const float fx = float(w) / 160.0f, fy = float(h) / float(H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < 160; ++x) {
        const float* p = &out[(size_t(y) * 160 + x) * 4];
        // The clamp keeps a product that rounds up to the full width or height inside the picture.
        const int sx = std::min(int(float(x) * fx), w - 1), sy = std::min(int(float(y) * fy), h - 1);
        ASSERT_EQ(int(p[0]), sx);
        ASSERT_EQ(int(p[1]), sy);
      }
  }
}

TEST(ThumbnailSizeRule, SampleTypesBecomeFloats) {
  // 8-bit, 3 components: alpha 1.0, values divided by 255.
  std::vector<uint8_t> rgb(size_t(320) * 2 * 3);
  for (size_t i = 0; i < rgb.size(); i += 3) {
    rgb[i] = 51;
    rgb[i + 1] = 255;
    rgb[i + 2] = 0;
  }
  int32_t H = 0;
  // 320x2 gives a height of 160 * 2 / 320 = 1. The byte 51 becomes 51 / 255 = 0.2.
  std::vector<float> out = SampleThumbnailInteger(rgb.data(), rgb.size(), 320, 2, GlType::kUnsignedByte, 3, H);
  ASSERT_EQ(H, 1);
  EXPECT_FLOAT_EQ(out[0], 0.2f);
  EXPECT_FLOAT_EQ(out[1], 1.0f);
  EXPECT_FLOAT_EQ(out[2], 0.0f);
  EXPECT_FLOAT_EQ(out[3], 1.0f);

  // 8-bit, 4 components keep their alpha.
  std::vector<uint8_t> rgba(size_t(160) * 1 * 4, 0);
  rgba[3] = 102;
  out = SampleThumbnailInteger(rgba.data(), rgba.size(), 160, 1, GlType::kUnsignedByte, 4, H);
  ASSERT_FALSE(out.empty());
  EXPECT_FLOAT_EQ(out[3], 0.4f);

  // Half floats widen exactly, infinities and NaN kept.
  std::vector<uint16_t> half(size_t(160) * 4);
  half[0] = FloatToHalf(std::numeric_limits<float>::infinity());
  half[1] = 0x7E00;  // NaN
  half[2] = 0x0001;  // smallest subnormal
  half[3] = FloatToHalf(0.5f);
  out = SampleThumbnailInteger(half.data(), half.size() * 2, 160, 1, GlType::kHalfFloat, 4, H);
  ASSERT_FALSE(out.empty());
  EXPECT_TRUE(std::isinf(out[0]));
  EXPECT_TRUE(std::isnan(out[1]));
  // The smallest half-float subnormal is 2 to the power -24, which a float holds exactly, so
  // equality is a fair test.
  EXPECT_FLOAT_EQ(out[2], std::ldexp(1.0f, -24));
  EXPECT_FLOAT_EQ(out[3], 0.5f);
}

TEST(ThumbnailSizeRule, ShortBuffersAndBadSizesGiveNothing) {
  // 100x10 with four byte components needs 4000 bytes and this buffer has 3999. Three components
  // need 3000, and as floats 12000.
  std::vector<uint8_t> px(size_t(100) * 10 * 4 - 1);
  // Starts at a non-zero value so that the check below proves a refused call resets the height.
  int32_t H = 7;
  EXPECT_TRUE(SampleThumbnailInteger(px.data(), px.size(), 100, 10, GlType::kUnsignedByte, 4, H).empty());
  EXPECT_EQ(H, 0);
  // The same bytes are enough for three 8-bit components.
  EXPECT_FALSE(SampleThumbnailInteger(px.data(), px.size(), 100, 10, GlType::kUnsignedByte, 3, H).empty());
  // ...but not for floats.
  EXPECT_TRUE(SampleThumbnailFloat(px.data(), px.size(), 100, 10, GlType::kFloat, 3, H).empty());
  EXPECT_TRUE(SampleThumbnailInteger(px.data(), px.size(), 0, 10, GlType::kUnsignedByte, 3, H).empty());
  EXPECT_TRUE(SampleThumbnailInteger(nullptr, 0, 10, 10, GlType::kUnsignedByte, 3, H).empty());
}

TEST(ThumbnailGrades, OnlyTheChannelMaskDoesNotCount) {
  GradingParams a, b;
  b.mask = 3;
  EXPECT_FALSE(ThumbnailGradeDiffers(a, b));
  b.exposure = 0.25f;
  EXPECT_TRUE(ThumbnailGradeDiffers(a, b));
  // A fresh object, since b already differs by its exposure and would hide whether the input space
  // counts.
  GradingParams c;
  c.input_space = a.input_space + 1;
  EXPECT_TRUE(ThumbnailGradeDiffers(a, c));
}

TEST(ThumbnailGrades, SnapshotCarriesOnlyWhatTheColourStepReads) {
  PlaylistItem row;
  row.path = "/m/a.mov";
  row.display_name = "A";
  row.is_video = true;
  row.duration_frames = 48;
  row.grading.exposure = 1.5f;
  row.color_space_user_set = true;
  row.cdl.present = true;
  row.cdl.cdl.slope[0] = 1.2f;
  row.par_idx = 4;
  row.flip_v = true;
  row.rotation = 90;
  row.notes = "keep out";
  row.thumbnail_texture = 12;
  row.x_tracking.shot_name = "sh010";
  // Of the extra data the ocio_context entry has to survive and its neighbour has to be dropped.
  row.x_tracking.extra = nlohmann::json{{"ocio_context", {{"SHOT", "sh010"}}}, {"other", 1}};
  const PlaylistItem s = ThumbnailGradingSnapshot(row);
  EXPECT_EQ(s.path, row.path);
  EXPECT_TRUE(s.is_video);
  EXPECT_EQ(s.duration_frames, 48);
  EXPECT_FLOAT_EQ(s.grading.exposure, 1.5f);
  EXPECT_TRUE(s.color_space_user_set);
  EXPECT_TRUE(s.cdl.present);
  EXPECT_FLOAT_EQ(s.cdl.cdl.slope[0], 1.2f);
  EXPECT_EQ(s.par_idx, 4);
  EXPECT_TRUE(s.flip_v);
  EXPECT_EQ(s.rotation, 90);
  EXPECT_EQ(s.x_tracking.shot_name, "sh010");
  EXPECT_EQ(s.x_tracking.extra, (nlohmann::json{{"ocio_context", {{"SHOT", "sh010"}}}}));
  // Notes and texture name were set on the row above, so empty values here show they were left out
  // and not merely unset.
  EXPECT_TRUE(s.notes.empty());
  EXPECT_EQ(s.thumbnail_texture, 0u);
}

TEST(ThumbnailColourStep, HeldBackWhenTheColourSpaceIsNotResolved) {
  PlaylistItem row = ResolvedRow();
  row.thumbnail_space_resolved = false;
  const int64_t before = g_raw_thumbnail_refusals.load();
  int32_t w = 4, h = 2;
  // Pre-filled so that an untouched output can be told from a cleared one: a held-back picture
  // must leave these three bytes alone.
  std::vector<uint8_t> out{1, 2, 3};
  EXPECT_FALSE(ProcessThumbnailPixels(Solid(4, 2, 0.5f, 0.5f, 0.5f, 1.0f), w, h, row, out));
  EXPECT_EQ(out.size(), 3u);
  // Holding a picture back is no size refusal, so the counter stays where it was.
  EXPECT_EQ(g_raw_thumbnail_refusals.load(), before);
  row.color_space_user_set = true;  // a user's choice counts as resolved
  EXPECT_TRUE(ProcessThumbnailPixels(Solid(4, 2, 0.5f, 0.5f, 0.5f, 1.0f), w, h, row, out));
  EXPECT_EQ(out.size(), 4u * 2 * 4);
}

TEST(ThumbnailColourStep, SizeMismatchIsRefusedAndCounted) {
  const int64_t before = g_raw_thumbnail_refusals.load();
  // A 5x5 RGBA picture needs 100 floats, and the call passes 99.
  int32_t w = 5, h = 5;
  std::vector<uint8_t> out;
  EXPECT_FALSE(ProcessThumbnailPixels(std::vector<float>(99, 0.5f), w, h, ResolvedRow(), out));
  // With a width of 0 the expected count is 0 and matches the empty vector, so the dimension
  // itself has to be rejected.
  w = 0;
  EXPECT_FALSE(ProcessThumbnailPixels(std::vector<float>(), w, h, ResolvedRow(), out));
  EXPECT_EQ(g_raw_thumbnail_refusals.load(), before + 2);
  EXPECT_TRUE(out.empty());
}

TEST(ThumbnailColourStep, FlipsAndPixelAspectApply) {
  PlaylistItem row = ResolvedRow();
  // Left column white, right column black.
  std::vector<float> px = Solid(2, 2, 0.0f, 0.0f, 0.0f, 1.0f);
  // Sets red, green and blue of column 0 in both rows; alpha is already 1 from Solid.
  for (int y = 0; y < 2; ++y)
    for (int c = 0; c < 3; ++c) px[(size_t(y) * 2) * 4 + c] = 1.0f;

  int32_t w = 2, h = 2;
  std::vector<uint8_t> out;
  ASSERT_TRUE(ProcessThumbnailPixels(px, w, h, row, out));
  ASSERT_EQ(w, 2);
  ASSERT_EQ(out.size(), 16u);
  EXPECT_GT(out[0], 250);
  EXPECT_LT(out[4], 5);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(out[size_t(i) * 4 + 3], 255);

  row.flip_h = true;
  // Width and height are passed by reference and can come back changed, so w is set again before
  // each call.
  w = 2;
  ASSERT_TRUE(ProcessThumbnailPixels(px, w, h, row, out));
  // Byte offsets 8 and 12 are the two pixels of the second output row: the left one is now black
  // and the right one white.
  EXPECT_LT(out[8], 5);
  EXPECT_GT(out[12], 250);

  row.flip_h = false;
  row.par_idx = 4;  // 2:1 pixels double the width
  w = 2;
  ASSERT_TRUE(ProcessThumbnailPixels(px, w, h, row, out));
  EXPECT_EQ(w, 4);
  EXPECT_EQ(h, 2);
  ASSERT_EQ(out.size(), 4u * 2 * 4);
  // Doubling maps output columns 0 and 1 to source column 0, and columns 2 and 3 to source column
  // 1.
  EXPECT_GT(out[(4 + 1) * 4], 250);  // bottom row, second column: still the white column
  EXPECT_LT(out[(4 + 2) * 4], 5);
}

TEST(ThumbnailColourStep, GradeAppliesOnlyWhenAsked) {
  const PlaylistItem row = ResolvedRow();
  ThumbnailSource graded;
  graded.color_space_resolved = true;
  graded.apply_grade = true;
  graded.grade.exposure = 1.0f;
  // Keeps the exposure of 1 but switches the grade off, so the result must equal that of a source
  // without any grade values.
  ThumbnailSource plain = graded;
  plain.apply_grade = false;

  int32_t w = 2, h = 1;
  std::vector<uint8_t> a, b, n;
  ASSERT_TRUE(ProcessThumbnailPixels(Solid(2, 1, 0.2f, 0.2f, 0.2f, 1.0f), w, h, graded, row, a));
  ASSERT_TRUE(ProcessThumbnailPixels(Solid(2, 1, 0.2f, 0.2f, 0.2f, 1.0f), w, h, plain, row, b));
  ThumbnailSource neutral;
  neutral.color_space_resolved = true;
  neutral.apply_grade = true;
  ASSERT_TRUE(ProcessThumbnailPixels(Solid(2, 1, 0.2f, 0.2f, 0.2f, 1.0f), w, h, neutral, row, n));
  // The margin of 10 code values rules out a difference that comes from rounding alone.
  EXPECT_GT(a[0], b[0] + 10);
  EXPECT_EQ(b, n);
}

TEST(ThumbnailColourStep, UngradedPictureKeepsItsInputSpace) {
  const PlaylistItem row = ResolvedRow();
  // The same pixels read in two input spaces come out differently; leaving
  // the grade out must not throw the chosen space away.
  ThumbnailSource one, other;
  one.color_space_resolved = other.color_space_resolved = true;
  one.apply_grade = other.apply_grade = false;
  // Both carry the same strong exposure, which must not show because the grade is off; what is
  // left to differ is the input space.
  one.grade.exposure = other.grade.exposure = 3.0f;
  one.grade.input_space = 0;
  other.grade.input_space = 1;
  int32_t w = 1, h = 1;
  std::vector<uint8_t> a, b;
  ASSERT_TRUE(ProcessThumbnailPixels(Solid(1, 1, 0.18f, 0.18f, 0.18f, 1.0f), w, h, one, row, a));
  ASSERT_TRUE(ProcessThumbnailPixels(Solid(1, 1, 0.18f, 0.18f, 0.18f, 1.0f), w, h, other, row, b));
  EXPECT_NE(a[0], b[0]);
  // The same input space with the grade on and a neutral exposure must match byte for byte, so
  // switching the grade off drops the exposure and nothing else that shows here.
  ThumbnailSource one_graded = one;
  one_graded.apply_grade = true;
  one_graded.grade.exposure = 0.0f;
  std::vector<uint8_t> c;
  ASSERT_TRUE(ProcessThumbnailPixels(Solid(1, 1, 0.18f, 0.18f, 0.18f, 1.0f), w, h, one_graded, row, c));
  EXPECT_EQ(a, c);
}

TEST(RawThumbnailStore, StoresReplacesAndHonoursTheCap) {
  PlaylistManager store;
  PlaylistItem r0, r1;
  r0.path = "/m/a.exr";
  r1.path = "/m/b.exr";
  store.push_back(r0);
  store.push_back(r1);

  std::vector<float> px(size_t(160) * 90 * 4, 0.25f);
  StoreRawThumbnail(store, 0, 0, 7, px, 160, 90);
  // The store takes over the buffer: an emptied vector means the picture was accepted, while a
  // refused one stays with the caller.
  EXPECT_TRUE(px.empty());
  const uint64_t one = uint64_t(160) * 90 * 4 * sizeof(float);
  EXPECT_EQ(store[0].raw_thumbnail_bytes, one);
  EXPECT_EQ(store[0].raw_thumbnail_sizes[0][7], std::make_pair(160, 90));
  EXPECT_EQ(CurrentRawThumbnailBytes(store), one);

  // Fill the other row's counter up to the cap: a new picture is refused
  // silently, a replacement of an existing one still goes in.
  store[1].raw_thumbnail_bytes = kRawThumbnailByteCap - one;
  std::vector<float> more(size_t(160) * 45 * 4, 0.5f);
  StoreRawThumbnail(store, 0, 0, 8, more, 160, 45);
  EXPECT_FALSE(more.empty());
  EXPECT_EQ(store[0].raw_thumbnails[0].count(8), 0u);
  // The refused buffer is still intact and is offered again under the existing key 7. It has half
  // the rows of the old picture, so the row's counter falls to half.
  StoreRawThumbnail(store, 0, 0, 7, more, 160, 45);
  EXPECT_TRUE(more.empty());
  EXPECT_EQ(store[0].raw_thumbnails[0][7].size(), size_t(160) * 45 * 4);
  EXPECT_EQ(store[0].raw_thumbnail_bytes, one / 2);
  EXPECT_EQ(store[0].raw_thumbnail_sizes[0][7], std::make_pair(160, 45));

  // Nothing happens for empty pictures, bad sizes or rows that do not exist.
  std::vector<float> none;
  StoreRawThumbnail(store, 0, 1, 0, none, 160, 90);
  // 16 floats are right for a 2x2 picture, so the missing row 5 is the one reason left to ignore
  // the call.
  std::vector<float> stray(16, 0.0f);
  StoreRawThumbnail(store, 5, 0, 0, stray, 2, 2);
  EXPECT_EQ(store[0].raw_thumbnails.count(1), 0u);
}

TEST(RawThumbnailStore, SizeRefusalsAreCountedAndLoggedOnce) {
  logdetail::SetConsoleSink(&CaptureLine);
  // As at the start of a run: the first refusal is the one logged.
  g_raw_thumbnail_refusals.store(0);
  const int64_t before = 0;
  PlaylistManager store;
  store.push_back(PlaylistItem());
  // One float short of the 100 that 5x5 needs; the row exists, so the refusal is about the size.
  std::vector<float> px(99, 0.0f);
  StoreRawThumbnail(store, 0, 0, 0, px, 5, 5);
  EXPECT_EQ(px.size(), 99u);
  EXPECT_TRUE(store[0].raw_thumbnails.empty());
  // The second refusal raises the counter again but must not print a line of its own.
  NoteRawThumbnailRefused("re-grade", 99, 5, 5);
  EXPECT_EQ(g_raw_thumbnail_refusals.load(), before + 2);
  // The sink is taken out before the counting, so nothing logged later ends up in g_lines.
  logdetail::SetConsoleSink(nullptr);
  EXPECT_EQ(CountLinesWith("[Thumbs] kept pixels refused (store): 99 floats for a 5x5 picture -- not graded, "
                           "not kept; logged once, counted in dump-thumbnails raw_size_refusals"),
            1);
  EXPECT_EQ(CountLinesWith("kept pixels refused (re-grade)"), 0);
}

TEST(ThumbnailPixelSummaryTest, SeedChecksumAndMeans) {
  ThumbnailPixelSummary empty;
  // With nothing added, the checksum is the starting hash itself in hex, and the means are 0
  // instead of a division by zero pixels.
  EXPECT_EQ(empty.Checksum(), "14650fb0739d0383");
  EXPECT_EQ(empty.MeanRgb(), nlohmann::json::array({0, 0, 0}));

  // Two pixels under key 3: the hash folds key, width, height (low byte
  // first), then the bytes, one multiply per byte.
  const uint8_t rgba[8] = {10, 20, 30, 255, 30, 40, 50, 0};
  ThumbnailPixelSummary s;
  s.Add(3, rgba, 2, 1);
  uint64_t h = 0x14650fb0739d0383ull;
  // Key 3, width 2 and height 1 as 32-bit values, low byte first.
  const uint8_t head[12] = {3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0};
  for (uint8_t b : head) h = (h ^ b) * 0x100000001b3ull;
  for (uint8_t b : rgba) h = (h ^ b) * 0x100000001b3ull;
  EXPECT_EQ(s.hash, h);
  EXPECT_EQ(s.pixel_count, 2u);
  // Red is (10 + 30) / 2 = 20, and green and blue follow alike. Alpha enters the hash but has no
  // mean.
  EXPECT_EQ(s.MeanRgb(), nlohmann::json::array({20.0, 30.0, 40.0}));
  // Sixteen hex digits, padded with leading zeros, plus the terminator.
  char want[17];
  std::snprintf(want, sizeof(want), "%016llx", static_cast<unsigned long long>(h));
  EXPECT_EQ(s.Checksum(), want);

  // Nothing is added for an empty picture; the key changes the hash.
  ThumbnailPixelSummary t = s;
  t.Add(1, rgba, 0, 1);
  t.Add(1, nullptr, 2, 1);
  EXPECT_EQ(t.hash, s.hash);
  ThumbnailPixelSummary k;
  // The same pixels and size as in s, so key 4 in place of 3 accounts for the different hash.
  k.Add(4, rgba, 2, 1);
  EXPECT_NE(k.hash, s.hash);
}
