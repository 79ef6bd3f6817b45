// The preload window and RAM-fit blocks built from a plan and a fit snapshot.
#include <gtest/gtest.h>

#include "app/status/status_ram_fit.h"

using nlohmann::json;

namespace {

TEST(PreloadWindowStatus, EntriesInTheWindowsOrder) {
  MemoryBudget::PreloadPlan plan;
  EXPECT_EQ(PreloadWindowStatusJson(plan, false),
            json::parse(R"({"entries":[],"paused":false,"precache_whole_playlist":false})"));
  // The planned order of items 1, 2, 0 has to survive, so the entries are not sorted by item. A
  // frames value of -1 goes through unchanged.
  plan.entries = {{1, -1, "on screen"}, {2, 48, "next, start"}, {0, 48, "previous, start"}};
  plan.paused = true;
  const json w = PreloadWindowStatusJson(plan, true);
  EXPECT_TRUE(w["paused"].get<bool>());
  EXPECT_TRUE(w["precache_whole_playlist"].get<bool>());
  EXPECT_EQ(w["entries"], json::parse(R"([{"frames":-1,"item":1,"why":"on screen"},
                                          {"frames":48,"item":2,"why":"next, start"},
                                          {"frames":48,"item":0,"why":"previous, start"}])"));
}

// The per-row lists hold four entries for count = 3 rows; the fourth, at track_b_index, is track
// B's. The exception is row_proxy_idx, which stops after two, so row 2 and track B have to take
// their tier from effective_proxy_idx.
RamFitSnapshot ThreeRowsAndTrackB() {
  RamFitSnapshot f;
  f.ceiling_px = 1920;
  f.common_scale = 0.3f;
  f.paths = {"/r/a.mov", "/r/b.exr", "/r/c.mov", "/r/b.exr"};  // track B's clip is row 1's
  f.row_scales = {1.0f, 0.5f, 0.2f, 0.5f};
  f.row_bytes = {100, 200, 300, 0};
  f.row_streamed = {false, false, true, false};
  f.row_measured = {true, true, false, true};
  f.effective_proxy_idx = {0, 4, 2, 4};
  f.row_proxy_idx = {0, 4};  // the chosen tiers of the first rows only
  f.count = 3;
  f.track_b_index = 3;
  f.shares_row = 1;
  f.shares = true;
  f.own_bytes = 64;
  f.status = kRamFitNeedsFixedItems;
  f.suggested_fixed_scale = 0.3f;
  f.estimated_bytes = 600;
  f.budget_bytes = 500;
  f.unmeasured_count = 1;
  return f;
}

TEST(RamFitStatus, SummaryRowsAndTrackB) {
  MemoryBudget::RamFitBannerText banner;
  banner.show = true;
  banner.offer = true;
  banner.line = "The playlist needs more RAM than the player may use.";
  banner.question = "Play the fixed clips at 1/4?";
  json reply = json::object();
  // The banner text supplies show, the separate argument supplies shown, and the closing 12 comes
  // back as track B's resident value. Members are added to the caller's object, so ram_fit and
  // playlist end up side by side in it.
  RamFitStatusInto(reply, banner, true, ThreeRowsAndTrackB(), 12);
  const json& r = reply["ram_fit"];
  EXPECT_EQ(r["banner"], json({{"show", true},
                               {"shown", true},
                               {"offer", true},
                               {"short", false},
                               {"line", banner.line},
                               {"question", banner.question}}));
  EXPECT_EQ(r["ceiling_px"], 1920);
  // The snapshot holds a scale, not a tier; the reply turns 0.3 into tier 2.
  EXPECT_EQ(r["common_tier"], 2);
  EXPECT_FALSE(r["fits"].get<bool>());
  EXPECT_EQ(r["status"], "needs_fixed_items");
  EXPECT_EQ(r["suggested_fixed_tier"], 2);
  EXPECT_EQ(r["unmeasured_count"], 1);
  EXPECT_EQ(r["estimated_bytes"].dump(), "600.0");
  EXPECT_EQ(r["streamed_video_seconds"].dump(), "120.0");

  // Track B after the rows: its row members, and the row it shares.
  const json& b = r["track_b"];
  EXPECT_TRUE(b["present"].get<bool>());
  EXPECT_FALSE(b.contains("index"));
  EXPECT_EQ(b["path"], "/r/b.exr");
  EXPECT_TRUE(b["in_playlist"].get<bool>());
  EXPECT_EQ(b["proxy_idx"], 4);  // past the chosen list: the effective tier
  EXPECT_EQ(b["resident"], 12);
  EXPECT_EQ(b["shares_row"], 1);
  EXPECT_TRUE(b["shares"].get<bool>());
  EXPECT_EQ(b["own_bytes"].dump(), "64.0");

  // The playlist lists the rows only, not track B's extra one.
  const json& rows = reply["playlist"];
  // A wrong count stops the test here, because operator[] on a const json array does not check its
  // index.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2], json::parse(R"({"effective_proxy_idx":2,"effective_proxy_scale":0.20000000298023224,
      "estimated_bytes":300.0,"index":2,"measured":false,"path":"/r/c.mov","proxy_idx":2,
      "proxy_idx_effective":2,"streamed":true})"));
  EXPECT_EQ(rows[1]["proxy_idx"], 4);
  // The reply's effective_proxy_idx comes from the row's scale, 0.5 giving tier 1, and not from
  // the snapshot's field of the same name, which is 4 for this row.
  EXPECT_EQ(rows[1]["effective_proxy_idx"], 1);
}

TEST(RamFitStatus, EmptyFitAndStatusWords) {
  RamFitSnapshot f;
  json reply = json::object();
  RamFitStatusInto(reply, {}, false, f, 0);
  // A default snapshot has status 0 and no track B. With nothing to suggest, the tier is -1,
  // because 0 is a tier that a row can really have.
  EXPECT_EQ(reply["ram_fit"]["suggested_fixed_tier"], -1);
  EXPECT_EQ(reply["ram_fit"]["track_b"], json::parse(R"({"present":false})"));
  EXPECT_EQ(reply["playlist"], json::array());
  EXPECT_TRUE(reply["ram_fit"]["fits"].get<bool>());
  const struct {
    std::int32_t status;
    const char* word;
  } words[] = {{0, "fits"}, {1, "needs_fixed_items"}, {2, "does_not_fit"}, {3, "unmeasured"}, {7, "does_not_fit"}};
  // Status 7 is outside the known values and reads as does_not_fit, so an unknown status isn't
  // taken for a fit. The same reply object is passed each time, so a call has to replace the
  // blocks left by the one before.
  for (const auto& k : words) {
    f.status = k.status;
    RamFitStatusInto(reply, {}, false, f, 0);
    EXPECT_EQ(reply["ram_fit"]["status"], k.word) << k.status;
    EXPECT_EQ(reply["ram_fit"]["fits"], k.status == 0);
  }
  // Track B named past the fit's rows: present, nothing more.
  f.track_b_index = 5;
  // This snapshot has no rows at all, so index 5 must be checked against the lists before one of
  // them is read.
  RamFitStatusInto(reply, {}, false, f, 0);
  EXPECT_EQ(reply["ram_fit"]["track_b"], json::parse(R"({"present":true})"));
}

}  // namespace
