/*
 * Checks reordering by drag and drop on the global playlist, filled with eight rows whose paths
 * differ in one digit so that an order reads as a string. A drop is a slot, the gap before a row,
 * counted while the dragged row is still in place, so a move down lands one index below its slot.
 * The current index has to follow the row on screen through a move. The search match and the
 * playlist title are checked on plain strings.
 */
#include "playlist/row_reorder.h"
#include "playlist_test_support.h"

namespace {

class ReorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_playlist.SetAutoSavePath(pltest::TestDir() + "/autosave.vpl");
    g_playlist.clear();
    for (int i = 0; i < 8; ++i) g_playlist.push_back(pltest::Row("/m/" + std::to_string(i) + ".mov"));
    g_current_playlist_idx = -1;
  }
  // Character 3 of "/m/4.mov" is the digit, so an untouched playlist reads "01234567".
  std::string Order() {
    std::string out;
    for (const auto& r : g_playlist.GetItemsCopy()) out += r.path.substr(3, 1);
    return out;
  }
  std::mutex request_mutex;
};

TEST_F(ReorderTest, SlotsAndMoves) {
  // Row 2 dropped on the lower half of row 5: slot 6, index 5.
  EXPECT_EQ(DropSlotOnRow(5, 58.0f, 50.0f, 60.0f), 6);
  MovePlaylistRowTo(2, 6, &request_mutex);
  EXPECT_EQ(Order(), "01345267");
  // On the upper half of row 5: slot 5, index 4.
  SetUp();
  // The row spans 50 to 60 with its middle at 55: 52 gives the slot before the row, 58 the slot
  // after it.
  EXPECT_EQ(DropSlotOnRow(5, 52.0f, 50.0f, 60.0f), 5);
  MovePlaylistRowTo(2, 5, &request_mutex);
  EXPECT_EQ(Order(), "01342567");
  // Moves that move nothing.
  SetUp();
  // Slots 2 and 3 are the gaps on either side of row 2 itself. The other pairs are out of range:
  // rows end at 7, while slot 8 is still legal as the end.
  for (auto [from, to] : {std::pair{2, 2}, {2, 3}, {-1, 3}, {2, -1}, {8, 0}, {2, 9}}) {
    EXPECT_TRUE(from < 0 || to < 0 || from >= 8 || to > 8 || SlotMovesNothing(from, to)) << from << "->" << to;
    MovePlaylistRowTo(from, to, &request_mutex);
  }
  EXPECT_EQ(Order(), "01234567");
  MovePlaylistRowTo(7, 0, nullptr);  // to the top
  EXPECT_EQ(Order(), "70123456");
  MovePlaylistRowTo(0, 8, nullptr);  // after the last
  EXPECT_EQ(Order(), "01234567");
}

TEST_F(ReorderTest, TheRowOnScreenKeepsItsMedia) {
  // In {3, 1, 6} row 1 moves from above the current row to below it, so the index goes from 3 to
  // 2; in {3, 6, 0} it goes to 4.
  const std::tuple<int, int, int> cases[] = {
      // current, from, slot
      {3, 3, 7}, {3, 1, 6}, {3, 6, 0}, {3, 5, 8}, {3, 0, 2}, {0, 7, 0},
  };
  for (const auto& [cur, from, slot] : cases) {
    SetUp();
    g_current_playlist_idx = cur;
    const std::string on_screen = g_playlist.GetItem(cur).path;
    MovePlaylistRowTo(from, slot, &request_mutex);
    EXPECT_EQ(g_playlist.GetItem(static_cast<size_t>(g_current_playlist_idx.load())).path, on_screen)
        << cur << " " << from << "->" << slot;
  }
}

TEST(PlaylistSearch, NamesAndPathsAnyCase) {
  EXPECT_TRUE(PlaylistRowMatchesSearch("", "x", "/y"));
  EXPECT_TRUE(PlaylistRowMatchesSearch("SH010", "sh010_comp", "/a.mov"));
  EXPECT_TRUE(PlaylistRowMatchesSearch("plates/", "hero", "/show/Plates/hero.mov"));
  EXPECT_FALSE(PlaylistRowMatchesSearch("sh020", "sh010", "/show/sh010.mov"));
  EXPECT_EQ(PlaylistTitleOf("/r/review.final.vpl"), "review.final");
  EXPECT_EQ(PlaylistTitleOf("/r/.vpl"), ".vpl");
  EXPECT_EQ(PlaylistTitleOf(""), "Untitled playlist");
  EXPECT_EQ(PlaylistTitleOf("C:\\r\\day2.vpl"), "day2");
}

}  // namespace
