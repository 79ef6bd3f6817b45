// The notes card's "Earlier notes" section: offered only for a pipeline row
// while the pipeline is the client; opening, answering, asking for the older
// page, closing and forgetting send the events the client expects.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "app/review/earlier_notes_app.h"
#include "app/review/notes_card_earlier.h"
#include "playlist/playlist_manager.h"

using nlohmann::json;

namespace {

struct CardEarlier : ::testing::Test {
  std::vector<json> sent;
  bool live = true;

  void SetUp() override {
    g_playlist.clear();
    for (const char* kind : {"", "shotgrid"}) {
      PlaylistItem row;
      row.path = std::string("/shots/sh010_") + (*kind ? kind : "pipe") + ".mov";
      row.x_tracking.shot_id = "S010";
      row.x_tracking.tracker_kind = kind;
      g_playlist.push_back(row);
    }
    PlaylistItem bare;
    bare.path = "/shots/loose.mov";
    g_playlist.push_back(bare);
    ForgetEarlierNotesSilently(nullptr);
    InstallEarlierNotesLinks([this](const std::string& line) { sent.push_back(json::parse(line)); }, {},
                             [this] { return live; });
  }
  void TearDown() override {
    ForgetEarlierNotesSilently(nullptr);
    InstallEarlierNotesLinks({}, {}, {});
    g_playlist.clear();
  }
};

TEST_F(CardEarlier, OfferedForPipelineRowsWhileThePipelineIsConnected) {
  EXPECT_TRUE(NotesCardEarlierFor(0).available);
  EXPECT_FALSE(NotesCardEarlierFor(1).available) << "a tracker site's row";
  EXPECT_FALSE(NotesCardEarlierFor(2).available) << "no tracking ids";
  EXPECT_FALSE(NotesCardEarlierFor(7).available);
  live = false;
  EXPECT_FALSE(NotesCardEarlierFor(0).available);
  NotesCardEarlierToggle(0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(CardEarlier, OpenAnswerOlderCloseAndForget) {
  NotesCardEarlierToggle(0);
  ASSERT_EQ(sent.size(), 1u);
  const json ask = sent.back();
  EXPECT_EQ(ask["event"], "earlier-notes-request");
  EXPECT_EQ(ask["row"], 0);
  EXPECT_EQ(ask["cursor"], "");
  EXPECT_EQ(ask["x_tracking"]["shot_id"], "S010");
  const std::string key = ask["key"];
  NotesCardEarlier e = NotesCardEarlierFor(0);
  EXPECT_TRUE(e.shown);
  EXPECT_EQ(e.label, "");

  // Opening again every frame asks nothing more.
  EarlierNotesOpenIfNeeded(0);
  EXPECT_EQ(sent.size(), 1u);

  json page = {{"key", key},
               {"row", 0},
               {"next_cursor", "p2"},
               {"cards", {{{"id", "a"}, {"kind", "note"}}, {{"id", "b"}, {"kind", "correction"}}}}};
  EXPECT_EQ(TakeEarlierNotesAnswer(page)["kept"], true);
  EXPECT_EQ(NotesCardEarlierFor(0).label, "Earlier notes (2+)");

  NotesCardEarlierAsk(0, true, false);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent.back()["cursor"], "p2");
  EXPECT_EQ(sent.back()["key"], key);
  // Not twice while it is awaited.
  NotesCardEarlierAsk(0, true, true);
  EXPECT_EQ(sent.size(), 2u);

  NotesCardEarlierToggle(0);
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent.back(), json({{"event", "earlier-notes-closed"}, {"keys", {key}}}));
  EXPECT_FALSE(NotesCardEarlierFor(0).shown);

  // Open again and forget: the closed event names the open row, and the
  // next opening gets a new key.
  NotesCardEarlierToggle(0);
  EXPECT_EQ(sent.back()["key"], key);
  ForgetEarlierNotes();
  EXPECT_EQ(sent.back(), json({{"event", "earlier-notes-closed"}, {"keys", {key}}}));
  const std::size_t before = sent.size();
  ForgetEarlierNotes();
  EXPECT_EQ(sent.size(), before) << "nothing open: no event";
  NotesCardEarlierToggle(0);
  EXPECT_NE(sent.back()["key"], key);
}

}  // namespace
