/*
 * Drives file drops from the window callback to the finished playlist. A drop is first sorted:
 * media and playlist files wait in two global lists, while colour configs, note images and
 * thumbnail requests leave through hooks. ConsumeDrop then acts on the lists by loading rows,
 * handing a file to load_on_b or raising a question that AnswerMediaDetected settles. As this
 * state is global, the fixture clears it before each case, and a case that drops twice has to
 * empty or consume the lists in between.
 */
#include "media/sequence_detect.h"
#include "playlist/drops.h"
#include "playlist/recent_files.h"
#include "playlist_test_support.h"

namespace {

// Hooks and consumer callbacks only record their arguments in the vectors below, so a case can
// check what a drop asked for without a window or a decoder.
class DropTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    SetRecentFilesFolderForTests(dir);
    std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
    g_playlist.clear();
    g_playlist.path_rules = nullptr;
    g_current_playlist_idx = -1;
    g_dropped_paths_to_add.clear();
    g_dropped_playlists_to_add.clear();
    g_dropped_files = false;
    g_show_dir_import_window = g_show_no_media_warning = false;
    g_media_detected = MediaDetectedModel();
    g_drop_row_a = g_drop_row_b = DropRowRect();
    g_drop_point_override = false;
    hooks = DropHooks();
    hooks.load_ocio_config = [this](const std::string& p) { ocio.push_back(p); };
    // Points right of x = 900 count as lying on note row 3; -1 means no note row is there.
    hooks.note_drop_row = [this](float x, float) { return x > 900 ? note_row : -1; };
    hooks.queue_note_image = [this](int32_t, const std::string& p) { note_images.push_back(p); };
    hooks.request_thumbnail = [this](int32_t i, const std::string&) { thumb_requests.push_back(i); };
    SetDropHooks(hooks);
    consumer.load_row = [this](int32_t r) { loaded.push_back(r); };
    consumer.load_on_b = [this](const std::string& p) { on_b.push_back(p); };
  }
  void TearDown() override {
    // The installed hooks capture this fixture, so they must be replaced before it is destroyed,
    // or a later drop would call into a dead object.
    SetDropHooks(DropHooks());
    SetRecentFilesFolderForTests("");
    g_recent_media.clear();
    g_recent_playlists.clear();
    g_playlist.clear();
    g_current_playlist_idx = -1;
  }
  std::string Touch(const std::string& name, const std::string& bytes = "x") {
    pltest::WriteText(dir + "/" + name, bytes);
    return dir + "/" + name;
  }
  void Drop(const std::vector<std::string>& paths, bool at_point = false, float x = 0, float y = 0) {
    std::vector<const char*> raw;
    // The callback takes C strings; these point into paths, which outlives the call.
    for (const auto& p : paths) raw.push_back(p.c_str());
    g_drop_point_override = at_point;
    g_drop_point_override_x = x;
    g_drop_point_override_y = y;
    drop_callback(nullptr, static_cast<int>(raw.size()), raw.data());
    g_drop_point_override = false;
  }
  std::string dir;
  DropHooks hooks;
  DropConsumer consumer;
  int32_t note_row = 3;
  std::vector<std::string> ocio, note_images, on_b;
  std::vector<int32_t> thumb_requests, loaded;
};

TEST_F(DropTest, OcioConfigsAndMedia) {
  Drop({Touch("b.ocio"), Touch("a.OCIO"), Touch("c.ocioz"), Touch("clip.mov")});
  // Only the first config in drop order is loaded, though a.OCIO sorts before it. The other two
  // are neither loaded nor passed on as media.
  EXPECT_EQ(ocio, (std::vector<std::string>{dir + "/b.ocio"}));
  EXPECT_EQ(g_dropped_paths_to_add, (std::vector<std::string>{dir + "/clip.mov"}));
  EXPECT_TRUE(g_dropped_files);
  ocio.clear();
  g_dropped_files = false;
  g_dropped_paths_to_add.clear();
  Drop({Touch("only.ocio")});
  EXPECT_EQ(ocio.size(), 1u);
  EXPECT_FALSE(g_dropped_files);
}

TEST_F(DropTest, NoteImagesTakeTheFirst32) {
  std::vector<std::string> images;
  // These files are never created: on a note row the names alone are enough.
  for (int i = 0; i < 40; ++i) images.push_back(dir + "/img" + std::to_string(i) + ".png");
  Drop(images, true, 950, 10);
  EXPECT_EQ(note_images.size(), 32u);
  EXPECT_FALSE(g_dropped_files);
}

TEST_F(DropTest, FolderImportGroupsSequences) {
  // The setting is shared by the whole process, so it is put back before the first ASSERT, which
  // could leave the test early.
  const bool was = SequenceLogic::AutoDetectSequenceSetting().load();
  SequenceLogic::AutoDetectSequenceSetting() = true;
  for (int f = 1001; f <= 1100; ++f) Touch("import/plate." + std::to_string(f) + ".exr", "same size");
  Touch("import/sub/movie.mov");
  Touch("import/readme.txt");
  Drop({dir + "/import"});
  SequenceLogic::AutoDetectSequenceSetting() = was;
  EXPECT_TRUE(g_show_dir_import_window);
  ASSERT_EQ(g_dir_import_items.size(), 2u) << (g_dir_import_items.empty() ? "" : g_dir_import_items[0]);
  EXPECT_EQ(g_dir_import_checkboxes, (std::vector<bool>{true, true}));
  // Import item i asks under -(i + 1), so 0 and 1 ask as -1 and -2 and cannot be mistaken for
  // playlist rows.
  EXPECT_EQ(thumb_requests, (std::vector<int32_t>{-1, -2}));
  EXPECT_FALSE(g_dropped_files);
  g_show_dir_import_window = false;
  std::filesystem::create_directories(dir + "/emptyfolder");
  Drop({dir + "/emptyfolder"});
  EXPECT_TRUE(g_show_no_media_warning);
}

TEST_F(DropTest, TargetsOnTheTimeline) {
  g_drop_row_a = {0, 0, 100, 10, true};
  g_drop_row_b = {0, 20, 100, 30, true};
  // The point (50, 25) lies in row B, which spans y 20 to 30. That would give target 2, but the
  // edit list beside the movie turns the target off.
  Drop({Touch("cut.edl"), Touch("m.mov")}, true, 50, 25);
  EXPECT_EQ(g_pending_drop_target, 0);  // a playlist file in the drop
  g_dropped_paths_to_add.clear();
  g_dropped_playlists_to_add.clear();
  Drop({Touch("m.mov")}, true, 50, 25);
  EXPECT_EQ(g_pending_drop_target, 2);
  ConsumeDrop(consumer);
  EXPECT_EQ(on_b, (std::vector<std::string>{dir + "/m.mov"}));
  EXPECT_TRUE(g_playlist.empty());
  Drop({Touch("unknown.xyz"), dir + "/does-not-exist.mov"});
  // An unknown extension and a missing file are both sorted out at the drop itself, so consuming
  // it afterwards raises no question.
  EXPECT_TRUE(g_dropped_paths_to_add.empty());
  ConsumeDrop(consumer);
  EXPECT_TRUE(g_playlist.empty());
  EXPECT_EQ(g_media_detected.step, MediaDetectedStep::None);
}

TEST_F(DropTest, InsertAfterTheCurrentClip) {
  for (int i = 0; i < 10; ++i) g_playlist.push_back(pltest::Row("/r/" + std::to_string(i) + ".mov"));
  g_current_playlist_idx = 3;
  g_drop_row_a = {0, 0, 100, 10, true};
  Drop({Touch("zz.mov"), Touch("aa.mov")}, true, 5, 5);
  EXPECT_EQ(g_pending_drop_target, 1);
  ConsumeDrop(consumer);
  ASSERT_EQ(g_playlist.size(), 12u);
  // The files are sorted by path before they go in behind row 3, so aa.mov becomes row 4 although
  // zz.mov was dropped first. The first new row is loaded, while the recent list is headed by the
  // last one.
  EXPECT_EQ(g_playlist.GetItem(4).path, dir + "/aa.mov");
  EXPECT_EQ(g_playlist.GetItem(5).path, dir + "/zz.mov");
  EXPECT_EQ(loaded, (std::vector<int32_t>{4}));
  EXPECT_EQ(g_recent_media.front(), dir + "/zz.mov");
}

TEST_F(DropTest, EmptyPlaylistOpensPlaylistsAndMedia) {
  const std::string vpl = Touch("b.vpl", R"({"current_idx":1,"playlist":[{"path":"/x.mov"},{"path":"/y.mov"}]})");
  Touch("a.vpl", R"({"playlist":[{"path":"/first.mov"}]})");
  Drop({vpl, dir + "/a.vpl"});
  // Whether the playlist was empty is noted at the drop, before ConsumeDrop adds rows.
  EXPECT_TRUE(g_was_empty_at_drop);
  ConsumeDrop(consumer);
  // a.vpl is opened first and then replaced by b.vpl, whose current_idx of 1 picks the row to
  // load.
  ASSERT_EQ(g_playlist.size(), 2u);  // the last file in byte order stays
  EXPECT_EQ(g_playlist.GetItem(0).path, "/x.mov");
  EXPECT_EQ(loaded, (std::vector<int32_t>{1}));
  EXPECT_EQ(g_recent_playlists.front(), vpl);
}

TEST_F(DropTest, MediaDetectedQuestion) {
  g_playlist.push_back(pltest::Row("/keep.mov"));
  Drop({Touch("new.mov")});
  ConsumeDrop(consumer);
  EXPECT_EQ(g_media_detected.step, MediaDetectedStep::Asking);
  AnswerMediaDetected(MediaDetectedAnswer::Replace, consumer);  // one row: at once
  ASSERT_EQ(g_playlist.size(), 1u);
  EXPECT_EQ(g_playlist.GetItem(0).path, dir + "/new.mov");
  EXPECT_EQ(loaded, (std::vector<int32_t>{0}));

  g_playlist.push_back(pltest::Row("/second.mov"));
  Drop({Touch("third.mov")});
  ConsumeDrop(consumer);
  AnswerMediaDetected(MediaDetectedAnswer::Replace, consumer);
  // With two rows in the playlist Replace only moves on to a confirmation; Back returns to the
  // question with both rows still there.
  EXPECT_EQ(g_media_detected.step, MediaDetectedStep::ConfirmReplace);
  AnswerMediaDetected(MediaDetectedAnswer::Back, consumer);
  EXPECT_EQ(g_media_detected.step, MediaDetectedStep::Asking);
  EXPECT_EQ(g_playlist.size(), 2u);
  AnswerMediaDetected(MediaDetectedAnswer::AddToPlaylist, consumer);
  EXPECT_EQ(g_playlist.size(), 3u);
  EXPECT_EQ(g_media_detected.step, MediaDetectedStep::None);
  Drop({Touch("fourth.mov")});
  ConsumeDrop(consumer);
  AnswerMediaDetected(MediaDetectedAnswer::Cancel, consumer);
  EXPECT_EQ(g_playlist.size(), 3u);
}

TEST(LaunchPlaylistFiles, Extensions) {
  for (const char* p : {"a.vpl", "b.JSON", "c.otio", "d.edl", "e.Csv"}) EXPECT_TRUE(IsLaunchPlaylistFile(p)) << p;
  // A bare "vpl" has no dot, and in "dir.vpl/x" the dot belongs to the folder, so neither has a
  // playlist extension.
  for (const char* p : {"a.mov", "vpl", "dir.vpl/x"}) EXPECT_FALSE(IsLaunchPlaylistFile(p)) << p;
}

}  // namespace

namespace {

// Files opened to play ask for it only when they are shown: a replace or an
// empty playlist shows them; an add behind the row on screen or a cancel
// leaves nothing asked that a later load would take.
TEST_F(DropTest, OpenedFilesPlayOnlyWhenShown) {
  int asked = 0;
  consumer.play_after_load = [&asked] { ++asked; };
  struct Case {
    const char* name;
    bool empty_playlist;
    MediaDetectedAnswer answer;
    int asks;
  };
  const Case cases[] = {
      {"empty playlist", true, MediaDetectedAnswer::Cancel, 1},
      {"replace", false, MediaDetectedAnswer::Replace, 1},
      {"added behind", false, MediaDetectedAnswer::AddToPlaylist, 0},
      {"cancelled", false, MediaDetectedAnswer::Cancel, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_playlist.clear();
    if (!c.empty_playlist) g_playlist.push_back(pltest::Row("/keep.mov"));
    asked = 0;
    Drop({Touch("opened.mov")});
    g_drop_plays_when_shown = true;
    ConsumeDrop(consumer);
    // An empty playlist takes the files in ConsumeDrop without asking, so the answer listed for
    // that case is not used.
    if (!c.empty_playlist) AnswerMediaDetected(c.answer, consumer);
    EXPECT_EQ(asked, c.asks);
    EXPECT_FALSE(g_drop_plays_when_shown) << "left asked for a later load";
  }
}

}  // namespace
