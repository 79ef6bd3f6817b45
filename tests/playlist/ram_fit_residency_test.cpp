/*
 * Checks the banner that tells whether the playlist fits RAM, and the counts of cached frames
 * behind it. The banner is built from the shared g_ram_fit snapshot, and settings such as
 * dismissed notices arrive through hooks. The residency test fills a real RAMCache, refreshes the
 * counts and reads them back per row and for track B. Snapshot and per-row counts each have their
 * own mutex, taken here only for the moment of access.
 */
#include <gtest/gtest.h>

#include "media/memory_ceiling.h"
#include "media/movie_thread_b.h"
#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/sequence_store.h"
#include "playlist/ram_fit_residency.h"
#include "playlist/tier_loop_hooks.h"
#include "playlist_test_support.h"

namespace {

// The hooks read the members below at each call, so a test changes a setting by assigning to the
// member, with no need to install the hooks again.
class RamFitResidencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RamFitResidencyDetail::ResetForTests();
    g_ram_fit_banner_dismissed = false;
    hooks.ui_seconds = [this] { return clock; };
    hooks.dismissed_notices = [this] { return dismissed; };
    hooks.ram_limit_chosen = [this] { return chosen; };
    hooks.notifications_on = [this] { return notifications; };
    SetTierLoopHooks(hooks);
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit = RamFitSnapshot{};
    // Tiers read as fractions in the banner: tier 1 is told as 1/2, and tier 2, on screen, as 1/4.
    g_ram_fit.fixed_offer_tier = 1;
    g_ram_fit.fixed_offer_items = 2;
    g_ram_fit.on_screen_words = MemoryBudget::kWordsFits;
    g_ram_fit.on_screen_tier = 2;
  }
  void TearDown() override {
    // The hooks capture this, so they must be taken out before the fixture is destroyed.
    SetTierLoopHooks({});
    RamFitResidencyDetail::ResetForTests();
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit = RamFitSnapshot{};
  }
  TierLoopHooks hooks;
  double clock = 100.0;
  std::int32_t dismissed = 0;
  bool chosen = false;
  bool notifications = true;
};

// RamFitBannerNow builds the text; RamFitBannerShown then also weighs the notification setting and
// the dismissed flag, so the same text can be shown or held back.
TEST_F(RamFitResidencyTest, TheBannerOfTheCurrentFitAndWhenItShows) {
  MemoryBudget::RamFitBannerText b = RamFitBannerNow();
  EXPECT_TRUE(b.offer);
  EXPECT_EQ(b.line, "The playlist does not fit RAM. The clip on screen fits at 1/4.");
  EXPECT_EQ(b.question, "Set the 2 items you fixed to 1/2?");
  EXPECT_TRUE(RamFitBannerShown(b));
  notifications = false;
  EXPECT_FALSE(RamFitBannerShown(b));
  notifications = true;
  g_ram_fit_banner_dismissed = true;
  EXPECT_FALSE(RamFitBannerShown(b));
  g_ram_fit_banner_dismissed = false;

  // Offers dismissed for good: an offer alone says nothing, a short banner still shows.
  dismissed = 0x80;
  b = RamFitBannerNow();
  EXPECT_FALSE(b.show);
  EXPECT_FALSE(RamFitBannerShown(b));
  {
    // The block ends the lock before the banner is built again; a std::mutex cannot be taken twice
    // by one thread.
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit.on_screen_words = MemoryBudget::kWordsNotEnoughRam;
  }
  b = RamFitBannerNow();
  EXPECT_TRUE(b.short_);
  EXPECT_FALSE(b.offer);
  EXPECT_TRUE(RamFitBannerShown(b));
  dismissed = 0;
  // With offers allowed again, one is made even though RAM is still short: the two do not exclude
  // each other.
  EXPECT_TRUE(RamFitBannerNow().offer);
}

TEST_F(RamFitResidencyTest, TheLimitIsNamedOnlyWhenChosenBelowTheMachinesRam) {
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit.on_screen_words = MemoryBudget::kWordsNotEnoughRam;
    // No offer to make, so the question is left to speak of other remedies, the RAM Limit among
    // them.
    g_ram_fit.fixed_offer_tier = -1;
  }
  // Both are process-wide values, put back at the end for the tests that follow.
  const std::int32_t limit = g_ram_limit_gb.load(), available = g_available_ram_gb.load();
  g_ram_limit_gb = 48;
  g_available_ram_gb = 64;
  EXPECT_EQ(RamFitBannerNow().question.find("RAM Limit"), std::string::npos);  // not chosen
  chosen = true;
  EXPECT_NE(RamFitBannerNow().question.find("raise the RAM Limit (48 GB)."), std::string::npos);
  // The limit now equals the available RAM, so raising it would gain nothing and it goes unnamed,
  // though still chosen.
  g_available_ram_gb = 48;
  EXPECT_EQ(RamFitBannerNow().question.find("RAM Limit"), std::string::npos);
  g_ram_limit_gb = limit;
  g_available_ram_gb = available;
}

TEST_F(RamFitResidencyTest, ResidentFramesOfRowsAndTrackB) {
  PlaylistManager playlist;
  playlist.SetAutoSavePath(pltest::TestDir() + "/r.vpl");
  // The row is spelled with backslashes and its frames are cached with forward slashes. They must
  // still match, while the count stays filed under the row's own spelling.
  PlaylistItem a = pltest::Row("C:\\shots\\a.mov");
  a.duration_frames = 3;
  PlaylistItem b = pltest::Row("/shots/b.mov");
  b.duration_frames = 10;
  playlist.push_back(a);
  playlist.push_back(b);
  RAMCache cache(1 << 20, nullptr);
  auto put = [&](const std::string& clip, int f) {
    SharedFrame fr = MakeFrame();
    fr->id = FrameID(clip, f, 0);
    fr->byte_count = 4;
    fr->state = 2;
    cache.put(fr->id, fr);
  };
  for (int f = 0; f < 3; ++f) put("C:/shots/a.mov", f);
  put("/shots/b.mov", 4);
  g_sequence_store_b.Install({"/seq/x.0001.exr", "/seq/x.0002.exr"});
  // Frames of track B are cached under "seq_b_" and the path of the sequence's first file.
  put("seq_b_/seq/x.0001.exr", 0);
  put("seq_b_/seq/x.0001.exr", 1);
  RefreshRamFitResidency(playlist, cache);
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_resident_mut);
    EXPECT_EQ(g_ram_fit_resident.at("C:\\shots\\a.mov"), 3);
    EXPECT_EQ(g_ram_fit_resident.at("/shots/b.mov"), 1);
  }
  EXPECT_EQ(g_ram_fit_track_b_resident.load(), 2);
  g_sequence_store_b.Clear();
  // The two frames are still in the cache; the count drops to 0 because no track B sequence is
  // installed any more.
  RefreshRamFitResidency(playlist, cache);
  EXPECT_EQ(g_ram_fit_track_b_resident.load(), 0);

  // The precache notice counts the rows of the player's playlist.
  g_playlist.clear();
  g_playlist.push_back(a);
  g_playlist.push_back(b);
  g_playlist.push_back(pltest::Row("/shots/no_frames.mov"));
  std::uint64_t wanted = 0, missing = 0;
  EXPECT_TRUE(RamFitPrecacheCounts(wanted, missing));
  // The row without a length is left out. Row a holds all 3 of its frames, so only b is missing.
  EXPECT_EQ(wanted, 2u);
  EXPECT_EQ(missing, 1u);  // b holds 1 of its 10 frames
  g_playlist.clear();
}

}  // namespace
