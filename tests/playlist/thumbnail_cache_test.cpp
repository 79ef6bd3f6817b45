/*
 * Covers the on-disk thumbnail cache, from the bytes of one file up to saving and reloading a
 * whole playlist folder. Rows are encoded and decoded in memory, hand-built byte strings probe the
 * size checks, and real folders show which item files are written, kept or removed. On loading, a
 * file counts for a row only if its number and its stored media path both fit, and texture hooks
 * stand in for the colour step and the upload.
 */
#include <sstream>

#include "playlist/thumbnail_cache.h"
#include "playlist_test_support.h"

namespace {

// Writes the low byte first whatever the host's byte order: 0x20000000 becomes 00 00 00 20.
void PutU32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool Decode(const std::string& bytes, ThumbCacheFile::Contents& c) {
  std::istringstream in(bytes);
  return ThumbCacheFile::DecodeFrom(in, static_cast<int64_t>(bytes.size()), c);
}

// Stops right after the path. Next in the file come the waveform count and samples, then the layer
// count; a layer has its key and frame count, and a frame its number, width, height and pixel byte
// count.
std::string Header(const std::string& path, uint32_t version = 4) {
  std::string s = "VPLC";
  PutU32(s, version);
  PutU32(s, static_cast<uint32_t>(path.size()));
  return s + path;
}

PlaylistItem RowWithThumbs(const std::string& path) {
  PlaylistItem r = pltest::Row(path);
  r.waveform = {0.1f, 0.5f, 0.9f};
  r.raw_thumbnails[0][1001] = std::vector<float>(8 * 4 * 4, 0.25f);
  r.raw_thumbnail_sizes[0][1001] = {8, 4};
  r.raw_thumbnails[0][1002] = {};  // no pixels: written as zeros
  r.timeline_thumbnails[0][1001] = 5;
  return r;
}

TEST(ThumbCache, EncodeDecodeRoundTrip) {
  const PlaylistItem r = RowWithThumbs("/m/a.mov");
  ThumbCacheFile::Contents c;
  ASSERT_TRUE(Decode(ThumbCacheFile::Encode(r), c));
  EXPECT_EQ(c.media_path, "/m/a.mov");
  EXPECT_EQ(c.waveform, r.waveform);
  ASSERT_EQ(c.layers.size(), 1u);
  ASSERT_EQ(c.layers[0].thumbs.size(), 2u);
  EXPECT_EQ(c.layers[0].thumbs[0].width, 8);
  EXPECT_EQ(c.layers[0].thumbs[0].pixels.size(), 128u);
  EXPECT_TRUE(c.layers[0].thumbs[1].pixels.empty());
  EXPECT_EQ(ThumbCacheFile::SignatureOf(c), ThumbCacheFile::SignatureOfRow(r));
  PlaylistItem wave = pltest::Row("/w.mov");
  wave.waveform = {1, 2};
  // Magic, version and path length take 4 bytes each, the path 6, the waveform count 4, its two
  // floats 8 and the zero layer count 4: 34 bytes.
  EXPECT_EQ(ThumbCacheFile::Encode(wave).size(), 4u + 4 + 4 + 6 + 4 + 8 + 4);
}

// Damaged and hostile files: refused without reading past the end or sizing
// anything from a count the file cannot hold.
TEST(ThumbCache, HostileFilesAreRefused) {
  // The counts are chosen so that a 32-bit product looks harmless: 8 * 0x20000000 and 16 *
  // 0x10000000 wrap to 0, and 4 * 0x40000001 wraps to 4.
  std::string huge_layers = Header("/a.mov");
  PutU32(huge_layers, 0);
  PutU32(huge_layers, 0x20000000);  // 8 * L wraps in 32 bits
  std::string huge_frames = Header("/a.mov");
  PutU32(huge_frames, 0);
  PutU32(huge_frames, 1);
  PutU32(huge_frames, 0);
  PutU32(huge_frames, 0x10000000);  // 16 * T wraps in 32 bits
  std::string huge_wave = Header("/a.mov");
  PutU32(huge_wave, 0x40000001);  // 4 * W wraps in 32 bits
  std::string huge_pixels = Header("/a.mov");
  PutU32(huge_pixels, 0);
  PutU32(huge_pixels, 1);
  PutU32(huge_pixels, 0);
  PutU32(huge_pixels, 1);
  PutU32(huge_pixels, 1);
  PutU32(huge_pixels, 8);
  PutU32(huge_pixels, 4);
  PutU32(huge_pixels, 0xFFFFFFF0u);
  std::string empty_path = "VPLC";
  PutU32(empty_path, 4);
  PutU32(empty_path, 0);
  std::string long_path = "VPLC";
  PutU32(long_path, 4);
  PutU32(long_path, 32769);
  long_path += std::string(32769, 'a');
  const std::string good = ThumbCacheFile::Encode(RowWithThumbs("/m/a.mov"));
  const std::string cases[] = {"",          "VPL",       "XXXX0000",  Header("/a.mov", 3), huge_layers,
                               huge_frames, huge_wave,   huge_pixels, empty_path,          long_path,
                               good.substr(0, good.size() - 1)};
  for (const auto& bytes : cases) {
    ThumbCacheFile::Contents c;
    EXPECT_FALSE(Decode(bytes, c)) << bytes.size();
  }
  ThumbCacheFile::Contents c;
  // Data after the last layer is tolerated, so the decoder must not insist on ending exactly at
  // the end of the file.
  EXPECT_TRUE(Decode(good + "trailing bytes", c));
}

TEST(ThumbCache, FrameSizesMustMatch) {
  // An 8x4 picture needs 8 * 4 * 4 floats, which is 512 bytes. 511 is no whole number of floats;
  // 508 is one, but a float short.
  for (const auto& [bytes, used] : std::vector<std::pair<uint32_t, bool>>{{512, true}, {511, false}, {508, false}}) {
    std::string s = Header("/m/a.mov");
    PutU32(s, 0);
    PutU32(s, 1);
    PutU32(s, 0);
    PutU32(s, 1);
    PutU32(s, 1001);
    PutU32(s, 8);
    PutU32(s, 4);
    PutU32(s, bytes);
    s += std::string(bytes, '\0');
    const std::string dir = pltest::TestDir();
    std::filesystem::create_directories(dir + "/p_cache");
    pltest::WriteText(dir + "/p_cache/item_0.bin", s);
    PlaylistManager store;
    store.SetAutoSavePath(dir + "/a.vpl");
    store.push_back(pltest::Row("/m\\a.mov"));  // backslashes still match
    // Set directly on the stored row, so the backslash is there at load time whatever push_back
    // made of the path.
    store[0].path = "/m\\a.mov";
    LoadPlaylistCacheLocal(store, dir + "/p.vpl");
    EXPECT_EQ(!store.GetItem(0).raw_thumbnails.empty(), used) << bytes;
  }
}

TEST(ThumbCache, SaveSkipsUnchangedRowsAndRemovesStaleFiles) {
  const std::string dir = pltest::TestDir();
  PlaylistManager store;
  store.SetAutoSavePath(dir + "/a.vpl");
  for (int i = 0; i < 5; ++i) store.push_back(RowWithThumbs("/m/r" + std::to_string(i) + ".mov"));
  store.push_back(pltest::Row("/m/nothing.mov"));
  const std::string folder = ThumbCacheFolderOf(dir + "/review.vpl");
  EXPECT_EQ(folder, dir + "/review_cache");
  // Row 5 has neither waveform nor thumbnails, so it gets no file and this leftover under its
  // number must go.
  pltest::WriteText(folder + "/item_5.bin", "old");
  SavePlaylistCacheLocal(store, dir + "/review.vpl");
  EXPECT_TRUE(std::filesystem::exists(folder + "/item_4.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/item_5.bin"));
  const auto stamp = std::filesystem::last_write_time(folder + "/item_0.bin");
  // An unchanged row alone is no reason to skip the write; its file must also still be there.
  std::filesystem::remove(folder + "/item_1.bin");
  SavePlaylistCacheLocal(store, dir + "/review.vpl");
  EXPECT_EQ(std::filesystem::last_write_time(folder + "/item_0.bin"), stamp);  // unchanged: not rewritten
  EXPECT_TRUE(std::filesystem::exists(folder + "/item_1.bin"));              // missing: written again
  for (const char* name : {"item_0004.bin", "item_x.bin", "item_.bin", "item_1234567890123.bin", "other.txt"})
    pltest::WriteText(folder + "/" + name, "x");
  // The second call removes the row that moved up into index 4. Rows 0 to 3 remain, so a file
  // numbered 4 is stale, and item_0004.bin counts as number 4 too.
  store.erase(4);
  store.erase(4);
  SavePlaylistCacheLocal(store, dir + "/review.vpl");
  EXPECT_FALSE(std::filesystem::exists(folder + "/item_4.bin"));
  EXPECT_FALSE(std::filesystem::exists(folder + "/item_0004.bin"));
  for (const char* name : {"item_x.bin", "item_.bin", "item_1234567890123.bin", "other.txt"})
    EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;

  PlaylistManager reopened;
  reopened.SetAutoSavePath(dir + "/b.vpl");
  // item_0.bin names /m/r0.mov and item_1.bin names /m/r1.mov, so of these two equal rows only the
  // second finds its own clip under its number.
  reopened.push_back(pltest::Row("/m/r1.mov"));  // moved: row 0's file is another clip's
  reopened.push_back(pltest::Row("/m/r1.mov"));
  uint32_t next_name = 100;
  SetThumbCacheTextureHooks(
      [](std::vector<float> px, int32_t& w, int32_t& h, const PlaylistItem&, std::vector<uint8_t>& out) {
        out.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, static_cast<uint8_t>(px[0] * 255));
        return true;
      },
      [&](int32_t, int32_t, const uint8_t*) { return next_name++; });
  LoadPlaylistCacheLocal(reopened, dir + "/review.vpl");
  // The upload hook holds a reference to next_name, so it is removed while that local still
  // exists.
  SetThumbCacheTextureHooks(nullptr, nullptr);
  EXPECT_TRUE(reopened.GetItem(0).waveform.empty());
  const PlaylistItem hit = reopened.GetItem(1);
  EXPECT_TRUE(hit.has_waveform);
  // Frame 1002 was saved without pixels, so 1001 is the first to reach the upload hook and gets
  // the first name, 100.
  EXPECT_EQ(hit.timeline_thumbnails.at(0).at(1001), 100u);
  EXPECT_TRUE(hit.pregenerated_layers.at(0));
  EXPECT_EQ(hit.raw_thumbnails.at(0).at(1001).size(), 128u);
}

}  // namespace
