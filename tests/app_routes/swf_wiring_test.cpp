// The player's SWF wiring end to end below the window: the installed render
// hook finds the exporter, renders into the profile's cache and is found
// again; finished background renders reach the playlist or track B; with no
// exporter the reviewer reads why.
#include "app/routes/swf_wiring.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/core/profile.h"
#include "export/swf_background.h"
#include "export/swf_render.h"
#include "export/swf_test_files.h"
#include "media/swf_sources.h"
#include "playlist/add_media.h"
#include "playlist/playlist_manager.h"
#include "ui/shell/notifications.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

class SwfWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(VP_BINARY_DIR) / "tests" / "tmp" / "swf_wiring" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    swf_ = dir_ / "intro.swf";
    swftest::WriteBytes(swf_, swftest::VectorSwf(3));
    for (int i = 0; i < 3; ++i) {
      frames_.push_back(dir_ / ("src" + std::to_string(i) + ".png"));
      // Each file holds just its index as text, not image data; the temporary stream closes it at
      // the end of the statement.
      std::ofstream(frames_.back()) << i;
    }
    exporter_ = dir_ / "tools" / "exporter";
    swftest::WriteFakeExporter(exporter_, dir_ / "runs.txt", frames_);
    const char* path = std::getenv("PATH");
    // Copied into a string because the setenv below may invalidate the pointer getenv returned.
    saved_path_ = path ? path : "";
    // PATH is pointed at an empty folder, so an exporter installed on the machine cannot be found
    // there and change the outcome.
    fs::create_directories(dir_ / "empty_bin");
    ::setenv("PATH", (dir_ / "empty_bin").string().c_str(), 1);
    // The result is dropped on purpose: it empties the finished list, so a test counts its own
    // renders only.
    TakeFinishedSwfRenders();
    g_playlist.clear();
    g_current_playlist_idx.store(-1);
  }
  void TearDown() override {
    // Joined here, not left to the end of the program.
    StopSwfRenders(20000);
    swfdetail::ResetSwfRendersForTests();
    ::unsetenv("VESTREL_RUFFLE_EXPORTER");
    ::setenv("PATH", saved_path_.c_str(), 1);
    g_playlist.clear();
    g_current_playlist_idx.store(-1);
    InstallSwfRenderServices({});
    // The hook is a global set by the install step; clearing it keeps one test's wiring out of the
    // next.
    g_swf_rasterizer = nullptr;
  }
  // Waits for the finished renders, bounded.
  std::vector<PendingSwfRender> WaitFinished() {
    const auto until = Clock::now() + std::chrono::seconds(20);
    while (Clock::now() < until) {
      {
        std::lock_guard<std::mutex> lock(g_swf_pending_mut);
        // Both conditions matter: a finished entry alone could be seen while another render still
        // runs. The lock ends with this block, so the render threads can take it during the sleep.
        if (!g_swf_rendered_ready.empty() && g_swf_rendering.empty()) break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(g_swf_pending_mut);
    // Returns a copy and leaves the list filled for HandFinishedSwfRenders. After the time limit
    // it returns whatever is there, so callers check the size.
    return g_swf_rendered_ready;
  }
  fs::path dir_, swf_, exporter_;
  std::vector<fs::path> frames_;
  std::string saved_path_;
};

TEST_F(SwfWiring, TheHookRendersIntoTheProfileAndTrackBFindsTheFrames) {
  ::setenv("VESTREL_RUFFLE_EXPORTER", exporter_.string().c_str(), 1);
  Startup::InstallSwfSources();
  const std::string folder = SwfRenderDir(GetUserDataDir(), swf_.string());
  fs::remove_all(folder);
  ASSERT_TRUE(SwfNeedsRender(swf_.string()));

  std::string first, error;
  std::int32_t frames = 0;
  double fps = 0;
  // This direct call renders before it returns, so the outputs can be checked at once without
  // waiting.
  ASSERT_TRUE(g_swf_rasterizer(swf_.string(), &first, &frames, &fps, &error)) << error;
  EXPECT_EQ(first, folder + "/intro.0001.png");
  EXPECT_EQ(frames, 3);
  EXPECT_DOUBLE_EQ(fps, 12.0);
  EXPECT_FALSE(SwfNeedsRender(swf_.string()));
  EXPECT_EQ(ResolveSwfForTrackB(swf_.string()), first);

  // With the cache gone, track B starts a render and shows nothing until it
  // lands; then the loop hands the file to the track-B step.
  fs::remove_all(folder);
  EXPECT_EQ(ResolveSwfForTrackB(swf_.string()), "");
  const std::vector<PendingSwfRender> ready = WaitFinished();
  ASSERT_EQ(ready.size(), 1u);
  EXPECT_EQ(ready[0].target, 1);
  std::vector<std::string> on_b;
  FinishedSwfHandlers h;
  h.load_track_b = [&](const std::string& p) { on_b.push_back(p); };
  HandFinishedSwfRenders(h);
  // Track B is handed the SWF's own path, not a frame; resolving that path again below gives the
  // first rendered frame.
  EXPECT_EQ(on_b, std::vector<std::string>{swf_.string()});
  EXPECT_EQ(g_playlist.size(), 0u);
  EXPECT_EQ(ResolveSwfForTrackB(swf_.string()), first);
}

TEST_F(SwfWiring, AnAddWaitsForTheRenderThenTheRowShowsItsFrames) {
  ::setenv("VESTREL_RUFFLE_EXPORTER", exporter_.string().c_str(), 1);
  Startup::InstallSwfSources();
  const std::string folder = SwfRenderDir(GetUserDataDir(), swf_.string());
  fs::remove_all(folder);
  AddToPlaylist(swf_.string());
  EXPECT_EQ(g_playlist.size(), 0u);  // not at once: the render comes first
  ASSERT_EQ(WaitFinished().size(), 1u);
  std::vector<std::int32_t> shown;
  FinishedSwfHandlers h;
  h.load_row = [&](std::int32_t r) { shown.push_back(r); };
  HandFinishedSwfRenders(h);
  ASSERT_EQ(g_playlist.size(), 1u);
  const PlaylistItem row = g_playlist.GetItem(0);
  EXPECT_EQ(row.path, folder + "/intro.0001.png");
  // The row plays the rendered image sequence through path, while source_swf remembers the file it
  // came from.
  EXPECT_EQ(row.source_swf, swf_.string());
  EXPECT_FALSE(row.is_video);
  EXPECT_EQ(row.duration_frames, 3);
  // No row was current, so the newly added row 0 is also loaded.
  EXPECT_EQ(shown, std::vector<std::int32_t>{0});

  // With a row on screen, a second finished file is only added.
  const fs::path other = dir_ / "outro.swf";
  swftest::WriteBytes(other, swftest::VectorSwf(3));
  fs::remove_all(SwfRenderDir(GetUserDataDir(), other.string()));
  // Marks row 0 as the one on screen; with the index still at -1 the second file would look like
  // the first and be loaded too.
  g_current_playlist_idx.store(0);
  AddToPlaylist(other.string());
  ASSERT_EQ(WaitFinished().size(), 1u);
  HandFinishedSwfRenders(h);
  EXPECT_EQ(g_playlist.size(), 2u);
  EXPECT_EQ(shown.size(), 1u);
}

TEST_F(SwfWiring, WithoutAnExporterTheNoticeSaysWhatIsMissing) {
  Startup::InstallSwfSources();
  fs::remove_all(SwfRenderDir(GetUserDataDir(), swf_.string()));
  std::string first, error;
  std::int32_t frames = 0;
  double fps = 0;
  EXPECT_FALSE(g_swf_rasterizer(swf_.string(), &first, &frames, &fps, &error));
  // Searching backwards from position 0 can match only at the start, so this checks the prefix and
  // leaves the rest of the message free.
  EXPECT_EQ(error.rfind("no Flash renderer: this SWF is vector animation", 0), 0u) << error;
  EXPECT_EQ(CurrentMediaNotice(60), "intro.swf: " + error);
  EXPECT_EQ(SwfFailureNotice("/x/a.swf", ""),
            "a.swf: vector Flash file, needs Ruffle's exporter (Preferences > General > Flash (SWF), "
            "https://ruffle.rs)");
}

TEST_F(SwfWiring, TheExporterChosenInThePreferencesIsUsed) {
  const std::string config = GetUserDataDir() + "/session_config.json";
  std::string kept;
  // Remembers whether the file existed at all, so that the restore can tell a missing config from
  // an empty one.
  const bool had = fs::exists(config);
  if (had) {
    std::ifstream in(config);
    kept.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // install step reads it. The real config can go back right after, since the chosen path is by
  // then held in memory.
  std::ofstream(config, std::ios::trunc) << nlohmann::json{{"ruffle_exporter_path", exporter_.string()}}.dump();
  Startup::InstallSwfSources();
  if (had)
    std::ofstream(config, std::ios::trunc) << kept;
  else
    fs::remove(config);
  EXPECT_EQ(RuffleExporterPath(), exporter_.string());
  fs::remove_all(SwfRenderDir(GetUserDataDir(), swf_.string()));
  std::string first, error;
  std::int32_t frames = 0;
  double fps = 0;
  EXPECT_TRUE(g_swf_rasterizer(swf_.string(), &first, &frames, &fps, &error)) << error;
  {
    // The path is a global that the fixture does not reset; left set, it would give a later test
    // an exporter it expects to be missing.
    std::lock_guard<std::mutex> lock(g_ruffle_exporter_path_mut);
    g_ruffle_exporter_path.clear();
  }
}

}  // namespace
