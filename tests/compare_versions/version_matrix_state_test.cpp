// Playing a board version: a seat that may not switch rows is refused with
// the reason, and an unknown version is named.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "compare/versions/version_matrix_state.h"

namespace {

TEST(VersionPlay, ASeatThatMayNotSwitchRowsIsRefusedWithTheReason) {
  {
    std::lock_guard<std::mutex> lk(g_matrix_mut);
    g_matrix.clear();
    MatrixVersion v;
    v.id = "SEAT-1";
    v.name = "v1";
    v.item.path = "/nowhere/seat_v1.mov";
    g_matrix["sq"].shots["sh"].departments["comp"].versions.push_back(v);
  }
  // The hook captures this counter by reference, so the hooks must be replaced before the test
  // returns.
  int loads = 0;
  VersionPlayHooks hooks;
  hooks.load_row = [&](int32_t) { ++loads; };
  hooks.may_switch_rows = [](std::string& why) {
    why = "this seat follows the live session's driver: only the driver changes the shot";
    return false;
  };
  InstallVersionPlayHooks(hooks);
  // Starts as true so that the false expected below proves the refused call wrote it.
  bool requested = true;
  std::string why;
  EXPECT_FALSE(PlayBoardVersion("SEAT-1", 0, requested, &why));
  EXPECT_FALSE(requested);
  EXPECT_EQ(why, "this seat follows the live session's driver: only the driver changes the shot");
  EXPECT_EQ(loads, 0);
  // The seat hook still refuses here, yet the reason names the unknown id: an id not on the board
  // takes precedence over the seat's refusal.
  EXPECT_FALSE(PlayBoardVersion("NONE", 0, requested, &why));
  EXPECT_EQ(why, "no version NONE on the Version Board, or its format is not in this build");
  // Hooks and matrix are global, so both are reset for whichever test runs next in this process.
  InstallVersionPlayHooks(VersionPlayHooks{});
  std::lock_guard<std::mutex> lk(g_matrix_mut);
  g_matrix.clear();
}

}  // namespace
