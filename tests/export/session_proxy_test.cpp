/*
 * Checks how a session proxy is named, written, cancelled and refused. The tests let
 * moviefix::Clip supply a source movie, run MakeSessionProxy into a folder from OutRoot, and judge
 * the returned result together with what FilesIn finds on disk. ExportProgress links a test to a
 * running export: frames_done reports out, RequestCancel reaches in. The successful proxy is
 * decoded again, because a file with the right name could still hold too few frames.
 */
#include "export/session_proxy.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "../media/movie_fixtures.h"
#include "media/ffmpeg_decoder.h"

namespace fs = std::filesystem;

namespace {

// Clears what an earlier run left but doesn't create the folder, so MakeSessionProxy has to. The
// process id keeps test processes running side by side out of each other's output.
fs::path OutRoot(const std::string& name) {
  const fs::path p = fs::path(VP_BINARY_DIR) / "test_fixtures" / "session_proxy" / (name + std::to_string(getpid()));
  std::error_code ec;
  fs::remove_all(p, ec);
  return p;
}

// Every file left in `folder` (a cancelled or failed run leaves none).
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> out;
  std::error_code ec;
  // A missing folder gives an end iterator through the error code overload, so "never created" and
  // "empty" both return an empty list.
  for (const auto& e : fs::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
  return out;
}

// Spaces and brackets each become one underscore, so " (" gives two, while dots and hyphens stay.
// Only the last extension is dropped, and ".mov" counts as a stem, not an extension. A session of
// ".." becomes "__", which with the joining underscore gives "___a.mp4".
TEST(SessionProxyName, StemIsMadeSafe) {
  struct Case {
    const char* session;
    const char* media;
    const char* name;
  } cases[] = {
      {"S1", "/shots/a.mov", "S1_a.mp4"},
      {"S1", "/shots/sh010 v2 (final).mov", "S1_sh010_v2__final_.mp4"},
      {"S1", "/shots/my.clip-3.mxf", "S1_my.clip-3.mp4"},
      {"S1", "/shots/.mov", "S1_.mov.mp4"},
      {"S1", "", "S1_clip.mp4"},
      {"../../etc", "/shots/a.mov", ".._.._etc_a.mp4"},  // no folder can be named from the id
      {"..", "/shots/a.mov", "___a.mp4"},
  };
  for (const Case& c : cases) EXPECT_EQ(SessionProxyFileName(c.session, c.media), c.name) << c.media;
}

TEST(SessionProxy, WritesEveryFrameAtProxySize) {
  const fs::path clip = moviefix::Clip("proxy_src_1080.mov", "-f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 12 "
                                                             "-c:v mjpeg -q:v 3");
  ASSERT_FALSE(clip.empty());
  // Neither "nested" nor "proxies" exists yet, so the call must create several levels.
  const fs::path out = OutRoot("ok") / "nested" / "proxies";
  ExportProgress progress;
  const SessionProxyResult r = MakeSessionProxy(clip.string(), out.string(), "S9", progress);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.proxy_path, (out / "S9_proxy_src_1080.mp4").string());
  EXPECT_FALSE(r.written_by.empty());
  EXPECT_EQ(progress.frames_done.load(), 12);
  // Comparing the whole listing also shows that no temporary file stays beside the proxy.
  EXPECT_EQ(FilesIn(out), std::vector<std::string>{"S9_proxy_src_1080.mp4"});

  FFmpegDecoder dec;
  ASSERT_TRUE(dec.Open(r.proxy_path, 1, 1.0f, false));
  EXPECT_EQ(dec.out_width, 1280);
  EXPECT_EQ(dec.out_height, 720);
  std::vector<uint8_t> px;
  int w = 0, h = 0, n = 0, frames = 0;
  while (dec.ReadNextFrame(px, w, h, n)) ++frames;
  EXPECT_EQ(frames, 12);
}

TEST(SessionProxy, CancelStopsTheRunAndLeavesNoFile) {
  const fs::path clip = moviefix::Clip("proxy_src_long.mov", "-f lavfi -i testsrc2=size=1280x720:rate=24 -frames:v 240 "
                                                             "-c:v mjpeg -q:v 3");
  ASSERT_FALSE(clip.empty());
  {
    // Asked before it starts.
    const fs::path out = OutRoot("early");
    ExportProgress progress;
    // The request precedes the call, so the run must honour a flag already set and not reset it on
    // entry.
    progress.RequestCancel();
    const SessionProxyResult r = MakeSessionProxy(clip.string(), out.string(), "S1", progress);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "no proxy for proxy_src_long.mov: cancelled");
    EXPECT_TRUE(FilesIn(out).empty());
  }
  {
    // Asked while it writes.
    const fs::path out = OutRoot("mid");
    ExportProgress progress;
    // Waiting for three counted frames makes sure the cancel lands after writing has begun; the
    // 240-frame source leaves plenty still to do.
    std::thread watcher([&] {
      while (progress.frames_done.load() < 3) std::this_thread::yield();
      progress.RequestCancel();
    });
    const SessionProxyResult r = MakeSessionProxy(clip.string(), out.string(), "S1", progress);
    watcher.join();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, "no proxy for proxy_src_long.mov: cancelled");
    EXPECT_LT(progress.frames_done.load(), 240);
    EXPECT_TRUE(FilesIn(out).empty());
  }
}

TEST(SessionProxy, FailuresNameTheFileAndTheReason) {
  const fs::path root = OutRoot("fail");
  fs::create_directories(root);
  const fs::path blocker = root / "blocked";
  // A plain file in the parent's place makes folder creation fail whatever rights the user running
  // the test has.
  std::ofstream(blocker) << "a file where the folder should be";
  const fs::path clip = moviefix::Clip("proxy_src_1080.mov", "-f lavfi -i testsrc2=size=1920x1080:rate=24 -frames:v 12 "
                                                             "-c:v mjpeg -q:v 3");
  ASSERT_FALSE(clip.empty());
  ExportProgress progress;
  SessionProxyResult r = MakeSessionProxy(clip.string(), (blocker / "proxies").string(), "S1", progress);
  EXPECT_FALSE(r.ok);
  // rfind with position 0 tests for a prefix, so the wording after the path is left open.
  EXPECT_EQ(r.error.rfind("no proxy for proxy_src_1080.mov: cannot create " + (blocker / "proxies").string(), 0), 0u)
      << r.error;

  const fs::path text = root / "notes.txt";
  std::ofstream(text) << "not a movie";
  r = MakeSessionProxy(text.string(), (root / "out").string(), "S1", progress);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error.rfind("no proxy for notes.txt: ", 0), 0u) << r.error;
  EXPECT_TRUE(FilesIn(root / "out").empty());
}

}  // namespace
