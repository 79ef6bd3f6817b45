/*
 * Checks how thumbnail textures are filed under playlist rows, picked for a frame and released
 * once nothing lists them. No graphics driver is involved: one hook on the singleton guard turns
 * each deletion into an entry in a vector, and a second one answers with a fingerprint for a
 * texture name. The guard and the on-screen playlist are process-wide, so a test that installs
 * hooks or rows takes them out again before it ends.
 */
#include <climits>

#include "playlist/strip_textures.h"
#include "playlist_test_support.h"

namespace {

class StripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    store.SetAutoSavePath(pltest::TestDir() + "/a.vpl");
    // A deleted name is no live texture any more.
    StripTextures::StripTextureGuard::Instance().SetHooks([this](uint32_t n, const std::string&) {
                                                           deleted.push_back(n);
                                                           fingerprints[n] = 0;
                                                         },
                                                         [this](uint32_t n) { return fingerprints[n]; });
    // The guard starts switched off, so a test that wants refusals has to turn it on itself.
    StripTextures::StripTextureGuard::Instance().SetOnForTests(false);
  }
  void TearDown() override {
    // The hooks capture this fixture and the guard outlives it; left in place, a later free would
    // write into a destroyed object.
    StripTextures::StripTextureGuard::Instance().SetHooks(nullptr, nullptr);
    StripTextures::StripTextureGuard::Instance().SetOnForTests(false);
  }
  PlaylistManager store;
  std::vector<uint32_t> deleted;
  std::map<uint32_t, uint64_t> fingerprints;
};

TEST_F(StripTest, FilingReplacesAndReleasesOnlyUnlistedTextures) {
  store.push_back(pltest::Row("/a.mov"));
  store.push_back(pltest::Row("/b.mov"));
  EXPECT_FALSE(AddTimelineThumbnail(store, 5, "/a.mov", 0, 1, 10));
  EXPECT_FALSE(AddTimelineThumbnail(store, 0, "/other.mov", 0, 1, 10));  // the row changed: caller deletes
  // Backslash and slash spellings count as the same path. Filing texture 10 a second time under
  // the same frame replaces it with itself, which must not release it.
  EXPECT_TRUE(AddTimelineThumbnail(store, 0, "\\a.mov", 0, 1, 10));
  EXPECT_TRUE(AddTimelineThumbnail(store, 0, "/a.mov", 0, 1, 10));
  EXPECT_TRUE(deleted.empty());
  EXPECT_TRUE(AddTimelineThumbnail(store, 1, "/b.mov", 0, 7, 10));  // shared with row 1
  // Row 0 swaps 10 for 11, but row 1 still lists 10 under frame 7, so nothing is released until
  // that entry becomes 12.
  EXPECT_TRUE(AddTimelineThumbnail(store, 0, "/a.mov", 0, 1, 11));
  EXPECT_TRUE(deleted.empty());
  EXPECT_TRUE(AddTimelineThumbnail(store, 1, "/b.mov", 0, 7, 12));  // the last listing goes
  EXPECT_EQ(deleted, (std::vector<uint32_t>{10}));
}

TEST_F(StripTest, GuardRefusesUnknownAndChangedTextures) {
  StripTextures::StripTextureGuard& g = StripTextures::StripTextureGuard::Instance();
  g.SetOnForTests(true);
  fingerprints[20] = 111;
  fingerprints[21] = 222;
  AdoptStripTexture(20);
  AdoptStripTexture(21);
  fingerprints[21] = 333;  // the name now belongs to another texture
  FreeGuardedTexture(20, "test");
  FreeGuardedTexture(20, "test");  // twice: refused
  FreeGuardedTexture(21, "test");
  FreeGuardedTexture(99, "test");
  EXPECT_EQ(deleted, (std::vector<uint32_t>{20}));
  EXPECT_EQ(g.Refusals(), (std::vector<std::string>{
                              "texture 20 freed at test: already freed",
                              "texture 21 freed at test: given to another owner since it was adopted",
                              "texture 99 freed at test: already freed",
                          }));
  // A live texture the guard never saw adopted goes; one adopted and since
  // freed elsewhere (no live texture now) is refused.
  fingerprints[40] = 444;
  FreeGuardedTexture(40, "track B");
  fingerprints[41] = 555;
  AdoptStripTexture(41);
  fingerprints[41] = 0;
  FreeGuardedTexture(41, "playlist card");
  EXPECT_EQ(deleted, (std::vector<uint32_t>{20, 40}));
  EXPECT_EQ(g.Refusals().back(), "texture 41 freed at playlist card: already freed");
  // Off, every free goes to the driver.
  g.SetOnForTests(false);
  FreeGuardedTexture(41, "playlist card");
  EXPECT_EQ(deleted.back(), 41u);
}

TEST(StripPick, ItemAndNearest) {
  // Frame 10 holds texture 0 on purpose: it tells a stored zero apart from a missing entry, which
  // gives the fallback.
  const std::map<int32_t, uint32_t> m = {{10, 0}, {20, 5}, {30, 6}};
  EXPECT_EQ(PickItemThumbnail(m, 15, 9), 9u);
  EXPECT_EQ(PickItemThumbnail(m, 10, 9), 0u);
  // With INT32_MIN as the frame and 0 as the fallback, the zero under frame 10 is passed over and
  // 5 comes back. A non-zero fallback wins instead.
  EXPECT_EQ(PickItemThumbnail(m, INT32_MIN, 0), 5u);
  EXPECT_EQ(PickItemThumbnail(m, INT32_MIN, 9), 9u);
  EXPECT_EQ(PickThumbnailNearestFrame(m, 25, 9), 5u);  // tie: the lower frame
  EXPECT_EQ(PickThumbnailNearestFrame(m, 26, 9), 6u);
  EXPECT_EQ(PickThumbnailNearestFrame(m, 99, 9), 6u);
  // Frame 10 is the nearest to -5, so its stored 0 is returned and not the fallback 9.
  EXPECT_EQ(PickThumbnailNearestFrame(m, -5, 9), 0u);
  EXPECT_EQ(PickThumbnailNearestFrame({}, 3, 9), 9u);
}

TEST(StripPick, ReplaceInLayerAndView) {
  std::map<int32_t, uint32_t> layer = {{1, 4}}, view = {{1, 4}};
  // Texture 4 leaves both maps in one call but is handed back once, so the caller can't delete it
  // twice.
  EXPECT_EQ(ReplaceThumbnailTexture(layer, view, true, 1, 7), (std::vector<uint32_t>{4}));
  EXPECT_EQ(view.at(1), 7u);
  std::map<int32_t, uint32_t> other_layer = {{1, 7}};
  EXPECT_TRUE(ReplaceThumbnailTexture(other_layer, view, false, 1, 8).empty());  // the view still shows 7
  EXPECT_EQ(view.at(1), 7u);
}

TEST(StripPublish, IntoTheRowOnScreen) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  g_playlist.clear();
  g_playlist.push_back(pltest::Row("/a.mov"));
  g_current_playlist_idx = 0;
  std::vector<uint32_t> freed;
  StripTextures::StripTextureGuard::Instance().SetHooks([&](uint32_t n, const std::string&) { freed.push_back(n); }, nullptr);
  PublishTimelineThumbnail(0, g_playlist[0], 0, 3, 0);  // nothing there and nothing to file
  EXPECT_TRUE(g_playlist[0].timeline_thumbnails[0].empty());
  PublishTimelineThumbnail(0, g_playlist[0], 0, 3, 40);
  PublishTimelineThumbnail(0, g_playlist[0], 0, 3, 41);
  EXPECT_EQ(freed, (std::vector<uint32_t>{40}));
  {
    std::lock_guard<std::mutex> tl(g_thumbnails_mut_a);
    EXPECT_EQ(g_thumbnails_a.at(3), 41u);
    g_thumbnails_a.clear();
  }
  // The delete hook refers to a local vector, so it has to go before the test returns.
  StripTextures::StripTextureGuard::Instance().SetHooks(nullptr, nullptr);
  g_playlist.clear();
  g_current_playlist_idx = -1;
}

}  // namespace
