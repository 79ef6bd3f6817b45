/*
 * Checks how stored note images become RGBA bytes, from the size and colour arithmetic up to whole
 * files. The plain tests call the fitting, byte conversion, box averaging and BandReducer steps
 * directly with small hand-computed inputs. The fixture tests write a picture into an input
 * folder, put its bytes into the process-wide attachment store, and hand the returned record to
 * DecodeNoteImage. The result separates two outcomes: found tells whether the stored bytes were
 * there, and an empty pixel list tells that no picture came of them. Several inputs are made by
 * ffmpeg and oiiotool, so those tests need both programs on the path.
 */
#include "app/review/note_image_decode.h"

#include <gtest/gtest.h>
#include <stb/stb_image_write.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "review/note_attachment.h"

namespace fs = std::filesystem;
using NoteImageDecode::Size;

namespace {

struct Px {
  int r, g, b, a;
};

Px At(const NoteImageResult& r, int x, int y) {
  const unsigned char* p = r.pixels.data() + (static_cast<size_t>(y) * r.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Every channel, alpha included, has to lie within tol. Tests pass 0 where the arithmetic is exact
// and 6 where a file format such as JPEG may shift the colour.
bool Near(Px a, Px b, int tol = 2) {
  return std::abs(a.r - b.r) <= tol && std::abs(a.g - b.g) <= tol && std::abs(a.b - b.b) <= tol &&
         std::abs(a.a - b.a) <= tol;
}

// Binary mode keeps the bytes as they are on disk, which the hash and the header offsets below
// depend on. A file that cannot be opened gives an empty string, not an error.
std::string Slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// True only for exit status 0, so a tool that is not installed fails the calling ASSERT_TRUE
// instead of skipping the test. The redirection hides the tool's own message; run the command by
// hand to see why it failed.
bool Shell(const std::string& cmd) { return std::system((cmd + " >/dev/null 2>&1").c_str()) == 0; }

// Points the process-wide store at a folder of the running test. The store outlives each fixture
// object, so SetUp must run before the first Store or Decode.
class NoteImageDecodeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per test: ctest runs them side by side.
    dir_ = ::testing::TempDir() + "/note_decode_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    // Files left by an earlier run would otherwise still be in the store and could answer for a
    // picture this run never added.
    fs::remove_all(dir_);
    fs::create_directories(dir_ + "/in");
    const std::string store = dir_ + "/store";
    // The lambda holds its own copy of the path. Nothing takes the provider back after the test,
    // so a reference to dir_ could be followed once the fixture is gone.
    NoteAttachmentStoreOfProcess().SetFolderProvider([store] { return store; });
  }

  std::string In(const std::string& name) const { return dir_ + "/in/" + name; }

  // The file stored as a note image; its record.
  NoteAttachment Store(const std::string& path) {
    auto added = NoteAttachmentStoreOfProcess().AddBytes(Slurp(path), path);
    // A refused file only marks the test as failed; the record is still returned, and the caller
    // goes on with whatever it holds.
    EXPECT_EQ(added.code, kAttachStored) << path;
    return added.image;
  }

  static NoteImageResult Decode(const NoteAttachment& a, int32_t kind) {
    NoteImageJob job;
    job.kind = kind;
    job.attachment = a;
    NoteImageResult r;
    DecodeNoteImage(job, r);
    return r;
  }

  // Writes a picture of one colour into the input folder, not into the store; Store has to be
  // called on the returned path. Rows are packed without padding, hence the stride of w * 4.
  std::string Png(const std::string& name, int w, int h, Px c) {
    std::vector<unsigned char> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) px[i] = c.r, px[i + 1] = c.g, px[i + 2] = c.b, px[i + 3] = c.a;
    const std::string p = In(name);
    EXPECT_TRUE(stbi_write_png(p.c_str(), w, h, 4, px.data(), w * 4));
    return p;
  }

  std::string dir_;
};

}  // namespace

// The larger side is brought down to the limit and the other follows in proportion: 6000x3000 at
// 4096 gives 4096x2048. For 3000x2 at 320 the height would be 2 * 320 / 3000, about 0.2, and is
// held at 1 so that no side vanishes.
TEST(NoteImageDecodeSizes, FitsIntoTheLimitWithoutEnlarging) {
  struct Case {
    int32_t w, h, limit, nw, nh;
  } cases[] = {
      {1000, 500, 320, 320, 160}, {4096, 4096, 4096, 4096, 4096}, {6000, 3000, 4096, 4096, 2048},
      {100, 50, 320, 100, 50},    {3000, 2, 320, 320, 1},         {2, 3000, 320, 1, 320},
      {321, 321, 320, 320, 320},
  };
  for (const Case& c : cases) {
    const Size s = NoteImageDecode::FitInto(c.w, c.h, c.limit);
    EXPECT_EQ(s.width, c.nw) << c.w << "x" << c.h;
    EXPECT_EQ(s.height, c.nh) << c.w << "x" << c.h;
  }
}

// Values outside 0 to 1 are clamped first. The sRGB curve is linear up to 0.0031308, where 12.92 *
// 0.0031308 * 255 is about 10.3, so 10; at 0.5 the power part gives about 187.5, so 188. UnitByte
// has no curve: 0.5 * 255 = 127.5 rounds up to 128.
TEST(NoteImageDecodeSizes, FloatSamplesBecomeBytes) {
  EXPECT_EQ(NoteImageDecode::SrgbByte(-0.5), 0);
  EXPECT_EQ(NoteImageDecode::SrgbByte(2.0), 255);
  EXPECT_EQ(NoteImageDecode::SrgbByte(0.0031308), 10);
  EXPECT_EQ(NoteImageDecode::SrgbByte(0.5), 188);
  EXPECT_EQ(NoteImageDecode::UnitByte(1.5), 255);
  EXPECT_EQ(NoteImageDecode::UnitByte(0.5), 128);
  EXPECT_EQ(NoteImageDecode::UnitByte(-1.0), 0);
}

TEST(NoteImageDecodeSizes, BoxAveragesWholeBlocks) {
  // 4x2 of two grey halves down to 2x1: each output pixel is one half.
  std::vector<unsigned char> src(4 * 2 * 4);
  // The left half is 10 in the top row and 30 in the bottom one, so reading a single row would
  // give 10 or 30 instead of the 20 expected.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) src[(y * 4 + x) * 4 + c] = x < 2 ? 10 + y * 20 : 200;
  const auto out = NoteImageDecode::BoxDownscale(src.data(), 4, 2, 2, 1);
  ASSERT_EQ(out.size(), 8u);
  EXPECT_EQ(out[0], 20);  // (10 + 10 + 30 + 30) / 4
  EXPECT_EQ(out[4], 200);
}

// Rows come in bands addressed by the data window's own coordinates; every
// source row lands in its output row whatever the window's first row.
TEST(NoteImageDecodeBands, DataWindowsAtZeroMinusTwentyAndPlusSeven) {
  const int w = 4, h = 6;
  for (int ybegin : {0, -20, 7}) {
    // Six rows go in as a band of four and a band of two; with a first row of -20 they start at
    // -20 and -16. Output row 2 is therefore fed by the second band alone.
    NoteImageDecode::BandReducer red(w, h, ybegin, 1, false, Size{2, 3});
    // Source row r holds the value r / 10 everywhere.
    for (int y = ybegin; y < ybegin + h; y += 4) {
      const int rows = std::min(4, ybegin + h - y);
      std::vector<float> band(static_cast<size_t>(rows) * w);
      for (int r = 0; r < rows; ++r)
        for (int x = 0; x < w; ++x) band[static_cast<size_t>(r) * w + x] = static_cast<float>(y + r - ybegin) / 10.0f;
      // The row number passed is the window's own, not one counted from zero. All bands have to be
      // added before Finish, and pixels() is read after it.
      red.AddRows(band.data(), y, rows);
    }
    red.Finish();
    const auto& px = red.pixels();
    ASSERT_EQ(px.size(), 2u * 3u * 4u);
    // The three averages are 0.05, 0.25 and 0.45, which makes the wanted bytes 13, 64 and 115.
    // They differ, so a band that lands in the wrong output row shows up.
    for (int oy = 0; oy < 3; ++oy) {
      // Output row oy averages source rows 2 oy and 2 oy + 1.
      const int want = static_cast<int>(std::lround((2 * oy + 0.5) / 10.0 * 255.0));
      for (int ox = 0; ox < 2; ++ox) {
        const unsigned char* p = px.data() + (oy * 2 + ox) * 4;
        EXPECT_EQ(p[0], want) << "ybegin " << ybegin << " row " << oy;
        EXPECT_EQ(p[1], want);
        EXPECT_EQ(p[3], 255) << "one channel is opaque";
      }
    }
  }
}

// One channel is grey and opaque, two are grey and alpha, three are colour and opaque. For two
// channels the alpha 0.25 * 255 = 63.75 rounds to 64.
TEST(NoteImageDecodeBands, ChannelCountsMapToRgba) {
  struct Case {
    int channels;
    std::vector<float> pixel;
    Px want;
  } cases[] = {
      {1, {0.5f}, {128, 128, 128, 255}},
      {2, {1.0f, 0.25f}, {255, 255, 255, 64}},
      {3, {1.0f, 0.0f, 0.5f}, {255, 0, 128, 255}},
      {4, {0.0f, 1.0f, 0.0f, 1.5f}, {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    // One pixel in and one out leaves nothing to average, so the bytes can be compared with a
    // tolerance of 0.
    NoteImageDecode::BandReducer red(1, 1, 0, c.channels, false, Size{1, 1});
    red.AddRows(c.pixel.data(), 0, 1);
    red.Finish();
    const auto& p = red.pixels();
    EXPECT_TRUE(Near({p[0], p[1], p[2], p[3]}, c.want, 0)) << c.channels << " channels";
  }
  // Linear samples go through the curve; alpha never does.
  NoteImageDecode::BandReducer lin(1, 1, 0, 4, true, Size{1, 1});
  // The same 0.5 stands in blue and in alpha: blue comes out as 188 through the curve, alpha as
  // 128 without it.
  const float px[4] = {-0.5f, 2.0f, 0.5f, 0.5f};
  lin.AddRows(px, 0, 1);
  lin.Finish();
  EXPECT_TRUE(Near({lin.pixels()[0], lin.pixels()[1], lin.pixels()[2], lin.pixels()[3]}, {0, 255, 188, 128}, 0));
}

TEST_F(NoteImageDecodeFiles, EachKindDecodesFromItsStoredBytes) {
  const std::string png = Png("wide.png", 1000, 500, {255, 0, 0, 255});
  const std::string jpg = In("small.jpg");
  {
    std::vector<unsigned char> px(100 * 50 * 3, 0);
    // Starting at 1 and stepping by 3 sets the green bytes alone.
    for (size_t i = 1; i < px.size(); i += 3) px[i] = 200;
    ASSERT_TRUE(stbi_write_jpg(jpg.c_str(), 100, 50, 3, px.data(), 95));
  }
  const std::string webp = In("blue.webp");
  ASSERT_TRUE(Shell("ffmpeg -loglevel error -y -f lavfi -i color=c=0x0000FF:s=64x48 -frames:v 1 -c:v libwebp "
                    "-lossless 1 '" + webp + "'"));
  const std::string exr = In("overscan.exr");
  // The origin puts the data window's first row and column at -20, so the reader meets negative
  // coordinates. The result is expected to have the window's own size, 100x80.
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=0.5,0.5,0.5 100x80 3 --origin -20-20 -d half -o '" + exr + "'"));
  const std::string tif16 = In("int16.tif");
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=0.5,0.5,0.5 40x30 3 -d uint16 -o '" + tif16 + "'"));
  const std::string tiff = In("float.tif");
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=0.5,0.5,0.5 40x30 3 -d float -o '" + tiff + "'"));
  const std::string grey = In("one.exr"), two = In("two.tif"), five = In("five.exr");
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=0.5 16x16 1 -d half -o '" + grey + "'"));
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=1,0.5 16x16 2 -d uint16 -o '" + two + "'"));
  // The fourth channel is taken as alpha, 0.5 giving 128; the fifth, 0.25, must not show in the
  // result.
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=1,0,0,0.5,0.25 16x16 5 -d half -o '" + five + "'"));

  struct Case {
    std::string path;
    int32_t kind;
    int w, h;
    Px mid;
  } cases[] = {
      {png, kNoteJobTile, 320, 160, {255, 0, 0, 255}},
      {jpg, kNoteJobTile, 100, 50, {0, 200, 0, 255}},
      {webp, kNoteJobTile, 64, 48, {0, 0, 255, 255}},  // an RGB frame gets alpha 255
      {exr, kNoteJobFull, 100, 80, {188, 188, 188, 255}},
      {tif16, kNoteJobTile, 40, 30, {128, 128, 128, 255}},  // integer samples: no curve
      {tiff, kNoteJobTile, 40, 30, {188, 188, 188, 255}},   // float samples: the curve
      {grey, kNoteJobTile, 16, 16, {188, 188, 188, 255}},
      {two, kNoteJobTile, 16, 16, {255, 255, 255, 128}},
      {five, kNoteJobTile, 16, 16, {255, 0, 0, 128}},
  };
  for (const Case& c : cases) {
    const NoteImageResult r = Decode(Store(c.path), c.kind);
    EXPECT_TRUE(r.found) << c.path;
    // The size checks are ASSERTs because At reads without a bounds check; going on with an empty
    // result would read past the buffer.
    ASSERT_EQ(r.width, c.w) << c.path;
    ASSERT_EQ(r.height, c.h) << c.path;
    ASSERT_EQ(r.pixels.size(), static_cast<size_t>(c.w) * c.h * 4) << c.path;
    const Px got = At(r, c.w / 2, c.h / 2);
    EXPECT_TRUE(Near(got, c.mid, 6)) << c.path << ": " << got.r << "," << got.g << "," << got.b << "," << got.a;
    // The overscan's corners are written too.
    EXPECT_TRUE(Near(At(r, 0, 0), c.mid, 6)) << c.path;
    EXPECT_TRUE(Near(At(r, c.w - 1, c.h - 1), c.mid, 6)) << c.path;
  }
}

TEST_F(NoteImageDecodeFiles, BadOrChangedBytesDecodeToNothing) {
  const NoteAttachment red = Store(Png("red.png", 30, 20, {255, 0, 0, 255}));
  // Missing: not found at all.
  NoteAttachment gone = red;
  // As long as a real SHA-256 in hex, but matching no stored picture.
  gone.sha256 = std::string(64, 'b');
  NoteImageResult r = Decode(gone, kNoteJobTile);
  EXPECT_FALSE(r.found);
  EXPECT_TRUE(r.pixels.empty());

  // Another picture of the same byte size put in the store file's place.
  const std::string store_file = NoteAttachmentStoreOfProcess().StoreFileOf(red);
  {
    std::string other = Slurp(store_file);
    // In a PNG the width is a big-endian number in bytes 16 to 19, so changing byte 19 turns 30
    // into 40. The file keeps its length, so a check of the length alone would not notice.
    other[19] = 40;  // the width in the header now says 40
    // The unnamed stream closes at the end of this statement, so the new bytes are on disk before
    // Decode reads them.
    std::ofstream(store_file, std::ios::binary | std::ios::trunc) << other;
  }
  r = Decode(red, kNoteJobTile);
  EXPECT_TRUE(r.found);
  EXPECT_TRUE(r.pixels.empty());

  // A record that claims more than 16 MiB, or a size the header does not give.
  const NoteAttachment blue = Store(Png("blue.png", 8, 8, {0, 0, 255, 255}));
  NoteAttachment big = blue;
  big.bytes = NoteAttachments::kMaxImageBytes + 1;
  EXPECT_TRUE(Decode(big, kNoteJobTile).pixels.empty());
  NoteAttachment wrong = blue;
  wrong.width = 9;
  EXPECT_TRUE(Decode(wrong, kNoteJobTile).pixels.empty());
  // The unchanged record still decodes, which shows that the two results above came from the
  // edited records and not from the stored file.
  EXPECT_EQ(Decode(blue, kNoteJobTile).pixels.size(), 8u * 8u * 4u);

  // A PNG cut short: the header still reads, the picture does not.
  const std::string whole = Slurp(Png("cut.png", 64, 64, {1, 2, 3, 255}));
  std::ofstream(In("cut_short.png"), std::ios::binary) << whole.substr(0, whole.size() / 2);
  // The record is made from the cut bytes themselves, so record and stored file agree and the
  // picture fails only when its data runs out.
  const NoteImageResult cut = Decode(Store(In("cut_short.png")), kNoteJobTile);
  EXPECT_TRUE(cut.found);
  EXPECT_TRUE(cut.pixels.empty());
}

// A truncated scanline EXR: the bands read before the failure stay, the rest
// is transparent black, and the size is the fitted one.
TEST_F(NoteImageDecodeFiles, TruncatedExrKeepsItsFirstBands) {
  const std::string exr = In("tall.exr");
  // Without compression the file grows evenly with its rows; a constant picture would otherwise
  // shrink to almost nothing and the cut would fall anywhere.
  ASSERT_TRUE(Shell("oiiotool --pattern constant:color=1,1,1 32x256 3 -d half --compression none -o '" + exr + "'"));
  const std::string whole = Slurp(exr);
  // Two fifths of the file can hold at most 102 of the 256 rows. Rows 10 and 63 lie before the
  // cut, row 250 far behind it.
  std::ofstream(In("cut.exr"), std::ios::binary) << whole.substr(0, whole.size() * 2 / 5);
  const NoteImageResult r = Decode(Store(In("cut.exr")), kNoteJobFull);
  ASSERT_EQ(r.width, 32);
  ASSERT_EQ(r.height, 256);
  ASSERT_EQ(r.pixels.size(), 32u * 256u * 4u);
  EXPECT_TRUE(Near(At(r, 16, 10), {255, 255, 255, 255}));
  EXPECT_TRUE(Near(At(r, 16, 63), {255, 255, 255, 255}));
  EXPECT_TRUE(Near(At(r, 16, 250), {0, 0, 0, 0}, 0));
}
