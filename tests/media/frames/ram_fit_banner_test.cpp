/*
 * Checks how the RAM fit result is put into words, how one row's facts are looked up, and how its
 * cached frames are counted. The banner test is a table of inputs with the exact flags and strings
 * they must give. The lookup test fills two globals under their mutexes and reads them back by
 * path through RamFitRowFor, while the last test works on a RAMCache of its own.
 */
#include <gtest/gtest.h>

#include "media/ram_cache.h"
#include "media/ram_fit.h"
#include "media/ram_fit_banner.h"
#include "media/rows_resident.h"

namespace {

TEST(RamFitBanner, Labels) {
  // The unit changes at exactly 1 GiB: one byte less is still given in MB and rounds up to 1024.
  EXPECT_EQ(RamFitBytesLabel(1073741823ull), "1024 MB");
  EXPECT_EQ(RamFitBytesLabel(1073741824ull), "1.00 GB");
  EXPECT_EQ(RamFitBytesLabelShort(1610612736ull), "1.5 GB");
  EXPECT_EQ(RamFitBytesLabelShort(5242880ull), "5 MB");
  EXPECT_EQ(RamFitTierLabel(0), "1/1");
  EXPECT_EQ(RamFitTierLabel(3), "1/8");
  EXPECT_EQ(RamFitTierLabel(4), "?");
  EXPECT_EQ(RamFitTierLabel(-1), "?");
}

TEST(RamFitBanner, SentencesAndQuestions) {
  using MemoryBudget::FixedItemsOffer;
  const std::uint64_t gib = 1073741824ull;
  // The offer is a tier and an item count; {-1, 0} and {2, 0} both give no offer. A limit or
  // free_bytes of 0 is left out of the text.
  struct Case {
    const char* name;
    FixedItemsOffer offer;
    std::int32_t words, tier;
    std::uint64_t free_bytes;
    std::int32_t limit;
    bool show, offer_flag, short_flag;
    std::string line, question;
  } cases[] = {
      {"nothing to say", {-1, 0}, MemoryBudget::kWordsFits, 0, 0, 0, false, false, false, "", ""},
      {"an offer of no rows", {2, 0}, MemoryBudget::kWordsFits, 0, 0, 0, false, false, false, "", ""},
      {"two fixed rows, the clip on screen fits", {1, 2}, MemoryBudget::kWordsFits, 2, 0, 0, true, true, false,
       "The playlist does not fit RAM. The clip on screen fits at 1/4.", "Set the 2 items you fixed to 1/2?"},
      {"one item at 1/8", {3, 1}, MemoryBudget::kWordsNone, 0, 0, 0, true, true, false,
       "The playlist does not fit RAM.", "Set the item you fixed to 1/8?"},
      {"a long film on screen", {0, 3}, MemoryBudget::kWordsStreams, 1, 0, 0, true, true, false,
       "The playlist does not fit RAM. The clip on screen streams (a long film) at 1/2.",
       "Set the 3 items you fixed to 1/1?"},
      {"short, no offer, nothing known", {-1, 0}, MemoryBudget::kWordsNotEnoughRam, 0, 0, 0, true, false, true,
       "Not enough RAM to hold the clip on screen whole: it stays at 1/1, fewer frames ahead, the rest read from "
       "disk.",
       "Close other applications to free RAM."},
      {"short with a limit", {-1, 0}, MemoryBudget::kWordsNotEnoughRam, 1, 0, 48, true, false, true,
       "Not enough RAM to hold the clip on screen whole: it stays at 1/2, fewer frames ahead, the rest read from "
       "disk.",
       "Close other applications, or raise the RAM Limit (48 GB)."},
      {"short with an offer", {2, 1}, MemoryBudget::kWordsNotEnoughRam, 1, gib * 7 / 2, 48, true, true, true,
       "Not enough RAM to hold the clip on screen whole: it stays at 1/2, fewer frames ahead, the rest read from "
       "disk. 3.5 GB free: close other applications, or raise the RAM Limit (48 GB).",
       "Set the item you fixed to 1/4?"},
      {"short, free RAM, no limit", {-1, 0}, MemoryBudget::kWordsNotEnoughRam, 9, gib * 7 / 2, 0, true, false, true,
       "Not enough RAM to hold the clip on screen whole: it stays at ?, fewer frames ahead, the rest read from "
       "disk.",
       "3.5 GB free: close other applications to free RAM."},
      {"an offer above the tiers", {5, 2}, MemoryBudget::kWordsNone, 0, 0, 0, true, true, false,
       "The playlist does not fit RAM.", "Set the 2 items you fixed to ??"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // When RAM is short and there is no offer, question carries the advice to close applications.
    // An offer takes that place, and the advice moves to the end of line. Tiers 9 and 5 lie
    // outside the labels and are worded as "?".
    const auto b = MemoryBudget::RamFitBannerFor(c.offer, c.words, c.tier, c.free_bytes, c.limit);
    EXPECT_EQ(b.show, c.show);
    EXPECT_EQ(b.offer, c.offer_flag);
    EXPECT_EQ(b.short_, c.short_flag);
    EXPECT_EQ(b.line, c.line);
    EXPECT_EQ(b.question, c.question);
  }
}

TEST(RamFitBanner, RowFactsAndResidency) {
  {
    // Each lock has its own block, so RamFitRowFor is later called with neither mutex held.
    std::lock_guard<std::mutex> lock(g_ram_fit_mut);
    g_ram_fit = RamFitSnapshot{};
    g_ram_fit.paths = {"C:\\a.mov", "/b.exr", "C:\\a.mov"};
    g_ram_fit.count = 2;  // the third is track B's
    g_ram_fit.effective_proxy_idx = {4, 1, 4};
    g_ram_fit.row_streamed = {false, true, false};
    g_ram_fit.row_measured = {true, true, false};
    g_ram_fit.row_scales = {0.3f, 0.5f, 1.0f};
    g_ram_fit.row_bytes = {1234, 0, 99};
  }
  {
    std::lock_guard<std::mutex> lock(g_ram_fit_resident_mut);
    g_ram_fit_resident = {{"C:\\a.mov", 7}, {"/gone.mov", 3}};
  }
  RamFitRow a = RamFitRowFor("C:\\a.mov");
  EXPECT_TRUE(a.found);
  EXPECT_TRUE(a.smart);
  EXPECT_FALSE(a.streamed);
  // The tier comes from the row's scale, 0.3 being taken as 1/4; the proxy index of 4 only marks
  // the row as smart.
  EXPECT_EQ(a.tier, 2);
  EXPECT_EQ(a.bytes, 1234u);
  EXPECT_EQ(a.resident, 7);
  EXPECT_FALSE(RamFitRowFor("C:/a.mov").found);  // the path as stored, not the clip key
  const RamFitRow b = RamFitRowFor("/b.exr");
  EXPECT_TRUE(b.streamed);
  EXPECT_FALSE(b.smart);
  EXPECT_EQ(b.tier, 1);
  const RamFitRow gone = RamFitRowFor("/gone.mov");
  EXPECT_FALSE(gone.found);
  // The resident count is looked up apart from the snapshot, so a path with no row still reports
  // its 3 frames.
  EXPECT_EQ(gone.resident, 3);
  // Puts the snapshot back to its default so that later tests do not see these rows.
  std::lock_guard<std::mutex> lock(g_ram_fit_mut);
  g_ram_fit = RamFitSnapshot{};
}

TEST(RamFitBanner, ResidentFramesCountAliasedFramesOnce) {
  RAMCache cache(1 << 20, nullptr);
  auto put = [&](const std::string& clip, int f, int layer = 0) {
    SharedFrame fr = MakeFrame();
    fr->id = FrameID(clip, f, layer);
    fr->byte_count = 4;
    fr->state = 2;
    cache.put(fr->id, fr);
  };
  for (int f = 0; f < 5; ++f) put("/row.mov", f);
  put("/row.mov", 0, 1);  // another layer does not count
  put("seq_b_/x", 3);
  put("seq_b_/x", 9);
  cache.set_alias("seq_b_/x", "/row.mov");
  const auto counts = PrefetchBudget::RowsResidentFrames({"\\row.mov", "seq_b_/x", "/none"}, cache);
  // Slashes are made equal for the match, but each count is returned under the path as passed in.
  // A clip without frames still gets an entry, so at() does not throw.
  EXPECT_EQ(counts.at("\\row.mov"), 5);
  // Frame 3 is held under both keys, so 2 + 5 entries make 6 distinct frames.
  EXPECT_EQ(counts.at("seq_b_/x"), 6);  // its own 3 and 9, and the row's 0, 1, 2, 4
  EXPECT_EQ(counts.at("/none"), 0);
}

}  // namespace
