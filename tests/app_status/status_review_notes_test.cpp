/*
 * Checks the review-notes block of the status reply by giving ReviewNotesUiJsonOf a record of what
 * the notes view drew. The first test shows how the record's parallel lists are joined into cards,
 * some by position and the fields by row number. The second shows that the marks come from the
 * shared g_playlist and not from the record, so it fills that list first and empties it again
 * afterwards.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "app/status/status_review_notes.h"
#include "playlist/playlist_manager.h"

using nlohmann::json;

TEST(ReviewNotesUiStatus, CardsTakeWhatWasRecordedAtTheirPlace) {
  NotesViewOutput o;
  // The two cards stand for playlist rows 0 and 2. A list shorter than this one, such as
  // pill_rects, gives null for the cards it doesn't reach.
  o.rows = {0, 2};
  o.card_rects = {{0, 0, 10, 10, true}, {0, 20, 10, 30, true}};
  o.pill_rects = {{1, 1, 2, 2, true}};  // only the first card drew one
  o.header_rects = {{0, 0, 10, 5, true}, {0, 20, 10, 25, true}};
  o.field_rects = {{0, 22, 10, 28, true}};
  o.field_rows = {2};
  o.range_rects = {{}, {3, 21, 6, 22, true}};
  o.link_rects = {{}, {}};
  o.paint_rects = {{}, {{4, 4, 5, 5, true}}};
  o.image_rows.resize(1);
  const json j = ReviewNotesUiJsonOf(o, 42, true, true);
  EXPECT_EQ(j["frame"], 42);
  EXPECT_TRUE(j["only_annotated"].get<bool>());
  ASSERT_EQ(j["cards"].size(), 2u);
  EXPECT_EQ(j["cards"][0]["pill"], json::array({1, 1, 2, 2}));
  EXPECT_TRUE(j["cards"][1]["pill"].is_null());
  // The field belongs to the card of its row, not to the first card.
  EXPECT_TRUE(j["cards"][0]["field"].is_null());
  EXPECT_EQ(j["cards"][1]["field"], json::array({0, 22, 10, 28}));
  EXPECT_EQ(j["cards"][1]["paints"], json::array({json::array({4, 4, 5, 5})}));
  EXPECT_TRUE(j["cards"][0].contains("image_refusal"));
  EXPECT_FALSE(j["cards"][1].contains("image_refusal"));
  EXPECT_EQ(j["cards"][1]["images"], json::array());
  // The first card's range was not drawn and is left out, so the entry at index 0 belongs to row
  // 2.
  ASSERT_EQ(j["ranges"].size(), 1u);
  EXPECT_EQ(j["ranges"][0]["row"], 2);
  EXPECT_TRUE(j["off_fold"].is_null());
  EXPECT_EQ(j["tracker"]["state"], "Not connected");
  EXPECT_EQ(j["tracker"]["summary"], "");
  EXPECT_EQ(j["tracker"]["not_linked"], 0);
}

TEST(ReviewNotesUiStatus, MarksCoverEveryRowDrawnOrNot) {
  {
    std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
    g_playlist.clear();
  }
  PlaylistItem noted, plain;
  noted.path = "/a.mov";
  SetRowNotes(noted, "note");
  plain.path = "/b.mov";
  g_playlist.push_back(noted);
  g_playlist.push_back(plain);
  const json j = ReviewNotesUiJsonOf(NotesViewOutput{}, 1, true, false);
  EXPECT_EQ(j["marks"], json::array({"not linked to a tracker shot", ""}));
  EXPECT_EQ(j["cards"], json::array());
  // The lock is held to the end of the test, and the list is emptied so that a later test in the
  // same process doesn't find these rows.
  std::lock_guard<std::recursive_mutex> lock(g_playlist.lock);
  g_playlist.clear();
}
