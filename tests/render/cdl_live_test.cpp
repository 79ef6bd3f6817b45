/*
 * Checks how CDL changes on rows, and those sent by a pilot, reach the viewer's live values.
 * SetRowCdl stores into a row and raises g_cdl_generation; CdlRefreshLive then fills gdata's A and
 * B sides from the rows or, while following, from the pilot's values. This state is global, so
 * both tests end by clearing g_cdl_rows, whose callbacks point into the test's local playlist.
 */
#include "color/cdl_loader.h"
#include "color/input_space_detect.h"
#include "render/cdl_live.h"
#include "render/grading_shader.h"

#include <gtest/gtest.h>

namespace {

struct FakePlaylist {
  // Rows 0 and 2 have the same path and so share one entry in g_cdl_row_tag, which is keyed by
  // path.
  std::vector<std::string> paths = {"/a.exr", "/b.exr", "/a.exr"};
  std::vector<CdlLogic::RowCdl> cdls = std::vector<CdlLogic::RowCdl>(3);
  int32_t current = 0;
  uint64_t rows_gen = 1;
  int autosaves = 0, redraws = 0;
  std::vector<int32_t> pick;
  void Install() {
    g_cdl_rows = CdlRowAccess{};
    g_cdl_rows.row_count = [this] { return int32_t(paths.size()); };
    g_cdl_rows.current_row = [this] { return current; };
    g_cdl_rows.rows_generation = [this] { return rows_gen; };
    g_cdl_rows.row_path = [this](int32_t r) { return paths[r]; };
    g_cdl_rows.row_cdl = [this](int32_t r) { return cdls[r]; };
    g_cdl_rows.store_row_cdl = [this](int32_t r, const CdlLogic::RowCdl& c) { cdls[r] = c; };
    g_cdl_rows.autosave = [this] { ++autosaves; };
    g_cdl_rows.request_redraw = [this] { ++redraws; };
    g_cdl_rows.current_pick = [this] { return pick; };
  }
};

TEST(CdlLive, SetRowCdlChangesOnlyOnChangeButAlwaysTags) {
  FakePlaylist pl;
  pl.Install();
  CdlLogic::RowCdl c;
  c.present = true;
  c.cdl.slope[0] = 1.2;
  uint64_t gen = g_cdl_generation;
  SetRowCdl(0, c, 0);
  EXPECT_EQ(pl.autosaves, 1);
  EXPECT_EQ(g_cdl_generation, gen + 1);
  uint64_t tag = g_cdl_row_tag["/a.exr"];
  SetRowCdl(0, c, 0);  // the same: nothing visible, a new tag all the same
  EXPECT_EQ(pl.autosaves, 1);
  EXPECT_EQ(g_cdl_generation, gen + 1);
  EXPECT_GT(g_cdl_row_tag["/a.exr"], tag);
  uint64_t last = g_cdl_load_tag;
  SetRowCdl(-1, c, 0);
  SetRowCdl(3, c, 0);
  EXPECT_EQ(g_cdl_load_tag, last);  // out of range: not even a tag
  ToggleShownCdl();
  EXPECT_FALSE(pl.cdls[0].on);
  ToggleShownCdl();
  EXPECT_TRUE(pl.cdls[0].on);
  EXPECT_DOUBLE_EQ(pl.cdls[0].cdl.slope[0], 1.2);
  // One store and two toggles make three; the repeated SetRowCdl added none.
  EXPECT_EQ(pl.autosaves, 3);
  // The repeated 2 and the 7 beyond the last row are dropped, and the rest comes out in row order.
  pl.pick = {2, 0, 2, 7};
  EXPECT_EQ(CdlMenuRows(), (std::vector<int32_t>{0, 2}));
  pl.pick.clear();
  pl.current = -1;
  EXPECT_TRUE(CdlMenuRows().empty());
  g_cdl_rows = CdlRowAccess{};
}

TEST(CdlLive, ViewerDecisionFollowsRowsAndPilot) {
  FakePlaylist pl;
  pl.Install();
  pl.cdls[0].present = true;
  pl.cdls[0].cdl.slope[0] = 1.3;
  pl.cdls[1].present = true;
  pl.cdls[1].cdl.offset[1] = 0.05;
  gdata.ab_mode = 1;
  // Side B finds its CDL through this path, which is that of row 1, while side A uses the current
  // row 0.
  g_track_b_name_path = "/b.exr";
  // The rows were changed directly, not through SetRowCdl, so the generation is raised by hand.
  ++g_cdl_generation;
  CdlRefreshLive();
  EXPECT_TRUE(gdata.cdl_a_on);
  EXPECT_DOUBLE_EQ(gdata.cdl_a.slope[0], 1.3);
  EXPECT_TRUE(gdata.cdl_b_on);
  EXPECT_DOUBLE_EQ(gdata.cdl_b.offset[1], 0.05);
  // Following a pilot that sent only A's CDL.
  bool active = true;
  g_cdl_rows.session_active = [&] { return active; };
  g_cdl_rows.session_locked = [] { return true; };
  g_cdl_rows.am_pilot = [] { return false; };
  g_cdl_following = true;
  g_cdl_driver_has[0] = true;
  g_cdl_driver[0] = CdlLogic::Cdl{};
  g_cdl_driver[0].power[2] = 1.5;
  // Row 1 still has its own CDL, but while following it must not fill in for one the pilot did not
  // send.
  g_cdl_driver_has[1] = false;
  ++g_cdl_generation;
  CdlRefreshLive();
  EXPECT_DOUBLE_EQ(gdata.cdl_a.power[2], 1.5);
  EXPECT_FALSE(gdata.cdl_b_on);
  // The session ends: the rows' own CDLs come back.
  active = false;
  // The generation is not raised here: the end of the session alone has to bring the rows' values
  // back.
  CdlRefreshLive();
  EXPECT_FALSE(g_cdl_following);
  EXPECT_DOUBLE_EQ(gdata.cdl_a.slope[0], 1.3);
  EXPECT_TRUE(gdata.cdl_b_on);
  gdata.ab_mode = 0;
  g_track_b_name_path.clear();
  g_cdl_rows = CdlRowAccess{};
}

}  // namespace
