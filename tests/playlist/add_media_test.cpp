#include <chrono>
#include <cstdlib>

#include <atomic>
#include <thread>

#include "media/clip_probe.h"
#include "playlist/add_media.h"
#include "playlist_test_support.h"

namespace {

// Media made once per build tree with the tools a pipeline uses.
std::string MediaDir() {
  static const std::string dir = [] {
    const std::string d = std::string(VP_BINARY_DIR) + "/tests/playlist_media";
    std::filesystem::create_directories(d);
    // Test processes run side by side: each makes its own copy and renames it
    // into place, so no process reads a half-written file.
    auto make = [&](const std::string& name, const std::string& args) {
      const std::string final_path = d + "/" + name;
      if (std::filesystem::exists(final_path)) return;
      const std::string tmp = d + "/" + std::to_string(::getpid()) + "." + name;
      std::string cmd = args;
      for (size_t p; (p = cmd.find("@OUT@")) != std::string::npos;) cmd.replace(p, 5, tmp);
      const int rc = std::system((cmd + " >/dev/null 2>&1").c_str());
      EXPECT_EQ(rc, 0) << cmd;
      std::error_code ec;
      std::filesystem::rename(tmp, final_path, ec);
    };
    make("clip.mp4", "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=25 -frames:v 24 -pix_fmt yuv420p @OUT@");
    make("longer.mp4", "ffmpeg -y -f lavfi -i testsrc=size=64x48:rate=30 -frames:v 36 -pix_fmt yuv420p @OUT@");
    make("still.png", "ffmpeg -y -f lavfi -i testsrc=size=32x24:rate=1 -frames:v 1 @OUT@");
    make("turned.jpg", "oiiotool " + d + "/still.png --attrib Orientation 6 -o @OUT@");
    return d;
  }();
  return dir;
}

class AddMediaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = pltest::TestDir();
    store.SetAutoSavePath(dir + "/autosave.vpl");
    notices.clear();
    g_content_notice_sink = [this](const std::string& t) { notices.push_back(t); };
  }
  void TearDown() override {
    g_content_notice_sink = nullptr;
    g_swf_rasterizer = nullptr;
  }
  PlaylistItem Add(const std::string& path) {
    store.AddToPlaylist(path, "", false);
    return store.GetItem(store.size() - 1);
  }
  std::string Copy(const std::string& from, const std::string& name) {
    std::filesystem::copy_file(from, dir + "/" + name, std::filesystem::copy_options::overwrite_existing);
    return dir + "/" + name;
  }
  std::string dir;
  PlaylistManager store;
  std::vector<std::string> notices;
};

TEST_F(AddMediaTest, MoviesAndStillsAreProbed) {
  const PlaylistItem movie = Add(MediaDir() + "/clip.mp4");
  EXPECT_TRUE(movie.is_video);
  EXPECT_EQ(movie.duration_frames, 24);
  EXPECT_FLOAT_EQ(movie.custom_fps, 25.0f);
  EXPECT_EQ(movie.target_fps_idx, 2);
  EXPECT_EQ(movie.display_name, "clip");
  const PlaylistItem still = Add(MediaDir() + "/still.png");
  EXPECT_FALSE(still.is_video);
  EXPECT_EQ(still.duration_frames, 1);
  EXPECT_FALSE(still.has_saved_settings);
  const PlaylistItem turned = Add(MediaDir() + "/turned.jpg");
  EXPECT_EQ(turned.rotation, 1);
  EXPECT_TRUE(turned.has_saved_settings);
  EXPECT_TRUE(notices.empty());
}

TEST_F(AddMediaTest, ContentThatContradictsTheExtension) {
  struct Case {
    std::string name;
    std::string source;  // empty: write `bytes`
    std::string bytes;
    bool video;
    int32_t frames;
    std::string notice;
  } cases[] = {
      {"picture.mov", MediaDir() + "/still.png", "", false, 1,
       "This file is a PNG picture, whatever its extension says. Opened as such: picture.mov"},
      {"movie.png", MediaDir() + "/clip.mp4", "", true, 24,
       "This file is a QuickTime or MP4 movie, whatever its extension says. Opened as such: movie.png"},
      {"empty.exr", "", "", false, 1, "This file is empty, there is nothing to show: empty.exr"},
      {"kevo.exr", "", std::string("KVFX\x01\x00\x00\x00", 8) + std::string(16, '\0'), false, 1,
       "This is a KEVO picture under another name, rename it to .kvfx: kevo.exr"},
      {"kevo.mov", "", std::string("KVFX\x01\x00\x00\x00", 8) + std::string(16, '\0'), true, 0,
       "This file is not a picture or a movie Vestrel Review can read: kevo.mov"},
      {"jpeg.png", MediaDir() + "/turned.jpg", "", false, 1, ""},
      {"data.xyz", MediaDir() + "/clip.mp4", "", false, 1, ""},
  };
  for (const Case& c : cases) {
    notices.clear();
    const std::string path = c.source.empty() ? dir + "/" + c.name : Copy(c.source, c.name);
    if (c.source.empty()) pltest::WriteText(path, c.bytes);
    const PlaylistItem r = Add(path);
    EXPECT_EQ(r.is_video, c.video) << c.name;
    EXPECT_EQ(r.duration_frames, c.frames) << c.name;
    if (c.notice.empty()) {
      EXPECT_TRUE(notices.empty()) << c.name << ": " << (notices.empty() ? "" : notices[0]);
    } else {
      ASSERT_EQ(notices.size(), 1u) << c.name;
      EXPECT_EQ(notices[0], c.notice);
    }
  }
}

// A file that is not there is missing, whatever its name promises: no
// one-frame still, no "cannot read", and the row is listed for relinking.
TEST_F(AddMediaTest, FilesThatAreNotThereAreMissingRows) {
  for (const std::string name : {"missing.mov", "missing.png", "sq001_s003"}) {
    notices.clear();
    const std::string path = dir + "/" + name;
    const PlaylistItem r = Add(path);
    EXPECT_EQ(r.duration_frames, 0) << name;
    ASSERT_EQ(notices.size(), 1u) << name;
    EXPECT_EQ(notices[0], "This file is missing: " + name + " (looked for in " + dir +
                              "). Relink Missing Media... finds where it went; the shot is read again when the file "
                              "is back.");
    EXPECT_TRUE(store.IsMediaMissing(path)) << name;
  }
  const auto missing = store.MissingRows();
  ASSERT_EQ(missing.size(), 3u);
  EXPECT_EQ(missing[0].first, 0u);
  EXPECT_EQ(missing[2].second, dir + "/sq001_s003");
  EXPECT_EQ(store.missing_media_epoch, 3);
  // A file that is there stays a file that cannot be read.
  notices.clear();
  pltest::WriteText(dir + "/junk.mov", std::string(512, 'x'));
  Add(dir + "/junk.mov");
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0], "This file is not a picture or a movie Vestrel Review can read: junk.mov");
  EXPECT_FALSE(store.IsMediaMissing(dir + "/junk.mov"));
  // Gathered under a tally: one notice for the lot, said by the caller.
  notices.clear();
  MissingMediaTally tally;
  Add(dir + "/gone1.mov");
  Add(dir + "/gone2.exr");
  EXPECT_TRUE(notices.empty());
  EXPECT_EQ(tally.Notice("cut.otio"),
            "2 files of cut.otio are missing: gone1.mov and 1 more. Relink Missing Media... finds where they went.");
}

// Names without an extension (EDL clip names, camera files) are read by
// their content: a movie opens as a movie with its own length.
TEST_F(AddMediaTest, ExtensionlessFilesAreReadByTheirContent) {
  const PlaylistItem movie = Add(Copy(MediaDir() + "/clip.mp4", "sq001_s001"));
  EXPECT_TRUE(movie.is_video);
  EXPECT_EQ(movie.duration_frames, 24);
  const PlaylistItem still = Add(Copy(MediaDir() + "/still.png", "plate"));
  EXPECT_FALSE(still.is_video);
  EXPECT_EQ(still.duration_frames, 1);
  EXPECT_TRUE(notices.empty()) << notices[0];
}

TEST_F(AddMediaTest, AMovieProbedAheadGivesTheAddTheFactsOfTheFileAsItIsNow) {
  struct Case {
    const char* what;
    bool replace_after;        // the file is rewritten with another movie after the probe
    bool probe_another_path;   // the probe made ahead was for another file
    int32_t frames;
    float fps;
  } cases[] = {
      {"unchanged", false, false, 24, 25.0f},
      {"rewritten since", true, false, 36, 30.0f},
      {"probed for another path", false, true, 24, 25.0f},
  };
  for (const Case& c : cases) {
    const std::string path = Copy(MediaDir() + "/clip.mp4", std::string("ahead_") + c.what + ".mp4");
    const std::string other = Copy(MediaDir() + "/longer.mp4", std::string("other_") + c.what + ".mp4");
    std::thread([&] { ProbeMovieAhead(c.probe_another_path ? other : path); }).join();
    if (c.replace_after) Copy(MediaDir() + "/longer.mp4", std::string("ahead_") + c.what + ".mp4");
    const PlaylistItem row = Add(path);
    EXPECT_EQ(row.duration_frames, c.frames) << c.what;
    EXPECT_FLOAT_EQ(row.custom_fps, c.fps) << c.what;
    if (c.probe_another_path) {
      EXPECT_EQ(Add(other).duration_frames, 36) << c.what;
    }
  }
  EXPECT_TRUE(notices.empty());
}

TEST_F(AddMediaTest, SwfSourcesAreRenderedToFrames) {
  g_swf_rasterizer = [](const std::string&, std::string* first, int32_t* frames, double* fps, std::string*) {
    *first = "/render/anim.0001.png";
    *frames = 48;
    *fps = 12.0;
    return true;
  };
  const PlaylistItem r = Add(dir + "/anim.swf");
  EXPECT_EQ(r.source_swf, dir + "/anim.swf");
  EXPECT_EQ(r.path, "/render/anim.0001.png");
  EXPECT_FALSE(r.is_video);
  EXPECT_EQ(r.duration_frames, 48);
  EXPECT_EQ(r.custom_fps, 12.0f);
  EXPECT_EQ(r.target_fps_idx, 6);
  EXPECT_TRUE(notices.empty());
}

TEST_F(AddMediaTest, NamedPipesAreNeverOpened) {
  const std::string fifo = dir + "/stream.mov";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const PlaylistItem r = Add(fifo);  // would block forever if opened
  EXPECT_EQ(r.duration_frames, 0);
  const std::string fifo_pic = dir + "/pipe.0001.exr";
  ASSERT_EQ(mkfifo(fifo_pic.c_str(), 0600), 0);
  EXPECT_EQ(Add(fifo_pic).duration_frames, 0);
}

TEST(UnprobedAdd, ProbeLandsAndCompletesTheRowOnce) {
  std::lock_guard<std::recursive_mutex> lk(g_playlist.lock);
  g_playlist.clear();
  const std::string path = MediaDir() + "/clip.mp4";
  const int32_t index = EnsurePlaylistIndexForPath(path);
  ASSERT_EQ(index, 0);
  EXPECT_EQ(EnsurePlaylistIndexForPath(path), 0);  // found, not added again
  EXPECT_EQ(g_playlist.GetItemDuration(0), 0);
  EXPECT_FALSE(g_unprobed_item_paths.at(path));
  EnsureUnprobedItemIsProbed(0);
  EnsureUnprobedItemIsProbed(0);  // already started
  EXPECT_TRUE(g_unprobed_item_paths.at(path));
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (g_playlist.GetItemDuration(0) == 0 && std::chrono::steady_clock::now() < until) {
    std::unique_lock<std::mutex> wait(g_clip_probe_answered.mutex);
    g_clip_probe_answered.cv.wait_for(wait, std::chrono::milliseconds(50));
    wait.unlock();
    ApplyLandedClipProbes();
  }
  EXPECT_EQ(g_playlist.GetItemDuration(0), 24);
  EXPECT_EQ(g_unprobed_item_paths.count(path), 0u);
  // A second landing for the same path completes nothing.
  SequenceLogic::ClipProbeResult again;
  again.row = 0;
  again.path = path;
  again.facts_probed = true;
  again.facts_ok = true;
  again.frame_count = 99;
  g_clip_probe_results.push(std::move(again));
  ApplyLandedClipProbes();
  EXPECT_EQ(g_playlist.GetItemDuration(0), 24);
  g_playlist.clear();
}

}  // namespace

namespace {

// The version matrix lock comes before the playlist lock: a worker holding
// the matrix lock and waiting for the playlist must never meet an add that
// holds the playlist lock and waits for the matrix.
TEST(LockOrder, AddingNeverTakesTheMatrixLockUnderThePlaylistLock) {
  PlaylistManager store;
  store.SetAutoSavePath(pltest::TestDir() + "/a.vpl");
  // The player's filing takes the matrix lock; this one stands in for it.
  static std::mutex matrix_mut;
  static std::vector<std::string> filed;
  filed.clear();
  MatrixIngestHook() = [](const std::string& path) {
    std::lock_guard<std::mutex> lk(matrix_mut);
    filed.push_back(path);
  };
  std::unique_lock<std::mutex> matrix(matrix_mut);  // another thread's filing in progress
  std::atomic<bool> added{false};
  std::thread adder([&] {
    store.AddToPlaylist("/lock/order_v001.mov", "", false);
    added = true;
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!added && std::chrono::steady_clock::now() < until) std::this_thread::yield();
  EXPECT_TRUE(added.load());
  {
    // While the matrix is held, the playlist is still free for the matrix holder.
    std::lock_guard<std::recursive_mutex> lk(store.lock);
    EXPECT_EQ(store.size(), 1u);
  }
  matrix.unlock();
  adder.join();
  store.FlushMatrixIngests();  // filed now, with the playlist lock released
  {
    std::lock_guard<std::mutex> lk(matrix_mut);
    EXPECT_NE(std::find(filed.begin(), filed.end(), "/lock/order_v001.mov"), filed.end());
  }
  MatrixIngestHook() = nullptr;
}

}  // namespace
