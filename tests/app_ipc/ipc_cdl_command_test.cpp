/*
 * Exercises the set-cdl command end to end against two in-memory rows. TwoRows installs its own
 * callbacks in the global g_cdl_rows, and Reply parses the JSON text that SetCdlIpcReply returns.
 * The single test sends requests in order, so later steps depend on the CDL that earlier ones
 * stored.
 */
#include "app/ipc/ipc_cdl_command.h"

#include <gtest/gtest.h>

#include "render/cdl_live.h"

using nlohmann::json;

namespace {

// The callbacks capture this and sit in a global, so the destructor must clear them; otherwise
// they would refer to a destroyed object.
struct TwoRows {
  std::vector<CdlLogic::RowCdl> cdls = std::vector<CdlLogic::RowCdl>(2);
  // The row used when a request names none; -1 means no row on screen.
  int32_t current = 1;
  TwoRows() {
    g_cdl_rows = CdlRowAccess{};
    g_cdl_rows.row_count = [] { return 2; };
    g_cdl_rows.current_row = [this] { return current; };
    g_cdl_rows.row_path = [](int32_t r) { return "/shots/" + std::to_string(r) + ".exr"; };
    g_cdl_rows.row_cdl = [this](int32_t r) { return cdls[size_t(r)]; };
    g_cdl_rows.store_row_cdl = [this](int32_t r, const CdlLogic::RowCdl& c) { cdls[size_t(r)] = c; };
  }
  ~TwoRows() { g_cdl_rows = CdlRowAccess{}; }
};

json Reply(const json& request) { return json::parse(SetCdlIpcReply(request)); }

TEST(SetCdlCommand, RowsAndModes) {
  TwoRows rows;
  EXPECT_EQ(Reply({{"row", 1000000}, {"clear", true}}),
            (json{{"cmd", "set-cdl"}, {"reason", "no such row"}, {"row", 1000000}, {"status", "error"}}));
  EXPECT_EQ(Reply({{"row", 0}, {"on", false}})["reason"], "the row has no CDL");
  EXPECT_EQ(Reply({{"slope", {1, 1}}}), (json{{"cmd", "set-cdl"}, {"reason", "slope is not a list of three numbers"}, {"status", "error"}}));

  // Without a row the one on screen is meant; values come from the pipeline.
  json r = Reply({{"saturation", 0.5}, {"id", "sh010"}});
  EXPECT_EQ(r["row"], 1);
  EXPECT_EQ(r["cdl"]["source"], "pipeline");
  EXPECT_EQ(r["cdl"]["id"], "sh010");
  EXPECT_TRUE(rows.cdls[1].present);
  EXPECT_FALSE(rows.cdls[0].present);
  r = Reply({{"on", false}});
  EXPECT_EQ(r["cdl"]["on"], false);
  EXPECT_EQ(rows.cdls[1].cdl.saturation, 0.5);  // only switched off
  r = Reply({{"row", 1}, {"clear", true}});
  EXPECT_TRUE(r["cdl"].is_null());
  EXPECT_FALSE(rows.cdls[1].present);
  rows.current = -1;
  // With no row named and none on screen, the error reply leaves "row" out, whereas the refusal of
  // row 1000000 echoes it.
  EXPECT_EQ(Reply({{"saturation", 1}}), (json{{"cmd", "set-cdl"}, {"reason", "no such row"}, {"status", "error"}}));
}

}  // namespace
