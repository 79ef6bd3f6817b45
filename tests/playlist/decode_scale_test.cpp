/*
 * Checks how a clip's proxy tier is stored and looked up by path, with the lookups for frame-rate
 * presets, row cache keys and path fingerprints tried alone. The tiers live in a global map, and
 * g_proxy_idx is the answer for a clip that is not in it.
 */
#include "media/clip_probe.h"
#include "playlist/add_media.h"
#include "playlist/decode_scale.h"
#include "playlist_test_support.h"

namespace {

TEST(DecodeScale, TiersPerClip) {
  g_proxy_idx = 2;
  {
    std::lock_guard<std::mutex> lk(g_clip_proxy_idx_mut);
    g_clip_proxy_idx.clear();
  }
  SetClipProxyIdx("C:\\m\\a.mov", 1);
  EXPECT_EQ(SavedProxyIdxForClip("C:/m/a.mov"), 1);
  SetClipProxyIdx("", 0);
  EXPECT_EQ(SavedProxyIdxForClip(""), 2);
  EXPECT_EQ(SavedProxyIdxForClip("/other.mov"), 2);
  // While the flag is on, ProxyIdxForClip gives 4 whatever is stored; the stored 1 is kept
  // underneath, not overwritten.
  g_essential_decides_decoding = true;
  EXPECT_EQ(ProxyIdxForClip("C:/m/a.mov"), 4);
  EXPECT_EQ(ProxyIdxForClip(""), 4);
  EXPECT_EQ(SavedProxyIdxForClip("C:/m/a.mov"), 1);
  g_essential_decides_decoding = false;

  PlaylistManager s;
  s.SetAutoSavePath(pltest::TestDir() + "/a.vpl");
  PlaylistItem a = pltest::Row("/m/x.mov"), b = pltest::Row("/m/x.mov");
  a.effective_proxy_idx = 0;
  b.effective_proxy_idx = 3;
  s.push_back(a);
  s.push_back(b);
  RefreshClipProxyIdxMap(s);
  // Two rows share this path with tiers 0 and 3; the later row wins.
  EXPECT_EQ(SavedProxyIdxForClip("/m/x.mov"), 3);
  EXPECT_EQ(SavedProxyIdxForClip("C:/m/a.mov"), 2);  // left the playlist: gone after the rebuild
  g_proxy_idx = 4;
}

TEST(DecodeScale, FpsPresets) {
  // 60.005 still gives 5 while 60.02 falls to 6, the answer for no match, which NaN must reach as
  // well.
  const std::pair<double, int32_t> cases[] = {{23.976, 0}, {23.98, 0}, {29.97, 6}, {59.94, 6},
                                              {60.005, 5}, {60.02, 6}, {25.0, 2},  {std::nan(""), 6}};
  for (const auto& [fps, want] : cases) EXPECT_EQ(FpsPresetIndexFor(fps), want) << fps;
}

TEST(DecodeScale, RowCacheKeys) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  g_playlist.clear();
  g_playlist.push_back(pltest::Row("C:\\s\\a.0001.exr", false));
  g_playlist.push_back(pltest::Row("", false));
  g_playlist.push_back(pltest::Row("/n/listed.0001.exr", false));
  {
    // One thread must not take this plain mutex twice, so the scope lets it go before
    // PlaylistRowCacheKeys looks the listing up.
    std::lock_guard<std::mutex> sk(g_sequence_cache_mut);
    g_sequence_cache["/n/listed.0001.exr"] = {"/n/listed.0001.exr", "/n/listed.0002.exr"};
  }
  const auto keys = PlaylistRowCacheKeys();
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].clip_key, "C:/s/a.0001.exr");
  EXPECT_TRUE(keys[0].first_frame_key.empty());
  EXPECT_TRUE(keys[1].clip_key.empty());
  EXPECT_EQ(keys[2].first_frame_key, "/n/listed.0001.exr");
  g_playlist.clear();
  std::lock_guard<std::mutex> sk(g_sequence_cache_mut);
  g_sequence_cache.erase("/n/listed.0001.exr");
}

TEST(DecodeScale, RelatedPathsFingerprint) {
  RelatedPaths::Memo empty;
  uint64_t h = 0x14650FB0739D0383ull;
  // Over a zero byte a xor-and-multiply hash only multiplies, so eight rounds stand for eight zero
  // bytes.
  for (int i = 0; i < 8; ++i) h *= 0x100000001B3ull;
  EXPECT_EQ(empty.last_fingerprint(), h);
  RelatedPaths::Memo ab, ba;
  ab.paths = {"a", "b"};
  ba.paths = {"b", "a"};
  EXPECT_NE(ab.last_fingerprint(), ba.last_fingerprint());
}

}  // namespace
