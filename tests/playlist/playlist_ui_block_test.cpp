// The "playlist_ui" block's view members: the skinned ones appear only for a
// skinned view, undrawn pieces read null, and the open-folders question
// reports its folders and buttons.
#include <gtest/gtest.h>

#include "playlist/playlist_ui_last.h"

namespace {

// Builds a rect with the values x to x + 3, so an array in the block tells which call made it:
// R(5) reads [5, 6, 7, 8]. The true at the end marks it as drawn; a rect left at its default reads
// null.
SessionUiRect R(float x) { return SessionUiRect{x, x + 1, x + 2, x + 3, true}; }

TEST(PlaylistUiBlock, SkinnedViewCarriesHeaderChipsSearchAndFooter) {
  g_playlist_ui_last.clear();
  // The returned reference points into g_playlist_ui_last, so filling v is all it takes to record
  // a view. It is recorded for frame 50 and reported with facts of frame 51: a view drawn one
  // frame earlier still counts.
  PlaylistUiLast& v = PlaylistUiLastHere("Media & Session", 50);
  v.skinned = true;
  v.title = "review";
  v.summary = "2 shots · 00:00:04:00";
  v.header.add_rect = R(1);
  v.header.save_rect = R(2);
  v.header.save_menu_open = true;
  v.search = R(3);
  // Slot 3 comes back as "approved" and the untouched slot 0 as "all", so the order of chip_rects
  // is tied to the names in the block.
  v.chips.chip_rects[3] = R(4);
  v.chips_inline = true;
  PlaylistUiRowLast row;
  row.index = 0;
  row.pill = R(5);
  row.pill_words = true;
  // Just the first of three lines is set; the other two must come back as empty strings, not be
  // left out.
  row.lines[0] = "1. sh010";
  v.rows.push_back(row);
  PlaylistUiFacts facts;
  facts.frame = 51;
  facts.skinned = true;
  nlohmann::json b = PlaylistUiStatusBlock(facts);
  ASSERT_EQ(b["views"].size(), 1u);
  nlohmann::json view = b["views"][0];
  EXPECT_TRUE(b["skinned"].get<bool>());
  EXPECT_EQ(view["header"]["title"], "review");
  EXPECT_EQ(view["header"]["summary"], "2 shots · 00:00:04:00");
  EXPECT_EQ(view["header"]["save"], nlohmann::json::array({2, 3, 4, 5}));
  EXPECT_TRUE(view["header"]["more"].is_null());
  EXPECT_TRUE(view["header"]["save_open"].get<bool>());
  EXPECT_FALSE(view["header"]["add_open"].get<bool>());
  EXPECT_EQ(view["search"], nlohmann::json::array({3, 4, 5, 6}));
  EXPECT_EQ(view["chips"]["approved"], nlohmann::json::array({4, 5, 6, 7}));
  EXPECT_TRUE(view["chips"]["all"].is_null());
  EXPECT_TRUE(view["chips_inline"].get<bool>());
  EXPECT_TRUE(view["count"].is_null());
  EXPECT_TRUE(view["drop"].is_null());
  EXPECT_TRUE(view["footer"].is_null());  // an empty playlist draws no footer
  EXPECT_FALSE(view.contains("radio_buttons"));
  EXPECT_EQ(view["rows"][0]["pill"], nlohmann::json::array({5, 6, 7, 8}));
  EXPECT_TRUE(view["rows"][0]["pill_words"].get<bool>());
  EXPECT_EQ(view["rows"][0]["lines"], nlohmann::json::array({"1. sh010", "", ""}));

  // Draws the same window again two frames later; views[0] must now describe this drawing.
  PlaylistUiLast& again = PlaylistUiLastHere("Media & Session", 52);
  again.skinned = true;
  // This flag, not the rects, decides whether the footer is an object or null. Once it is an
  // object, its unfilled pieces read null one by one, as "unmeasured" does below.
  again.footer_drawn = true;
  again.footer.bar_rect = R(6);
  again.footer.segment_rects[1] = R(7);
  again.footer.lines = 2;
  facts.frame = 52;
  view = PlaylistUiStatusBlock(facts)["views"][0];
  ASSERT_TRUE(view["footer"].is_object());
  EXPECT_EQ(view["footer"]["bar"], nlohmann::json::array({6, 7, 8, 9}));
  EXPECT_EQ(view["footer"]["segments"],
            nlohmann::json::parse("[null, [7.0, 8.0, 9.0, 10.0], null]"));
  EXPECT_EQ(view["footer"]["lines"], 2);
  EXPECT_TRUE(view["footer"]["unmeasured"].is_null());
  g_playlist_ui_last.clear();
}

// The header, search and pill rects are filled on purpose: what hides them is the missing skinned
// flag, not a lack of data.
TEST(PlaylistUiBlock, PlainViewHasNoSkinnedMembers) {
  g_playlist_ui_last.clear();
  PlaylistUiLast& v = PlaylistUiLastHere("Playlist", 7);
  v.radios = true;
  v.radio_rects[0] = R(1);
  v.header.save_rect = R(2);  // recorded, but a plain view does not report it
  v.search = R(3);
  PlaylistUiRowLast row;
  row.pill = R(5);
  v.rows.push_back(row);
  nlohmann::json view = PlaylistUiStatusBlock(PlaylistUiFacts{7, false, false, false})["views"][0];
  // The members must be absent, not null, because null already means "skinned, but not drawn".
  for (const char* k : {"header", "search", "chips", "chips_inline", "count", "drop", "footer"})
    EXPECT_FALSE(view.contains(k)) << k;
  EXPECT_EQ(view["radio_buttons"]["all"], nlohmann::json::array({1, 2, 3, 4}));
  EXPECT_FALSE(view["rows"][0].contains("pill"));
  g_playlist_ui_last.clear();
}

// The question is reported from two globals: g_playlist_open_folders gives the folder count,
// g_playlist_open_confirm_out the open flag and the button rects. While open is false the whole
// entry is null; once open, a button without a rect, here cancel, is null alone.
TEST(PlaylistUiBlock, OpenFoldersQuestion) {
  g_playlist_open_confirm_out = PlaylistConfirmOut();
  EXPECT_TRUE(PlaylistUiStatusBlock(PlaylistUiFacts{})["selection"]["open_confirm"].is_null());
  g_playlist_open_folders = {"/a", "/b", "/c"};
  g_playlist_open_confirm_out.open = true;
  g_playlist_open_confirm_out.confirm = R(1);
  const nlohmann::json q = PlaylistUiStatusBlock(PlaylistUiFacts{})["selection"]["open_confirm"];
  EXPECT_EQ(q["folders"], 3);
  EXPECT_EQ(q["open"], nlohmann::json::array({1, 2, 3, 4}));
  EXPECT_TRUE(q["cancel"].is_null());
  g_playlist_open_confirm_out = PlaylistConfirmOut();
  g_playlist_open_folders.clear();
}

}  // namespace
