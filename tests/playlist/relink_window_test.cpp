/*
 * Exercises the window for relinking missing media without a display: first its texts and the
 * folder it proposes, then its controller inside ImGui frames. Loading a playlist with missing
 * shots makes the next frame open the window; once a search job is done, the next frame applies
 * it, writes the outcome and asks for the shot on screen to be loaded again. All of this passes
 * through the global g_relink_ui and g_playlist, which the fixture resets.
 */
#include <imgui.h>

#include <cstring>
#include <thread>

#include "playlist/relink_window.h"
#include "playlist_test_support.h"
#include "ui_shell/headless_ui.h"

namespace {

TEST(RelinkWindowWords, CommonFolderOutcomeAndIntro) {
  // Whole folders are compared, not characters: sq1 and sq2 share their letters, yet the result
  // ends at show. Paths that have just the root in common give an empty text.
  EXPECT_EQ(CommonPathFolder({"/mnt/a/show/sq1/x.mov", "/mnt/a/show/sq2/y.mov"}, false), "/mnt/a/show");
  EXPECT_EQ(CommonPathFolder({"/mnt/a/show/sq1/x.mov"}, false), "/mnt/a/show/sq1");
  EXPECT_EQ(CommonPathFolder({"/mnt/x.mov", "/srv/y.mov"}, false), "");
  EXPECT_EQ(CommonPathFolder({}, false), "");
  // Case is ignored for the comparison, but the result keeps the first path's spelling, with
  // forward slashes.
  EXPECT_EQ(CommonPathFolder({"C:\\Show\\a.mov", "c:/show/b.mov"}, true), "C:/Show");
  EXPECT_EQ(CommonPathFolder({"C:\\a.mov", "C:\\b.mov"}, true), "");  // a bare drive
  EXPECT_EQ(CommonPathFolder({"\\\\server\\share\\a.mov", "//server/share/b.mov"}, true), "//server/share");
  EXPECT_EQ(RelinkOutcomeText(2, 3), "2 of 3 shots relinked.");
  // The total decides between shot and shots, not the number found.
  EXPECT_EQ(RelinkOutcomeText(1, 1), "1 of 1 shot relinked.");
  EXPECT_EQ(RelinkOutcomeText(0, 1), "No file found for the missing shot.");
  EXPECT_EQ(RelinkOutcomeText(0, 3), "No file found for the 3 missing shots.");
  EXPECT_EQ(RelinkIntroText(0), "Every shot of this playlist is found.");
  // Only the first 44 characters are compared, so the rest of the sentence can change without
  // breaking this check.
  EXPECT_EQ(RelinkIntroText(2).substr(0, 44), "2 shots of this playlist were not found on t");
}

// The window's controller in a frame of an interface without a display.
class RelinkWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    uitest::CreateHeadlessContext(ImVec2(1280, 720));
    g_playlist.SetAutoSavePath(dir + "/autosave.vpl");
    g_playlist.path_rules = nullptr;
    g_playlist.clear();
    g_relink_ui.state = RelinkMediaState();
    g_relink_ui.job.reset();
    g_relink_ui.status.clear();
    // Counts loads from earlier tests as seen; otherwise the first frame could open the window for
    // a playlist that is gone.
    g_relink_ui.seen_missing_media_epoch = g_playlist.missing_media_epoch;
  }
  void TearDown() override { ImGui::DestroyContext(); }
  void Frame() {
    // ImGui asks for a time step above zero on every frame after the first, and no platform
    // backend sets one here.
    ImGui::GetIO().DeltaTime = 1.0f / 60.0f;
    ImGui::NewFrame();
    DrawRelinkMissingMedia([this](int32_t row) { loads.push_back(row); });
    ImGui::EndFrame();
  }
  std::string dir;
  std::vector<int32_t> loads;
};

TEST_F(RelinkWindowTest, OpensAfterALoadWithMissingShotsAndAppliesASearch) {
  pltest::WriteText(dir + "/ok.vpl", R"({"playlist":[]})");
  ASSERT_TRUE(g_playlist.LoadFromJson(dir + "/ok.vpl", false));
  Frame();
  EXPECT_FALSE(g_relink_ui.state.open);  // nothing missing: no window

  pltest::WriteText(dir + "/new/sq1/x.png", "x");
  pltest::WriteText(dir + "/review.vpl", R"({"current_idx":0,
      "playlist":[{"path":"/mnt/a/show/sq1/x.png"},{"path":"/mnt/a/show/sq2/y.png"}]})");
  ASSERT_TRUE(g_playlist.LoadFromJson(dir + "/review.vpl", false));
  // Row 0 is the shot on screen and also the one the search will find, which is what makes the
  // reload further down happen.
  g_current_playlist_idx = 0;
  Frame();
  ASSERT_TRUE(g_relink_ui.state.open);
  // The field is filled with the folder both missing shots share, so the user has to give just the
  // new place.
  EXPECT_STREQ(g_relink_ui.state.from_input.data(), "/mnt/a/show");
  EXPECT_EQ(RelinkMissingShots().size(), 2u);

  // A local copy is captured by value, so the search does not depend on the test's own variables
  // while it runs.
  const std::string to = dir + "/new";
  g_relink_ui.job = StartRelinkSearch(
      [to](const RelinkMissing& m) { return FindMissingMediaByStart(m, "/mnt/a/show", to); });
  for (int i = 0; i < 500 && !g_relink_ui.job->done.load(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Nothing is applied while the job runs; this frame sees the done flag, changes the rows and
  // lets go of the job.
  Frame();
  EXPECT_EQ(g_relink_ui.job, nullptr);
  EXPECT_EQ(g_relink_ui.status, "1 of 2 shots relinked.");
  EXPECT_EQ(g_playlist.GetItem(0).path, dir + "/new/sq1/x.png");
  EXPECT_EQ(loads, (std::vector<int32_t>{0}));  // the shot on screen is reloaded from its new file
  // The relinked shot leaves the list; the other stays.
  const auto shots = RelinkMissingShots();
  ASSERT_EQ(shots.size(), 1u);
  EXPECT_EQ(shots[0].path, "/mnt/a/show/sq2/y.png");
  // Closed by hand, a later load with missing shots opens it again.
  g_relink_ui.state.open = false;
  // The file on disk still holds the old paths, so both shots are missing again, and the outcome
  // of the earlier search must not linger.
  ASSERT_TRUE(g_playlist.LoadFromJson(dir + "/review.vpl", false));
  Frame();
  EXPECT_TRUE(g_relink_ui.state.open);
  EXPECT_TRUE(g_relink_ui.status.empty());
  g_playlist.clear();
}

}  // namespace
