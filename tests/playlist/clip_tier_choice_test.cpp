/*
 * Applies a proxy tier to the clip on screen through one call, then reads the shared playlist,
 * scale and request globals back. As those globals outlive the case, the scale state is reset and
 * the playlist emptied at both ends.
 */
#include <gtest/gtest.h>

#include "media/clip_scale.h"
#include "media/decode_workers.h"
#include "playlist/clip_tier_choice.h"
#include "playlist_test_support.h"

namespace {

TEST(ClipTierChoice, SetsTheTierOfTheRowOnScreenAndAsksForItsFramesAgain) {
  ClipScaleDetail::ResetForTests();
  g_playlist.clear();
  g_playlist.push_back(pltest::Row("C:\\shots\\a.mov"));
  g_playlist.push_back(pltest::Row("/shots/b.mov"));
  g_current_playlist_idx = 1;
  {
    std::lock_guard<std::mutex> a(g_req_mut);
    std::lock_guard<std::mutex> b(g_req_mut_b);
    // Both request lists start filled, and last_a and last_b start at 12 and 7, so the later
    // checks for empty and -1 cannot pass unless the call cleared them.
    g_requested_frames = {RequestKey{1, 2, 0}};
    g_requested_frames_b = {RequestKey{1, 3, 0}};
  }
  std::int32_t last_a = 12, last_b = 7;
  int saves = 0;
  ApplyClipProxyTier({&last_a, &last_b, [&] { ++saves; }}, 2);
  EXPECT_EQ(g_proxy_idx.load(), 2);
  EXPECT_EQ(g_proxy_scale.load(), 0.25f);
  EXPECT_EQ(g_playlist[1].effective_proxy_idx, 2);
  // Row 0 is off screen, so the chosen 2 must not reach it.
  EXPECT_EQ(g_playlist[0].effective_proxy_idx, 4);
  EXPECT_EQ(SavedProxyIdxForClip("/shots/b.mov"), 2);
  EXPECT_EQ(ResolveClipScale("/shots/b.mov", true, false), 0.25f);
  EXPECT_TRUE(g_requested_frames.empty());
  EXPECT_TRUE(g_requested_frames_b.empty());
  EXPECT_EQ(last_a, -1);
  EXPECT_EQ(last_b, -1);
  EXPECT_EQ(saves, 1);

  // Smart keeps the scale in force until the fit decides; without a row only
  // the default changes.
  g_current_playlist_idx = -1;
  ApplyClipProxyTier({}, 4);
  EXPECT_EQ(g_proxy_idx.load(), 4);
  EXPECT_EQ(g_proxy_scale.load(), 0.25f);
  EXPECT_EQ(SavedProxyIdxForClip("/shots/b.mov"), 2);
  g_playlist.clear();
  ClipScaleDetail::ResetForTests();
}

}  // namespace
