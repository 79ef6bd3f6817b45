/*
 * Checks how the last session is offered, reopened or set aside, and how a finished clip probe
 * ends a pending switch. Sessions are JSON documents held in g_last_session_json; resuming turns
 * them into rows of g_playlist, and setting one aside writes it to a playlist file that heads the
 * recent list. Nearly all of this state is global, so the fixture empties it around each test.
 */
#include "media/clip_probe.h"
#include "playlist/add_media.h"
#include "playlist/previous_session.h"
#include "playlist/recent_files.h"
#include "playlist/row_switch.h"
#include "playlist/thumbnail_cache.h"
#include "playlist_test_support.h"

namespace {

// Sends the recent-files folder to the test's scratch folder and starts from an empty playlist,
// with no kept notes and no current playlist path.
class ResumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    SetRecentFilesFolderForTests(dir);
    // The lock is recursive, so the playlist calls below may take it again on this thread.
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    // Walks a copy, because forgetting an entry changes the collection being walked.
    for (const auto& [key, e] : g_playlist.KeptNotesCopy()) g_playlist.ForgetKeptNotes(key);
    g_current_playlist_path.clear();
  }
  void TearDown() override {
    g_last_session_json = nullptr;
    g_last_session_offered = false;
    SetRecentFilesFolderForTests("");
    g_recent_playlists.clear();
    g_recent_media.clear();
    g_unprobed_item_paths.clear();
    g_playlist.clear();
  }
  std::string dir;
};

TEST_F(ResumeTest, CardText) {
  const nlohmann::json one = {{"playlist", {{{"path", "/s/sh010_v002.mov"}}}}};
  ResumeCardText c = ResumeCardFor(one, "", false);
  EXPECT_TRUE(c.show);
  EXPECT_EQ(c.title, "Resume: sh010_v002");
  EXPECT_EQ(c.detail, "1 shot (sh010_v002)");
  // Of five rows one has a number as its path and is not counted, which leaves four shots. The
  // detail names the first three and ends in dots, and the title comes from the playlist file
  // instead of a clip.
  const nlohmann::json four = {{"playlist_path", "/r/dailies.vpl"},
                               {"playlist", {{{"path", "/a.mov"}}, {{"path", "/b.mov"}}, {{"path", 3}}, {{"path", "/c.mov"}},
                                             {{"path", "/d.mov"}}}}};
  c = ResumeCardFor(four, "closed just now", false);
  EXPECT_EQ(c.title, "Resume: dailies");
  EXPECT_EQ(c.detail, "4 shots (a, b, c...), closed just now");
  EXPECT_FALSE(ResumeCardFor({{"playlist", {{{"nopath", 1}}}}}, "", false).show);
  EXPECT_FALSE(ResumeCardFor(nullptr, "", false).show);
}

// An index is taken as it stands only together with proxy_rev 2: without it 2 reads as 4, while 0
// stays 0. An index out of range, of the wrong type or missing also ends at 4.
TEST_F(ResumeTest, SessionRowsKeepTheirProxyTier) {
  PlaylistItem r = pltest::Row("/a.mov");
  r.effective_proxy_idx = 2;
  const nlohmann::json o = SessionItemToJson(r);
  EXPECT_EQ(o["proxy_idx"], 2);
  EXPECT_EQ(o["proxy_rev"], 2);
  const std::pair<nlohmann::json, int32_t> cases[] = {
      {{{"proxy_idx", 2}, {"proxy_rev", 2}}, 2}, {{{"proxy_idx", 2}}, 4},         {{{"proxy_idx", 0}}, 0},
      {{{"proxy_idx", 7}, {"proxy_rev", 2}}, 4}, {{{"proxy_idx", "1"}, {"proxy_rev", 2}}, 4}, {nlohmann::json::object(), 4},
  };
  for (const auto& [json, want] : cases) {
    PlaylistItem t = pltest::Row("/a.mov");
    ApplySessionItemJson(json, t);
    EXPECT_EQ(t.effective_proxy_idx, want) << json.dump();
  }
}

TEST_F(ResumeTest, ReopeningTheLastSession) {
  PlaylistItem cached = pltest::Row("/s/a.mov");
  cached.waveform = {0.5f, 0.25f};
  const std::string config = dir + "/session_config.json";
  {
    // Another store writes the cache beside the config path, so the waveform found after resuming
    // can only have come from disk.
    PlaylistManager writer;
    writer.SetAutoSavePath(dir + "/w.vpl");
    writer.push_back(cached);
    SavePlaylistCacheLocal(writer, config);
  }
  // The third row has no path and is dropped, leaving two. The notes for /gone.mov belong to no
  // row and must survive as kept notes.
  g_last_session_json = {{"current_index", 1},
                         {"playhead", 17},
                         {"playlist",
                          {{{"path", "/s/a.mov"}, {"notes", "resumed note"}, {"status", 1}},
                           {{"path", "/s/b.exr"}, {"layer", "spec"}},
                           {{"nopath", true}}}},
                         {"clip_annotations", {{{"path", "/gone.mov"}, {"notes", "kept"}}}}};
  const ResumedRow r = ResumeLastSessionRows(config);
  EXPECT_EQ(r.row, 1);
  EXPECT_EQ(r.playhead, 17);
  ASSERT_EQ(g_playlist.size(), 2u);
  EXPECT_EQ(g_playlist.GetItem(0).notes, "resumed note");
  EXPECT_EQ(g_playlist.GetItem(0).status, 1);
  EXPECT_TRUE(g_playlist.GetItem(0).has_waveform);  // from the session's thumbnail cache
  EXPECT_TRUE(g_unprobed_item_paths.count("/s/a.mov"));
  // The layer is remembered by path for later, not applied on the spot.
  EXPECT_EQ(g_resume_layers.armed.at("/s/b.exr"), "spec");
  EXPECT_TRUE(g_playlist.HasKeptNotes("/gone.mov"));
  // TearDown does not touch the armed layers, so they are reset here.
  g_resume_layers = ResumeLayer::Rows();
}

TEST_F(ResumeTest, OfferedSessionIsSetAsideWhenRowsArrive) {
  g_last_session_json = {{"current_index", 0}, {"playlist", {{{"path", "/old/a.mov"}}}}};
  g_last_session_offered = true;
  SetOfferedSessionAsideOnRows();  // no rows yet: the offer stands
  EXPECT_TRUE(g_last_session_offered);
  g_playlist.push_back(pltest::Row("/new/b.mov"));
  SetOfferedSessionAsideOnRows();
  EXPECT_FALSE(g_last_session_offered);
  ASSERT_FALSE(g_recent_playlists.empty());
  EXPECT_EQ(g_recent_playlists.front(), PreviousSessionPath());
  const nlohmann::json doc = nlohmann::json::parse(pltest::ReadText(PreviousSessionPath()));
  // The session calls this current_index, the written playlist file current_idx.
  EXPECT_EQ(doc["current_idx"], 0);
  EXPECT_EQ(doc["playlist"][0]["path"], "/old/a.mov");
}

// A result counts only if its generation matches the current one: 40 is dropped and the wait goes
// on, 41 ends it.
TEST(SwitchProbe, LandedResultEndsTheWait) {
  g_switch_probe_generation = 41;
  g_switch_probe_waiting = true;
  g_switch_uses_listing = true;
  SequenceLogic::ClipProbeResult stale;
  stale.generation = 40;
  stale.path = "/x.0001.exr";
  g_clip_probe_results.push(std::move(stale));
  ApplyLandedClipProbes();
  EXPECT_TRUE(g_switch_probe_waiting);
  SequenceLogic::ClipProbeResult r;
  r.generation = 41;
  r.path = "/x.0001.exr";
  r.sequence_detected = true;
  r.frames = {"/x.0001.exr", "/x.0002.exr"};
  r.spec_read = true;
  // With a pixel aspect of 1 the resolutions decide: 144 / 72 = 2, the value expected in
  // g_switch_par.
  r.pixel_aspect = 1.0f;
  r.x_resolution = 72.0f;
  r.y_resolution = 144.0f;
  g_clip_probe_results.push(std::move(r));
  ApplyLandedClipProbes();
  EXPECT_FALSE(g_switch_probe_waiting);
  EXPECT_EQ(g_dropped_sequence.size(), 2u);
  EXPECT_TRUE(g_switch_par_probed);
  EXPECT_FLOAT_EQ(g_switch_par, 2.0f);
  g_probed_listings.clear();
}

}  // namespace
